// The window as the live show opens it and the presenter fills it, on SDL's dummy video driver.
#include "show/live/platform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "show/live/window_presenter.h"
#include "show/presenter.h"

namespace {

std::uint32_t surface_pixel(const SDL_Surface* surface, int x, int y)
{
    std::uint32_t value;
    std::memcpy(&value, static_cast<const std::uint8_t*>(surface->pixels) + y * surface->pitch + x * 4,
                sizeof value);
    return value;
}

TEST(Platform, WindowIsCaptionedClearedAndTakesThePresentedCanvas)
{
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
    for (int y = 0; y < SCREEN_HEIGHT; y += 7) {
        for (int x = 0; x < SCREEN_WIDTH; x += 13) {
            ASSERT_EQ(surface_pixel(surface, x, y), 0u) << x << "," << y;
        }
    }

    build_grey_palette(1, 0);
    Canvas canvas;
    canvas.fill(255);
    present_canvas(surface, canvas);
    EXPECT_EQ(surface_pixel(surface, 0, 39), 0u);
    EXPECT_EQ(surface_pixel(surface, 0, 40) & 0xFFFFFFu, 0xFFFFFFu);
    EXPECT_EQ(surface_pixel(surface, 639, 439) & 0xFFFFFFu, 0x7F7F7Fu);
    EXPECT_EQ(surface_pixel(surface, 639, 440), 0u);

    SDL_Event events[4];
    EXPECT_GE(take_input_events(events, 4), 0);
    stop_platform();
}

}  // namespace
