// The tick schedule: the player's ticks interleaved with the mixing of their chunks, and the virtual device.
//
// Threads: audio_start_virtual, attach_device_output, set_tick_function and playback_start run on the main
// thread while nothing plays. From playback_start on, audio_callback runs on the attached output's thread
// (the sound queue's, which SDL's audio thread and the silent clock copy from) or the virtual device's
// caller, and every player tick, every VoiceDriver call and every mix happens there, one after the other. The
// callback takes no lock and allocates nothing; the only value it hands to the main thread is the song
// position of each tick, which the show's tick function records (show/heard_ticks.h).
#include "sound/tick_schedule.h"

#include <algorithm>
#include <atomic>
#include <bit>

#include "sound/mixer.h"
#include "sound/voice_driver.h"

namespace {

// The mixer writes native 16-bit samples into a buffer the device reads as little-endian.
static_assert(std::endian::native == std::endian::little, "samples are written in the machine's byte order");

struct DeviceState {
    const DeviceOutput* output = nullptr;  // null: closed, or a virtual device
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

void attach_device_output(const DeviceOutput* output)
{
    state.output = output;
}

void audio_start_virtual()
{
    start_voices(DEVICE_RATE);
    state.output = nullptr;
}

void set_tick_function(TickFunction tick)
{
    state.tick = tick;
}

void playback_start(std::int32_t rate)
{
    tick_rate_published.store(rate, std::memory_order_release);
    if (state.output != nullptr) {
        state.output->start();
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
    if (state.output != nullptr) {
        state.output->stop();
    }
    state = DeviceState{};
    tick_rate_published.store(0, std::memory_order_release);
}
