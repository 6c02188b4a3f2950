// The sound card through SDL, and the silent clock in its place when there is none.
#include "sound/sdl/sdl_device.h"

#include <SDL.h>

#include <cstdio>
#include <type_traits>

#include "sound/sdl/silent_clock.h"
#include "sound/tick_schedule.h"
#include "sound/voice_driver.h"

namespace {

static_assert(std::is_same_v<Uint8, std::uint8_t>, "audio_callback must match SDL's callback type");

void unpause_device()
{
    SDL_PauseAudio(0);
}

void close_device()
{
    SDL_CloseAudio();
}

constexpr DeviceOutput SDL_OUTPUT = {unpause_device, close_device};
constexpr DeviceOutput SILENT_OUTPUT = {start_silent_clock, stop_silent_clock};

}  // namespace

std::int32_t driver_open(std::int32_t rate)
{
    set_device_rate(rate);
    SDL_AudioSpec request{};
    request.freq = rate;
    request.format = AUDIO_S16LSB;
    request.channels = 1;
    request.samples = DEVICE_BUFFER_SAMPLES;
    request.callback = audio_callback;
    request.userdata = nullptr;
    // No obtained spec: SDL converts to the hardware's format; every callback gets 4096 mono 16-bit samples.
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
