// The software mixer: take-over of the pending voices, fixed-point resampling, volume, summing and clipping.
#include "sound/mixer.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::int32_t SAMPLE_MIN = -32768;
constexpr std::int32_t SAMPLE_MAX = 32767;

struct MixerState {
    std::array<std::int32_t, MIX_ACCUMULATOR_SIZE> mix_accumulator{};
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

}  // namespace

void accumulate_voice(Voice& voice, std::int32_t gain, std::int32_t* sums, std::int32_t n)
{
    // The voice lives in locals for the loop: the sums could otherwise alias its fields and force a reload of
    // every one of them per sample.
    const std::int8_t* const data = voice.data;
    std::uint64_t position = to_fixed(voice.pos, voice.pos_frac);
    std::uint64_t increment = to_fixed(static_cast<std::uint32_t>(voice.step), voice.step_frac);
    if (voice.looped != 0) {
        const std::uint32_t loop_end = voice.loop_end;
        const std::uint64_t restart = to_fixed(voice.loop_start + 1, 0);
        for (std::int32_t j = 0; j < n; ++j) {
            position = advance_position(position, increment);
            // Unsigned: a position run below 0 is huge and wraps too. The wrap goes to loop_start + 1, so one
            // turn plays loop_start + 1 .. loop_end (the byte at loop_end included), and keeps the fraction.
            if (static_cast<std::uint32_t>(position >> 32) > loop_end) {
                position = restart | (position & 0xffffffffu);
            }
            sums[j] += data[position >> 32] * gain;
        }
    } else {
        const std::uint32_t length = voice.length;
        for (std::int32_t j = 0; j < n; ++j) {
            position = advance_position(position, increment);
            // Played out: park on the first byte, fraction kept, until the player sets a new period.
            if (static_cast<std::uint32_t>(position >> 32) >= length) {
                position &= 0xffffffffu;
                increment = 0;
            }
            sums[j] += data[position >> 32] * gain;
        }
    }
    voice.pos = static_cast<std::uint32_t>(position >> 32);
    voice.pos_frac = static_cast<std::uint32_t>(position);
    voice.step = static_cast<std::int32_t>(increment >> 32);
    voice.step_frac = static_cast<std::uint32_t>(increment);
}

void mix_chunk(std::int16_t* out, std::int32_t n)
{
    const std::int32_t voices = channel_count();
    for (std::int32_t i = 0; i < voices; ++i) {
        take_over(i);
    }

    std::array<std::int32_t, MAX_VOICES> gains{};
    for (std::int32_t i = 0; i < voices; ++i) {
        gains[static_cast<std::size_t>(i)] = voice_gain(mix_voice(i).volume, master_volume());
    }

    // A request longer than the accumulator is mixed in passes; the voices carry on from pass to pass exactly
    // as within one pass.
    for (std::int32_t done = 0; done < n;) {
        const std::int32_t count = std::min(n - done, MIX_ACCUMULATOR_SIZE);
        std::int32_t* const sums = state.mix_accumulator.data();
        std::fill_n(sums, count, 0);
        for (std::int32_t i = 0; i < voices; ++i) {
            Voice& voice = mix_voice_record(i);
            // Silent voices keep their place: after a stretch at volume 0 they resume where they stopped.
            if (voice.length == 0 || voice.volume == 0) {
                continue;
            }
            accumulate_voice(voice, gains[static_cast<std::size_t>(i)], sums, count);
        }
        for (std::int32_t j = 0; j < count; ++j) {
            out[done + j] = clip_to_sample(sums[j]);
        }
        done += count;
    }
}
