// The platform layer of the live show: SDL start-up and shutdown, the window, the clock and the input queue.
#pragma once

#include <SDL.h>

#include <cstdint>

// SDL_Init for the timer, audio and video (0x31). Main thread, once, before anything else of SDL's.
void start_platform();

// Opens the full-screen 640 x 480 window with 32-bit pixels, captions it, hides the cursor and clears it to
// black. Returns null when no usable window could be opened; the reason is then in window_error(). Main
// thread.
SDL_Surface* open_window();

// Why open_window failed, in SDL's words or ours. Main thread.
const char* window_error();

// Milliseconds since SDL_Init (SDL_GetTicks). Main thread.
std::uint32_t platform_ticks();

// Sleeps for ms milliseconds (SDL_Delay). Main thread.
void platform_sleep(std::uint32_t ms);

// Takes every pending event from the queue and keeps the key and mouse-button downs, up to capacity (the
// others are dropped: nothing acts on them). When capacity is reached, the rest stays queued for the next
// call. Returns the number kept. Main thread.
int take_input_events(SDL_Event* events, int capacity);

// SDL_Quit: closes the sound device and the window. Main thread, once, at the end.
void stop_platform();
