// The window as the live show opens it and the presenter fills it, on SDL's dummy video driver.
#include "show/live/platform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "show/live/window_presenter.h"
#include "show/presenter.h"

namespace {

// Rows are stepped by pitch, which may exceed width * 4, and memcpy copies the four bytes without
// casting the pixel pointer to a 32-bit type.
std::uint32_t surface_pixel(const SDL_Surface* surface, int x, int y)
{
    std::uint32_t value;
    std::memcpy(&value, static_cast<const std::uint8_t*>(surface->pixels) + y * surface->pitch + x * 4,
                sizeof value);
    return value;
}

TEST(Platform, WindowIsCaptionedClearedAndTakesThePresentedCanvas)
{
    // An overwrite flag of 0 keeps any driver already chosen in the environment.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    ASSERT_EQ(start_platform(WindowOptions{}), 1) << window_error();
    SDL_Surface* surface = open_window(WindowOptions{});
    ASSERT_NE(surface, nullptr) << window_error();
    EXPECT_EQ(surface->w, SCREEN_WIDTH);
    EXPECT_EQ(surface->h, SCREEN_HEIGHT);
    EXPECT_EQ(surface->format->BitsPerPixel, 32);
    char* title = nullptr;
    char* icon = nullptr;
    SDL_WM_GetCaption(&title, &icon);
    ASSERT_NE(title, nullptr);
    EXPECT_STREQ(title, "Vesperine by Moravel & Quen");
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    // Sampling every 7th row and 13th column checks that the window opens black.
    for (int y = 0; y < SCREEN_HEIGHT; y += 7) {
        for (int x = 0; x < SCREEN_WIDTH; x += 13) {
            ASSERT_EQ(surface_pixel(surface, x, y), 0u) << x << "," << y;
        }
    }

    build_grey_palette(1, 0);
    Canvas canvas;
    canvas.fill(255);
    present_canvas(surface, canvas);
    // The low 24 bits are compared so the top byte is not checked; the white canvas shows up only
    // from row 40 through row 439, and row 439 at the right edge reads 0x7F7F7F.
    EXPECT_EQ(surface_pixel(surface, 0, 39), 0u);
    EXPECT_EQ(surface_pixel(surface, 0, 40) & 0xFFFFFFu, 0xFFFFFFu);
    EXPECT_EQ(surface_pixel(surface, 639, 439) & 0xFFFFFFu, 0x7F7F7Fu);
    EXPECT_EQ(surface_pixel(surface, 639, 440), 0u);

    stop_platform();
}

SDL_Event event_of(Uint8 type, SDLKey key = SDLK_UNKNOWN)
{
    SDL_Event event{};
    event.type = type;
    if (type == SDL_KEYDOWN || type == SDL_KEYUP) {
        event.key.type = type;
        event.key.keysym.sym = key;
    }
    return event;
}

// Only key and mouse-button downs are kept, in order; a close request is noted; what does not fit waits.
TEST(Platform, InputKeepsTheDownsInOrderUpToItsCapacity)
{
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    ASSERT_EQ(start_platform(WindowOptions{}), 1) << window_error();
    ASSERT_NE(open_window(WindowOptions{}), nullptr) << window_error();
    // Empties whatever the platform has already queued, so only the events pushed below are
    // counted.
    SDL_Event none[1];
    while (take_input_events(none, 1) > 0) {
    }
    for (SDL_Event event :
         {event_of(SDL_KEYDOWN, SDLK_F1), event_of(SDL_KEYUP, SDLK_F1), event_of(SDL_MOUSEMOTION),
          event_of(SDL_QUIT), event_of(SDL_MOUSEBUTTONDOWN), event_of(SDL_KEYDOWN, SDLK_SPACE)}) {
        ASSERT_EQ(SDL_PushEvent(&event), 0);
    }
    EXPECT_FALSE(close_requested());
    SDL_Event events[2];
    // With room for two, the call takes the F1 press and the button press, skipping the key
    // release, motion and quit; the Space press stays queued for the next call, and
    // close_requested turns true only once the quit event has been passed over.
    ASSERT_EQ(take_input_events(events, 2), 2);
    EXPECT_EQ(events[0].type, SDL_KEYDOWN);
    EXPECT_EQ(events[0].key.keysym.sym, SDLK_F1);
    EXPECT_EQ(events[1].type, SDL_MOUSEBUTTONDOWN);
    EXPECT_TRUE(close_requested());
    ASSERT_EQ(take_input_events(events, 2), 1);
    EXPECT_EQ(events[0].key.keysym.sym, SDLK_SPACE);
    EXPECT_EQ(take_input_events(events, 2), 0);
    stop_platform();
}

}  // namespace
