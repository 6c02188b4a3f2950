// The live show on SDL: the start-up order, the start wait, the paced frame loop and the shutdown.
#include "show/live.h"

#include <cstdio>

#include "player/song_position.h"
#include "show/frame.h"
#include "show/platform.h"
#include "show/presenter.h"
#include "show/show_clock.h"
#include "show/startup.h"
#include "show/window_presenter.h"
#include "sound/sdl_device.h"

namespace {

// SDL 1.2 queues at most 128 events, so one frame never finds more key or button downs than this.
constexpr int INPUT_CAPACITY = 128;

struct Live {
    SDL_Event input[INPUT_CAPACITY];
};
Live live;

// Sleeps a millisecond between looks rather than spinning a core; the first row comes within one device
// buffer.
void wait_for_first_row()
{
    while (!music_has_started()) {
        platform_sleep(1);
    }
}

}  // namespace

int run_live_show()
{
    prepare_show();
    start_platform();
    // Without a sound device, audio_start says so and the silent clock drives the player in its place.
    audio_start();
    load_music();
    SDL_Surface* surface = open_window();
    if (surface == nullptr) {
        std::fprintf(stderr, "vesperine: cannot open the 640 x 480 window: %s\n", window_error());
        stop_platform();
        return 1;
    }
    start_music();
    wait_for_first_row();
    const double start_ms = platform_ticks();

    // A pass renders a frame only when the clock has moved on by a whole frame step; between frames the loop
    // sleeps until the next one is due instead of polling the clock.
    for (;;) {
        const std::uint32_t now_ms = platform_ticks();
        const std::int32_t clock = show_clock(now_ms, start_ms);
        if (!frame_due(clock)) {
            platform_sleep(ms_until_next_frame(now_ms, start_ms, show_state().last_clock));
            continue;
        }
        const SongPosition position = pt_songpos();
        const int event_count = take_input_events(live.input, INPUT_CAPACITY);
        const Canvas& output =
            render_frame(clock, position, {live.input, static_cast<std::size_t>(event_count)});
        present_canvas(surface, output);
        if (show_state().quit) {
            break;
        }
    }
    stop_platform();
    return 0;
}
