// Picture overlay: stamps a caption picture of the strip onto a canvas by bitwise OR, with a small jitter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "assets/assets.h"
#include "effects/canvas.h"

constexpr std::size_t PICTURE_STRIP_BYTES = std::size_t{PICTURE_STRIP_WIDTH} * PICTURE_STRIP_HEIGHT;

// A strip for draw_picture: PICTURE_STRIP_WIDTH x PICTURE_STRIP_HEIGHT pixels, row 0 first, pictures on the
// rows of PictureRowTable.
using PictureStripView = std::span<const std::uint8_t, PICTURE_STRIP_BYTES>;

// ORs picture 0..10 of the embedded strip onto the canvas, its top-left pixel at column x + jx and row
// y + jy: jy is the low bit of one draw_random() call, jx = (clock >> 5) & 1 (clock in 20 ms units). What
// falls outside the canvas is left out. Any other picture number draws nothing and takes no random number.
// Main thread.
void draw_picture(Canvas& canvas, std::int32_t x, std::int32_t y, std::int32_t picture, std::int32_t clock);
// The same with the given strip in place of the embedded one.
void draw_picture(Canvas& canvas, std::int32_t x, std::int32_t y, std::int32_t picture, std::int32_t clock,
                  PictureStripView strip);
