// Mosaic glow: the documented block averages, saturation, the sampling grid and the refused blocks.
#include "effects/glow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>

#include "fixtures.h"

namespace {

bool all_equal(const Canvas& canvas, std::uint8_t value)
{
    return std::all_of(canvas.begin(), canvas.end(), [value](std::uint8_t v) { return v == value; });
}

TEST(GlowTest, UniformCanvasGainsTheScaledAverage)
{
    const struct {
        std::int32_t block, gain, offset;
        std::uint8_t result;
    } cases[] = {
        {32, 244, 0, 195},  // +95 in the 121-sample blocks and in the 33-sample blocks of rows 192..199
        {20, 100, 0, 139},  // trunc(trunc(4900 x 100 / 255) / 49) = 39
        {20, 100, 10, 149},
        {20, 255, 0, 200},                                       // gain 255: the mean itself
        {320, 255, 0, 200},                                      // one block across the whole row
        {32, std::numeric_limits<std::int32_t>::max(), 0, 255},  // the product needs 64 bits
    };
    for (const auto& c : cases) {
        auto canvas = make_canvas(100);
        mosaic_glow(*canvas, c.block, c.gain, c.offset);
        EXPECT_TRUE(all_equal(*canvas, c.result)) << "block " << c.block << " gain " << c.gain;
    }
}

TEST(GlowTest, GainAndOffsetZeroChangeNothing)
{
    auto canvas = make_canvas();
    for (int k = 0; k < CANVAS_SIZE; ++k) {
        (*canvas)[k] = static_cast<std::uint8_t>(k * 7 % 256);
    }
    const Canvas before = *canvas;
    mosaic_glow(*canvas, 20, 0, 0);
    EXPECT_EQ(*canvas, before);
}

TEST(GlowTest, SumsSaturateAt255)
{
    auto canvas = make_canvas(100);
    at(*canvas, 1, 1) = 200;  // off the sampling grid: the block still adds 95
    mosaic_glow(*canvas, 32, 244, 0);
    EXPECT_EQ(at(*canvas, 1, 1), 255);
    EXPECT_EQ(at(*canvas, 2, 1), 195);
}

TEST(GlowTest, SamplesEveryThirdPixelFromTheBlockCorner)
{
    // In the last block row of 32-pixel blocks only rows 192, 195 and 198 are sampled.
    auto canvas = make_canvas();
    for (int x = 0; x < 32; ++x) {
        at(*canvas, x, 195) = 255;  // sampled: 11 of the 33 samples
        at(*canvas, x, 196) = 255;  // not sampled
    }
    for (int y = 0; y < 192; ++y) {
        at(*canvas, 1, y) = 255;  // column 1 is off the grid of the first block column
    }
    mosaic_glow(*canvas, 32, 255, 0);
    EXPECT_EQ(at(*canvas, 0, 192), 85);  // 11 x 255 / 33
    EXPECT_EQ(at(*canvas, 31, 199), 85);
    EXPECT_EQ(at(*canvas, 5, 195), 255);
    EXPECT_EQ(at(*canvas, 5, 196), 255);
    EXPECT_EQ(at(*canvas, 32, 195), 0);  // the next block samples nothing lit
    EXPECT_EQ(at(*canvas, 0, 0), 0);
    EXPECT_EQ(at(*canvas, 1, 0), 255);
}

// The glow as it reads plainly, block by block in raster order: each block's sampled average added to it.
void glow_block_by_block(Canvas& canvas, int block, std::int32_t gain, std::int32_t offset)
{
    for (int by = 0; by < CANVAS_HEIGHT; by += block) {
        for (int bx = 0; bx < CANVAS_WIDTH; bx += block) {
            const int row_end = std::min(by + block, CANVAS_HEIGHT);
            std::int64_t sum = 0;
            std::int64_t count = 0;
            for (int y = by; y < row_end; y += 3) {
                for (int x = bx; x < bx + block; x += 3) {
                    sum += canvas[y * CANVAS_WIDTH + x];
                    ++count;
                }
            }
            const std::int64_t add = std::min<std::int64_t>(sum * gain / 255 / count + offset, 255);
            for (int y = by; y < row_end; ++y) {
                for (int x = bx; x < bx + block; ++x) {
                    std::uint8_t& pixel = canvas[y * CANVAS_WIDTH + x];
                    pixel = static_cast<std::uint8_t>(std::min<std::int64_t>(pixel + add, 255));
                }
            }
        }
    }
}

TEST(GlowTest, MatchesTheBlockByBlockGlowOnNoise)
{
    const struct {
        int block;
        std::int32_t gain, offset;
    } cases[] = {{20, 100, 24}, {32, 244, 0}, {1, 255, 3}, {64, 40, 300}, {320, 1000, 0}, {16, 0, 0}};
    for (const auto& c : cases) {
        auto canvas = make_canvas();
        std::uint32_t seed = 99;
        for (std::uint8_t& value : *canvas) {
            seed = seed * 1103515245u + 12345u;
            value = static_cast<std::uint8_t>(seed >> 24);
        }
        Canvas expected = *canvas;
        glow_block_by_block(expected, c.block, c.gain, c.offset);
        mosaic_glow(*canvas, c.block, c.gain, c.offset);
        EXPECT_TRUE(*canvas == expected) << "block " << c.block << " gain " << c.gain;
    }
}

// A block that does not divide 320 would run off the end of the last row.
TEST(GlowTest, BlockThatDoesNotTileTheRowIsRefused)
{
    for (std::int32_t block : {0, -20, 7, 300, 321, std::numeric_limits<std::int32_t>::max(),
                               std::numeric_limits<std::int32_t>::min()}) {
        auto canvas = make_canvas(100);
        mosaic_glow(*canvas, block, 244, 0);
        EXPECT_TRUE(all_equal(*canvas, 100)) << block;
    }
}

}  // namespace
