// The platform layer of the live show, on SDL 1.2.
#include "show/platform.h"

#include <cstdio>
#include <cstring>

#include "show/presenter.h"

namespace {

constexpr char WINDOW_CAPTION[] = "Vesperine by Moravel & Quen";

struct Platform {
    char error[256] = "";
};
Platform platform;

}  // namespace

void start_platform()
{
    SDL_Init(SDL_INIT_TIMER | SDL_INIT_AUDIO | SDL_INIT_VIDEO);
}

SDL_Surface* open_window()
{
    SDL_Surface* surface = SDL_SetVideoMode(SCREEN_WIDTH, SCREEN_HEIGHT, 32, SDL_FULLSCREEN);
    if (surface == nullptr) {
        std::snprintf(platform.error, sizeof platform.error, "%s", SDL_GetError());
        return nullptr;
    }
    // The presenter writes whole 32-bit pixels over 640 x 480; it follows the surface's own row length, so
    // only the pixel size and the dimensions have to match.
    if (surface->format->BytesPerPixel != SCREEN_BYTES_PER_PIXEL || surface->w < SCREEN_WIDTH ||
        surface->h < SCREEN_HEIGHT || surface->pitch < SCREEN_PITCH) {
        std::snprintf(platform.error, sizeof platform.error,
                      "the window has %d x %d pixels of %d bits, not 640 x 480 of 32", surface->w, surface->h,
                      surface->format->BitsPerPixel);
        return nullptr;
    }
    SDL_WM_SetCaption(WINDOW_CAPTION, nullptr);
    SDL_ShowCursor(SDL_DISABLE);
    // Cleared once without locking, row by row through the surface's own pitch; lines 0-39 and 440-479 are
    // never written again and stay black.
    auto* pixels = static_cast<std::uint8_t*>(surface->pixels);
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        std::memset(pixels + static_cast<std::ptrdiff_t>(y) * surface->pitch, 0, SCREEN_PITCH);
    }
    return surface;
}

const char* window_error()
{
    return platform.error;
}

std::uint32_t platform_ticks()
{
    return SDL_GetTicks();
}

void platform_sleep(std::uint32_t ms)
{
    SDL_Delay(ms);
}

int take_input_events(SDL_Event* events, int capacity)
{
    int count = 0;
    SDL_Event event;
    while (count < capacity && SDL_PollEvent(&event) > 0) {
        if (event.type == SDL_KEYDOWN || event.type == SDL_MOUSEBUTTONDOWN) {
            events[count++] = event;
        }
    }
    return count;
}

void stop_platform()
{
    SDL_Quit();
}
