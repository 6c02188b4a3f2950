// Clip player: frame choice, fade weights, modes and the position update, on clips built in the test.
#include "effects/clip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "fixtures.h"

namespace {

constexpr int BOTH_LIT = 100;  // a pixel lit in every frame

// n frames, exactly n x 8000 bytes: frame f lights pixel f (an identity mark) and pixel BOTH_LIT.
std::vector<std::uint8_t> marked_frames(int n)
{
    std::vector<std::uint8_t> frames(static_cast<std::size_t>(n) * CLIP_FRAME_BYTES);
    for (int f = 0; f < n; ++f) {
        std::uint8_t* frame = frames.data() + f * CLIP_FRAME_BYTES;
        frame[f / 8] |= static_cast<std::uint8_t>(1 << (f % 8));
        frame[BOTH_LIT / 8] |= static_cast<std::uint8_t>(1 << (BOTH_LIT % 8));
    }
    return frames;
}

class ClipTest : public ::testing::Test {
protected:
    void SetUp() override { reset_clip_player(); }

    // Draws the clip at the given position with no time elapsed since the player's last call (at 0 ms).
    static void draw_at(Clip& clip, float position, Canvas& canvas, std::int32_t mode)
    {
        clip.position = position;
        draw_clip(canvas, clip, 0, mode);
    }
};

TEST_F(ClipTest, PingPongOrderRunsUpTheEvenFramesAndDownTheOdd)
{
    const int expected[10] = {0, 2, 4, 6, 8, 9, 7, 5, 3, 1};
    auto frames = marked_frames(10);
    Clip clip{0.0f, frames.data(), 10};
    for (int step = 0; step < 10; ++step) {
        auto canvas = make_canvas();
        draw_at(clip, static_cast<float>(step), *canvas, 16);
        EXPECT_EQ((*canvas)[expected[step]], 254) << "step " << step;
    }
}

TEST_F(ClipTest, FractionCrossFadesTheTwoFrames)
{
    struct Case {
        float position;
        int frame_a, weight_a, frame_b, weight_b, both;
    };
    const Case cases[] = {
        {3.0f, 6, 254, 6, 254, 254},      // a whole position shows one frame
        {4.25f, 8, 190, 9, 63, 253},      // trunc(254 x 0.75), trunc(254 x 0.25)
        {9.5f, 1, 127, 0, 127, 254},      // step 9 fades into step 10 mod 10 = 0
        {10009.5f, 1, 127, 0, 127, 254},  // the position is not reduced, only the frame choice
    };
    auto frames = marked_frames(10);
    Clip clip{0.0f, frames.data(), 10};
    for (const Case& c : cases) {
        auto canvas = make_canvas(77);
        draw_at(clip, c.position, *canvas, 16);
        EXPECT_EQ((*canvas)[c.frame_a], c.weight_a) << c.position;
        EXPECT_EQ((*canvas)[c.frame_b], c.weight_b) << c.position;
        EXPECT_EQ((*canvas)[BOTH_LIT], c.both) << c.position;
        int lit = 0;
        for (std::uint8_t v : *canvas) {
            lit += v != 0;
        }
        EXPECT_EQ(lit, c.frame_a == c.frame_b ? 2 : 3) << "replace mode clears every other pixel";
    }
}

TEST_F(ClipTest, AddModeSaturatesAndLeavesUnlitPixels)
{
    auto frames = marked_frames(10);
    Clip clip{0.0f, frames.data(), 10};
    auto canvas = make_canvas(200);
    (*canvas)[9] = 10;
    draw_at(clip, 4.25f, *canvas, 0);
    EXPECT_EQ((*canvas)[BOTH_LIT], 255);  // 200 + 253
    EXPECT_EQ((*canvas)[8], 255);         // 200 + 190
    EXPECT_EQ((*canvas)[9], 73);          // 10 + 63
    EXPECT_EQ((*canvas)[0], 200);         // lit in neither frame
}

// Every pixel as the clip player defines it: trunc(254 x (1 - w)) where frame a is lit, plus trunc(254 x w)
// where frame b is lit, added onto the canvas with saturation (mode 0) or replacing it. Random frames over
// canvases of every value, at fractions across the range, in both modes.
TEST_F(ClipTest, EveryPixelIsTheFadedPairAddedOrReplacing)
{
    std::mt19937 random(5);
    std::vector<std::uint8_t> frames(2 * CLIP_FRAME_BYTES);
    for (std::uint8_t& byte : frames) {
        byte = static_cast<std::uint8_t>(random());
    }
    Clip clip{0.0f, frames.data(), 2};
    for (const float position : {0.0f, 0.001f, 0.25f, 0.5f, 0.7f, 0.999f}) {
        for (const std::int32_t mode : {0, 16}) {
            auto canvas = make_canvas();
            for (std::size_t i = 0; i < canvas->size(); ++i) {
                (*canvas)[i] = static_cast<std::uint8_t>(random());
            }
            const Canvas before = *canvas;
            draw_at(clip, position, *canvas, mode);
            // Position p in 0 .. 1 blends frame 0 (ping-pong step 0) into frame 2 mod 2 = step 1, frame 1.
            const double w = static_cast<float>(static_cast<double>(position) - 0.0);
            const auto lit_a = static_cast<int>(254.0 * (1.0 - w));
            const auto lit_b = static_cast<int>(254.0 * w);
            for (int i = 0; i < CANVAS_SIZE; ++i) {
                const bool a = (frames[static_cast<std::size_t>(i / 8)] >> (i % 8)) & 1;
                const bool b = (frames[static_cast<std::size_t>(CLIP_FRAME_BYTES + i / 8)] >> (i % 8)) & 1;
                const int value = (a ? lit_a : 0) + (b ? lit_b : 0);
                const int expected =
                    mode == 0 ? std::min(255, before[static_cast<std::size_t>(i)] + value) : value;
                ASSERT_EQ((*canvas)[static_cast<std::size_t>(i)], expected)
                    << "position " << position << " mode " << mode << " pixel " << i;
            }
        }
    }
}

TEST_F(ClipTest, SingleFrameClipAlwaysShowsFrameZero)
{
    auto frames = marked_frames(1);
    Clip clip{0.0f, frames.data(), 1};
    for (float position : {0.0f, 0.5f, 7.25f, 12345.0f}) {
        auto canvas = make_canvas();
        draw_at(clip, position, *canvas, 16);
        const float w = position - std::floor(position);
        EXPECT_EQ((*canvas)[0], static_cast<int>(254 * (1.0 - w)) + static_cast<int>(254.0 * w)) << position;
    }
}

TEST_F(ClipTest, AdvanceFollowsElapsedTimeSpeedAndDirection)
{
    auto frames = marked_frames(10);
    Clip clip{0.0f, frames.data(), 10};
    auto canvas = make_canvas();
    draw_clip(*canvas, clip, 1000, 16);  // one second at speed 1.0
    EXPECT_EQ(clip.position, 25.0f);
    set_clip_speed(0.5f);
    draw_clip(*canvas, clip, 1080, 16);
    EXPECT_EQ(clip.position, 26.0f);
    flip_clip_direction();
    EXPECT_EQ(clip_state().direction, -1.0f);
    draw_clip(*canvas, clip, 1160, 16);
    EXPECT_EQ(clip.position, 25.0f);
    flip_clip_direction();
    EXPECT_EQ(clip_state().direction, 1.0f);
    rewind_clip(clip);
    EXPECT_EQ(clip.position, 0.0f);
}

TEST_F(ClipTest, LastClipClockIsSharedByAllClips)
{
    auto frames = marked_frames(10);
    Clip first{0.0f, frames.data(), 10};
    Clip second{0.0f, frames.data(), 10};
    auto canvas = make_canvas();
    draw_clip(*canvas, first, 1000, 16);
    draw_clip(*canvas, second, 1040, 16);  // 40 ms since the previous call, whichever clip it drew
    EXPECT_EQ(first.position, 25.0f);
    EXPECT_EQ(second.position, 1.0f);
}

TEST_F(ClipTest, NegativePositionMovesUpByWholeCyclesUntilNotNegative)
{
    struct Case {
        float start;
        std::int32_t dt_ms;
        float expected;
        int frame;  // frame lit at full value, or -1 for a fade
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {0.0f, 40, 9999.0f, 1},      // one step back from 0: one correction, step 9 is frame 1
        {-25000.0f, 0, 5000.0f, 0},  // two more cycles of 10 x 1000
        {-30000.0f, 0, 0.0f, 0},     // lands exactly on 0
        {-25000.5f, 0, 4999.5f, -1},
        // A pause of 24.8 days backwards: -53687092 after the advance, -53677092 after the correction.
        {0.0f, std::numeric_limits<std::int32_t>::max(), 2908.0f, 3},
        {-1.0e30f, 0, 4960.0f, 0},  // far beyond one cycle: the remainder of the float's exact value
        {-inf, 0, 0.0f, 0},         // nothing to show for it: the clip starts over
        {std::numeric_limits<float>::quiet_NaN(), 0, 0.0f, 0},
    };
    auto frames = marked_frames(10);
    for (const Case& c : cases) {
        reset_clip_player();
        flip_clip_direction();
        Clip clip{c.start, frames.data(), 10};
        auto canvas = make_canvas();
        draw_clip(*canvas, clip, c.dt_ms, 16);
        EXPECT_EQ(clip.position, c.expected) << "from " << c.start;
        EXPECT_GE(clip.position, 0.0f);
        if (c.frame >= 0) {
            EXPECT_EQ((*canvas)[c.frame], 254) << "from " << c.start;
        }
    }
}

TEST_F(ClipTest, ClipWithoutFramesIsRefused)
{
    auto frames = marked_frames(1);
    for (std::int32_t n : {0, -1, std::numeric_limits<std::int32_t>::min()}) {
        Clip clip{3.0f, frames.data(), n};
        auto canvas = make_canvas(5);
        draw_clip(*canvas, clip, 40, 16);
        EXPECT_EQ(clip.position, 3.0f);
        EXPECT_EQ((*canvas)[0], 5);
    }
}

}  // namespace
