// The software mixer: take-over of the pending voices, fixed-point resampling, volume, summing and clipping.
#include "sound/mixer.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::int32_t SAMPLE_MIN = -32768;
constexpr std::int32_t SAMPLE_MAX = 32767;
// Increments below this (2^16 whole sample points) go in runs without a per-sample test; run x increment then
// stays far below 2^64. Higher ones, and backward ones (the top bit set), take every step with its test.
constexpr std::uint64_t RUN_INCREMENT_LIMIT = std::uint64_t{1} << 48;

// Voices mixed together in one pass over the samples, their positions held in registers.
constexpr std::int32_t GROUP_SIZE = 4;

// A voice while it is mixed: its fields as the loops use them, and how many of its next steps need no test.
struct Track {
    const std::int8_t* data;
    std::uint64_t position;
    std::uint64_t increment;
    std::int32_t gain;
    bool looped;
    std::uint32_t loop_end;
    std::uint64_t restart;  // loop_start + 1, fraction 0
    std::uint32_t length;
    bool bounded;        // last is meaningful: looped, or one-shot with length > 0
    std::uint64_t last;  // the highest position read without a wrap or an end
    std::int32_t run;    // steps from here that stay at or below last
};

struct MixerState {
    std::array<std::int32_t, MIX_ACCUMULATOR_SIZE> mix_accumulator{};
    std::array<Track, MAX_VOICES> tracks{};
};

MixerState state;

// Copies the pending voice into the mix voice; position and step only when the player set them since the last
// take-over, so that between the player's changes they evolve here alone.
void take_over(std::int32_t index)
{
    const Voice pending = take_pending_voice(index);
    Voice& voice = mix_voice_record(index);
    const Voice kept = voice;
    voice = pending;
    if (pending.pos_changed == 0) {
        voice.pos = kept.pos;
        voice.pos_frac = kept.pos_frac;
    }
    if (pending.step_changed == 0) {
        voice.step = kept.step;
        voice.step_frac = kept.step_frac;
    }
}

// The only place where a sum becomes a sample.
std::int16_t clip_to_sample(std::int32_t sum)
{
    return static_cast<std::int16_t>(std::clamp(sum, SAMPLE_MIN, SAMPLE_MAX));
}

Track start_track(const Voice& voice, std::int32_t gain)
{
    Track t{};
    t.data = voice.data;
    t.position = to_fixed(voice.pos, voice.pos_frac);
    t.increment = to_fixed(static_cast<std::uint32_t>(voice.step), voice.step_frac);
    t.gain = gain;
    t.looped = voice.looped != 0;
    t.loop_end = voice.loop_end;
    t.restart = to_fixed(voice.loop_start + 1, 0);
    t.length = voice.length;
    t.bounded = t.looped || t.length != 0;
    t.last = to_fixed(t.looped ? t.loop_end : t.length - 1, 0xffffffffu);
    return t;
}

void finish_track(const Track& t, Voice& voice)
{
    voice.pos = static_cast<std::uint32_t>(t.position >> 32);
    voice.pos_frac = static_cast<std::uint32_t>(t.position);
    voice.step = static_cast<std::int32_t>(t.increment >> 32);
    voice.step_frac = static_cast<std::uint32_t>(t.increment);
}

// Steps from the track's position that all stay at or below last, so that none needs the wrap or end test,
// up to limit: forward increments small enough that steps x increment cannot overflow (below 2^16 sample
// points). 0 when the next step must be taken with its test.
std::int32_t steps_without_test(const Track& t, std::int32_t limit)
{
    if (!t.bounded || t.increment >= RUN_INCREMENT_LIMIT || t.position > t.last) {
        return 0;
    }
    if (t.increment == 0) {
        return limit;
    }
    const std::uint64_t steps = (t.last - t.position) / t.increment;
    return static_cast<std::int32_t>(std::min<std::uint64_t>(steps, static_cast<std::uint64_t>(limit)));
}

// One step with its test, and the byte it reads times the gain.
std::int32_t step_with_test(Track& t)
{
    t.position = advance_position(t.position, t.increment);
    if (t.looped) {
        // Unsigned: a position run below 0 is huge and wraps too. The wrap goes to loop_start + 1, so one
        // turn plays loop_start + 1 .. loop_end (the byte at loop_end included), and keeps the fraction.
        if (static_cast<std::uint32_t>(t.position >> 32) > t.loop_end) {
            t.position = t.restart | (t.position & 0xffffffffu);
        }
    } else if (static_cast<std::uint32_t>(t.position >> 32) >= t.length) {
        // Played out: park on the first byte, fraction kept, until the player sets a new period.
        t.position &= 0xffffffffu;
        t.increment = 0;
    }
    return t.data[t.position >> 32] * t.gain;
}

// n steps of up to GROUP_SIZE tracks that need no test, summed per sample: into sums (replacing them when
// FIRST), or, for the only group of a pass, clipped straight into out.
template <int G, bool FIRST, bool OUT>
void mix_group(Track* tracks, std::int32_t* sums, std::int16_t* out, std::int32_t n)
{
    std::uint64_t position[G];
    std::uint64_t increment[G];
    const std::int8_t* data[G];
    std::int32_t gain[G];
    for (int g = 0; g < G; ++g) {
        position[g] = tracks[g].position;
        increment[g] = tracks[g].increment;
        data[g] = tracks[g].data;
        gain[g] = tracks[g].gain;
    }
    for (std::int32_t j = 0; j < n; ++j) {
        std::int32_t sum = FIRST ? 0 : sums[j];
        // Unrolled, so that the positions stay in registers.
#pragma GCC unroll 4
        for (int g = 0; g < G; ++g) {
            position[g] = advance_position(position[g], increment[g]);
            sum += data[g][position[g] >> 32] * gain[g];
        }
        if constexpr (OUT) {
            out[j] = clip_to_sample(sum);
        } else {
            sums[j] = sum;
        }
    }
    for (int g = 0; g < G; ++g) {
        tracks[g].position = position[g];
        tracks[g].run -= n;
    }
}

template <bool FIRST, bool OUT>
void mix_group_of(Track* tracks, std::int32_t count, std::int32_t* sums, std::int16_t* out, std::int32_t n)
{
    switch (count) {
        case 1:
            mix_group<1, FIRST, OUT>(tracks, sums, out, n);
            break;
        case 2:
            mix_group<2, FIRST, OUT>(tracks, sums, out, n);
            break;
        case 3:
            mix_group<3, FIRST, OUT>(tracks, sums, out, n);
            break;
        default:
            mix_group<GROUP_SIZE, FIRST, OUT>(tracks, sums, out, n);
            break;
    }
}

// Mixes count tracks (at least one) in stretches in which no track needs a test, all tracks together; at a
// stretch's end, every track takes one step with its test, and those whose stretch ended get a new one. With
// OUT, the mix goes clipped into out[0..n-1], sums being scratch when the tracks make more than one group;
// without, the sums stay in sums[0..n-1], unclipped, and out is not used.
template <bool OUT>
void mix_stretches(Track* tracks, std::int32_t count, std::int32_t* sums, std::int16_t* out, std::int32_t n)
{
    for (std::int32_t i = 0; i < count; ++i) {
        tracks[i].run = steps_without_test(tracks[i], n);
    }
    for (std::int32_t j = 0; j < n;) {
        std::int32_t stretch = n - j;
        for (std::int32_t i = 0; i < count; ++i) {
            stretch = std::min(stretch, tracks[i].run);
        }
        if (stretch > 0) {
            if (OUT && count <= GROUP_SIZE) {
                mix_group_of<true, true>(tracks, count, sums, out + j, stretch);
            } else {
                std::int32_t* const group_sums = OUT ? sums : sums + j;
                mix_group_of<true, false>(tracks, std::min(GROUP_SIZE, count), group_sums, nullptr, stretch);
                for (std::int32_t i = GROUP_SIZE; i < count; i += GROUP_SIZE) {
                    mix_group_of<false, false>(tracks + i, std::min(GROUP_SIZE, count - i), group_sums,
                                               nullptr, stretch);
                }
                if constexpr (OUT) {
                    for (std::int32_t k = 0; k < stretch; ++k) {
                        out[j + k] = clip_to_sample(sums[k]);
                    }
                }
            }
            j += stretch;
            if (j == n) {
                break;
            }
        }
        std::int32_t sum = 0;
        for (std::int32_t i = 0; i < count; ++i) {
            Track& t = tracks[i];
            sum += step_with_test(t);
            t.run = t.run > 0 ? t.run - 1 : steps_without_test(t, n - j - 1);
        }
        if constexpr (OUT) {
            out[j] = clip_to_sample(sum);
        } else {
            sums[j] = sum;
        }
        ++j;
    }
}

// Mixes count tracks (at least one) into out[0..n-1], clipped.
void mix_tracks(Track* tracks, std::int32_t count, std::int32_t* sums, std::int16_t* out, std::int32_t n)
{
    mix_stretches<true>(tracks, count, sums, out, n);
}

// Sums count tracks into sums[0..n-1], unclipped; no tracks leave silence.
void sum_tracks(Track* tracks, std::int32_t count, std::int32_t* sums, std::int32_t n)
{
    if (count == 0) {
        std::fill_n(sums, n, 0);
        return;
    }
    mix_stretches<false>(tracks, count, sums, nullptr, n);
}

}  // namespace

void accumulate_voice(Voice& voice, std::int32_t gain, std::int32_t* sums, std::int32_t n)
{
    Track t = start_track(voice, gain);
    for (std::int32_t j = 0; j < n;) {
        const std::int32_t run = steps_without_test(t, n - j);
        for (const std::int32_t end = j + run; j < end; ++j) {
            t.position = advance_position(t.position, t.increment);
            sums[j] += t.data[t.position >> 32] * t.gain;
        }
        if (j < n) {
            sums[j] += step_with_test(t);
            ++j;
        }
    }
    finish_track(t, voice);
}

void mix_chunk(std::int16_t* out, std::int32_t n)
{
    const std::int32_t voices = channel_count();
    for (std::int32_t i = 0; i < voices; ++i) {
        take_over(i);
    }

    // Silent voices keep their place: after a stretch at volume 0 they resume where they stopped.
    std::int32_t count = 0;
    for (std::int32_t i = 0; i < voices; ++i) {
        const Voice& voice = mix_voice(i);
        if (voice.length != 0 && voice.volume != 0) {
            state.tracks[static_cast<std::size_t>(count++)] =
                start_track(voice, voice_gain(voice.volume, master_volume()));
        }
    }

    // A request longer than the accumulator is mixed in passes; the voices carry on from pass to pass exactly
    // as within one pass.
    for (std::int32_t done = 0; done < n;) {
        const std::int32_t part = std::min(n - done, MIX_ACCUMULATOR_SIZE);
        if (count == 0) {
            std::fill_n(out + done, part, std::int16_t{0});
        } else {
            mix_tracks(state.tracks.data(), count, state.mix_accumulator.data(), out + done, part);
        }
        done += part;
    }

    count = 0;
    for (std::int32_t i = 0; i < voices; ++i) {
        Voice& voice = mix_voice_record(i);
        if (voice.length != 0 && voice.volume != 0) {
            finish_track(state.tracks[static_cast<std::size_t>(count++)], voice);
        }
    }
}

void mix_chunk_sides(std::int32_t* left, std::int32_t* right, std::uint32_t right_voices, std::int32_t n)
{
    const std::int32_t voices = channel_count();
    for (std::int32_t i = 0; i < voices; ++i) {
        take_over(i);
    }
    // The audible voices as tracks, those of the left side first.
    std::int32_t count = 0;
    std::int32_t left_count = 0;
    for (const bool right_side : {false, true}) {
        for (std::int32_t i = 0; i < voices; ++i) {
            const Voice& voice = mix_voice(i);
            if (((right_voices >> i & 1u) != 0) == right_side && voice.length != 0 && voice.volume != 0) {
                state.tracks[static_cast<std::size_t>(count++)] =
                    start_track(voice, voice_gain(voice.volume, master_volume()));
            }
        }
        if (!right_side) {
            left_count = count;
        }
    }
    sum_tracks(state.tracks.data(), left_count, left, n);
    sum_tracks(state.tracks.data() + left_count, count - left_count, right, n);
    count = 0;
    for (const bool right_side : {false, true}) {
        for (std::int32_t i = 0; i < voices; ++i) {
            Voice& voice = mix_voice_record(i);
            if (((right_voices >> i & 1u) != 0) == right_side && voice.length != 0 && voice.volume != 0) {
                finish_track(state.tracks[static_cast<std::size_t>(count++)], voice);
            }
        }
    }
}
