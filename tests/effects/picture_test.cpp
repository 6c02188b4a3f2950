// Picture overlay: jitter, OR stamping and clipping, on a strip built in the test.
#include "effects/picture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "common/random.h"
#include "fixtures.h"

namespace {

// A strip whose picture p holds (p + 1) at its top-left pixel and a pattern elsewhere; rows 335 and 336,
// which belong to no picture, are 255.
std::vector<std::uint8_t> patterned_strip()
{
    // Rows from PictureRowTable[PICTURE_COUNT] down belong to no picture and get 255, which the
    // (row x 31 + k x 7) mod 97 pattern never reaches, so any stamped 255 shows a read past the
    // last picture.
    std::vector<std::uint8_t> strip(PICTURE_STRIP_BYTES);
    for (int row = 0; row < PICTURE_STRIP_HEIGHT; ++row) {
        for (int k = 0; k < PICTURE_STRIP_WIDTH; ++k) {
            strip[row * PICTURE_STRIP_WIDTH + k] = row >= PictureRowTable[PICTURE_COUNT]
                                                       ? 255
                                                       : static_cast<std::uint8_t>((row * 31 + k * 7) % 97);
        }
    }
    // PictureRowTable[p] is picture p's first strip row, and this index is that row's first byte.
    for (int p = 0; p < PICTURE_COUNT; ++p) {
        strip[PictureRowTable[p] * PICTURE_STRIP_WIDTH] = static_cast<std::uint8_t>(p + 1);
    }
    return strip;
}

// A strip whose only non-zero pixel is the top-left pixel of picture 0, 1.
std::vector<std::uint8_t> dot_strip()
{
    std::vector<std::uint8_t> strip(PICTURE_STRIP_BYTES);
    // The vector starts zeroed, so drawing picture 0 on black leaves exactly one lit pixel, and
    // its index shows both jitters.
    strip[0] = 1;
    return strip;
}

// The low bit of the random number that the next draw will take, and reseeds so that it does take it.
std::int32_t next_jitter_row(unsigned seed)
{
    seed_random(seed);
    const std::int32_t jy = draw_random() & 1;
    // Reseeding rewinds the generator so the next draw_picture takes the same number; this holds
    // only because a draw takes exactly one number, as EachDrawTakesExactlyOneRandomNumber checks.
    seed_random(seed);
    return jy;
}

int find_dot(const Canvas& canvas)
{
    // Returns the first non-zero linear index, or -1 when the whole canvas is black.
    for (int k = 0; k < CANVAS_SIZE; ++k) {
        if (canvas[k] != 0) {
            return k;
        }
    }
    return -1;
}

TEST(PictureTest, ColumnJitterFollowsTheClockAndRowJitterTheRandomBit)
{
    const auto strip = dot_strip();
    const PictureStripView view(strip.data(), PICTURE_STRIP_BYTES);
    const struct {
        std::int32_t clock;
        int jx;
    } cases[] = {{0, 0}, {31, 0}, {32, 1}, {63, 1}, {64, 0}, {95, 0}, {96, 1}};
    unsigned seed = 1;
    for (const auto& c : cases) {
        // A fresh seed per case varies jy; for clock 32 with jy 1 the dot lands at 31 x 320 + 41 =
        // 9961.
        const std::int32_t jy = next_jitter_row(seed++);
        auto canvas = make_canvas();
        draw_picture(*canvas, 40, 30, 0, c.clock, view);
        EXPECT_EQ(find_dot(*canvas), (30 + jy) * CANVAS_WIDTH + 40 + c.jx) << "clock " << c.clock;
    }
}

TEST(PictureTest, EachDrawTakesExactlyOneRandomNumber)
{
    const auto strip = dot_strip();
    seed_random(5);
    draw_random();
    // second is the number that follows the one a draw should take.
    const int second = draw_random();
    seed_random(5);
    auto canvas = make_canvas();
    draw_picture(*canvas, 0, 0, 0, 0, PictureStripView(strip.data(), PICTURE_STRIP_BYTES));
    // Equal only if draw_picture took exactly one number from the seeded generator.
    EXPECT_EQ(draw_random(), second);
}

TEST(PictureTest, TopRowIsYOrYPlusOneAboutHalfTheTime)
{
    const auto strip = dot_strip();
    const PictureStripView view(strip.data(), PICTURE_STRIP_BYTES);
    int lower = 0;
    // No reseeding between draws: of 2000 consecutive draws, more than 800 and fewer than 1200
    // must drop to row 51.
    const int draws = 2000;
    for (int i = 0; i < draws; ++i) {
        auto canvas = make_canvas();
        draw_picture(*canvas, 10, 50, 0, 0, view);
        const int row = find_dot(*canvas) / CANVAS_WIDTH;
        ASSERT_TRUE(row == 50 || row == 51);
        lower += row == 51;
    }
    EXPECT_GT(lower, draws * 4 / 10);
    EXPECT_LT(lower, draws * 6 / 10);
}

TEST(PictureTest, StampOnBlackReproducesThePictureShiftedByTheJitter)
{
    const auto strip = patterned_strip();
    const PictureStripView view(strip.data(), PICTURE_STRIP_BYTES);
    for (int p = 0; p < PICTURE_COUNT; ++p) {
        const std::int32_t jy = next_jitter_row(100 + p);
        auto canvas = make_canvas();
        draw_picture(*canvas, 50, 20, p, 40, view);  // clock 40: jx = 1
        const int first = PictureRowTable[p];
        // A picture's height is the gap from its table entry to the next one.
        const int height = PictureRowTable[p + 1] - first;
        for (int y = 0; y < CANVAS_HEIGHT; ++y) {
            for (int x = 0; x < CANVAS_WIDTH; ++x) {
                const int j = y - 20 - jy;
                const int k = x - 51;
                const bool inside = j >= 0 && j < height && k >= 0 && k < PICTURE_STRIP_WIDTH;
                // On a black canvas the OR leaves the strip byte itself, so inside the shifted
                // rectangle a pixel equals the strip and everywhere else it stays 0.
                const int expected = inside ? strip[(first + j) * PICTURE_STRIP_WIDTH + k] : 0;
                ASSERT_EQ(at(*canvas, x, y), expected) << "picture " << p << " at " << x << ", " << y;
            }
        }
    }
}

TEST(PictureTest, StampIsABitwiseOrAndIdempotent)
{
    std::vector<std::uint8_t> strip(PICTURE_STRIP_BYTES);
    strip[0] = 50;
    strip[1] = 255;
    strip[2] = 0;
    strip[3] = 50;
    const PictureStripView view(strip.data(), PICTURE_STRIP_BYTES);
    auto canvas = make_canvas();
    // The stamp's top row is jy, so the prefilled pixels sit at the start of that row.
    const int jy = next_jitter_row(9);
    const int base = jy * CANVAS_WIDTH;
    (*canvas)[base + 0] = 100;
    (*canvas)[base + 1] = 100;
    (*canvas)[base + 2] = 100;
    (*canvas)[base + 3] = 255;
    draw_picture(*canvas, 0, 0, 0, 0, view);
    EXPECT_EQ((*canvas)[base + 0], 118);  // 100 | 50, not the maximum
    EXPECT_EQ((*canvas)[base + 1], 255);
    EXPECT_EQ((*canvas)[base + 2], 100);  // background changes nothing
    EXPECT_EQ((*canvas)[base + 3], 255);
    const Canvas once = *canvas;
    // Reseeding with 9 repeats the same jitter; the returned bit is not needed.
    next_jitter_row(9);
    draw_picture(*canvas, 0, 0, 0, 0, view);
    // x | s | s equals x | s, so a second identical stamp changes nothing.
    EXPECT_EQ(*canvas, once);
}

TEST(PictureTest, RowsBelowTheLastPictureAreNeverStamped)
{
    const auto strip = patterned_strip();
    auto canvas = make_canvas();
    const int jy = next_jitter_row(3);
    draw_picture(*canvas, 0, 0, 10, 0, PictureStripView(strip.data(), PICTURE_STRIP_BYTES));
    // Picture 10 is drawn at the top-left; from row 33 + jy down every pixel must stay 0, so
    // neither later strip rows nor the 255 rows below the table are stamped.
    for (int y = 33 + jy; y < CANVAS_HEIGHT; ++y) {
        for (int x = 0; x < CANVAS_WIDTH; ++x) {
            ASSERT_EQ(at(*canvas, x, y), 0) << x << ", " << y;
        }
    }
}

// Without the clipping these placements write past either end of the canvas or wrap into other rows.
TEST(PictureTest, PlacementsPastTheEdgesAreClipped)
{
    const auto strip = patterned_strip();
    const PictureStripView view(strip.data(), PICTURE_STRIP_BYTES);
    constexpr std::int32_t MAX = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t MIN = std::numeric_limits<std::int32_t>::min();
    const struct {
        std::int32_t x, y, picture;
    } cases[] = {
        {300, 190, 9}, {-100, -20, 3}, {200, 0, 0},   {0, 199, 1}, {-206, 0, 2},
        {319, 170, 9}, {MAX, MAX, 4},  {MIN, MIN, 5}, {MAX, 0, 6}, {0, MIN, 7},
    };
    for (const auto& c : cases) {
        const std::int32_t jy = next_jitter_row(11);
        // Clock 0 gives column jitter 0.
        const std::int32_t jx = 0;
        auto canvas = make_canvas();
        draw_picture(*canvas, c.x, c.y, c.picture, 0, view);
        const int first = PictureRowTable[c.picture];
        const int height = PictureRowTable[c.picture + 1] - first;
        for (int y = 0; y < CANVAS_HEIGHT; ++y) {
            for (int x = 0; x < CANVAS_WIDTH; ++x) {
                // The differences are 64-bit, since y minus MIN or x minus MAX overflows 32 bits.
                const std::int64_t j = std::int64_t{y} - c.y - jy;
                const std::int64_t k = std::int64_t{x} - c.x - jx;
                const bool inside = j >= 0 && j < height && k >= 0 && k < PICTURE_STRIP_WIDTH;
                const int expected = inside ? strip[(first + j) * PICTURE_STRIP_WIDTH + k] : 0;
                // A placement wholly off the canvas, such as MAX, MAX, expects every pixel to be
                // 0.
                ASSERT_EQ(at(*canvas, x, y), expected) << c.x << ", " << c.y << " at " << x << ", " << y;
            }
        }
    }
}

TEST(PictureTest, UnknownPictureDrawsNothingAndTakesNoRandomNumber)
{
    const auto strip = patterned_strip();
    // Each of these picture indices is refused.
    for (std::int32_t picture : {-1, 11, 255, std::numeric_limits<std::int32_t>::min()}) {
        seed_random(21);
        const int first = draw_random();
        seed_random(21);
        auto canvas = make_canvas(3);
        draw_picture(*canvas, 0, 0, picture, 0, PictureStripView(strip.data(), PICTURE_STRIP_BYTES));
        // The next number is the first one after the seed, so the refused draw took none, and
        // pixel 0 keeps its prefill 3.
        EXPECT_EQ(draw_random(), first);
        EXPECT_EQ((*canvas)[0], 3);
    }
}

}  // namespace
