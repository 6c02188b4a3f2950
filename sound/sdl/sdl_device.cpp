// The sound card through SDL, and the silent clock in its place when there is none.
#include "sound/sdl/sdl_device.h"

#include <SDL.h>

#include <cstdio>
#include <type_traits>

#include "sound/sdl/silent_clock.h"
#include "sound/sound_queue.h"
#include "sound/tick_schedule.h"
#include "sound/voice_driver.h"

namespace {

static_assert(std::is_same_v<Uint8, std::uint8_t>, "the device's callback takes SDL's bytes as ours");

// The device's callback only copies sound made ahead. SDL's 1.2 interface says nothing of the device's
// latency. SDL 2's back ends ask the sound server for about one buffer of it and hand a buffer over when the
// server has room for one, which it has once about half a buffer has been played: the first sample of a
// buffer is heard about half a buffer after its callback (with PulseAudio, measured against what its sink
// played: within 25 ms either side, at a buffer of 8192).
void copy_made_sound(void* /*userdata*/, Uint8* stream, int len)
{
    const int n = len / 2;
    pull_sound(reinterpret_cast<std::int16_t*>(stream), n, n / 2);
}

void start_device()
{
    start_sound_queue();
    SDL_PauseAudio(0);
}

void close_device()
{
    SDL_CloseAudio();
    stop_sound_queue();
}

void start_silent_output()
{
    start_sound_queue();
    start_silent_clock();
}

void stop_silent_output()
{
    stop_silent_clock();
    stop_sound_queue();
}

constexpr DeviceOutput SDL_OUTPUT = {start_device, close_device};
constexpr DeviceOutput SILENT_OUTPUT = {start_silent_output, stop_silent_output};

}  // namespace

std::int32_t driver_open(std::int32_t rate)
{
    set_device_rate(rate);
    SDL_AudioSpec request{};
    request.freq = rate;
    request.format = AUDIO_S16LSB;
    request.channels = 1;
    request.samples = SDL_DEVICE_SAMPLES;
    request.callback = copy_made_sound;
    request.userdata = nullptr;
    // No obtained spec: SDL converts to the hardware's format; every callback gets mono 16-bit samples.
    if (SDL_OpenAudio(&request, nullptr) < 0) {
        return 0;
    }
    install_voice_driver(&voice_operations());
    attach_device_output(&SDL_OUTPUT);
    return 1;
}

std::int32_t audio_start()
{
    if (driver_open(DEVICE_RATE) == 0) {
        std::fprintf(stderr, "vesperine: no sound device could be opened (%s); the show runs silent\n",
                     SDL_GetError());
        audio_start_virtual();
        attach_device_output(&SILENT_OUTPUT);
        return 0;
    }
    reset_voices();
    set_master_volume(START_MASTER_VOLUME);
    return 1;
}
