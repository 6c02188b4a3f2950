// Checks the measures of what the pictures do to a viewer on small made-up canvases: flashes counted per half
// and quarter of the picture, and a caption's contrast with the ground around its letters.
#include "content/pictures/picture_analysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int FRAMES_PER_SECOND = 25;

TEST(RelativeLuminance, FollowsTheSrgbCurve)
{
    EXPECT_EQ(relative_luminance(0), 0.0);
    EXPECT_DOUBLE_EQ(relative_luminance(255), 1.0);
    EXPECT_NEAR(relative_luminance(10), 10 / 255.0 / 12.92, 1e-12);  // the straight part near black
    EXPECT_NEAR(relative_luminance(128), 0.2158605, 1e-6);
    EXPECT_NEAR(contrast_ratio(relative_luminance(255), 0.0), 21.0, 1e-12);
    EXPECT_DOUBLE_EQ(contrast_ratio(0.2, 0.5), contrast_ratio(0.5, 0.2));
}

// The most transitions in any second of a luminance sequence.
int most_transitions(const std::vector<double>& sequence)
{
    FlashCounter counter(FRAMES_PER_SECOND);
    for (double luminance : sequence) {
        counter.add(luminance);
    }
    return counter.most_transitions_in_a_second();
}

// Four seconds that switch between two luminances at the given frames of every second.
std::vector<double> switching(double a, double b, const std::vector<int>& switches_in_a_second)
{
    std::vector<double> sequence;
    bool at_b = false;
    for (int frame = 0; frame < 4 * FRAMES_PER_SECOND; ++frame) {
        if (std::find(switches_in_a_second.begin(), switches_in_a_second.end(), frame % FRAMES_PER_SECOND) !=
            switches_in_a_second.end()) {
            at_b = !at_b;
        }
        sequence.push_back(at_b ? b : a);
    }
    return sequence;
}

TEST(FlashCounter, CountsOpposingChangesOfATenthWithADarkSideInAnySecond)
{
    const std::vector<int> three_flashes = {0, 4, 8, 12, 16, 20};
    const std::vector<int> four_flashes = {0, 3, 6, 9, 12, 15, 18, 21};
    std::vector<double> wobbling_rise;  // a rise in steps, with a dip too small to count, and back down
    for (double v : {0.10, 0.14, 0.18, 0.16, 0.20, 0.26, 0.30, 0.30, 0.12}) {
        wobbling_rise.push_back(v);
    }
    const struct {
        const char* name;
        std::vector<double> sequence;
        int transitions;
    } cases[] = {
        {"three flashes a second", switching(0.05, 0.40, three_flashes), 6},
        {"four flashes a second", switching(0.05, 0.40, four_flashes), 8},
        {"changes just under a tenth", switching(0.30, 0.399, four_flashes), 0},
        {"changes just over a tenth", switching(0.30, 0.401, four_flashes), 8},
        {"both states bright", switching(0.80, 1.00, four_flashes), 0},
        {"the darker state just below 0.8", switching(0.79, 1.00, four_flashes), 8},
        {"one slow rise in steps, then one fall", wobbling_rise, 2},
        {"a steady picture", std::vector<double>(100, 0.5), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(most_transitions(c.sequence), c.transitions) << c.name;
    }
}

TEST(FlashCounter, ASecondIsAnyTwentyFiveFramesInARow)
{
    // Six switches bunched at the end of one second and two at the start of the next: eight within 25 frames
    // of each other, although no second counted from frame 0 holds more than six.
    std::vector<double> sequence(60, 0.1);
    bool high = false;
    for (int frame = 0; frame < 60; ++frame) {
        if (frame == 13 || frame == 15 || frame == 17 || frame == 19 || frame == 21 || frame == 23 ||
            frame == 26 || frame == 28) {
            high = !high;
        }
        sequence[static_cast<std::size_t>(frame)] = high ? 0.5 : 0.1;
    }
    FlashCounter counter(FRAMES_PER_SECOND);
    for (double v : sequence) {
        counter.add(v);
    }
    EXPECT_EQ(counter.most_transitions_in_a_second(), 8);
    EXPECT_EQ(counter.frame_of_most(), 28);
    EXPECT_EQ(counter.most_flashes_per_second(), 4.0);
    EXPECT_EQ(counter.transitions(), 8);
}

// A canvas sequence in which only the top-left quarter switches between black and grey, at the given frames
// of every second, counted per area.
std::vector<int> transitions_per_area(const std::vector<int>& switches_in_a_second, std::uint8_t grey)
{
    std::vector<FlashCounter> counters(FlashAreas.size(), FlashCounter(FRAMES_PER_SECOND));
    Canvas canvas{};
    bool lit = false;
    for (int frame = 0; frame < 3 * FRAMES_PER_SECOND; ++frame) {
        if (std::find(switches_in_a_second.begin(), switches_in_a_second.end(), frame % FRAMES_PER_SECOND) !=
            switches_in_a_second.end()) {
            lit = !lit;
        }
        for (int y = 0; y < 100; ++y) {
            std::fill_n(canvas.begin() + y * CANVAS_WIDTH, 160, lit ? grey : 0);
        }
        for (std::size_t i = 0; i < FlashAreas.size(); ++i) {
            counters[i].add(area_luminance(canvas, FlashAreas[i]));
        }
    }
    std::vector<int> result;
    for (const FlashCounter& counter : counters) {
        result.push_back(counter.most_transitions_in_a_second());
    }
    return result;
}

TEST(FlashAreas, AFlashingQuarterIsSeenInItsQuarterAndTheTwoHalvesAroundIt)
{
    const std::set<std::string> around = {"top half", "left half", "top-left quarter"};
    // Grey 200 is 0.58 in luminance: 0.29 over a half. Grey 100 is 0.127: over a half, under a tenth.
    const std::vector<int> four = transitions_per_area({0, 3, 6, 9, 12, 15, 18, 21}, 200);
    const std::vector<int> three = transitions_per_area({0, 4, 8, 12, 16, 20}, 200);
    const std::vector<int> dim = transitions_per_area({0, 3, 6, 9, 12, 15, 18, 21}, 100);
    for (std::size_t i = 0; i < FlashAreas.size(); ++i) {
        SCOPED_TRACE(FlashAreas[i].name);
        const bool flashes_here = around.count(FlashAreas[i].name) != 0;
        EXPECT_EQ(four[i], flashes_here ? 8 : 0);
        EXPECT_EQ(three[i], flashes_here ? 6 : 0);
        EXPECT_EQ(dim[i], std::string(FlashAreas[i].name) == "top-left quarter" ? 8 : 0);
    }
}

// ---- Caption contrast ----

// A 20 x 12 caption picture: one letter stroke, columns 8..10 of rows 2..9 at full value, with an
// anti-aliased column of 100 on either side.
std::vector<std::uint8_t> stroke_picture()
{
    std::vector<std::uint8_t> picture(20 * 12, 0);
    for (int y = 2; y <= 9; ++y) {
        picture[static_cast<std::size_t>(y * 20 + 7)] = 100;
        for (int x = 8; x <= 10; ++x) {
            picture[static_cast<std::size_t>(y * 20 + x)] = 255;
        }
        picture[static_cast<std::size_t>(y * 20 + 11)] = 100;
    }
    return picture;
}

TEST(CaptionMask, LettersAreTheWellCoveredPixelsAndTheRingTheBlankOnesNearby)
{
    const CaptionMask mask = make_caption_mask(stroke_picture(), 20, 12);
    EXPECT_EQ(mask.letters.size(), 3u * 8u);
    // Blank pixels within three steps of the inked columns 7..11 and rows 2..9: columns 4..14 and rows 0..11
    // (the picture's edge cuts the ring at the top and bottom), without the ink itself.
    EXPECT_EQ(mask.ring.size(), 11u * 12u - 5u * 8u);
    for (const auto& p : mask.ring) {
        EXPECT_TRUE(p[0] >= 4 && p[0] <= 14 && (p[0] < 7 || p[0] > 11 || p[1] < 2 || p[1] > 9))
            << p[0] << ", " << p[1];
    }
}

TEST(CaptionLuminance, LettersStampedOnGroundsOfDifferentGreys)
{
    const std::vector<std::uint8_t> picture = stroke_picture();
    const CaptionMask mask = make_caption_mask(picture, 20, 12);
    const std::array<int, CANVAS_HEIGHT> rows = rows_as_they_are();
    const struct {
        std::uint8_t ground;
        double contrast;
    } cases[] = {{0, 21.0}, {60, 1.05 / (relative_luminance(60) + 0.05)}, {180, 2.07}, {255, 1.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.ground));
        Canvas canvas;
        canvas.fill(c.ground);
        canvas[static_cast<std::size_t>(50 * CANVAS_WIDTH + 115)] =
            255;  // bright, but four pixels off the ink
        for (int y = 0; y < 12; ++y) {
            for (int x = 0; x < 20; ++x) {
                canvas[static_cast<std::size_t>((45 + y) * CANVAS_WIDTH + 100 + x)] |=
                    picture[static_cast<std::size_t>(y * 20 + x)];
            }
        }
        const CaptionLuminance seen = caption_luminance(canvas, mask, 100, 45, rows);
        EXPECT_DOUBLE_EQ(seen.letters, 1.0);
        EXPECT_NEAR(seen.ring, relative_luminance(c.ground), 1e-12);
        EXPECT_NEAR(seen.contrast(), c.contrast, 0.01);
        EXPECT_EQ(seen.letter_pixels, 24);
    }
}

TEST(CaptionLuminance, ThroughTheRollOnlyWhatTheGateShowsCounts)
{
    // Rolled by a quarter of the picture (50 rows): source row r is seen at row r - 50, and rows 0..8 and
    // 192..199 of the source fall in the gate's gap.
    const std::array<int, CANVAS_HEIGHT> rows = rows_through_the_roll(40000.25f);
    EXPECT_EQ(rows[100], 50);
    EXPECT_EQ(rows[9], 159);
    EXPECT_EQ(rows[191], 141);
    EXPECT_EQ(rows[8], -1);
    EXPECT_EQ(rows[192], -1);

    // The stroke placed at source rows 0..11 keeps only rows 9..11 in view, and of its letters row 9.
    const CaptionMask mask = make_caption_mask(stroke_picture(), 20, 12);
    Canvas canvas{};
    for (int x = 108; x <= 110; ++x) {
        canvas[static_cast<std::size_t>(159 * CANVAS_WIDTH + x)] = 255;
    }
    const CaptionLuminance seen = caption_luminance(canvas, mask, 100, 0, rows);
    EXPECT_EQ(seen.letter_pixels, 3);
    EXPECT_DOUBLE_EQ(seen.letters, 1.0);
    EXPECT_EQ(seen.ring, 0.0);
}

}  // namespace
