// Dust and scratches: the scratch, dust and speck positions of the documented clocks.
#include "effects/dust.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "assets/assets.h"
#include "fixtures.h"

namespace {

constexpr std::uint8_t GREY = 200;  // halved once 100, twice 50: never 0 but by the speck

// Columns whose every pixel was halved at least once.
std::vector<int> scratched_columns(const Canvas& canvas)
{
    std::vector<int> columns;
    for (int x = 0; x < CANVAS_WIDTH; ++x) {
        bool all = true;
        for (int y = 0; y < CANVAS_HEIGHT && all; ++y) {
            all = at(canvas, x, y) < GREY;
        }
        if (all) {
            columns.push_back(x);
        }
    }
    return columns;
}

TEST(DustTest, DamageFollowsTheClock)
{
    const struct {
        std::int32_t clock;
        int scratch;  // column, or -1 for none
        int dots;
        int mask;
        int speck;  // linear position of the mask's top-left cell
    } cases[] = {
        {0, -1, 10, 0, 1000},     // row 3, column 40
        {1, -1, 10, 1, 1433},     // row 4, column 153
        {2, -1, 10, 1, 1506},     // row 4, column 226
        {50, 191, 12, 1, 33368},  // trunc(320 + 320 sin 2.5) mod 320; 13 x 2500 + 1000 + 500 sin 50
        {60, -1, 13, 0, 47647},   // a scratch second, but 60 mod 15 = 0
        {75, -1, 13, 0, 11211},   // 75 mod 15 = 0
        {150, -1, 17, 0, 42262},  // 150 mod 15 = 0
        {100, -1, 15, 1, 5306},   // no scratch in this second
    };
    for (const auto& c : cases) {
        auto canvas = make_canvas(GREY);
        dust_and_scratches(*canvas, c.clock);
        const std::vector<int> scratches = scratched_columns(*canvas);
        if (c.scratch < 0) {
            EXPECT_TRUE(scratches.empty()) << "clock " << c.clock;
        } else {
            EXPECT_EQ(scratches, std::vector<int>{c.scratch}) << "clock " << c.clock;
        }

        int specks = 0, cells = 0;
        for (int k = 0; k < 16; ++k) {
            cells += SpeckMask[c.mask][k];
            if (SpeckMask[c.mask][k]) {
                EXPECT_EQ((*canvas)[c.speck + k / 4 * CANVAS_WIDTH + k % 4], 0) << "clock " << c.clock;
            }
        }
        int dots = 0;
        for (int k = 0; k < CANVAS_SIZE; ++k) {
            specks += (*canvas)[k] == 0;
            const bool in_scratch = c.scratch >= 0 && k % CANVAS_WIDTH == c.scratch;
            dots += !in_scratch && (*canvas)[k] != 0 && (*canvas)[k] < GREY;
        }
        EXPECT_EQ(specks, cells) << "clock " << c.clock;
        EXPECT_EQ(dots, c.dots) << "clock " << c.clock;
    }
}

TEST(DustTest, FirstDotsAtClockZero)
{
    auto canvas = make_canvas(GREY);
    dust_and_scratches(*canvas, 0);
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{20, 30}, std::pair{42, 62}, std::pair{66, 96}}) {
        EXPECT_EQ(at(*canvas, x, y), GREY / 2) << x << ", " << y;
    }
    for (int x = 40; x <= 43; ++x) {
        EXPECT_EQ(at(*canvas, x, 5), 0);  // the full row of SpeckMask 0
    }
}

TEST(DustTest, PixelHitByScratchAndDotIsHalvedTwice)
{
    auto canvas = make_canvas(GREY);
    dust_and_scratches(*canvas, 52);  // the scratch runs down column 164, and dot 1 lands at (164, 58)
    EXPECT_EQ(at(*canvas, 164, 58), GREY / 4);
    EXPECT_EQ(at(*canvas, 164, 57), GREY / 2);
    EXPECT_EQ(at(*canvas, 164, 59), GREY / 2);
}

// Past the limits of 32-bit products, and for clocks the show never passes, every mark stays on the canvas.
TEST(DustTest, AnyClockStaysInsideTheCanvas)
{
    for (std::int32_t clock : {46341, 12853, 99999, std::numeric_limits<std::int32_t>::max(), -1, -50, -12345,
                               std::numeric_limits<std::int32_t>::min()}) {
        auto canvas = make_canvas(GREY);
        dust_and_scratches(*canvas, clock);
        int changed = 0;
        for (std::uint8_t v : *canvas) {
            changed += v != GREY;
        }
        EXPECT_GT(changed, 0) << clock;
        EXPECT_LE(changed, 200 + 19 + 9) << clock;
    }
}

}  // namespace
