// The live show: start-up, the start wait, the paced frame loop on SDL's clock, input and window, shutdown.
#pragma once

#include <cstdint>

#include "show/live/arguments.h"

// The start wait's limit: the sound is made a second ahead at once and the device asks for it within one of
// its buffers (186 ms of sound), so a device that has not asked for sound by then never will.
constexpr std::uint32_t START_WAIT_LIMIT_MS = 10000;

enum class StartWait {
    started,    // the player has processed its first row and the device has asked for sound
    stopped,    // a stop signal came first
    timed_out,  // the limit passed first
};

// Waits, a millisecond at a time, until the music has started (music_has_started) and the device has asked
// for sound (sound_queue_pulled_once), a stop signal comes, or limit_ms have passed. After start_music. Main
// thread.
StartWait wait_for_music_start(std::uint32_t limit_ms = START_WAIT_LIMIT_MS);

// Runs the whole show with sound, full screen or in a window. Returns the process exit status: 0 when the
// show ended (by itself, Escape, a mouse button, or the close button of a window), 1 when no display or
// window could be opened, the player refused the module or the sound output never asked for sound (see
// START_WAIT_LIMIT_MS), 128 + the signal when a stop signal ended it
// (stop_signal() then names it; the caller re-raises it). Main thread, once.
int run_live_show(const WindowOptions& window = {});
