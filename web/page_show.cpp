// The show for the page. The browser drives it, so nothing here sleeps or waits: the page starts the show,
// makes its sound ahead of time into the page's own queue, and asks for a frame at every animation frame,
// with the stream sample that the speakers play at that moment. The picture is drawn from that sample: its
// show clock (the sound's own time since its first sample) and, by the rule the live show and the capture
// share (show/heard_ticks.h), the song position of the tick heard in the middle of the frame's time on
// screen, so however deep the queue, the picture shows what is heard, and it is the capture's frame for that
// clock. Browser main thread; the functions are the wasm module's exports.
#include <emscripten/emscripten.h>

#include <array>
#include <cstdint>
#include <span>

#include "player/song_position.h"
#include "show/frame.h"
#include "show/heard_ticks.h"
#include "show/presenter.h"
#include "show/startup.h"
#include "sound/tick_schedule.h"

namespace {

// Key and button downs between two frames; a hand does not press more in 40 ms.
constexpr int INPUT_CAPACITY = 64;

// What page_frame reports.
constexpr int FRAME_NONE = 0;   // no frame was due
constexpr int FRAME_DRAWN = 1;  // page_picture holds a new frame
constexpr int FRAME_LAST = 2;   // page_picture holds the show's last frame: the show is over

// The keys the show acts on, in the order of the codes the page sends to page_input.
constexpr std::array<SDL_Keycode, 9> PAGE_KEYS = {SDLK_ESCAPE, SDLK_RETURN, SDLK_SPACE, SDLK_UP, SDLK_DOWN,
                                                  SDLK_F1,     SDLK_F2,     SDLK_F3,    SDLK_F4};
constexpr int PAGE_MOUSE_BUTTON = -1;

// The page's picture: a canvas row on two lines, the second dimmed, as the presenter draws them, but a pixel
// per canvas column; the page shows it twice as wide. Half the bytes of the presenter's 640 x 400 for the
// browser to take, copy and scale at every frame.
constexpr int PICTURE_WIDTH = CANVAS_WIDTH;
constexpr int PICTURE_HEIGHT = 2 * CANVAS_HEIGHT;
static_assert(2 * PICTURE_WIDTH == SCREEN_WIDTH && PICTURE_HEIGHT == SCREEN_HEIGHT - 2 * SCREEN_BAND_LINES);

constexpr std::uint32_t OPAQUE = 0xff000000u;

struct PageShow {
    std::array<std::int16_t, DEVICE_BUFFER_SAMPLES> sound{};
    std::array<SDL_Event, INPUT_CAPACITY> input{};
    int input_count = 0;
    // The picture as the page takes it: the presenter's lines without their bands, each pixel once, since the
    // page's canvas doubles them across (PICTURE_WIDTH x PICTURE_HEIGHT).
    std::array<std::uint32_t, PICTURE_WIDTH * PICTURE_HEIGHT> picture{};
    SongPosition shown_position = 0;
    bool trap_next_frame = false;
};
PageShow page;

// The time since the show's first sample when stream sample `heard` (0 or more) is heard, in whole
// milliseconds.
std::uint32_t heard_milliseconds(double heard)
{
    return static_cast<std::uint32_t>(heard * 1000.0 / DEVICE_RATE);
}

// The page's picture of a canvas, with opaque pixels, as a canvas takes them (red, green, blue, alpha in
// memory).
void draw_picture(const Canvas& canvas)
{
    const Palette& palette = grey_palette();
    for (int r = 0; r < CANVAS_HEIGHT; ++r) {
        const std::uint8_t* source = canvas.data() + r * CANVAS_WIDTH;
        std::uint32_t* line = page.picture.data() + 2 * r * PICTURE_WIDTH;
        std::uint32_t* dimmed_line = line + PICTURE_WIDTH;
        for (int x = 0; x < CANVAS_WIDTH; ++x) {
            const std::uint32_t v = palette[source[x]];
            line[x] = v | OPAQUE;
            dimmed_line[x] = dimmed_pixel(v) | OPAQUE;
        }
    }
}

}  // namespace

extern "C" {

// The start-up, as the live show takes it, with the page's queue as the sound device: the player's ticks run
// whenever the page asks for sound. Returns 0, or 1 when the player refused the module. Once per instance.
EMSCRIPTEN_KEEPALIVE int page_start()
{
    prepare_show();
    audio_start_virtual();
    if (load_music() == 0) {
        emscripten_log(EM_LOG_ERROR, "vesperine: cannot play the music: %s", MODULE_REFUSED_REASON);
        return 1;
    }
    start_music();
    return 0;
}

// The next 4096 samples of the show's sound, 16-bit mono at 44100 Hz; valid until the next call.
EMSCRIPTEN_KEEPALIVE const std::int16_t* page_make_sound()
{
    audio_callback(nullptr, reinterpret_cast<std::uint8_t*>(page.sound.data()), DEVICE_BUFFER_BYTES);
    return page.sound.data();
}

// Renders the frame that is due when stream sample `heard` (from 0, fractions allowed) is being heard, with
// the input given since the last frame; negative before the first sample is heard. The sample must be one
// that page_make_sound has made. Returns FRAME_NONE, FRAME_DRAWN or FRAME_LAST.
EMSCRIPTEN_KEEPALIVE int page_frame(double heard)
{
    if (heard < 0.0) {
        return FRAME_NONE;
    }
    const std::int32_t clock = show_clock(heard_milliseconds(heard), 0.0);
    if (!frame_due(clock)) {
        return FRAME_NONE;
    }
    if (page.trap_next_frame) {
        __builtin_trap();
    }
    page.shown_position = frame_position(clock);
    const Canvas& output = render_frame(
        clock, page.shown_position, std::span(page.input.data(), static_cast<std::size_t>(page.input_count)));
    page.input_count = 0;
    draw_picture(output);
    return show_state().quit ? FRAME_LAST : FRAME_DRAWN;
}

// Milliseconds from the moment stream sample `heard` is heard until the next frame is due; 0 when it is due
// already. The page waits this long before it asks for the next frame.
EMSCRIPTEN_KEEPALIVE std::uint32_t page_ms_until_next_frame(double heard)
{
    return ms_until_next_frame(heard_milliseconds(heard), 0.0, show_state().last_clock);
}

// The frame last rendered: 320 x 400 pixels, 4 bytes each (red, green, blue, alpha), rows packed, to be shown
// twice as wide.
EMSCRIPTEN_KEEPALIVE const std::uint32_t* page_picture()
{
    return page.picture.data();
}

// A key down (code 0 to 8: Escape, Enter, Space, Up, Down, F1 to F4) or, for code -1, a mouse button down,
// for the next frame. Others, and any beyond what one frame takes, are dropped.
EMSCRIPTEN_KEEPALIVE void page_input(int code)
{
    if (page.input_count == INPUT_CAPACITY) {
        return;
    }
    SDL_Event event{};
    if (code == PAGE_MOUSE_BUTTON) {
        event.type = SDL_MOUSEBUTTONDOWN;
    } else if (code >= 0 && code < static_cast<int>(PAGE_KEYS.size())) {
        event.type = SDL_KEYDOWN;
        event.key.keysym.sym = PAGE_KEYS[static_cast<std::size_t>(code)];
    } else {
        return;
    }
    page.input[static_cast<std::size_t>(page.input_count++)] = event;
}

// For the page's timing figures and its tests: the show clock and the song position of the frame last
// rendered, and the position of the last tick made.
EMSCRIPTEN_KEEPALIVE int page_show_clock()
{
    return show_state().last_clock;
}

EMSCRIPTEN_KEEPALIVE int page_shown_position()
{
    return page.shown_position;
}

EMSCRIPTEN_KEEPALIVE int page_made_position()
{
    return pt_songpos();
}

// For the page's tests: the next frame traps as a fault in the show would.
EMSCRIPTEN_KEEPALIVE void page_trap_next_frame()
{
    page.trap_next_frame = true;
}
}
