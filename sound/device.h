// The audio device and the tick schedule: opens the sound output and, in its callback, interleaves the
// player's ticks with the mixing of their chunks.
#pragma once

#include <cstdint>

// The device: 44100 samples per second, signed 16-bit little-endian, mono, 4096 samples per buffer.
inline constexpr std::int32_t DEVICE_RATE = 44100;
inline constexpr std::int32_t DEVICE_BUFFER_SAMPLES = 4096;
inline constexpr std::int32_t DEVICE_BUFFER_BYTES = DEVICE_BUFFER_SAMPLES * 2;
// Ticks are cut from this fixed count of samples per second, whatever the mix rate: 44100 / 41 = 1075.
inline constexpr std::int32_t TICK_CLOCK_SAMPLES = 44100;

// The player's tick, run once at the start of every chunk; the show passes pt_tick.
using TickFunction = void (*)();

// Opens the device (paused) at 44100 Hz, installs the VoiceDriver, resets the voices, master volume 64;
// returns 1. If no device can be opened it says so in one line on stderr, still installs the VoiceDriver
// with the voices reset, arranges for playback_start to run the silent clock instead, and returns 0.
// Main thread, once, after SDL_Init with audio.
std::int32_t audio_start();

// Opens the device at rate (samples per second) and installs the VoiceDriver; 1 on success, 0 on failure with
// nothing installed. Called by audio_start. Main thread.
std::int32_t driver_open(std::int32_t rate);

// The sound output with a virtual device: as a successful audio_start, but with no device behind it; the
// caller (the capture tool, the module renderer, tests) calls audio_callback itself. Main thread.
void audio_start_virtual();

// The function audio_callback runs as the player's tick; null runs none. Main thread, before playback_start.
void set_tick_function(TickFunction tick);

// Sets the tick rate (ticks per second; the show passes 41) and starts the device calling audio_callback, or
// the silent clock when there is no device; with a virtual device only the rate is set. Main thread, once.
void playback_start(std::int32_t rate);

// The device callback: fills stream (len bytes, 2-byte aligned) with len / 2 samples, cut into chunks of
// 44100 / tick rate samples; each chunk is mixed right after its tick, and a chunk that the buffer cannot
// hold is finished at the start of the next call. Silence, and no tick, before playback_start has set a
// rate. userdata is unused. SDL's audio thread, the silent clock's thread, or the caller of a virtual device.
void audio_callback(void* userdata, std::uint8_t* stream, int len);

// Samples of the last tick's chunk still to be mixed at the start of the next callback. Same thread as the
// callback.
std::int32_t tick_carry();

// Back to closed: the device closed, the silent clock stopped, tick rate, carry and tick function cleared.
// The voices are the voice driver's (clear_voice_driver). Main thread; for tests and tools.
void reset_audio_device();
