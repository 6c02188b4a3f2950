// The table of operations through which the module player drives the sound output's voices.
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
