// The presenter's window side: lock, draw the screen lines, unlock, flip.
#include "show/live/window_presenter.h"

#include <SDL.h>

#include "show/presenter.h"

void present_canvas(SDL_Surface* surface, const Canvas& canvas)
{
    SDL_LockSurface(surface);
    draw_canvas_lines(canvas, static_cast<std::uint8_t*>(surface->pixels), surface->pitch);
    SDL_UnlockSurface(surface);
    SDL_Flip(surface);
}
