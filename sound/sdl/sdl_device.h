// The sound card through SDL: opens it for the sound made ahead by sound/sound_queue.h, or falls back to the
// silent clock. Only the live show links this.
#pragma once

#include <cstdint>

// Samples per buffer of the device: 8192, 186 ms. The sound is made a second ahead on a thread of its own, so
// the device's buffer only has to cover the waits of SDL's audio thread and of the sound server. On a 2-core
// machine kept busy beside the show, PulseAudio ran dry every few seconds at 4096 and 2048, and now and then
// still at 8192 and 16384 under the heaviest load; 16384 held the Escape's sound twice as long (closing the
// device waits for about half a buffer). What is heard lags what is handed over by about half a buffer, which
// the show reckons with.
inline constexpr std::int32_t SDL_DEVICE_SAMPLES = 8192;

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
