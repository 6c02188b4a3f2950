// The voice driver: the operations the player calls, and the pending voices and sample slots they write.
#include "sound/voice_driver.h"

#include <array>
#include <cmath>

namespace {

// 24 bits of the increment's fraction survive; they sit above 8 zero bits in step_frac.
constexpr double STEP_FRACTION_SCALE = 16777216.0;  // 2^24
constexpr int STEP_FRACTION_SHIFT = 8;              // 32 - 24

struct VoiceDriverState {
    std::array<SampleSlot, MAX_SAMPLE_SLOTS> sample_slots{};
    std::array<Voice, MAX_VOICES> pending_voices{};
    std::array<Voice, MAX_VOICES> mix_voices{};
    std::int32_t current_voice = 0;  // index into pending_voices; select_voice moves it
    std::int32_t device_rate = DEFAULT_MIX_RATE;
    std::int32_t mix_rate = DEFAULT_MIX_RATE;
    std::int32_t master_volume = 0;
    std::int32_t channel_count = DEFAULT_CHANNEL_COUNT;
    const VoiceDriver* installed = nullptr;
};

VoiceDriverState state;

Voice& current()
{
    return state.pending_voices[static_cast<std::size_t>(state.current_voice)];
}

// A voice at rest whose first take-over copies position and step.
constexpr Voice START_VOICE = [] {
    Voice voice{};
    voice.step_changed = 1;
    voice.pos_changed = 1;
    return voice;
}();

constexpr VoiceDriver OPERATIONS = {
    define_sample,     select_voice,      play_sample,       set_period,   set_volume,
    set_sample_offset, set_master_volume, set_channel_count, reset_voices,
};

}  // namespace

void install_voice_driver(const VoiceDriver* driver)
{
    state.installed = driver;
}

const VoiceDriver* installed_voice_driver()
{
    return state.installed;
}

const VoiceDriver& voice_operations()
{
    return OPERATIONS;
}

void define_sample(std::int32_t slot, const std::int8_t* data, std::uint32_t length, std::uint32_t loop_start,
                   std::uint32_t loop_end, std::int32_t looped)
{
    state.sample_slots[static_cast<std::size_t>(slot)] =
        SampleSlot{data, length, loop_start, loop_end, looped};
}

void select_voice(std::int32_t index)
{
    state.current_voice = index;
}

void play_sample(std::int32_t slot)
{
    const SampleSlot& sample = state.sample_slots[static_cast<std::size_t>(slot)];
    Voice& voice = current();
    voice.data = sample.data;
    voice.loop_start = sample.loop_start;
    voice.loop_end = sample.loop_end;
    voice.looped = sample.looped;
    voice.length = sample.length;
}

void set_period(std::int32_t period)
{
    Voice& voice = current();
    if (period == 0) {
        voice.step = 0;
        voice.step_frac = 0;
    } else {
        const double increment = PERIOD_CLOCK_HZ / (static_cast<double>(period) * state.mix_rate);
        voice.step = (PERIOD_CLOCK_HZ / period) / state.mix_rate;
        double whole = 0.0;
        const double fraction = std::modf(increment, &whole);
        // A negative period gives a negative fraction; its low 32 bits are used as they come.
        const auto fraction24 = static_cast<std::int32_t>(fraction * STEP_FRACTION_SCALE);
        voice.step_frac = static_cast<std::uint32_t>(fraction24) << STEP_FRACTION_SHIFT;
    }
    voice.step_changed = 1;
}

void set_volume(std::int32_t volume)
{
    current().volume = volume;
}

void set_sample_offset(std::uint32_t offset)
{
    Voice& voice = current();
    // Two independent unsigned tests: an offset past the loop plays the sample out once, and an offset past
    // the end leaves the position alone (and may still have ended the loop).
    if (offset > voice.loop_end) {
        voice.looped = 0;
    }
    if (offset < voice.length) {
        voice.pos = offset;
        voice.pos_frac = 0;
        voice.pos_changed = 1;
    }
}

void set_master_volume(std::int32_t volume)
{
    state.master_volume = volume > MAX_MASTER_VOLUME ? MAX_MASTER_VOLUME : volume;
}

void set_channel_count(std::int32_t count)
{
    state.channel_count = count;
}

void reset_voices()
{
    state.mix_rate = state.device_rate;
    state.pending_voices.fill(START_VOICE);
    state.mix_voices.fill(START_VOICE);
    state.sample_slots.fill(SampleSlot{});
}

void set_device_rate(std::int32_t rate)
{
    state.device_rate = rate;
}

const Voice& pending_voice(std::int32_t index)
{
    return state.pending_voices[static_cast<std::size_t>(index)];
}

const SampleSlot& sample_slot(std::int32_t slot)
{
    return state.sample_slots[static_cast<std::size_t>(slot)];
}

std::int32_t mix_rate()
{
    return state.mix_rate;
}

std::int32_t master_volume()
{
    return state.master_volume;
}

std::int32_t channel_count()
{
    return state.channel_count;
}

Voice take_pending_voice(std::int32_t index)
{
    Voice& pending = state.pending_voices[static_cast<std::size_t>(index)];
    const Voice taken = pending;
    pending.step_changed = 0;
    pending.pos_changed = 0;
    return taken;
}

const Voice& mix_voice(std::int32_t index)
{
    return state.mix_voices[static_cast<std::size_t>(index)];
}

Voice& mix_voice_record(std::int32_t index)
{
    return state.mix_voices[static_cast<std::size_t>(index)];
}

void clear_voice_driver()
{
    state = VoiceDriverState{};
}
