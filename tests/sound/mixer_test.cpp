// The software mixer: read sequences of the voice loops, take-over, gain, clipping and chunk lengths.
#include "sound/mixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "sound/voice_driver.h"

namespace {

constexpr std::uint32_t HALF = 0x80000000u;  // 0.5 in units of 2^-32

// Data whose byte at index i is i mod 128, with the byte after the last one readable.
template <std::size_t N>
std::array<std::int8_t, N> ramp()
{
    std::array<std::int8_t, N> data{};
    for (std::size_t i = 0; i < N; ++i) {
        data[i] = static_cast<std::int8_t>(i % 128);
    }
    return data;
}

// The indexes the voice reads in its next n output samples: one sample at a time, each read is the byte at
// the position that the sample's advance has reached, checked against what was added.
std::vector<std::uint32_t> reads(Voice& voice, std::int32_t n)
{
    std::vector<std::uint32_t> indexes;
    for (std::int32_t j = 0; j < n; ++j) {
        std::int32_t sum = 0;
        accumulate_voice(voice, 1, &sum, 1);
        EXPECT_EQ(sum, voice.data[voice.pos]);
        indexes.push_back(voice.pos);
    }
    return indexes;
}

TEST(MixerVoiceLoop, LoopedVoiceWrapsToOnePastLoopStart)
{
    static const auto data = ramp<201>();
    Voice voice{};
    voice.data = data.data();
    voice.length = 200;
    voice.loop_start = 100;
    voice.loop_end = 200;
    voice.looped = 1;
    voice.pos = 199;
    voice.pos_frac = HALF;
    voice.step_frac = HALF;
    // Positions 200.0, 200.5, then 201.0 wrapped to 101.0 with the fraction kept.
    EXPECT_EQ(reads(voice, 4), (std::vector<std::uint32_t>{200, 200, 101, 101}));
    EXPECT_EQ(voice.pos_frac, HALF);
}

TEST(MixerVoiceLoop, LoopLastsItsLengthAndBigStepsDropTheExcess)
{
    static const auto data = ramp<201>();
    Voice voice{};
    voice.data = data.data();
    voice.length = 200;
    voice.loop_start = 100;
    voice.loop_end = 200;
    voice.looped = 1;
    voice.pos = 101;
    voice.step = 1;
    const auto turn = reads(voice, 100);
    EXPECT_EQ(turn.front(), 102u);
    EXPECT_EQ(turn[98], 200u);
    EXPECT_EQ(turn.back(), 101u);  // one turn: 100 sample points, the loop's length

    voice.step = 7;
    voice.pos = 195;
    EXPECT_EQ(reads(voice, 2), (std::vector<std::uint32_t>{101, 108}));
}

TEST(MixerVoiceLoop, NegativeStepStaysInsideTheSample)
{
    // A position run below 0 is a huge unsigned index: the looped voice wraps, the one-shot voice parks.
    static const auto data = ramp<201>();
    Voice voice{};
    voice.data = data.data();
    voice.length = 200;
    voice.loop_start = 100;
    voice.loop_end = 200;
    voice.looped = 1;
    voice.pos = 1;
    voice.step = -1;
    EXPECT_EQ(reads(voice, 3), (std::vector<std::uint32_t>{0, 101, 100}));

    voice.looped = 0;
    voice.pos = 0;
    EXPECT_EQ(reads(voice, 2), (std::vector<std::uint32_t>{0, 0}));
    EXPECT_EQ(voice.step, 0);
}

TEST(MixerVoiceLoop, OneShotVoiceParksAtZero)
{
    static const auto data = ramp<11>();
    Voice voice{};
    voice.data = data.data();
    voice.length = 10;
    voice.step = 1;
    voice.pos_frac = 123;
    EXPECT_EQ(reads(voice, 12), (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0}));
    EXPECT_EQ(voice.step, 0);
    EXPECT_EQ(voice.step_frac, 0u);
    EXPECT_EQ(voice.pos_frac, 123u);  // parking leaves the fraction alone
}

TEST(MixerVoiceLoop, FirstReadFollowsTheFirstAdvance)
{
    static const auto data = ramp<16>();
    Voice voice{};
    voice.data = data.data();
    voice.length = 16;
    voice.step_frac = 816043786u;  // 0.19 of a sample point
    EXPECT_EQ(reads(voice, 6), (std::vector<std::uint32_t>{0, 0, 0, 0, 0, 1}));
}

TEST(MixerGain, VolumeTimesMasterOver8064)
{
    const std::array<std::array<std::int32_t, 3>, 10> cases = {{
        {64, 64, 129},
        {48, 64, 97},
        {32, 64, 64},
        {16, 64, 32},
        {1, 64, 2},
        {0, 64, 0},
        {80, 64, 161},
        {255, 64, 516},
        {255, 252, 2032},
        {64, 0, 0},
    }};
    for (const auto& [volume, master, gain] : cases) {
        EXPECT_EQ(voice_gain(volume, master), gain) << volume << " " << master;
    }
}

// The mixer through the driver's operations: voices 0..3 on constant samples, master volume 64.
class MixChunkTest : public ::testing::Test {
protected:
    static constexpr std::int32_t GUARD = 0x5a5a;

    void SetUp() override
    {
        clear_voice_driver();
        set_device_rate(44100);
        set_master_volume(64);
        set_channel_count(4);
        high.fill(127);
        low.fill(-128);
        for (std::size_t i = 0; i < music.size(); ++i) {
            music[i] = static_cast<std::int8_t>((i * 37) % 256 - 128);
        }
        restart();
        out.fill(GUARD);
    }

    // Voices and slots as the loader leaves them.
    void restart()
    {
        reset_voices();
        define_sample(1, high.data(), 16, 0, 16, 0);
        define_sample(2, low.data(), 16, 0, 16, 0);
        define_sample(3, music.data(), 1000, 500, 999, 1);
    }

    // Starts voice index on slot at offset 0 with the given volume and period.
    static void start(std::int32_t index, std::int32_t slot, std::int32_t volume, std::int32_t period)
    {
        select_voice(index);
        play_sample(slot);
        set_volume(volume);
        set_period(period);
        set_sample_offset(0);
    }

    std::array<std::int8_t, 17> high{};
    std::array<std::int8_t, 17> low{};
    std::array<std::int8_t, 1001> music{};
    std::array<std::int16_t, 2200> out{};
};

TEST_F(MixChunkTest, VolumesSumAndClip)
{
    struct ClipCase {
        std::int32_t slot;
        std::int32_t voices;
        std::int16_t sample;
    };
    const std::array cases = {
        ClipCase{1, 1, 16383},                          // 127 x 129
        ClipCase{2, 1, -16512}, ClipCase{1, 4, 32767},  // 65532, clipped
        ClipCase{2, 4, -32768},                         // -66048, clipped
    };
    for (const ClipCase& c : cases) {
        restart();
        for (std::int32_t i = 0; i < c.voices; ++i) {
            start(i, c.slot, 64, 0);
        }
        mix_chunk(out.data(), 5);
        for (std::int32_t j = 0; j < 5; ++j) {
            EXPECT_EQ(out[j], c.sample) << c.slot << " " << c.voices;
        }
        EXPECT_EQ(out[5], GUARD);
    }
}

TEST_F(MixChunkTest, EmptyChunkTakesTheVoicesOver)
{
    start(0, 3, 64, 428);
    mix_chunk(out.data(), 0);
    EXPECT_EQ(out[0], GUARD);
    EXPECT_EQ(pending_voice(0).pos_changed, 0);
    EXPECT_EQ(pending_voice(0).step_changed, 0);
    EXPECT_EQ(mix_voice(0).data, music.data());
    EXPECT_EQ(mix_voice(0).step_frac, 3152670u << 8);

    // The mix voice's position now evolves alone: a new sample without a new offset continues from it.
    mix_chunk(out.data(), 100);
    const std::uint32_t pos = mix_voice(0).pos;
    EXPECT_GT(pos, 0u);
    select_voice(0);
    play_sample(1);
    mix_chunk(out.data(), 0);
    EXPECT_EQ(mix_voice(0).pos, pos);
    EXPECT_EQ(mix_voice(0).data, high.data());
}

TEST_F(MixChunkTest, SilentVoiceResumesWhereItStopped)
{
    // Reference: the voice mixed straight on.
    start(0, 3, 64, 300);
    mix_chunk(out.data(), 700);
    std::array<std::int16_t, 300> straight{};
    mix_chunk(straight.data(), 300);

    restart();
    start(0, 3, 64, 300);
    mix_chunk(out.data(), 700);
    const Voice before = mix_voice(0);
    select_voice(0);
    set_volume(0);
    for (int tick = 0; tick < 5; ++tick) {
        mix_chunk(out.data(), 1075);
        EXPECT_EQ(out[0], 0);
        EXPECT_EQ(out[1074], 0);
    }
    EXPECT_EQ(mix_voice(0).pos, before.pos);
    EXPECT_EQ(mix_voice(0).pos_frac, before.pos_frac);
    set_volume(64);
    std::array<std::int16_t, 300> resumed{};
    mix_chunk(resumed.data(), 300);
    EXPECT_EQ(resumed, straight);
}

TEST_F(MixChunkTest, OnlyTheChannelCountIsMixed)
{
    start(0, 1, 64, 0);
    start(4, 1, 64, 0);
    mix_chunk(out.data(), 1);
    EXPECT_EQ(out[0], 16383);
    EXPECT_EQ(pending_voice(4).pos_changed, 1);  // not taken over
}

TEST_F(MixChunkTest, LongRequestIsSplitAndWrittenExactly)
{
    // 50000 samples at once give the same output as 1075-sample chunks, and nothing past the end is written.
    std::vector<std::int16_t> whole(50001, GUARD);
    std::vector<std::int16_t> chunked(50000, GUARD);
    start(0, 3, 64, 214);
    start(1, 3, 48, 113);
    mix_chunk(whole.data(), 50000);

    restart();
    start(0, 3, 64, 214);
    start(1, 3, 48, 113);
    for (std::int32_t done = 0; done < 50000; done += 1075) {
        mix_chunk(chunked.data() + done, std::min<std::int32_t>(1075, 50000 - done));
    }
    EXPECT_EQ(whole[50000], GUARD);
    whole.pop_back();
    EXPECT_EQ(whole, chunked);
}

}  // namespace

namespace {

// The voice loop written plainly, field by field and step by step: pos += step, then the fraction with its
// carry; the loop or end test; the read. The mixer packs position and increment into 64-bit locals for
// speed and must give the same sums and leave the same voice.
void accumulate_voice_plainly(Voice& voice, std::int32_t gain, std::int32_t* sums, std::int32_t n)
{
    for (std::int32_t j = 0; j < n; ++j) {
        voice.pos += static_cast<std::uint32_t>(voice.step);
        const std::uint32_t old_frac = voice.pos_frac;
        voice.pos_frac += voice.step_frac;
        if (voice.pos_frac < old_frac) {
            voice.pos += 1;
        }
        if (voice.looped != 0) {
            if (voice.pos > voice.loop_end) {
                voice.pos = voice.loop_start + 1;
            }
        } else if (voice.pos >= voice.length) {
            voice.pos = 0;
            voice.step = 0;
            voice.step_frac = 0;
        }
        sums[j] += voice.data[voice.pos] * gain;
    }
}

TEST(MixerVoiceLoop, MatchesThePlainLoopOnRandomVoices)
{
    std::mt19937 random(8);
    std::vector<std::int8_t> data(513);
    for (std::int8_t& byte : data) {
        byte = static_cast<std::int8_t>(random());
    }
    for (int trial = 0; trial < 2000; ++trial) {
        Voice voice{};
        voice.data = data.data();
        voice.length = 1 + random() % 512;
        voice.looped = static_cast<std::int32_t>(random() % 2);
        voice.loop_start = random() % voice.length;
        voice.loop_end = voice.loop_start + random() % (voice.length - voice.loop_start + 1);
        const std::uint32_t last = voice.looped != 0 ? voice.loop_end : voice.length - 1;
        voice.pos = random() % (last + 1);
        voice.pos_frac = random();
        voice.step = static_cast<std::int32_t>(random() % 5) - 2;  // periods from below 0 to far under 81
        voice.step_frac = random() & 0xffffff00u;
        const auto gain = static_cast<std::int32_t>(random() % 2033);

        Voice plain = voice;
        std::array<std::int32_t, 1075> sums{};
        std::array<std::int32_t, 1075> plain_sums{};
        accumulate_voice(voice, gain, sums.data(), 1075);
        accumulate_voice_plainly(plain, gain, plain_sums.data(), 1075);
        ASSERT_EQ(sums, plain_sums) << "trial " << trial;
        ASSERT_EQ(voice.pos, plain.pos) << "trial " << trial;
        ASSERT_EQ(voice.pos_frac, plain.pos_frac) << "trial " << trial;
        ASSERT_EQ(voice.step, plain.step) << "trial " << trial;
        ASSERT_EQ(voice.step_frac, plain.step_frac) << "trial " << trial;
    }
}

// The paths the tests run: the scalar reference and those of the vector and the wide path that the machine
// has.
std::vector<MixPath> mix_paths()
{
    std::vector<MixPath> paths;
    for (const MixPath path : {MixPath::scalar, MixPath::vector, MixPath::wide}) {
        if (set_mix_path(path) == path) {
            paths.push_back(path);
        }
    }
    set_mix_path(MixPath::wide);
    return paths;
}

// mix_chunk mixes the voices together in stretches between their loop wraps and sample ends, by either path;
// the sums, the clipped samples and the voices it leaves must be those of the plain loop run voice by voice,
// mix_chunk_sides must give each side the plain sums of its voices, and mix_chunk_stereo those sides shared
// out on both. Voice sets of every size up to 32, on short and long loops, one-shot samples, offsets past the
// loop or the end, backward and far-reaching steps, silent voices, and chunks longer than the accumulator.
TEST(MixChunkVoiceSets, MatchTheVoicesMixedOneByOnePlainly)
{
    std::mt19937 random(12);
    std::vector<std::int8_t> data(70001);
    for (std::int8_t& byte : data) {
        byte = static_cast<std::int8_t>(random());
    }
    std::vector<std::int16_t> out(MIX_ACCUMULATOR_SIZE + 3000);
    std::vector<std::int32_t> sums(out.size());
    std::vector<std::int32_t> right_sums(out.size());
    std::vector<std::int32_t> left(out.size());
    std::vector<std::int32_t> right(out.size());
    std::vector<std::int16_t> frames(2 * out.size());
    for (int trial = 0; trial < 300; ++trial) {
        const std::mt19937 trial_random = random;
        for (const MixPath path : mix_paths()) {
            random = trial_random;
            ASSERT_EQ(set_mix_path(path), path);
            clear_voice_driver();
            set_device_rate(44100);
            reset_voices();
            set_master_volume(static_cast<std::int32_t>(random() % 253));
            const auto voices = static_cast<std::int32_t>(1 + random() % 32);
            set_channel_count(voices);
            for (std::int32_t slot = 1; slot <= 8; ++slot) {
                const std::uint32_t length = 1 + random() % (slot <= 4 ? 64 : 70000);
                const std::uint32_t loop_start = random() % length;
                const std::uint32_t loop_end = loop_start + random() % (length - loop_start);
                define_sample(slot, data.data() + random() % (data.size() - length), length, loop_start,
                              loop_end, static_cast<std::int32_t>(random() % 2));
            }
            for (std::int32_t i = 0; i < voices; ++i) {
                select_voice(i);
                play_sample(static_cast<std::int32_t>(1 + random() % 8));
                set_volume(random() % 8 == 0 ? 0 : static_cast<std::int32_t>(random() % 256));
                // Periods from negative through the tracker's range to tiny ones that step far.
                const std::array<std::int32_t, 6> periods = {-300, 0, 1, 20, 113, 856};
                set_period(random() % 2 == 0 ? periods[random() % periods.size()]
                                             : static_cast<std::int32_t>(100 + random() % 900));
                set_sample_offset(random() % 72000);
            }
            mix_chunk(out.data(),
                      0);  // the take-over; the voices as they stand now are the plain loop's start
            std::vector<Voice> plain(static_cast<std::size_t>(voices));
            for (std::int32_t i = 0; i < voices; ++i) {
                plain[static_cast<std::size_t>(i)] = mix_voice(i);
            }
            const std::vector<Voice> start = plain;

            const auto n = static_cast<std::int32_t>(random() % 2 == 0 ? 1 + random() % 2200 : out.size());
            const auto right_voices = static_cast<std::uint32_t>(random());
            mix_chunk(out.data(), n);
            std::fill(sums.begin(), sums.end(), 0);
            std::fill(right_sums.begin(), right_sums.end(), 0);
            for (std::int32_t i = 0; i < voices; ++i) {
                Voice& voice = plain[static_cast<std::size_t>(i)];
                if (voice.length != 0 && voice.volume != 0) {
                    accumulate_voice_plainly(voice, voice_gain(voice.volume, master_volume()),
                                             (right_voices >> i & 1u) != 0 ? right_sums.data() : sums.data(),
                                             n);
                }
            }
            const std::string where = "trial " + std::to_string(trial) + ", path " +
                                      std::to_string(static_cast<int>(path)) + ", sample ";
            for (std::int32_t j = 0; j < n; ++j) {
                const auto expected =
                    static_cast<std::int16_t>(std::clamp(sums[j] + right_sums[j], -32768, 32767));
                ASSERT_EQ(out[static_cast<std::size_t>(j)], expected) << where << j;
            }
            for (std::int32_t i = 0; i < voices; ++i) {
                const Voice& mixed = mix_voice(i);
                const Voice& expected = plain[static_cast<std::size_t>(i)];
                ASSERT_EQ(mixed.pos, expected.pos) << where << "voice " << i;
                ASSERT_EQ(mixed.pos_frac, expected.pos_frac) << where << "voice " << i;
                ASSERT_EQ(mixed.step, expected.step) << where << "voice " << i;
                ASSERT_EQ(mixed.step_frac, expected.step_frac) << where << "voice " << i;
            }

            // The same voices from the same start, each on its side.
            for (std::int32_t i = 0; i < voices; ++i) {
                mix_voice_record(i) = start[static_cast<std::size_t>(i)];
            }
            mix_chunk_sides(left.data(), right.data(), right_voices, n);
            for (std::int32_t j = 0; j < n; ++j) {
                ASSERT_EQ(left[static_cast<std::size_t>(j)], sums[j]) << where << j << " left";
                ASSERT_EQ(right[static_cast<std::size_t>(j)], right_sums[j]) << where << j << " right";
            }

            // And once more, each side heard on both.
            for (std::int32_t i = 0; i < voices; ++i) {
                mix_voice_record(i) = start[static_cast<std::size_t>(i)];
            }
            const auto near = static_cast<std::int32_t>(random() % 257);
            mix_chunk_stereo(frames.data(), right_voices, near, n);
            for (std::int32_t j = 0; j < n; ++j) {
                const std::int32_t l = sums[j];
                const std::int32_t r = right_sums[j];
                ASSERT_EQ(frames[2 * static_cast<std::size_t>(j)],
                          std::clamp((l * near + r * (256 - near)) >> 8, -32768, 32767))
                    << where << j << " stereo left";
                ASSERT_EQ(frames[2 * static_cast<std::size_t>(j) + 1],
                          std::clamp((r * near + l * (256 - near)) >> 8, -32768, 32767))
                    << where << j << " stereo right";
            }
        }
    }
    set_mix_path(MixPath::wide);
    clear_voice_driver();
}

// Voices on short loops (one byte to a few hundred), played chunk after chunk from within their loops, at the
// tracker's steps and at one over a sample point: every path gives the plain loop's samples and leaves the
// voices where it leaves them, also when the loop's bytes change in place between two chunks.
TEST(MixChunkShortLoops, PlayTheLoopChunkAfterChunk)
{
    constexpr std::int32_t VOICES = 8;
    const std::array<std::uint32_t, VOICES> turns = {1, 2, 3, 100, 511, 512, 513, 40};
    const std::array<std::int32_t, VOICES> periods = {113, 856, 428, 200, 300, 150, 240, 60};
    for (const MixPath path : mix_paths()) {
        ASSERT_EQ(set_mix_path(path), path);
        std::mt19937 random(21);
        std::vector<std::int8_t> data(VOICES * 1024);
        for (std::int8_t& byte : data) {
            byte = static_cast<std::int8_t>(random());
        }
        clear_voice_driver();
        set_device_rate(44100);
        reset_voices();
        set_master_volume(64);
        set_channel_count(VOICES);
        for (std::int32_t i = 0; i < VOICES; ++i) {
            const std::uint32_t loop_start = 7;
            const std::uint32_t loop_end = loop_start + turns[static_cast<std::size_t>(i)];
            define_sample(i + 1, data.data() + i * 1024, loop_end + 1, loop_start, loop_end, 1);
            select_voice(i);
            play_sample(i + 1);
            set_volume(40 + i);
            set_period(periods[static_cast<std::size_t>(i)]);
            set_sample_offset(loop_start + 1 + random() % turns[static_cast<std::size_t>(i)]);
        }
        std::vector<std::int16_t> out(4096);
        mix_chunk(out.data(), 0);
        std::vector<Voice> plain(VOICES);
        for (std::int32_t i = 0; i < VOICES; ++i) {
            plain[static_cast<std::size_t>(i)] = mix_voice(i);
        }
        for (int chunk = 0; chunk < 8; ++chunk) {
            if (chunk == 4) {
                for (std::int8_t& byte : data) {
                    byte = static_cast<std::int8_t>(byte ^ 0x55);
                }
            }
            const auto n = static_cast<std::int32_t>(1 + random() % 4096);
            mix_chunk(out.data(), n);
            std::vector<std::int32_t> sums(static_cast<std::size_t>(n));
            for (std::int32_t i = 0; i < VOICES; ++i) {
                Voice& voice = plain[static_cast<std::size_t>(i)];
                accumulate_voice_plainly(voice, voice_gain(voice.volume, 64), sums.data(), n);
            }
            const std::string where =
                "path " + std::to_string(static_cast<int>(path)) + ", chunk " + std::to_string(chunk) + ", ";
            for (std::int32_t j = 0; j < n; ++j) {
                ASSERT_EQ(out[static_cast<std::size_t>(j)],
                          std::clamp(sums[static_cast<std::size_t>(j)], -32768, 32767))
                    << where << "sample " << j;
            }
            for (std::int32_t i = 0; i < VOICES; ++i) {
                ASSERT_EQ(mix_voice(i).pos, plain[static_cast<std::size_t>(i)].pos) << where << "voice " << i;
                ASSERT_EQ(mix_voice(i).pos_frac, plain[static_cast<std::size_t>(i)].pos_frac)
                    << where << "voice " << i;
            }
        }
    }
    set_mix_path(MixPath::wide);
    clear_voice_driver();
}

}  // namespace
