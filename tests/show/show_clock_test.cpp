// The show clock and the pacing of frames on it.
#include "show/show_clock.h"

#include <gtest/gtest.h>

namespace {

TEST(ShowClock, IsElapsedMillisecondsDividedByTwenty)
{
    // Elapsed milliseconds are divided by twenty and rounded down: 39 ms gives 1 and 40 ms gives
    // 2.
    for (std::uint32_t elapsed = 0; elapsed < 400000; ++elapsed) {
        ASSERT_EQ(show_clock(1000 + elapsed, 1000.0), static_cast<std::int32_t>(elapsed / 20)) << elapsed;
    }
    // The loop ends when the increment wraps to 0, so it covers the last 100000 values of the
    // 32-bit millisecond counter.
    for (std::uint32_t elapsed = 0xFFFFFFFFu - 100000; elapsed != 0; ++elapsed) {
        ASSERT_EQ(show_clock(elapsed, 0.0), static_cast<std::int32_t>(elapsed / 20)) << elapsed;
    }
}

TEST(ShowClock, WaitEndsWhenTheNextFrameIsDue)
{
    const double start = 5000.0;
    // From clock 0 the next frame is due at clock 2, which is 40 ms after the start. One
    // millisecond short of that leaves 1.
    EXPECT_EQ(ms_until_next_frame(5000, start, 0), 40u);
    EXPECT_EQ(ms_until_next_frame(5039, start, 0), 1u);
    EXPECT_EQ(ms_until_next_frame(5040, start, 0), 0u);
    EXPECT_EQ(show_clock(5040, start), 2);
    // At 5041 with last frame 2, the next is due at clock 4, reached at 5080, so the wait is 39
    // ms.
    EXPECT_EQ(ms_until_next_frame(5041, start, 2), 39u);
    EXPECT_EQ(ms_until_next_frame(5200, start, 2), 0u) << "a late frame is followed at once";
    // Sleeping exactly the wait lands on the first millisecond at which the frame is due.
    for (std::uint32_t now = 5000; now < 6000; ++now) {
        // Taking last as one below the current clock means the next frame is due within one step.
        const std::int32_t last = show_clock(now, start) - 1;
        const std::uint32_t wait = ms_until_next_frame(now, start, last);
        EXPECT_EQ(show_clock(now + wait, start), last + FRAME_CLOCK_STEP) << now;
        if (wait > 0) {
            EXPECT_EQ(show_clock(now + wait - 1, start), last + FRAME_CLOCK_STEP - 1) << now;
        }
    }
}

}  // namespace
