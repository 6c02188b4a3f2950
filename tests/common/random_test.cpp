// The show's generator against the C library's rand(), which on glibc is the sequence it must reproduce.
#include "common/random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#ifdef __GLIBC__

// Draws from both after the same seed; seeds at the edges of the seeding arithmetic (0 counts as 1, seeds of
// 2^31 and above are negative in glibc's signed word) and a few ordinary ones, far past the 34-word
// recurrence wrapping around many times.
TEST(RandomTest, EverySeedGivesGlibcsRandSequence)
{
    constexpr int DRAWS = 20000;
    for (const std::uint32_t seed : {0u, 1u, 2u, 42u, 127773u, 127774u, 2147483646u, 2147483647u, 2147483648u,
                                     3000000000u, 4294967295u}) {
        std::srand(seed);
        seed_random(seed);
        int mismatches = 0;
        for (int i = 0; i < DRAWS && mismatches < 5; ++i) {
            const int expected = std::rand();
            const std::int32_t drawn = draw_random();
            if (drawn != expected) {
                ADD_FAILURE() << "seed " << seed << ", draw " << i << ": " << drawn << ", glibc " << expected;
                ++mismatches;
            }
        }
    }
}

#endif

// Reseeding restarts the sequence, seed 0 counts as 1, and seed 1 starts where every glibc program that
// never seeds starts.
TEST(RandomTest, ReseedingRestartsTheSequenceAndZeroCountsAsOne)
{
    seed_random(1);
    std::int32_t first[8];
    for (std::int32_t& v : first) {
        v = draw_random();
        EXPECT_GE(v, 0);
    }
    seed_random(0);
    for (const std::int32_t v : first) {
        EXPECT_EQ(draw_random(), v);
    }
    EXPECT_EQ(first[0], 1804289383);
    EXPECT_EQ(first[1], 846930886);
}
