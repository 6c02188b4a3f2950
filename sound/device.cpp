// The audio device and the tick schedule.
//
// Threads: audio_start, driver_open, audio_start_virtual, set_tick_function and playback_start run on the
// main thread while nothing plays. From playback_start on, audio_callback runs on SDL's audio thread (or the
// silent clock's), and every player tick, every VoiceDriver call and every mix happens there, one after the
// other. The callback takes no lock and allocates nothing; the only value it hands to the main thread is the
// song position, which the player's tick publishes.
#include "sound/device.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdio>
#include <type_traits>

#include "sound/mixer.h"
#include "sound/silent_clock.h"
#include "sound/voice_driver.h"

namespace {

static_assert(std::is_same_v<Uint8, std::uint8_t>, "audio_callback must match SDL's callback type");
// The mixer writes native 16-bit samples into a buffer the device reads as little-endian.
static_assert(std::endian::native == std::endian::little, "samples are written in the machine's byte order");

constexpr std::int32_t START_MASTER_VOLUME = 64;

enum class Output { CLOSED, DEVICE, SILENT, VIRTUAL };

struct DeviceState {
    Output output = Output::CLOSED;
    TickFunction tick = nullptr;
    std::int32_t tick_carry = 0;  // 0 before the first callback, then 1 .. samples per tick
};

DeviceState state;

// The tick rate, 0 until playback_start. It is also the hand-over to the audio thread: playback_start stores
// it (release) after everything the callback reads has been set up on the main thread (voices, samples, the
// loaded module), and the callback loads it (acquire) before it reads any of that, so the callback sees it
// all whatever the platform layer does, or fails to do, when it unpauses the device.
std::atomic<std::int32_t> tick_rate_published{0};

// The voice driver without a device: installed, reset at the device rate, at the start master volume.
void start_voices(std::int32_t rate)
{
    set_device_rate(rate);
    install_voice_driver(&voice_operations());
    reset_voices();
    set_master_volume(START_MASTER_VOLUME);
}

void run_tick()
{
    if (state.tick != nullptr) {
        state.tick();
    }
}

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
    state.output = Output::DEVICE;
    return 1;
}

std::int32_t audio_start()
{
    if (driver_open(DEVICE_RATE) == 0) {
        std::fprintf(stderr, "vesperine: no sound device could be opened (%s); the show runs silent\n",
                     SDL_GetError());
        start_voices(DEVICE_RATE);
        state.output = Output::SILENT;
        return 0;
    }
    reset_voices();
    set_master_volume(START_MASTER_VOLUME);
    return 1;
}

void audio_start_virtual()
{
    start_voices(DEVICE_RATE);
    state.output = Output::VIRTUAL;
}

void set_tick_function(TickFunction tick)
{
    state.tick = tick;
}

void playback_start(std::int32_t rate)
{
    tick_rate_published.store(rate, std::memory_order_release);
    switch (state.output) {
        case Output::DEVICE:
            SDL_PauseAudio(0);
            break;
        case Output::SILENT:
            start_silent_clock();
            break;
        case Output::VIRTUAL:
        case Output::CLOSED:
            break;
    }
}

void audio_callback(void* /*userdata*/, std::uint8_t* stream, int len)
{
    std::int16_t* const out = reinterpret_cast<std::int16_t*>(stream);
    const std::int32_t n = len / 2;
    const std::int32_t tick_rate = tick_rate_published.load(std::memory_order_acquire);
    if (tick_rate <= 0) {
        std::fill_n(out, n, std::int16_t{0});
        return;
    }
    const std::int32_t samples_per_tick = TICK_CLOCK_SAMPLES / tick_rate;

    std::int32_t offset = 0;
    if (state.tick_carry != 0) {
        // The rest of the chunk whose tick ran at the end of the previous buffer; no tick before it. A buffer
        // too short to hold all of it takes what fits and leaves the rest for the next one.
        if (state.tick_carry > n) {
            mix_chunk(out, n);
            state.tick_carry -= n;
            return;
        }
        mix_chunk(out, state.tick_carry);
        offset = state.tick_carry;
    }
    while (offset + samples_per_tick <= n) {
        run_tick();
        mix_chunk(out + offset, samples_per_tick);
        offset += samples_per_tick;
    }
    // Always one more tick, even when the buffer is full and its chunk starts in the next one.
    run_tick();
    mix_chunk(out + offset, n - offset);
    state.tick_carry = samples_per_tick - (n - offset);
}

std::int32_t tick_carry()
{
    return state.tick_carry;
}

void reset_audio_device()
{
    stop_silent_clock();
    if (state.output == Output::DEVICE) {
        SDL_CloseAudio();
    }
    state = DeviceState{};
    tick_rate_published.store(0, std::memory_order_release);
}
