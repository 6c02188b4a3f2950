// Rippling lens: the smoke texture seen through a fixed ripple, scrolling with the show clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "effects/canvas.h"

constexpr std::size_t LENS_TEXTURE_BYTES = 256 * 256;  // 256 rows of 256 texels, tiled both ways

// A texture for draw_lens: 256 x 256 texels, row 0 first.
using LensTextureView = std::span<const std::uint8_t, LENS_TEXTURE_BYTES>;

// Builds the wobble and warp tables; call once before the first draw_lens. Main thread.
void build_lens_warp();

// Fills every pixel of the canvas with the embedded smoke texture through the lens at the show clock (20 ms
// units, not negative). threshold 0 draws the texels; any other value draws 150 where a texel is above the
// threshold and 0 elsewhere. The canvas is only written. Main thread.
void draw_lens(Canvas& canvas, std::int32_t clock, std::int32_t threshold);
// The same with the given texture in place of the embedded one.
void draw_lens(Canvas& canvas, std::int32_t clock, std::int32_t threshold, LensTextureView texture);
