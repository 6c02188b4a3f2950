// Mosaic glow: brightens each square block of a canvas by its own sampled average.
#pragma once

#include <cstdint>

#include "effects/canvas.h"

// Adds to every pixel of each block x block square (rows stop at 199) the block's average over every third
// pixel of every third row, times gain / 255, plus offset, saturating at 255. block must divide 320; any
// other block leaves the canvas unchanged. gain and offset are not negative. Main thread.
void mosaic_glow(Canvas& canvas, std::int32_t block, std::int32_t gain, std::int32_t offset);
