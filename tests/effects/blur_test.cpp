// Vertical blur: the documented columns, a reference window sum over odd rectangles, and the refusals.
#include "effects/blur.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "effects/canvas.h"
#include "fixtures.h"

namespace {

class BlurTest : public ::testing::Test {
protected:
    // The blur's divisions go through this table, so it is built once for the whole suite before
    // any test runs.
    static void SetUpTestSuite() { build_division_table(); }

    // Blurs a canvas filled with one value over the whole canvas, with stride equal to the width.
    // The destination starts at 77 so that a pixel the blur never wrote cannot pass for a computed
    // value.
    static std::unique_ptr<Canvas> blur_canvas(std::uint8_t value, std::int32_t radius)
    {
        auto source = make_canvas(value);
        auto destination = make_canvas(77);
        EXPECT_TRUE(blur_vertical(*source, *destination, 0, 0, 0, 0, CANVAS_WIDTH, CANVAS_HEIGHT,
                                  CANVAS_WIDTH, radius));
        return destination;
    }
};

TEST_F(BlurTest, WhiteColumnsDarkenTowardsTheEdges)
{
    // With radius 10, h is 5 and each term is 255 / 10 = 25. Row 0 sums rows max(0, 0 + 5 - 9) = 0
    // to 5, six terms, giving 150. Row 199 sums rows 195 to 199, giving 125. With radius 11, each
    // term is 23, and row 5 sums rows 0 to 10, eleven terms, giving 253.
    const struct {
        std::int32_t radius;
        int row;
        int value;
    } cases[] = {
        {10, 0, 150},    // rows 0..5: six terms of 25
        {10, 3, 225},    // rows 0..8
        {10, 4, 250},    // rows 0..13: ten terms of 25
        {10, 194, 250},  // rows 190..199
        {10, 199, 125},  // rows 195..199
        {11, 0, 138},    // rows 0..5: six terms of 23
        {11, 5, 253},    // rows 0..10: eleven terms of 23
        {11, 194, 253},  // rows 189..199
        {11, 199, 138},  // rows 194..199
    };
    for (const auto& c : cases) {
        const auto out = blur_canvas(255, c.radius);
        // Every column is checked, since a uniform source must blur the same way in each one.
        for (int x = 0; x < CANVAS_WIDTH; ++x) {
            ASSERT_EQ(at(*out, x, c.row), c.value)
                << "radius " << c.radius << " row " << c.row << " column " << x;
        }
    }
    const auto out = blur_canvas(255, 10);
    // Rows 4 to 194 all get the full window of ten terms, so column 123 must stay at 250 across
    // that whole stretch.
    for (int y = 4; y <= 194; ++y) {
        EXPECT_EQ(at(*out, 123, y), 250) << y;
    }
}

TEST_F(BlurTest, ValuesBelowTheRadiusVanishAndRadiusOneCopies)
{
    // Each term is 9 / 10, which truncates to 0 before it is added, so the sum stays 0 everywhere.
    const auto nines = blur_canvas(9, 10);
    EXPECT_TRUE(std::all_of(nines->begin(), nines->end(), [](std::uint8_t v) { return v == 0; }));

    // The values k * 37 % 256 vary from pixel to pixel, so a copy cannot match by chance.
    auto source = make_canvas();
    for (int k = 0; k < CANVAS_SIZE; ++k) {
        (*source)[k] = static_cast<std::uint8_t>(k * 37 % 256);
    }
    auto destination = make_canvas();
    // With radius 1, h is 0 and the window is row y alone, divided by 1, so the output must equal
    // the source.
    ASSERT_TRUE(
        blur_vertical(*source, *destination, 0, 0, 0, 0, CANVAS_WIDTH, CANVAS_HEIGHT, CANVAS_WIDTH, 1));
    EXPECT_EQ(*destination, *source);
}

// out[y] = sum of in[k] / r for k from max(0, y + h - r + 1) to min(height - 1, y + h), h = r / 2, taken
// term by term for every pixel and compared with the running sum.
TEST_F(BlurTest, RectanglesMatchTheWindowSumAndNothingElseIsWritten)
{
    const struct {
        std::int32_t source_column, source_row, destination_column, destination_row, width, height, stride,
            radius;
    } cases[] = {
        {0, 0, 0, 0, 320, 200, 320, 35}, {10, 20, 100, 50, 5, 30, 320, 7}, {3, 1, 0, 0, 17, 40, 320, 40},
        {0, 0, 2, 9, 1, 1, 320, 1},      {5, 5, 7, 3, 30, 60, 64, 2},      {0, 0, 0, 0, 64, 100, 64, 99},
        {1, 0, 0, 0, 7, 639, 8, 639},    {0, 0, 0, 0, 0, 5, 320, 3},
    };
    for (const auto& c : cases) {
        // The buffer is large enough for every rectangle here; the tallest case, height 639 at
        // stride 8, stays under 5200 bytes.
        const std::size_t size = std::size_t{1000} * 1000;
        std::vector<std::uint8_t> source(size);
        for (std::size_t i = 0; i < size; ++i) {
            source[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
        }
        // Both buffers start at 7, so the whole-buffer comparison also catches any write outside
        // the destination rectangle. The width-0 case must still succeed while changing nothing.
        std::vector<std::uint8_t> destination(size, 7);
        std::vector<std::uint8_t> expected(size, 7);
        // For example, radius 7 gives h = 3, a window from row y - 3 to y + 3, clipped to the
        // rectangle's rows.
        const int h = c.radius >> 1;
        for (int x = 0; x < c.width; ++x) {
            for (int y = 0; y < c.height; ++y) {
                int sum = 0;
                // Each term is divided before it is summed, matching the truncation of every term
                // in the canvas tests above.
                for (int k = std::max(0, y + h - c.radius + 1); k <= std::min(c.height - 1, y + h); ++k) {
                    sum += source[(c.source_row + k) * c.stride + c.source_column + x] / c.radius;
                }
                expected[(c.destination_row + y) * c.stride + c.destination_column + x] =
                    static_cast<std::uint8_t>(sum);
            }
        }
        ASSERT_TRUE(blur_vertical(source, destination, c.source_column, c.source_row, c.destination_column,
                                  c.destination_row, c.width, c.height, c.stride, c.radius));
        ASSERT_EQ(destination, expected) << c.width << " x " << c.height << " radius " << c.radius;
    }
}

// Without the checks each of these reads or writes outside a buffer (or divides by a missing table row).
TEST_F(BlurTest, BadRadiusOrRectangleIsRefusedWithoutWriting)
{
    // The extremes of int32 check that sums and products of the arguments are refused rather than
    // wrapping.
    constexpr std::int32_t MAX = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t MIN = std::numeric_limits<std::int32_t>::min();
    const struct {
        std::int32_t source_column, source_row, destination_column, destination_row, width, height, stride,
            radius;
    } cases[] = {
        {0, 0, 0, 0, 320, 200, 320, 0},   {0, 0, 0, 0, 320, 200, 320, -3},
        {0, 0, 0, 0, 320, 200, 320, 201}, {0, 0, 0, 0, 320, 200, 320, 640},
        {0, 0, 0, 0, 320, 200, 320, MAX}, {0, 0, 0, 0, 320, 200, 320, MIN},
        {1, 0, 0, 0, 320, 200, 320, 10},  {0, 1, 0, 0, 320, 200, 320, 10},
        {0, 0, 1, 0, 320, 200, 320, 10},  {0, 0, 0, 1, 320, 200, 320, 10},
        {-1, 0, 0, 0, 10, 200, 320, 10},  {0, -1, 0, 0, 10, 10, 320, 10},
        {0, 0, 0, 0, 321, 200, 321, 10},  {0, 0, 0, 0, 320, 200, 400, 10},
        {0, 0, 0, 0, 100, 641, 100, 639}, {0, 0, 0, 0, -5, 200, 320, 10},
        {0, 0, 0, 0, 10, 0, 320, 1},      {0, 0, 0, 0, 10, 200, 0, 10},
        {0, 0, 0, 0, 10, 200, -320, 10},  {MAX, MAX, MAX, MAX, MAX, MAX, MAX, 5},
        {MIN, MIN, 0, 0, 1, 5, 1, 5},     {0, 0, 0, 0, 1, MAX, 1, 5},
        {0, 0, 0, 0, MAX, 1, MAX, 1},     {0, 0, 0, MAX, 1, 2, MAX, 1},
    };
    // Radius 201 against height 200 is refused here, while the rectangle test accepts radius 99 at
    // height 100 and radius 639 at height 639.
    auto source = make_canvas(200);
    for (const auto& c : cases) {
        // The destination is refilled with 7 for each case, so the check below shows a write from
        // that case alone.
        auto destination = make_canvas(7);
        EXPECT_FALSE(blur_vertical(*source, *destination, c.source_column, c.source_row, c.destination_column,
                                   c.destination_row, c.width, c.height, c.stride, c.radius))
            << c.width << " x " << c.height << " at " << c.source_column << ", " << c.source_row << " radius "
            << c.radius;
        EXPECT_TRUE(
            std::all_of(destination->begin(), destination->end(), [](std::uint8_t v) { return v == 7; }));
    }
}

}  // namespace
