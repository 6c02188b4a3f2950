// Sound made ahead of the device, on a thread of its own: the tick schedule (audio_callback) fills a ring a
// second ahead of what the device has taken, and the device's callback only copies from it: the callback
// takes microseconds however busy the machine, and a making thread held up has a second to catch up. The
// queue also tells which stream sample is being heard.
// Standard library only; the device and the silent clock (sound/sdl/) pull through it.
#pragma once

#include <cstdint>

#include "sound/tick_schedule.h"

// How far the making runs ahead of what the device has taken: one second, as the page keeps.
inline constexpr std::int32_t SOUND_LEAD_SAMPLES = DEVICE_RATE;

// Starts the making: the first second is made at once on the calling thread, then a thread of the queue's own
// keeps it a second ahead of what pull_sound has taken. From here on every player tick and every mix runs on
// that thread. After playback_start has set the tick rate (the device output's start calls it). Does nothing
// if the queue runs already. Main thread.
void start_sound_queue();

// Stops the making thread and waits for it; the queue is empty again and nothing counts as handed or heard.
// It also stops by itself when the program exits. Main thread.
void stop_sound_queue();

// The device's side: copies the next n stream samples into out, and silence for any not made in time (counted
// in sound_queue_shortfall). latency_samples is the device's delay from this call to the first of these
// samples being heard. Takes no lock, allocates nothing. The device's thread (SDL's audio thread or the
// silent clock's).
void pull_sound(std::int16_t* out, std::int32_t n, std::int32_t latency_samples);

// The stream sample being heard at steady_clock time now_ns (nanoseconds since its epoch), estimated from the
// last pull: the first sample it handed is heard latency_samples after the pull, the rest at the device's
// rate, and none beyond what it handed, unless the device has asked for nothing for a second (it has stopped;
// the estimate then runs on at its rate). Negative before the first pulled sample is heard. Any thread.
std::int64_t estimate_sample_heard(std::int64_t now_ns);

// Whether the device has asked for sound since the queue started. Any thread.
bool sound_queue_pulled_once();

// Stream samples handed to the device, and made, since the queue started. Any thread.
std::int64_t sound_queue_pulled();
std::int64_t sound_queue_made();

// Samples of silence the device was given because the making had fallen behind. Any thread.
std::int64_t sound_queue_shortfall();

// Nanoseconds on the steady clock, the time base of pull_sound and estimate_sample_heard. Any thread.
std::int64_t steady_now_ns();
