// The sound made ahead: the device's pulls hand over exactly the tick schedule's sound, silence where none
// was made in time, and the estimate of the sample heard follows the last pull.
#include "sound/sound_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "sound/tick_schedule.h"
#include "sound/voice_driver.h"
#include "tests/sound/fake_player.h"

namespace {

constexpr std::int32_t PULL = 3000;  // not a whole number of the schedule's buffers
constexpr std::int64_t MS = 1'000'000;

// The fake player's sound on a virtual device: the first `count` samples.
std::vector<std::int16_t> virtual_sound(std::int64_t count)
{
    std::vector<std::int16_t> sound(static_cast<std::size_t>(count + DEVICE_BUFFER_SAMPLES));
    for (std::size_t at = 0; at < static_cast<std::size_t>(count); at += DEVICE_BUFFER_SAMPLES) {
        audio_callback(nullptr, reinterpret_cast<std::uint8_t*>(sound.data() + at), DEVICE_BUFFER_BYTES);
    }
    sound.resize(static_cast<std::size_t>(count));
    return sound;
}

class SoundQueue : public testing::Test {
protected:
    void SetUp() override { start(); }
    void TearDown() override
    {
        stop_sound_queue();
        reset_audio_device();
        clear_voice_driver();
    }
    static void start()
    {
        clear_voice_driver();
        reset_audio_device();
        fake_player = FakePlayer{};
        fake_player.sample.fill(1);
        audio_start_virtual();
        define_sample(1, fake_player.sample.data(), 16, 0, 16, 0);
        set_channel_count(4);
        set_tick_function(fake_tick);
        playback_start(SHOW_TICK_RATE);
    }
};

TEST_F(SoundQueue, PullsHandOverTheScheduledSoundASecondAhead)
{
    start_sound_queue();
    EXPECT_GE(sound_queue_made(), SOUND_LEAD_SAMPLES) << "the first second is made at once";
    EXPECT_FALSE(sound_queue_pulled_once());
    std::vector<std::int16_t> pulled;
    std::int16_t out[PULL];
    for (int i = 0; i < 40; ++i) {  // 2.7 s, past the ring's end
        while (sound_queue_made() - sound_queue_pulled() < PULL) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        pull_sound(out, PULL, 0);
        pulled.insert(pulled.end(), out, out + PULL);
        EXPECT_LE(sound_queue_made() - sound_queue_pulled(), SOUND_LEAD_SAMPLES + DEVICE_BUFFER_SAMPLES);
    }
    EXPECT_TRUE(sound_queue_pulled_once());
    EXPECT_EQ(sound_queue_shortfall(), 0);
    stop_sound_queue();

    start();
    const std::vector<std::int16_t> expected = virtual_sound(static_cast<std::int64_t>(pulled.size()));
    EXPECT_EQ(pulled, expected);
}

TEST_F(SoundQueue, ADeviceThatTakesMoreThanIsMadeGetsSilenceThatIsNotCounted)
{
    std::vector<std::int16_t> out(SOUND_LEAD_SAMPLES * 2, 7);
    pull_sound(out.data(), static_cast<std::int32_t>(out.size()),
               0);  // nothing made: the queue never started
    EXPECT_EQ(sound_queue_pulled(), 0);
    EXPECT_EQ(sound_queue_shortfall(), static_cast<std::int64_t>(out.size()));
    for (const std::int16_t sample : out) {
        ASSERT_EQ(sample, 0);
    }
}

TEST_F(SoundQueue, TheSampleHeardFollowsTheLastPullWithinWhatItHanded)
{
    EXPECT_LT(estimate_sample_heard(steady_now_ns()), 0) << "nothing pulled";
    start_sound_queue();
    std::int16_t out[PULL];
    pull_sound(out, PULL, 0);
    const std::int64_t latency = 1000;
    const std::int64_t before = steady_now_ns();
    pull_sound(out, PULL, static_cast<std::int32_t>(latency));
    const std::int64_t after = steady_now_ns();

    // The pull's first sample (stream sample PULL) is heard `latency` samples after it.
    const std::int64_t first_heard_ns = latency * 1'000'000'000 / DEVICE_RATE;
    EXPECT_LE(estimate_sample_heard(before + first_heard_ns), PULL);
    EXPECT_GE(estimate_sample_heard(after + first_heard_ns), PULL);
    EXPECT_LT(estimate_sample_heard(after), PULL) << "the pull's first sample is not heard yet";
    // 10 ms on: 441 samples further, within the clock's reading of the pull.
    const std::int64_t ten_ms_on = estimate_sample_heard(after + first_heard_ns + 10 * MS);
    EXPECT_GE(ten_ms_on, PULL + 441);
    EXPECT_LE(ten_ms_on, PULL + 441 + (after - before) * DEVICE_RATE / 1'000'000'000 + 1);
    // No further than what it handed while the device may still ask for more; after a second without a pull
    // the device has stopped, and the estimate runs on.
    EXPECT_EQ(estimate_sample_heard(after + 500 * MS), 2 * PULL);
    EXPECT_GT(estimate_sample_heard(after + 1500 * MS), 2 * PULL + DEVICE_RATE);
}

}  // namespace
