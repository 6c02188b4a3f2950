// The table of operations through which the module player drives the sound output's voices, and the records
// that those operations write.
#pragma once

#include <cstdint>

// One operation per entry; every call after select_voice goes to the voice it chose. Arguments are the
// player's: sample slot 1..31, channel index 0..31, Amiga period, volume 0..64 (up to 255 from one effect),
// sample offset in bytes. Called on the main thread while loading (device paused), then on the audio thread.
struct VoiceDriver {
    void (*define_sample)(std::int32_t slot, const std::int8_t* data, std::uint32_t length,
                          std::uint32_t loop_start, std::uint32_t loop_end, std::int32_t looped);
    void (*select_voice)(std::int32_t index);
    void (*play_sample)(std::int32_t slot);
    void (*set_period)(std::int32_t period);
    void (*set_volume)(std::int32_t volume);
    void (*set_sample_offset)(std::uint32_t offset);
    void (*set_master_volume)(std::int32_t volume);
    void (*set_channel_count)(std::int32_t count);
    void (*reset_voices)();
};

// Makes driver the table that the player calls; null uninstalls. Main thread, before playback starts.
void install_voice_driver(const VoiceDriver* driver);

// The installed table, or null when none is installed.
const VoiceDriver* installed_voice_driver();

// ---------------------------------------------------------------------------------------------------------------
// The sound output's side of the table: voice records and the operations themselves. The player reaches these
// only through the installed VoiceDriver; the mixer, the device and the tests use them directly.

// One voice per module channel: the loader takes up to 32 channels.
inline constexpr std::int32_t MAX_VOICES = 32;
// Sample numbers 0..31; the loader defines 1..31.
inline constexpr std::int32_t MAX_SAMPLE_SLOTS = 32;
// Output samples per second until reset_voices takes the device's rate over.
inline constexpr std::int32_t DEFAULT_MIX_RATE = 44100;
// Voices mixed until the loader sets the module's channel count.
inline constexpr std::int32_t DEFAULT_CHANNEL_COUNT = 4;
inline constexpr std::int32_t MAX_MASTER_VOLUME = 252;
// The period clock: a period of p means p ticks of this clock per sample point.
inline constexpr std::int32_t PERIOD_CLOCK_HZ = 3546836;

// A sample as the loader defines it. The bytes stay in the module image; the byte at loop_end is read too.
struct SampleSlot {
    const std::int8_t* data;   // first PCM byte, inside the module image
    std::uint32_t length;      // sample points (bytes)
    std::uint32_t loop_start;  // index of the first byte of the loop
    std::uint32_t loop_end;    // loop_start + loop length: the last index the mixer plays inside the loop
    std::int32_t looped;       // 1 loops, 0 plays once
};

// One voice. Position and increment are 32.32 fixed point: pos + pos_frac / 2^32 and step + step_frac / 2^32
// sample points, the increment per output sample.
struct Voice {
    const std::int8_t* data;   // sample being played; null after reset
    std::int32_t volume;       // as the player gives it, not clamped
    std::uint32_t pos_frac;    // fraction of the play position, units of 2^-32
    std::uint32_t pos;         // index into data
    std::uint32_t step_frac;   // fraction of the increment, units of 2^-32; low 8 bits always 0
    std::int32_t step;         // integer part of the increment
    std::uint32_t loop_start;  // the loop, the flag and the length as play_sample copied them from the slot
    std::uint32_t loop_end;
    std::int32_t looped;        // set_sample_offset may clear it
    std::uint32_t length;       // 0: silent
    std::int32_t step_changed;  // 1: step/step_frac set since the mixer last took this voice over
    std::int32_t pos_changed;   // 1: pos/pos_frac set since the mixer last took this voice over
};

// The operations of the table. Each writes the pending voices, the sample slots or the driver-wide settings;
// none checks its arguments (slot and voice indexes must be below 32). One thread at a time: the main thread
// while the device is paused, then the audio thread between mix chunks.

// Stores sample slot slot.
void define_sample(std::int32_t slot, const std::int8_t* data, std::uint32_t length, std::uint32_t loop_start,
                   std::uint32_t loop_end, std::int32_t looped);
// Later calls act on pending voice index.
void select_voice(std::int32_t index);
// The voice plays the slot's sample from now on; its position, step, volume and flags are kept.
void play_sample(std::int32_t slot);
// The voice's step from an Amiga period at mix_rate; period 0 holds the voice on its byte.
void set_period(std::int32_t period);
// The voice's volume, stored as given.
void set_volume(std::int32_t volume);
// Moves the voice to byte offset when it lies inside the sample; an offset past loop_end ends the loop.
void set_sample_offset(std::uint32_t offset);
// Scales every voice; capped at 252, no lower bound.
void set_master_volume(std::int32_t volume);
// Voices 0..count - 1 are mixed.
void set_channel_count(std::int32_t count);
// Every voice and slot to its start state; mix_rate becomes the device rate.
void reset_voices();

// The table of the operations above, as driver_open installs it.
const VoiceDriver& voice_operations();

// The rate reset_voices takes over as mix_rate. Set by the device before it resets the voices; main thread.
void set_device_rate(std::int32_t rate);

// Read access for the mixer and for tests. Audio thread during playback.
const Voice& pending_voice(std::int32_t index);
const SampleSlot& sample_slot(std::int32_t slot);
std::int32_t mix_rate();
std::int32_t master_volume();
std::int32_t channel_count();

// Pending voice index as it stands, its two change flags then cleared: the mixer's take-over. Audio thread.
Voice take_pending_voice(std::int32_t index);

// The mix voices: the voices as the mixer plays them, taken over from the pending ones. They live here so
// that reset_voices resets them with the rest; the mixer alone writes them (mix_voice_record). Audio thread
// during playback, or tests.
const Voice& mix_voice(std::int32_t index);
Voice& mix_voice_record(std::int32_t index);

// Back to the state before any call: all records zero, settings at their defaults, no table installed. Tests.
void clear_voice_driver();
