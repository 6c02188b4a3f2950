// The platform layer of the live show, on SDL 1.2.
#include "show/live/platform.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "common/ascii_case.h"
#include "show/live/screen_filler.h"
#include "show/presenter.h"

namespace {

constexpr char WINDOW_CAPTION[] = "Vesperine by Moravel & Quen";

// SDL's video drivers that open nothing a person can see: SDL 2's "offscreen" and "dummy", which it falls
// back to when no display answers.
constexpr std::string_view INVISIBLE_DRIVERS[] = {"offscreen", "dummy"};

struct Platform {
    char error[256] = "";
    bool close_requested = false;
};
Platform platform;

// Whether SDL_VIDEODRIVER names driver, alone or in a comma-separated list.
bool driver_named_by_user(std::string_view driver)
{
    const char* const variable = std::getenv("SDL_VIDEODRIVER");
    if (variable == nullptr) {
        return false;
    }
    std::string_view names = variable;
    while (!names.empty()) {
        const std::size_t comma = names.find(',');
        if (same_ignoring_case(names.substr(0, comma), driver)) {
            return true;
        }
        names = comma == std::string_view::npos ? std::string_view{} : names.substr(comma + 1);
    }
    return false;
}

// Sets a variable of the process's environment, where SDL reads its settings.
void set_environment(const char* name, const char* value)
{
#ifdef _WIN32
    _putenv_s(name, value);
#else
    setenv(name, value, 1);
#endif
}

}  // namespace

int start_platform(const WindowOptions& window)
{
    platform = Platform{};
    if (window.windowed) {
        // sdl12-compat enlarges the window itself; the show still draws 640 x 480.
        char scale[8];
        std::snprintf(scale, sizeof scale, "%d", window.scale);
        set_environment("SDL12COMPAT_WINDOW_SCALING", scale);
        set_environment("SDL12COMPAT_SCALE_METHOD", "nearest");
    }
    // The display first, the sound apart: SDL_Init fails as a whole when any one subsystem fails, and a sound
    // driver that cannot start (no sound server, a bad SDL_AUDIODRIVER) is no display fault. Its failure is
    // not read here: audio_start then finds no device, says so and runs the silent clock.
    if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_VIDEO) < 0) {
        std::snprintf(platform.error, sizeof platform.error, "%s", SDL_GetError());
        return 0;
    }
    SDL_InitSubSystem(SDL_INIT_AUDIO);
    char driver[64];
    if (SDL_VideoDriverName(driver, sizeof driver) == nullptr) {
        std::snprintf(platform.error, sizeof platform.error, "%s", SDL_GetError());
        return 0;
    }
    for (const std::string_view invisible : INVISIBLE_DRIVERS) {
        if (same_ignoring_case(driver, invisible) && !driver_named_by_user(driver)) {
            std::snprintf(platform.error, sizeof platform.error,
                          "SDL fell back to its %s video driver, which shows nothing (check DISPLAY; "
                          "SDL_VIDEODRIVER=dummy runs the show without a screen)",
                          driver);
            return 0;
        }
    }
    return 1;
}

SDL_Surface* open_window(const WindowOptions& window)
{
    const Uint32 flags = window.windowed ? 0 : SDL_FULLSCREEN;
    SDL_Surface* surface = SDL_SetVideoMode(SCREEN_WIDTH, SCREEN_HEIGHT, 32, flags);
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
    if (!window.windowed) {
        fill_screen_without_window_manager();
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
        } else if (event.type == SDL_QUIT) {
            platform.close_requested = true;
        }
    }
    return count;
}

bool close_requested()
{
    return platform.close_requested;
}

void stop_platform()
{
    SDL_Quit();
}
