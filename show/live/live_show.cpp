// The live show on SDL: the start-up order, the start wait, the paced frame loop and the shutdown.
#include "show/live/live_show.h"

#include <algorithm>
#include <cstdio>

#include "common/stop_signals.h"
#include "player/song_position.h"
#include "show/frame.h"
#include "show/heard_ticks.h"
#include "show/live/library_messages.h"
#include "show/live/platform.h"
#include "show/live/window_presenter.h"
#include "show/presenter.h"
#include "show/show_clock.h"
#include "show/startup.h"
#include "sound/sdl/sdl_device.h"
#include "sound/sound_queue.h"

namespace {

// SDL 1.2 queues at most 128 events, so one frame never finds more key or button downs than this.
constexpr int INPUT_CAPACITY = 128;

// Exit statuses: a start-up that cannot show anything, and the shell's 128 + N for a process ended by
// signal N.
constexpr int STATUS_CANNOT_SHOW = 1;
constexpr int STATUS_SIGNAL_BASE = 128;

struct Live {
    SDL_Event input[INPUT_CAPACITY];
    std::int64_t heard = -1;  // the stream sample heard, as last estimated
};
Live live;

// The stream sample heard now, by the sound queue's estimate; never before an earlier estimate, so the show
// clock never goes back when a device's callback comes late. The frame rendered for it reaches the screen a
// little later (a millisecond or so on an idle machine, more on a busy one); measured through PulseAudio, the
// picture then comes 4 to 11 ms after its sound on a machine otherwise idle and about 10 ms after under a
// load of 5 to 9, a quarter of a frame, so no allowance is made for it.
std::int64_t sample_heard_when_shown()
{
    live.heard = std::max(live.heard, estimate_sample_heard(steady_now_ns()));
    return live.heard;
}

int cannot_show(const char* what, const char* why)
{
    std::fprintf(stderr, "vesperine: %s: %s\n", what, why);
    stop_platform();
    return STATUS_CANNOT_SHOW;
}

int ended_by_signal()
{
    stop_platform();
    return STATUS_SIGNAL_BASE + stop_signal();
}

}  // namespace

// Sleeps a millisecond between looks rather than spinning a core; the first row is made at once, and the
// device asks for sound within one of its buffers.
StartWait wait_for_music_start(std::uint32_t limit_ms)
{
    const std::uint32_t start_ms = platform_ticks();
    while (!music_has_started() || !sound_queue_pulled_once()) {
        if (stop_signal() != 0) {
            return StartWait::stopped;
        }
        if (platform_ticks() - start_ms > limit_ms) {
            return StartWait::timed_out;
        }
        platform_sleep(1);
    }
    return StartWait::started;
}

int run_live_show(const WindowOptions& window)
{
    prepare_show();
    // The libraries' start-up lines are held until the show knows whether it has a display and a sound
    // device: when it lacks one, it says so itself, once.
    hold_library_messages();
    if (start_platform(window) == 0) {
        release_library_messages(false);
        return cannot_show("no display could be opened", window_error());
    }
    // Without a sound device, audio_start says so and the silent clock drives the player in its place.
    const bool sound = audio_start() != 0;
    release_library_messages(sound);
    if (load_music() == 0) {
        return cannot_show("cannot play the music", MODULE_REFUSED_REASON);
    }
    SDL_Surface* surface = open_window(window);
    if (surface == nullptr) {
        return cannot_show("cannot open the 640 x 480 window", window_error());
    }
    start_music();
    switch (wait_for_music_start()) {
        case StartWait::started:
            break;
        case StartWait::stopped:
            return ended_by_signal();
        case StartWait::timed_out:
            static_assert(START_WAIT_LIMIT_MS == 10000, "the message names the limit");
            return cannot_show("the music did not start",
                               "the sound device asked for no sound within 10 s of its start");
    }
    live.heard = -1;

    // The show keeps time with the sound heard: the show clock is the time of the stream sample being heard
    // (so the animations follow the music, not the machine's clock, and stand still with it should the
    // device stall), and a frame shows the tick heard in the middle of its time on screen (frame_position),
    // the rule the capture and the page follow. A pass renders a frame only when the clock has moved on by a
    // whole frame step; between frames the loop sleeps until the next one is due. A stop signal is looked at
    // on every pass, so it ends the show within one frame step.
    for (;;) {
        if (stop_signal() != 0) {
            return ended_by_signal();
        }
        const std::int64_t heard = sample_heard_when_shown();
        const std::int32_t clock = heard < 0 ? 0 : heard_clock(heard);
        if (!frame_due(clock)) {
            const std::uint32_t heard_ms =
                heard < 0 ? 0 : static_cast<std::uint32_t>(heard * 1000 / DEVICE_RATE);
            platform_sleep(heard < 0 ? 1
                                     : std::max<std::uint32_t>(
                                           1, ms_until_next_frame(heard_ms, 0.0, show_state().last_clock)));
            continue;
        }
        const SongPosition position = frame_position(clock);
        const int event_count = take_input_events(live.input, INPUT_CAPACITY);
        const Canvas& output =
            render_frame(clock, position, {live.input, static_cast<std::size_t>(event_count)});
        present_canvas(surface, output);
        // The full-screen show ignores close requests; a window's close button ends the show.
        if (show_state().quit || (window.windowed && close_requested())) {
            break;
        }
    }
    stop_platform();
    return 0;
}
