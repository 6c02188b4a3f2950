// The shared start-up with a module the player refuses: nothing may pass for the start of the music.
#include "show/startup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "player/song_position.h"
#include "show/live/live_show.h"
#include "sound/tick_schedule.h"

namespace {

// The four-byte format tag of a tracker module sits at byte 1080.
constexpr std::size_t MODULE_TAG_OFFSET = 1080;

void run_one_buffer()
{
    std::uint8_t buffer[DEVICE_BUFFER_BYTES];
    audio_callback(nullptr, buffer, DEVICE_BUFFER_BYTES);
}

TEST(Startup, RefusedModuleNeverCountsAsStartedAndTheIntactOneDoes)
{
    prepare_show();
    audio_start_virtual();
    // The embedded image one byte short: the player refuses it and, idle, reads position 0.
    EXPECT_EQ(load_music(module_image(), MODULE_IMAGE_SIZE - 1), 0);
    start_music();
    run_one_buffer();
    EXPECT_EQ(pt_songpos(), 0);
    EXPECT_FALSE(music_has_started());

    EXPECT_EQ(load_music(), 1);
    EXPECT_FALSE(music_has_started()) << "the reset player reads -37 until its first tick";
    run_one_buffer();
    EXPECT_TRUE(music_has_started());
    reset_audio_device();
}

TEST(Startup, LiveShowStopsWithStatus1WhenTheModuleIsRefused)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::uint8_t* const tag = module_image() + MODULE_TAG_OFFSET;
    char saved[4];
    std::memcpy(saved, tag, sizeof saved);
    std::memcpy(tag, "XXXX", 4);
    testing::internal::CaptureStderr();
    const int status = run_live_show(WindowOptions{});
    const std::string said = testing::internal::GetCapturedStderr();
    std::memcpy(tag, saved, sizeof saved);
    reset_audio_device();
    EXPECT_EQ(status, 1);
    EXPECT_NE(said.find(std::string("vesperine: cannot play the music: ") + MODULE_REFUSED_REASON),
              std::string::npos)
        << said;
}

}  // namespace
