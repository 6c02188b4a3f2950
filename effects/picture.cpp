// Picture overlay: a clipped OR of strip rows onto the canvas.
#include "effects/picture.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "common/random.h"

void draw_picture(Canvas& canvas, std::int32_t x, std::int32_t y, std::int32_t picture, std::int32_t clock)
{
    draw_picture(canvas, x, y, picture, clock, PictureStripView(picture_strip_pixels(), PICTURE_STRIP_BYTES));
}

void draw_picture(Canvas& canvas, std::int32_t x, std::int32_t y, std::int32_t picture, std::int32_t clock,
                  PictureStripView strip)
{
    if (picture < 0 || picture >= PICTURE_COUNT) {
        return;
    }
    const std::int32_t jy = draw_random() & 1;  // the generator is never seeded: the same hops on every run
    const std::int32_t jx = (clock >> 5) & 1;   // one pixel right for every other 32 clock units (0.64 s)
    const std::int32_t first = PictureRowTable[picture];
    const std::int32_t height = PictureRowTable[picture + 1] - first;

    // 64-bit so that no placement overflows; the picture is clipped to the canvas rather than wrapped from
    // one row into the next, which for pictures whose lettering stays inside the canvas gives the same
    // result.
    const std::int64_t left = std::int64_t{x} + jx;
    const std::int64_t top = std::int64_t{y} + jy;
    const std::int64_t k_begin = std::clamp<std::int64_t>(-left, 0, PICTURE_STRIP_WIDTH);
    const std::int64_t k_end = std::clamp<std::int64_t>(CANVAS_WIDTH - left, k_begin, PICTURE_STRIP_WIDTH);
    const std::int64_t j_begin = std::clamp<std::int64_t>(-top, 0, height);
    const std::int64_t j_end = std::clamp<std::int64_t>(CANVAS_HEIGHT - top, j_begin, height);

    for (std::int64_t j = j_begin; j < j_end; ++j) {
        const std::uint8_t* src = strip.data() + (first + j) * PICTURE_STRIP_WIDTH;
        const std::int64_t row = (top + j) * CANVAS_WIDTH + left;
        for (std::int64_t k = k_begin; k < k_end; ++k) {
            canvas[static_cast<std::size_t>(row + k)] |= src[k];
        }
    }
}
