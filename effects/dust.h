// Dust and scratches: ages the picture like worn film, the damage a function of the show clock alone.
#pragma once

#include <cstdint>

#include "effects/canvas.h"

// Halves, in this order, the pixels of one wandering vertical scratch (in alternate seconds), 10 to 19 dust
// dots, and blackens one 4 x 4 speck (SpeckMask 0 or 1), all placed by the show clock (20 ms units, not
// negative). Main thread.
void dust_and_scratches(Canvas& canvas, std::int32_t clock);
