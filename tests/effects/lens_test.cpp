// Rippling lens: warp entries, scroll offset and threshold mode, read back through coded textures.
#include "effects/lens.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "fixtures.h"

namespace {

// Fixture whose two textures hold the low and the high byte of each texel's own index, so two
// draws at threshold 0 show which texel every pixel read.
class LensTest : public ::testing::Test {
protected:
    // Runs once before the suite's first test, so every draw_lens call below runs after the warp
    // is built.
    static void SetUpTestSuite() { build_lens_warp(); }

    LensTest() : low_(LENS_TEXTURE_BYTES), high_(LENS_TEXTURE_BYTES)
    {
        // For example, index 51360 stores 160 in low_ and 200 in high_, since 51360 = 200 x 256 +
        // 160.
        for (std::size_t i = 0; i < LENS_TEXTURE_BYTES; ++i) {
            low_[i] = static_cast<std::uint8_t>(i & 0xFF);
            high_[i] = static_cast<std::uint8_t>(i >> 8);
        }
    }

    // The texture index that each pixel reads at the clock: two draws, one of the low and one of the high
    // byte.
    std::vector<std::uint32_t> texel_indices(std::int32_t clock)
    {
        auto lo = make_canvas();
        auto hi = make_canvas();
        draw_lens(*lo, clock, 0, LensTextureView(low_.data(), LENS_TEXTURE_BYTES));
        draw_lens(*hi, clock, 0, LensTextureView(high_.data(), LENS_TEXTURE_BYTES));
        std::vector<std::uint32_t> index(CANVAS_SIZE);
        for (int k = 0; k < CANVAS_SIZE; ++k) {
            // Each byte is promoted to int before the shift, so the high byte lands in bits 8..15
            // and is not lost.
            index[k] = (*lo)[k] | (*hi)[k] << 8;
        }
        return index;
    }

    std::vector<std::uint8_t> low_;
    std::vector<std::uint8_t> high_;
};

TEST_F(LensTest, PixelsReadTheWarpedTexelPlusTheScrollOffset)
{
    struct Case {
        std::int32_t clock;
        int x, y;
        std::uint32_t texel;
    };
    // Expected indices are masked with 0xFFFF because the offset plus the warp entry wraps at 16
    // bits.
    const Case cases[] = {
        {0, 160, 100, 51360},                     // offset 25600 + entry 100 x 256 + 160
        {0, 0, 199, (25600 + 51962) & 0xFFFF},    // u = -6 reaches into row 202: entry 202 x 256 + 250
        {0, 319, 199, (25600 + 51521) & 0xFFFF},  // u = 321 reaches into row 201: entry 201 x 256 + 65
        {100, 160, 100, (200 + 184 * 256 + 25760) & 0xFFFF},  // 2 x 100, trunc(100 + 100 sin 1) = 184
        {128, 160, 100, (195 * 256 + 25760) & 0xFFFF},        // 256 wraps to 0; trunc(100 + 100 sin 1.28)
    };
    for (const Case& c : cases) {
        const auto index = texel_indices(c.clock);
        EXPECT_EQ(index[c.y * CANVAS_WIDTH + c.x], c.texel)
            << "clock " << c.clock << " at " << c.x << ", " << c.y;
    }
}

TEST_F(LensTest, WarpEntriesSpanTheDocumentedRange)
{
    const std::uint32_t offset = 25600;  // at clock 0
    const auto index = texel_indices(0);
    std::uint32_t lowest = 0xFFFF, highest = 0;
    for (std::uint32_t texel : index) {
        // Subtracting the clock 0 offset modulo 65536 gives back each pixel's warp entry.
        const std::uint32_t entry = (texel - offset) & 0xFFFF;
        lowest = std::min(lowest, entry);
        highest = std::max(highest, entry);
    }
    EXPECT_EQ(lowest, 1073u);
    EXPECT_EQ(highest, 53564u);
}

TEST_F(LensTest, ThresholdModeDrawsTwoLevelsOfTheSameTexels)
{
    std::vector<std::uint8_t> smoke(LENS_TEXTURE_BYTES);
    for (std::size_t i = 0; i < LENS_TEXTURE_BYTES; ++i) {
        smoke[i] = static_cast<std::uint8_t>((i * 7 + i / 256 * 13) % 183);  // 0..182 like the real texture
    }
    const LensTextureView texture(smoke.data(), LENS_TEXTURE_BYTES);
    auto texels = make_canvas();
    draw_lens(*texels, 321, 0, texture);
    // The texture never exceeds 182, so -5 lights every pixel and 254, 255 and 300 light none;
    // each case must still follow the plain comparison.
    for (std::int32_t threshold : {-5, 1, 10, 40, 100, 181, 254, 255, 300}) {
        auto canvas = make_canvas();
        draw_lens(*canvas, 321, threshold, texture);
        for (int k = 0; k < CANVAS_SIZE; ++k) {
            // A pixel is 150 where its threshold-0 texel exceeds the threshold and 0 otherwise, so
            // threshold mode reads the same warped texels.
            ASSERT_EQ((*canvas)[k], (*texels)[k] > threshold ? 150 : 0)
                << "threshold " << threshold << " pixel " << k;
        }
    }
    // The prefill 99 shows that threshold 182 writes its 0 to every pixel instead of skipping dark
    // ones.
    auto black = make_canvas(99);
    draw_lens(*black, 321, 182, texture);
    EXPECT_TRUE(std::all_of(black->begin(), black->end(), [](std::uint8_t v) { return v == 0; }));
}

TEST_F(LensTest, OutputDependsOnlyOnClockAndThreshold)
{
    const LensTextureView texture(low_.data(), LENS_TEXTURE_BYTES);
    // Canvases prefilled with 0 and 255 must end equal, so draw_lens overwrites every pixel
    // whatever it held before.
    auto first = make_canvas(0);
    auto second = make_canvas(255);
    draw_lens(*first, 4321, 0, texture);
    draw_lens(*second, 4321, 0, texture);
    EXPECT_EQ(*first, *second);
}

TEST_F(LensTest, EmbeddedTextureIsAllBlackAtThreshold182)
{
    auto canvas = make_canvas(7);
    // draw_lens is called here without a texture view, and one canvas, first filled with 7, is
    // reused for every clock.
    for (std::int32_t clock : {0, 64, 157, 471, 9000}) {
        draw_lens(*canvas, clock, 182);
        EXPECT_TRUE(std::all_of(canvas->begin(), canvas->end(), [](std::uint8_t v) { return v == 0; }))
            << clock;
    }
}

}  // namespace
