// The SDL adapter's fallback: no sound card, so the silent clock takes the sound made ahead in time.
#include "sound/sdl/sdl_device.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

#include "sound/sdl/silent_clock.h"
#include "sound/sound_queue.h"
#include "sound/tick_schedule.h"
#include "sound/voice_driver.h"
#include "tests/sound/fake_player.h"

namespace {

TEST(SilentClock, BuffersFollowTheDevicePace)
{
    EXPECT_EQ(silent_buffer_time_ns(0), 0);
    EXPECT_EQ(silent_buffer_time_ns(1), 92879818);  // 4096 / 44100 s
    EXPECT_EQ(silent_buffer_time_ns(44100), 4096'000'000'000LL);
}

TEST(SilentClock, NoDeviceStillPlaysInTime)
{
    clear_voice_driver();
    reset_audio_device();
    ASSERT_EQ(setenv("SDL_AUDIODRIVER", "no-such-driver", 1), 0);
    fake_player = FakePlayer{};
    fake_player.sample.fill(1);

    testing::internal::CaptureStderr();
    const std::int32_t started = audio_start();
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_EQ(started, 0);
    EXPECT_NE(message.find("no sound device could be opened"), std::string::npos) << message;
    EXPECT_NE(message.find("runs silent"), std::string::npos) << message;
    EXPECT_EQ(message.find('\n'), message.size() - 1) << message;

    // The loader's calls land on a real driver.
    ASSERT_NE(installed_voice_driver(), nullptr);
    EXPECT_EQ(master_volume(), 64);
    installed_voice_driver()->define_sample(1, fake_player.sample.data(), 16, 0, 16, 0);
    installed_voice_driver()->set_channel_count(4);

    set_tick_function(fake_tick);
    const auto start = std::chrono::steady_clock::now();
    playback_start(41);
    // Six buffers take at least five buffer times; the clock never runs ahead of the device's pace.
    const auto deadline = start + std::chrono::seconds(10);
    while (silent_clock_buffers() < 6 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    stop_silent_clock();
    // The clock takes whole buffers from the sound made ahead, which stays within a second of it.
    EXPECT_EQ(sound_queue_pulled(), silent_clock_buffers() * DEVICE_BUFFER_SAMPLES);
    EXPECT_EQ(sound_queue_shortfall(), 0);
    EXPECT_GE(sound_queue_made() - sound_queue_pulled(), SOUND_LEAD_SAMPLES - DEVICE_BUFFER_SAMPLES);
    EXPECT_LT(sound_queue_made() - sound_queue_pulled(), SOUND_LEAD_SAMPLES + DEVICE_BUFFER_SAMPLES);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const std::int64_t buffers = silent_clock_buffers();
    ASSERT_GE(buffers, 6);
    EXPECT_GE(elapsed, std::chrono::nanoseconds(silent_buffer_time_ns(5)));
    EXPECT_LE(buffers, 1 + elapsed / std::chrono::nanoseconds(silent_buffer_time_ns(1)));
    EXPECT_GE(fake_player.ticks, 23);  // callbacks 1 to 6 run 4, 4, 4, 4, 4 and 3 ticks

    reset_audio_device();
    clear_voice_driver();
    SDL_Quit();
    unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
