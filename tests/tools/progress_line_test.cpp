// The capture's time left: steady once 5 % of the work is done, whatever the estimates do.
#include "tools/capture/progress_line.h"

#include <gtest/gtest.h>

namespace {

TEST(TimeLeft, FollowsTheEstimateUntilFivePercentThenMovesByHalfAtMost)
{
    EXPECT_EQ(steady_time_left(-1.0, 300.0, 0.5), 300.0) << "nothing shown before";
    EXPECT_EQ(steady_time_left(10.0, 300.0, 0.04), 300.0) << "before 5 % the estimate stands";
    EXPECT_EQ(steady_time_left(100.0, 120.0, 0.05), 120.0);
    EXPECT_EQ(steady_time_left(100.0, 300.0, 0.05), 150.0);
    EXPECT_EQ(steady_time_left(100.0, 3.0, 0.5), 50.0);

    // The estimates an encode once gave (0:05, 1:01, 1:49, 2:48, 0:03) move the time shown gently.
    double shown = steady_time_left(-1.0, 5.0, 0.06);
    for (const double estimate : {61.0, 109.0, 168.0, 3.0}) {
        const double next = steady_time_left(shown, estimate, 0.3);
        EXPECT_LE(next, shown * 1.5);
        EXPECT_GE(next, shown * 0.5);
        shown = next;
    }
}

}  // namespace
