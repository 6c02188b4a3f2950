// Mosaic glow: sample, average and add, block by block in raster order.
#include "effects/glow.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr int SAMPLE_STEP = 3;  // every third pixel of every third row, from the block's top-left pixel

}  // namespace

void mosaic_glow(Canvas& canvas, std::int32_t block, std::int32_t gain, std::int32_t offset)
{
    // Columns are not clipped, so a block must tile the row exactly.
    if (block < 1 || CANVAS_WIDTH % block != 0) {
        return;
    }
    // A block samples only its own pixels, so the adds of one row of blocks can wait until all of them are
    // sampled and then go row by row: the same sums as block by block.
    std::uint8_t adds[CANVAS_WIDTH];
    for (int by = 0; by < CANVAS_HEIGHT; by += block) {
        const int row_end = std::min(by + block, CANVAS_HEIGHT);
        for (int bx = 0; bx < CANVAS_WIDTH; bx += block) {
            std::int64_t sum = 0;
            std::int64_t count = 0;
            for (int y = by; y < row_end; y += SAMPLE_STEP) {
                for (int x = bx; x < bx + block; x += SAMPLE_STEP) {
                    sum += canvas[y * CANVAS_WIDTH + x];
                    ++count;
                }
            }
            // 64-bit so that no gain overflows the product; for gains below 69 600 it is the 32-bit result.
            const std::int64_t avg = sum * gain / 255 / count + offset;
            // Any average of 255 or more saturates every pixel, so the add can be narrowed to a byte.
            std::fill_n(adds + bx, block, static_cast<std::uint8_t>(std::min<std::int64_t>(avg, 255)));
        }
        for (int y = by; y < row_end; ++y) {
            std::uint8_t* row = canvas.data() + y * CANVAS_WIDTH;
            // The byte sum, or 255 where it wrapped: a saturating add that compilers do 16 or more pixels at
            // a time.
            for (int x = 0; x < CANVAS_WIDTH; ++x) {
                const auto sum = static_cast<std::uint8_t>(row[x] + adds[x]);
                row[x] = sum < row[x] ? std::uint8_t{255} : sum;
            }
        }
    }
}
