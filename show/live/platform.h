// The platform layer of the live show: SDL start-up and shutdown, the window, the clock and the input queue.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "show/live/arguments.h"

// Asks sdl12-compat for a window enlarged window.scale times with sharp pixels when window.windowed (its
// SDL12COMPAT_WINDOW_SCALING and SDL12COMPAT_SCALE_METHOD, read at SDL_Init), then SDL_Init for the timer
// and video and SDL_InitSubSystem for audio, whose failure is left to audio_start (a sound driver that
// cannot start is no display fault). Returns 1, or 0 when no display could be opened, the reason then in
// window_error(): SDL's video did not start, or SDL fell back to a driver that shows nothing (its dummy or
// off-screen driver) that SDL_VIDEODRIVER did not name. Main thread, once, before anything else of SDL's.
int start_platform(const WindowOptions& window);

// Opens the 640 x 480 window with 32-bit pixels, full screen unless window.windowed, captions it, hides the
// cursor and clears it to black. Returns null when no usable window could be opened; the reason is then in
// window_error(). Main thread.
SDL_Surface* open_window(const WindowOptions& window);

// Why start_platform or open_window failed, in SDL's words or ours. Main thread.
const char* window_error();

// Milliseconds since SDL_Init (SDL_GetTicks). Main thread.
std::uint32_t platform_ticks();

// Sleeps for ms milliseconds (SDL_Delay). Main thread.
void platform_sleep(std::uint32_t ms);

// Takes every pending event from the queue and keeps the key and mouse-button downs, up to capacity (the
// others are dropped: nothing acts on them). A close request (SDL_QUIT) is noted for close_requested. When
// capacity is reached, the rest stays queued for the next call. Returns the number kept. Main thread.
int take_input_events(SDL_Event* events, int capacity);

// Whether take_input_events has met a close request (the window's close button) since start_platform.
// Main thread.
bool close_requested();

// SDL_Quit: closes the sound device and the window. Main thread, once, at the end.
void stop_platform();
