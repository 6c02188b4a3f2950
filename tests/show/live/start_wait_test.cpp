// The live show's start wait: it ends when the music starts, on a stop signal, or at its limit when the
// sound output never asks for sound.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>

#include "common/stop_signals.h"
#include "show/live/live_show.h"
#include "show/startup.h"
#include "sound/sound_queue.h"
#include "sound/tick_schedule.h"

namespace {

// A sound output that opens and starts without complaint and then never calls back.
void do_nothing() {}
constexpr DeviceOutput SILENT_DEVICE = {do_nothing, do_nothing};

class StartWaitTest : public testing::Test {
protected:
    void SetUp() override
    {
        prepare_show();
        audio_start_virtual();
        attach_device_output(&SILENT_DEVICE);
        ASSERT_EQ(load_music(), 1);
        start_music();
    }
    void TearDown() override
    {
        reset_audio_device();
        stop_sound_queue();
        clear_stop_signal();
    }
};

TEST_F(StartWaitTest, ADeviceThatNeverCallsBackEndsTheWaitAtItsLimit)
{
    EXPECT_EQ(wait_for_music_start(200), StartWait::timed_out);
}

TEST_F(StartWaitTest, TheFirstBufferOrAStopSignalEndsTheWait)
{
    note_stop_signal(SIGTERM);
    EXPECT_EQ(wait_for_music_start(60000), StartWait::stopped);
    clear_stop_signal();

    // The music made ahead is not enough: the device has to ask for it.
    start_sound_queue();
    EXPECT_EQ(wait_for_music_start(100), StartWait::timed_out);
    std::int16_t buffer[DEVICE_BUFFER_SAMPLES];
    pull_sound(buffer, DEVICE_BUFFER_SAMPLES, 0);
    EXPECT_EQ(wait_for_music_start(60000), StartWait::started);
}

}  // namespace
