// The voice driver operations: what each one writes into the pending voices, slots and settings.
#include "sound/voice_driver.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "sound/mixer.h"
#include "sound/tick_schedule.h"

namespace {

class VoiceDriverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clear_voice_driver();
        set_device_rate(44100);
        reset_voices();
    }
};

struct PeriodCase {
    std::int32_t period;
    std::int32_t step;
    std::uint32_t step_frac;
};

TEST_F(VoiceDriverTest, PeriodBecomesFixedPointIncrement)
{
    // step_frac = the 24-bit fraction shifted left by 8.
    const std::array cases = {
        PeriodCase{428, 0, 3152670u << 8},
        PeriodCase{214, 0, 6305341u << 8},
        PeriodCase{113, 0, 11941089u << 8},
        PeriodCase{80, 1, 89573u << 8},
        PeriodCase{81, 0, 16658557u << 8},  // the lowest period that still steps by less than 1
        PeriodCase{0, 0, 0},
        // 3546836 / -428 / 44100 truncates to 0; the fraction -0.18791... truncates to -3152670 and is
        // kept as the low 32 bits of its shifted two's complement.
        PeriodCase{-428, 0, static_cast<std::uint32_t>(-3152670) << 8},
        PeriodCase{-1, -80, static_cast<std::uint32_t>(-7165887) << 8},
    };
    for (const PeriodCase& c : cases) {
        SCOPED_TRACE(c.period);
        select_voice(3);
        set_period(c.period);
        EXPECT_EQ(pending_voice(3).step, c.step);
        EXPECT_EQ(pending_voice(3).step_frac, c.step_frac);
        EXPECT_EQ(pending_voice(3).step_changed, 1);
        EXPECT_EQ(pending_voice(3).step_frac & 0xffu, 0u);
        take_pending_voice(3);
    }
}

TEST_F(VoiceDriverTest, PeriodFollowsTheDeviceRate)
{
    set_device_rate(22050);
    reset_voices();
    select_voice(0);
    set_period(428);
    // Twice the increment at half the rate: 0.37583... of a sample point.
    EXPECT_EQ(pending_voice(0).step, 0);
    EXPECT_EQ(pending_voice(0).step_frac, 6305341u << 8);
}

struct OffsetCase {
    std::uint32_t offset;
    std::int32_t looped;
    std::uint32_t pos;
    std::int32_t pos_changed;
};

TEST_F(VoiceDriverTest, SampleOffsetAgainstLoopEndAndLength)
{
    // A sample of 300 bytes looping 100..200, and one whose loop ends at 400, past its end.
    static std::array<std::int8_t, 501> data{};
    const std::array cases = {
        OffsetCase{0, 1, 0, 1},
        OffsetCase{200, 1, 200, 1},  // at loop_end: still looping
        OffsetCase{201, 0, 201, 1},  // past loop_end: plays out once
        OffsetCase{299, 0, 299, 1},
        OffsetCase{300, 0, 7, 0},  // at length: position untouched, yet the loop is off
    };
    for (const OffsetCase& c : cases) {
        SCOPED_TRACE(c.offset);
        define_sample(1, data.data(), 300, 100, 200, 1);
        select_voice(0);
        play_sample(1);
        set_sample_offset(7);
        take_pending_voice(0);
        set_sample_offset(c.offset);
        EXPECT_EQ(pending_voice(0).looped, c.looped);
        EXPECT_EQ(pending_voice(0).pos, c.pos);
        EXPECT_EQ(pending_voice(0).pos_frac, 0u);
        EXPECT_EQ(pending_voice(0).pos_changed, c.pos_changed);
    }

    define_sample(2, data.data(), 300, 100, 400, 1);
    play_sample(2);
    set_sample_offset(20);
    set_sample_offset(350);  // at or past the end but not past the loop: looping stays, position stays
    EXPECT_EQ(pending_voice(0).looped, 1);
    EXPECT_EQ(pending_voice(0).pos, 20u);
}

TEST_F(VoiceDriverTest, MasterVolumeIsCappedAbove)
{
    const std::array<std::array<std::int32_t, 2>, 5> cases = {
        {{64, 64}, {252, 252}, {253, 252}, {300, 252}, {-5, -5}}};
    for (const auto& [given, stored] : cases) {
        set_master_volume(given);
        EXPECT_EQ(master_volume(), stored) << given;
    }
}

TEST_F(VoiceDriverTest, PlaySampleChangesDataAndKeepsTheRest)
{
    static std::array<std::int8_t, 64> first{};
    static std::array<std::int8_t, 64> second{};
    define_sample(1, first.data(), 40, 0, 40, 0);
    define_sample(2, second.data(), 60, 10, 50, 1);
    select_voice(2);
    play_sample(1);
    set_volume(80);  // above 64: stored as it comes
    set_period(214);
    set_sample_offset(12);
    take_pending_voice(2);

    play_sample(2);
    const Voice& voice = pending_voice(2);
    EXPECT_EQ(voice.data, second.data());
    EXPECT_EQ(voice.length, 60u);
    EXPECT_EQ(voice.loop_start, 10u);
    EXPECT_EQ(voice.loop_end, 50u);
    EXPECT_EQ(voice.looped, 1);
    EXPECT_EQ(voice.volume, 80);
    EXPECT_EQ(voice.pos, 12u);
    EXPECT_EQ(voice.step_frac, 6305341u << 8);
    EXPECT_EQ(voice.pos_changed, 0);
    EXPECT_EQ(voice.step_changed, 0);

    play_sample(5);  // never defined: length 0, the mixer skips the voice
    EXPECT_EQ(pending_voice(2).length, 0u);
    EXPECT_EQ(pending_voice(2).data, nullptr);
}

TEST_F(VoiceDriverTest, ResetReturnsVoicesAndSlotsToTheirStart)
{
    static std::array<std::int8_t, 16> data{};
    define_sample(9, data.data(), 16, 4, 12, 1);
    set_channel_count(8);
    select_voice(7);
    play_sample(9);
    set_volume(64);
    set_period(300);
    set_sample_offset(3);
    std::array<std::int16_t, 8> out{};
    mix_chunk(out.data(), 8);

    reset_voices();
    EXPECT_EQ(sample_slot(9).data, nullptr);
    EXPECT_EQ(sample_slot(9).looped, 0);
    for (const Voice* voice : {&pending_voice(7), &mix_voice(7)}) {
        EXPECT_EQ(voice->data, nullptr);
        EXPECT_EQ(voice->volume, 0);
        EXPECT_EQ(voice->pos, 0u);
        EXPECT_EQ(voice->step_frac, 0u);
        EXPECT_EQ(voice->length, 0u);
        EXPECT_EQ(voice->step_changed, 1);
        EXPECT_EQ(voice->pos_changed, 1);
    }
    EXPECT_EQ(mix_rate(), 44100);
    EXPECT_EQ(channel_count(), 8);  // the loader's setting is not the reset's business
}

TEST_F(VoiceDriverTest, InstalledTableReachesTheOperations)
{
    static std::array<std::int8_t, 32> data{};
    audio_start_virtual();
    const VoiceDriver* driver = installed_voice_driver();
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(master_volume(), 64);
    driver->define_sample(3, data.data(), 32, 0, 32, 0);
    driver->set_channel_count(4);
    driver->select_voice(1);
    driver->play_sample(3);
    driver->set_volume(33);
    driver->set_period(428);
    driver->set_sample_offset(5);
    driver->set_master_volume(500);
    EXPECT_EQ(pending_voice(1).data, data.data());
    EXPECT_EQ(pending_voice(1).volume, 33);
    EXPECT_EQ(pending_voice(1).step_frac, 3152670u << 8);
    EXPECT_EQ(pending_voice(1).pos, 5u);
    EXPECT_EQ(master_volume(), 252);
    driver->reset_voices();
    EXPECT_EQ(pending_voice(1).data, nullptr);
    reset_audio_device();
}

}  // namespace
