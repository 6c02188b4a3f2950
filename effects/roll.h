// Picture roll: the canvas rolled through a film gate, with black borders and rounded sprocket holes.
#pragma once

#include "effects/canvas.h"

// Writes every pixel of destination: source rows 9..191 of columns 34..285 rolled down by the fractional part
// of position (in picture heights, not negative) with a black gap between copies, black borders, and white
// sprocket holes that roll with the picture. destination and source must be distinct. Main thread.
void picture_roll(Canvas& destination, const Canvas& source, float position);
