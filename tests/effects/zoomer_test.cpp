// Feedback zoomer: the blend through the feedback canvas, and the resampler's mapping and bounds.
#include "effects/zoomer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>

#include "fixtures.h"

namespace {

// Fixture that builds the zoomer tables once and clears the shared feedback canvas before each
// test, since each zoom_feedback call blends with what the previous call left there.
class ZoomerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { build_zoomer_tables(); }
    void SetUp() override { clear_feedback(); }

    // One pass of the zoomer with a uniform canvas; zoom 256 without rotation feeds rows 1..199 back unmoved.
    static std::uint8_t feed(std::uint8_t value)
    {
        auto canvas = make_canvas(value);
        // Zoom 256 at angle 0 reads the feedback back unmoved, so pixel (5, 5) shows this canvas
        // blended with the last result.
        zoom_feedback(*canvas, 256, 0);
        return at(*canvas, 5, 5);
    }
};

TEST_F(ZoomerTest, BlendFadesTheFeedbackAndAddsAFifthOfTheCanvas)
{
    EXPECT_EQ(feed(255), 51);  // feedback 0: trunc(255 / 5)
    clear_feedback();
    // 4 / 5 truncates to 0, and the cleared feedback adds nothing either.
    EXPECT_EQ(feed(4), 0);
    clear_feedback();
    // A steady 255 builds up 51, 96, 137, 174, 207, 237 and then saturates: 229 + 51 gives 255.
    const std::uint8_t expected[] = {51, 96, 137, 174, 207, 237, 255, 255};
    // Each pass gives trunc(0.9 x previous) + 51, e.g. trunc(0.9 x 51) + 51 = 96.
    for (std::uint8_t e : expected) {
        EXPECT_EQ(feed(255), e);
    }
    clear_feedback();
    // Two passes bring the feedback to 96.
    feed(255);
    feed(255);
    EXPECT_EQ(feed(70), 100);  // trunc(0.9 x 96) + 14
    EXPECT_EQ(feed(0), 90);    // feedback 100 over 0
}

TEST_F(ZoomerTest, BlendedPictureStaysOnTheCanvasAndFeedbackRowZeroIsKept)
{
    auto canvas = make_canvas(255);
    zoom_feedback(*canvas, 256, 0);
    // The canvas takes the blend in every row, row 0 included, while feedback row 0 stays 0.
    EXPECT_TRUE(std::all_of(canvas->begin(), canvas->end(), [](std::uint8_t v) { return v == 51; }));
    const Canvas& feedback = feedback_canvas();
    EXPECT_EQ(at(feedback, 17, 0), 0);  // U = 0 counts as outside
    EXPECT_EQ(at(feedback, 17, 1), 51);
    EXPECT_EQ(at(feedback, 319, 199), 51);
    clear_feedback();
    // feedback_canvas returns a reference, so the reference taken above sees the clear.
    EXPECT_TRUE(std::all_of(feedback.begin(), feedback.end(), [](std::uint8_t v) { return v == 0; }));
}

TEST_F(ZoomerTest, ZoomOneToOneCopiesEveryRowButTheFirst)
{
    auto source = make_canvas();
    for (int k = 0; k < CANVAS_SIZE; ++k) {
        (*source)[k] = static_cast<std::uint8_t>(k * 13 % 251);
    }
    // The prefill 252 is above every source value, which run 0..250, so row 0 left untouched stays
    // visible.
    auto destination = make_canvas(252);
    rotozoom(*destination, *source, 256, 256, 0);
    for (int k = 0; k < CANVAS_SIZE; ++k) {
        // Row 0 keeps 252 and every later pixel equals its source.
        ASSERT_EQ((*destination)[k], k < CANVAS_WIDTH ? 252 : (*source)[k]) << k;
    }
}

// Source canvases that give each pixel's row, and its column in two halves, so a resampled canvas shows
// which source pixel each destination pixel took.
struct CodedSources {
    // Columns reach 319, beyond one byte, so they are split into a low and a high byte.
    CodedSources() : row(make_canvas()), column_low(make_canvas()), column_high(make_canvas())
    {
        for (int y = 0; y < CANVAS_HEIGHT; ++y) {
            for (int x = 0; x < CANVAS_WIDTH; ++x) {
                at(*row, x, y) = static_cast<std::uint8_t>(y);
                at(*column_low, x, y) = static_cast<std::uint8_t>(x & 0xFF);
                at(*column_high, x, y) = static_cast<std::uint8_t>(x >> 8);
            }
        }
    }
    std::unique_ptr<Canvas> row, column_low, column_high;
};

TEST_F(ZoomerTest, ShowSettingsReadTheirDocumentedSourceRanges)
{
    const struct {
        std::int32_t zoom, angle;
        int row_min, row_max, column_min, column_max;
    } cases[] = {
        {250, 0, 2, 197, 3, 315},
        {245, 0, 5, 195, 6, 312},
        {250, 1, 0, 199, 2, 315},
    };
    const CodedSources sources;
    constexpr std::uint8_t UNWRITTEN = 255;  // no source row or column half holds it
    for (const auto& c : cases) {
        auto rows = make_canvas(UNWRITTEN);
        auto low = make_canvas(UNWRITTEN);
        auto high = make_canvas(UNWRITTEN);
        // Three resamples with the same settings give, for each pixel, the source row and both
        // column bytes it took.
        rotozoom(*rows, *sources.row, c.zoom, c.zoom, c.angle);
        rotozoom(*low, *sources.column_low, c.zoom, c.zoom, c.angle);
        rotozoom(*high, *sources.column_high, c.zoom, c.zoom, c.angle);
        int row_min = 255, row_max = -1, column_min = 1000, column_max = -1;
        for (int k = 0; k < CANVAS_SIZE; ++k) {
            // For these show settings every destination pixel must be written.
            ASSERT_NE((*rows)[k], UNWRITTEN) << "every pixel passes the bound, zoom " << c.zoom;
            // Rebuilds the source column; low 59 and high 1 give 315.
            const int column = (*low)[k] | (*high)[k] << 8;
            row_min = std::min<int>(row_min, (*rows)[k]);
            row_max = std::max<int>(row_max, (*rows)[k]);
            column_min = std::min(column_min, column);
            column_max = std::max(column_max, column);
        }
        EXPECT_EQ(row_min, c.row_min) << c.zoom << ", " << c.angle;
        EXPECT_EQ(row_max, c.row_max) << c.zoom << ", " << c.angle;
        EXPECT_EQ(column_min, c.column_min) << c.zoom << ", " << c.angle;
        EXPECT_EQ(column_max, c.column_max) << c.zoom << ", " << c.angle;
        // The fixed point: destination (160, 120) samples source (160, 120).
        EXPECT_EQ(at(*rows, 160, 120), 120);
        EXPECT_EQ(at(*low, 160, 120), 160);
    }
}

TEST_F(ZoomerTest, AngleZeroDoesNotRotate)
{
    const CodedSources sources;
    for (std::int32_t zoom : {250, 245, 200, 128}) {
        auto rows = make_canvas();
        auto low = make_canvas();
        rotozoom(*rows, *sources.row, zoom, zoom, 0);
        rotozoom(*low, *sources.column_low, zoom, zoom, 0);
        for (int y = 0; y < CANVAS_HEIGHT; ++y) {
            for (int x = 1; x < CANVAS_WIDTH; ++x) {
                // Each destination row holds one value, so it reads a single source row; the loop
                // below checks that each destination column reads a single source column.
                ASSERT_EQ(at(*rows, x, y), at(*rows, 0, y)) << "a destination row reads one source row";
            }
        }
        for (int x = 0; x < CANVAS_WIDTH; ++x) {
            for (int y = 1; y < CANVAS_HEIGHT; ++y) {
                ASSERT_EQ(at(*low, x, y), at(*low, x, 0)) << "a destination column reads one source column";
            }
        }
    }
}

TEST_F(ZoomerTest, ColumnsPastTheRowEndReadTheNeighbouringRowButNeverPastTheCanvas)
{
    auto source = make_canvas();
    for (int k = 0; k < CANVAS_SIZE; ++k) {
        (*source)[k] = static_cast<std::uint8_t>(k % 199 + 1);
    }
    auto destination = make_canvas(0);
    rotozoom(*destination, *source, -256, 256, 0);             // mirrored: column 0 reads source column 320
    // Column 320 of row y is linear index (y + 1) x 320; for row 198 that is 63680, which is pixel
    // (0, 199).
    EXPECT_EQ(at(*destination, 0, 198), at(*source, 0, 199));  // the next row's first pixel
    EXPECT_EQ(at(*destination, 1, 199), at(*source, 319, 199));
    EXPECT_EQ(at(*destination, 0, 199), 0);  // index 64000: outside the canvas, kept
}

// Without the index bound these read far outside the source canvas.
TEST_F(ZoomerTest, AnyArgumentsStayInsideTheCanvases)
{
    constexpr std::int32_t MAX = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t MIN = std::numeric_limits<std::int32_t>::min();
    // The cases cover extreme and zero zooms, extreme angles and mirrored axes.
    const struct {
        std::int32_t column_zoom, row_zoom, angle;
    } cases[] = {
        {MAX, MAX, 0},  {MIN, MIN, 45}, {MAX, 1, 37},    {1, MAX, -90},   {-4000, 256, 0},
        {4000, 256, 0}, {0, 0, 0},      {256, 256, MAX}, {256, 256, MIN}, {-256, -256, 180},
    };
    // Source 9 and destination 1 allow only two values: 1 where a pixel is skipped and 9 where it
    // reads the source; with each canvas in its own heap block, AddressSanitizer also reports any
    // access past either end.
    auto source = make_canvas(9);
    for (const auto& c : cases) {
        auto destination = make_canvas(1);
        rotozoom(*destination, *source, c.column_zoom, c.row_zoom, c.angle);
        EXPECT_TRUE(std::all_of(destination->begin(), destination->end(),
                                [](std::uint8_t v) { return v == 1 || v == 9; }));
    }
}

}  // namespace
