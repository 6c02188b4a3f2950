// The presenter's window side: a canvas onto the live show's SDL window surface.
#pragma once

#include "effects/canvas.h"

struct SDL_Surface;

// Puts the canvas on the window surface (locked for the conversion, through its own row length) and flips it.
// The surface must be at least 640 x 480 with 32-bit pixels. Main thread.
void present_canvas(SDL_Surface* surface, const Canvas& canvas);
