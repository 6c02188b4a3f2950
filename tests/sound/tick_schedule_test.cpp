// The audio callback's tick schedule on a virtual device.
#include "sound/tick_schedule.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <vector>

#include "sound/mixer.h"
#include "sound/voice_driver.h"
#include "tests/sound/fake_player.h"

namespace {

// Ticks counted modulo 64 from the first: the tick that set the volume this sample was mixed with.
std::int32_t governing_tick(std::int16_t sample)
{
    for (std::int32_t volume = 1; volume <= 64; ++volume) {
        if (voice_gain(volume, 64) == sample) {
            return volume;
        }
    }
    return -1;
}

struct Stretch {
    std::int32_t start;
    std::int32_t length;
    std::int32_t tick;  // 1 + (tick number - 1) mod 64

    bool operator==(const Stretch&) const = default;
};

std::vector<Stretch> stretches(const std::array<std::int16_t, DEVICE_BUFFER_SAMPLES>& buffer)
{
    std::vector<Stretch> found;
    for (std::int32_t j = 0; j < DEVICE_BUFFER_SAMPLES; ++j) {
        const std::int32_t tick = governing_tick(buffer[static_cast<std::size_t>(j)]);
        if (found.empty() || found.back().tick != tick) {
            found.push_back({j, 0, tick});
        }
        ++found.back().length;
    }
    return found;
}

std::ostream& operator<<(std::ostream& os, const Stretch& s)
{
    return os << "{" << s.start << ", " << s.length << ", " << s.tick << "}";
}

class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clear_voice_driver();
        reset_audio_device();
        fake_player = FakePlayer{};
        fake_player.sample.fill(1);
        audio_start_virtual();
        define_sample(1, fake_player.sample.data(), 16, 0, 16, 0);
        set_channel_count(4);
        set_tick_function(fake_tick);
    }

    void TearDown() override
    {
        reset_audio_device();
        clear_voice_driver();
    }

    // One device buffer through the callback; returns the ticks it ran.
    std::int64_t callback()
    {
        const std::int64_t before = fake_player.ticks;
        audio_callback(nullptr, reinterpret_cast<std::uint8_t*>(buffer.data()), DEVICE_BUFFER_BYTES);
        return fake_player.ticks - before;
    }

    std::array<std::int16_t, DEVICE_BUFFER_SAMPLES> buffer{};
};

TEST_F(DeviceTest, CallbacksCutBuffersIntoTickChunks)
{
    struct Expected {
        std::int32_t callback;
        std::int64_t ticks;
        std::vector<Stretch> stretches;
        std::int32_t carry;
    };
    // Tick numbers modulo 64: ticks 4093 to 4096 are 61 to 64, and tick 4097, which callback 1075 runs last
    // with nothing to mix, is 1 and governs the first 1075 samples of callback 1076.
    const std::vector<Expected> expected = {
        {1, 4, {{0, 1075, 1}, {1075, 1075, 2}, {2150, 1075, 3}, {3225, 871, 4}}, 204},
        {2, 4, {{0, 204, 4}, {204, 1075, 5}, {1279, 1075, 6}, {2354, 1075, 7}, {3429, 667, 8}}, 408},
        {6, 3, {{0, 1020, 20}, {1020, 1075, 21}, {2095, 1075, 22}, {3170, 926, 23}}, 149},
        // The third whole chunk ends at 4096; one more tick runs and mixes nothing.
        {1075, 4, {{0, 871, 61}, {871, 1075, 62}, {1946, 1075, 63}, {3021, 1075, 64}}, 1075},
        {1076, 3, {{0, 1075, 1}, {1075, 1075, 2}, {2150, 1075, 3}, {3225, 871, 4}}, 204},
    };

    playback_start(41);
    EXPECT_EQ(tick_carry(), 0);
    std::int32_t done = 0;
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.callback);
        std::int64_t ticks = 0;
        while (done < e.callback) {
            ticks = callback();
            ++done;
        }
        EXPECT_EQ(ticks, e.ticks);
        EXPECT_EQ(stretches(buffer), e.stretches);
        EXPECT_EQ(tick_carry(), e.carry);
        if (e.callback == 1075) {
            EXPECT_EQ(fake_player.ticks, 4097);
        }
    }
}

TEST_F(DeviceTest, ZeroSampleBufferStillTicksOnce)
{
    playback_start(41);
    callback();
    audio_callback(nullptr, reinterpret_cast<std::uint8_t*>(buffer.data()), 0);  // carry 204 > 0 samples
    EXPECT_EQ(fake_player.ticks, 4);
    EXPECT_EQ(tick_carry(), 204);
}

TEST_F(DeviceTest, ShortBuffersFinishTheCarriedChunkFirst)
{
    // A buffer shorter than the carried rest mixes what fits and carries the remainder, with no tick.
    playback_start(41);
    callback();  // carry 204
    std::array<std::int16_t, 120> small{};
    audio_callback(nullptr, reinterpret_cast<std::uint8_t*>(small.data()), 200);  // 100 samples
    EXPECT_EQ(fake_player.ticks, 4);
    EXPECT_EQ(tick_carry(), 104);
    EXPECT_EQ(governing_tick(small[99]), 4);
    EXPECT_EQ(small[100], 0);  // nothing past the buffer
    callback();
    EXPECT_EQ(stretches(buffer).front(), (Stretch{0, 104, 4}));
}

TEST_F(DeviceTest, SilenceBeforePlaybackStart)
{
    buffer.fill(99);
    callback();
    EXPECT_EQ(fake_player.ticks, 0);
    EXPECT_EQ(buffer.front(), 0);
    EXPECT_EQ(buffer.back(), 0);
    EXPECT_EQ(tick_carry(), 0);
}

TEST_F(DeviceTest, OtherTickRates)
{
    // 50 ticks per second: 882 samples a tick, 4096 = 4 x 882 + 568.
    playback_start(50);
    EXPECT_EQ(callback(), 5);
    EXPECT_EQ(tick_carry(), 882 - 568);
}

}  // namespace
