// The sound card through SDL: opens it for the sound made ahead by sound/sound_queue.h, or falls back to the
// silent clock. Only the live show links this.
#pragma once

#include <cstdint>

// Samples per buffer of the device: 2048, 46 ms. The sound is made a second ahead on a thread of its own, so
// the device's buffer only has to cover the wait for SDL's audio thread, and a small one keeps what is heard
// close behind what is handed over (SDL asks the sound server for about one buffer of latency).
inline constexpr std::int32_t SDL_DEVICE_SAMPLES = 2048;

// Opens the device (paused) at 44100 Hz, installs the VoiceDriver, resets the voices, master volume 64;
// returns 1. playback_start then starts the sound queue and the device, which only copies from it. If no
// device can be opened it says so in one line on stderr, still installs the VoiceDriver with the voices
// reset, arranges for playback_start to run the silent clock instead, and returns 0. Main thread, once, after
// SDL_Init with audio.
std::int32_t audio_start();

// Opens the device at rate (samples per second), installs the VoiceDriver and attaches the device as the
// output that playback_start unpauses; 1 on success, 0 on failure with nothing installed. Called by
// audio_start. Main thread.
std::int32_t driver_open(std::int32_t rate);
