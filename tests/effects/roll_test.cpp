// Picture roll: rows shown for a position, the black gap, the borders and the rounded holes.
#include "effects/roll.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "fixtures.h"

namespace {

constexpr std::uint8_t UNWRITTEN = 254;  // the coded source only holds 0..199

// The source row that destination row i shows in the band, or -1 where the band is black.
int band_row(const Canvas& destination, int i)
{
    // The band spans columns 34..285, between the two 34-column borders, and every one of those
    // columns must match column 100.
    const std::uint8_t v = at(destination, 100, i);
    for (int x = 34; x <= 285; ++x) {
        EXPECT_EQ(at(destination, x, i), v) << "row " << i << " column " << x;
    }
    // 0 marks the black gap, since the shown source rows 9..191 never hold 0.
    return v == 0 ? -1 : v;
}

class RollTest : public ::testing::Test {
protected:
    RollTest() : source_(make_canvas())
    {
        // Every pixel of source row y holds y, so a band value names the source row it came from.
        for (int y = 0; y < CANVAS_HEIGHT; ++y) {
            for (int x = 0; x < CANVAS_WIDTH; ++x) {
                at(*source_, x, y) = static_cast<std::uint8_t>(y);  // rows 9..191 shown: never 0
            }
        }
    }

    std::unique_ptr<Canvas> roll(float position) const
    {
        // Prefilling 254 exposes any pixel that picture_roll leaves unwritten.
        auto destination = make_canvas(UNWRITTEN);
        picture_roll(*destination, *source_, position);
        return destination;
    }

    std::unique_ptr<Canvas> source_;
};

TEST_F(RollTest, BandShowsRowsNineTo191RolledByTheOffset)
{
    const struct {
        float position;
        int offset;
    } cases[] = {{0.0f, 0}, {0.5f, 100}, {0.25f, 50}, {40000.25f, 50}, {0.999f, 199}, {1.0f, 0}};
    for (const auto& c : cases) {
        const auto out = roll(c.position);
        for (int i = 0; i < CANVAS_HEIGHT; ++i) {
            // Destination row i shows source row (i + offset) mod 200 when that lies in 9..191; at
            // offset 100, row 109 reads 209 mod 200 = 9.
            const int r = (i + c.offset) % 200;
            const int expected = (r >= 9 && r <= 191) ? r : -1;
            ASSERT_EQ(band_row(*out, i), expected) << "position " << c.position << " row " << i;
        }
    }
    const auto half = roll(0.5f);
    EXPECT_EQ(band_row(*half, 0), 100);
    EXPECT_EQ(band_row(*half, 91), 191);
    EXPECT_EQ(band_row(*half, 92), -1);
    EXPECT_EQ(band_row(*half, 108), -1);
    EXPECT_EQ(band_row(*half, 109), 9);
    EXPECT_EQ(*roll(40000.25f), *roll(0.25f));
}

TEST_F(RollTest, HolesAreRoundedAndRollWithThePicture)
{
    for (float position : {0.0f, 0.25f, 0.5f, 0.83f}) {
        const auto out = roll(position);
        const int offset = static_cast<int>(200.0 * position) % 200;
        for (int i = 0; i < CANVAS_HEIGHT; ++i) {
            const int a = i + offset;
            // Holes fill the odd 20-row stripes of i + offset; in a hole the white run is columns
            // 6..27, narrowed to 7..26 on the stripe's first and last row to round it.
            const bool hole = (a / 20) % 2 == 1;
            const bool edge = a % 20 == 0 || a % 20 == 19;
            // Both borders get the same pattern, the right one starting at column 286.
            for (const int side : {0, 286}) {
                for (int x = 0; x < 34; ++x) {
                    const bool white = hole && x >= (edge ? 7 : 6) && x <= (edge ? 26 : 27);
                    ASSERT_EQ(at(*out, side + x, i), white ? 255 : 0)
                        << "position " << position << " row " << i << " column " << side + x;
                }
            }
        }
    }
    const auto still = roll(0.0f);
    // At offset 0, rows 20 and 39 are the ends of the first hole stripe, so column 6 is black
    // there and column 7 white.
    for (int i : {20, 39, 60, 79, 180, 199}) {
        EXPECT_EQ(at(*still, 6, i), 0) << i;
        EXPECT_EQ(at(*still, 7, i), 255) << i;
    }
    for (int i : {21, 38, 101, 118, 181}) {
        EXPECT_EQ(at(*still, 6, i), 255) << i;
    }
    // Rows 19 and 40 fall in the even stripes on either side, which have no hole.
    EXPECT_EQ(at(*still, 6, 19), 0);
    EXPECT_EQ(at(*still, 6, 40), 0);
}

TEST_F(RollTest, OuterAndInnerBorderColumnsStayBlack)
{
    for (float position : {0.0f, 0.1f, 0.37f, 0.5f}) {
        const auto out = roll(position);
        for (int i = 0; i < CANVAS_HEIGHT; ++i) {
            // Columns 0, 5, 28 and 33 and their right-side twins frame each border and stay black
            // at every position.
            for (int x : {0, 5, 28, 33, 286, 291, 314, 319}) {
                ASSERT_EQ(at(*out, x, i), 0) << "column " << x << " row " << i;
            }
        }
    }
}

TEST_F(RollTest, PositionsOutsideTheShowsRangeStillGiveAWholePicture)
{
    const float inf = std::numeric_limits<float>::infinity();
    // No offset is checked for these positions, only that every pixel is written.
    for (float position : {-0.25f, 1.0e30f, -1.0e30f, inf, -inf, std::numeric_limits<float>::quiet_NaN()}) {
        const auto out = roll(position);
        for (std::uint8_t v : *out) {
            ASSERT_NE(v, UNWRITTEN) << position;
        }
    }
}

}  // namespace
