// The rule that pairs a frame with the sound heard: the ticks on record, the tick heard at a sample, and the
// frame's sample in the middle of its time on screen.
#include "show/heard_ticks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "assets/assets.h"
#include "player/replay.h"
#include "show/startup.h"
#include "sound/tick_schedule.h"

namespace {

constexpr std::int64_t BUFFERS = 120;  // 11 s of song, beyond the records' reach

// The song's position after each of its first `count` ticks, from a player of its own.
std::vector<SongPosition> positions_by_tick(std::int64_t count)
{
    const std::span<const std::uint8_t> file = module_file();
    std::vector<std::uint8_t> image(file.begin(), file.end());
    image.resize(image.size() + MODULE_IMAGE_PADDING + 64, 0);
    std::vector<SongPosition> positions;
    if (pt_load(image.data(), MODULE_IMAGE_SIZE) != 1) {
        return positions;
    }
    for (std::int64_t k = 0; k < count; ++k) {
        pt_tick();
        positions.push_back(pt_songpos());
    }
    return positions;
}

class HeardTicks : public testing::Test {
protected:
    void SetUp() override
    {
        expected_ = positions_by_tick(BUFFERS * DEVICE_BUFFER_SAMPLES / TICK_SAMPLES + 2);
        prepare_show();
        audio_start_virtual();
        ASSERT_EQ(load_music(), 1);
        start_music();
    }
    void TearDown() override { reset_audio_device(); }

    void make_buffers(std::int64_t count)
    {
        std::uint8_t buffer[DEVICE_BUFFER_BYTES];
        for (std::int64_t i = 0; i < count; ++i) {
            audio_callback(nullptr, buffer, DEVICE_BUFFER_BYTES);
        }
    }

    std::vector<SongPosition> expected_;
};

TEST(HeardTicksRule, AFrameIsPairedWithTheSampleInTheMiddleOfItsTimeOnScreen)
{
    struct Case {
        std::int32_t clock;
        std::int64_t sample;
    };
    for (const Case c : {Case{0, 882}, Case{2, 2646}, Case{3, 3528}, Case{8724, 7695450}}) {
        EXPECT_EQ(frame_heard_sample(c.clock), c.sample) << "clock " << c.clock;
        EXPECT_EQ(heard_clock(c.sample), c.clock + 1) << "clock " << c.clock;
    }
    EXPECT_EQ(heard_clock(0), 0);
    EXPECT_EQ(heard_clock(881), 0);
    EXPECT_EQ(heard_clock(1764), 2);
}

TEST_F(HeardTicks, BeforeTheFirstTickTheRecordsGiveThePlayersOwnPosition)
{
    EXPECT_EQ(ticks_made(), 0);
    EXPECT_EQ(heard_position(0), -37);
    EXPECT_EQ(frame_position(2), -37);
}

TEST_F(HeardTicks, EachSampleIsPairedWithTheTickWhoseChunkHoldsIt)
{
    make_buffers(4);  // 16384 samples: ticks 0 to 15, the last one's chunk carried into the next buffer
    ASSERT_EQ(ticks_made(), 16);
    for (const std::int64_t sample : {0, 1, 1074, 1075, 2149, 2150, 16124, 16125, 16383}) {
        EXPECT_EQ(heard_position(sample), expected_[static_cast<std::size_t>(sample / TICK_SAMPLES)])
            << "sample " << sample;
    }
    EXPECT_EQ(heard_position(1'000'000), expected_[15]) << "a sample not made yet: the last tick made";
    EXPECT_EQ(heard_position(-5), expected_[0]);
    for (std::int32_t clock = 2; clock < 16; clock += 2) {
        EXPECT_EQ(frame_position(clock), heard_position(882 * (clock + 1))) << "clock " << clock;
    }
}

TEST_F(HeardTicks, OnlyTheLastTicksStayOnRecord)
{
    make_buffers(BUFFERS);
    const std::int64_t made = ticks_made();
    ASSERT_GT(made, TICK_RECORDS);
    const std::int64_t oldest = made - TICK_RECORDS;
    EXPECT_EQ(heard_position(oldest * TICK_SAMPLES), expected_[static_cast<std::size_t>(oldest)]);
    EXPECT_EQ(heard_position(0), expected_[static_cast<std::size_t>(oldest)])
        << "older: the oldest on record";
    EXPECT_EQ(heard_position((made - 1) * TICK_SAMPLES), expected_[static_cast<std::size_t>(made - 1)]);
}

// Where the song moves to a new position, the first frame whose time on screen reaches its sound shows it
// (unless the row lasts less than that frame's wait), and goes on screen within half a frame (20 ms, 882
// samples) of the first sample of that position's tick, either side.
TEST_F(HeardTicks, ANewPositionReachesTheScreenWithinHalfAFrameOfItsSound)
{
    make_buffers(60);  // 228 ticks, all on record
    const std::int64_t last_sample = (ticks_made() - 2) * TICK_SAMPLES;
    std::int64_t checked = 0;
    std::int32_t clock = FRAME_CLOCK_STEP;
    for (std::size_t k = 1; k < expected_.size() && static_cast<std::int64_t>(k) * TICK_SAMPLES < last_sample;
         ++k) {
        if (expected_[k] == expected_[k - 1]) {
            continue;
        }
        const std::int64_t sound = static_cast<std::int64_t>(k) * TICK_SAMPLES;
        while (frame_heard_sample(clock) < sound) {
            clock += FRAME_CLOCK_STEP;
        }
        const std::int64_t on_screen = std::int64_t{SAMPLES_PER_CLOCK} * clock;
        EXPECT_LE(std::abs(on_screen - sound), SAMPLES_PER_CLOCK) << "position " << expected_[k];
        const std::size_t heard_tick = static_cast<std::size_t>(frame_heard_sample(clock) / TICK_SAMPLES);
        EXPECT_EQ(frame_position(clock), expected_[heard_tick]) << "clock " << clock;
        checked += expected_[heard_tick] == expected_[k] ? 1 : 0;
    }
    EXPECT_GT(checked, 30);
}

}  // namespace
