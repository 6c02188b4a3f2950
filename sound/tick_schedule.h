// The audio device's tick schedule: in its callback, the player's ticks interleave with the mixing of their
// chunks. Standard library only; a real device or the silent clock is attached by sound/sdl/sdl_device.h.
#pragma once

#include <cstdint>

// The device: 44100 samples per second, signed 16-bit little-endian, mono; the tick schedule makes its sound
// 4096 samples at a time (the live device's own buffer is in sound/sdl/sdl_device.h).
inline constexpr std::int32_t DEVICE_RATE = 44100;
inline constexpr std::int32_t DEVICE_BUFFER_SAMPLES = 4096;
inline constexpr std::int32_t DEVICE_BUFFER_BYTES = DEVICE_BUFFER_SAMPLES * 2;
// The master volume the sound output starts with.
inline constexpr std::int32_t START_MASTER_VOLUME = 64;
// Player ticks per second that the show asks of the sound output (44100 / 41 = 1075 samples a tick); the
// module renderer plays at it by default.
inline constexpr std::int32_t SHOW_TICK_RATE = 41;
// Ticks are cut from this fixed count of samples per second, whatever the mix rate: 44100 / 41 = 1075.
inline constexpr std::int32_t TICK_CLOCK_SAMPLES = 44100;

// The player's tick, run once at the start of every chunk; the show passes pt_tick.
using TickFunction = void (*)();

// What drives audio_callback when the caller does not: a sound card or the silent clock. start begins the
// calls (playback_start), stop ends them and releases the output (reset_audio_device).
struct DeviceOutput {
    void (*start)();
    void (*stop)();
};

// Makes output the one that playback_start starts and reset_audio_device stops; null for none. The output
// must outlive its attachment. Main thread, before playback_start.
void attach_device_output(const DeviceOutput* output);

// The sound output with a virtual device: as a successful audio_start (sound/sdl/sdl_device.h), but with no
// device behind it and no output attached; the VoiceDriver installed, the voices reset at 44100 Hz, master
// volume 64. The caller (the capture tool, the module renderer, tests) calls audio_callback itself. Main
// thread.
void audio_start_virtual();

// The function audio_callback runs as the player's tick; null runs none. Main thread, before playback_start.
void set_tick_function(TickFunction tick);

// Sets the tick rate (ticks per second; the show passes 41) and starts the device calling audio_callback, or
// the silent clock when there is no device (the attached output); with a virtual device only the rate is set.
// Main thread, once.
void playback_start(std::int32_t rate);

// The device callback: fills stream (len bytes, 2-byte aligned) with len / 2 samples, cut into chunks of
// 44100 / tick rate samples; each chunk is mixed right after its tick, and a chunk that the buffer cannot
// hold is finished at the start of the next call. Silence, and no tick, before playback_start has set a
// rate. userdata is unused. The sound queue's thread (sound/sound_queue.h) for the live show, or the caller
// of a virtual device.
void audio_callback(void* userdata, std::uint8_t* stream, int len);

// Samples of the last tick's chunk still to be mixed at the start of the next callback. Same thread as the
// callback.
std::int32_t tick_carry();

// Back to closed: the attached output stopped and detached (the device closed, the silent clock stopped),
// tick rate, carry and tick function cleared. The voices are the voice driver's (clear_voice_driver). Main
// thread; for tests and tools.
void reset_audio_device();
