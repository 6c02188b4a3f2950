// Speed of the sound output: mix_chunk per output sample by the scalar, the vector and the wide path, and one
// whole device callback with a player tick.
// time_per_sample is in seconds (5.3n = 5.3 ns per output sample).
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

#include "sound/mixer.h"
#include "sound/tick_schedule.h"
#include "sound/voice_driver.h"

namespace {

constexpr std::int32_t SAMPLES_PER_TICK = 44100 / 41;
constexpr std::uint32_t SAMPLE_LENGTH = 16384;

// Sample data as a module image holds it: a few long samples, and a readable zero byte after the last.
struct Samples {
    std::vector<std::int8_t> bytes;

    Samples() : bytes(4 * SAMPLE_LENGTH + 1)
    {
        std::uint32_t noise = 12345;
        for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
            noise = noise * 1103515245u + 12345u;
            bytes[i] = static_cast<std::int8_t>(noise >> 24);
        }
    }
};

Samples samples;

// Periods across the playable range, so that steps differ from voice to voice.
constexpr std::array<std::int32_t, 8> PERIODS = {856, 428, 214, 113, 640, 320, 160, 508};

// voices voices, looped or one-shot, on four samples; master volume 64, volume 48.
void load(std::int32_t voices, bool looped)
{
    clear_voice_driver();
    audio_start_virtual();
    for (std::int32_t slot = 1; slot <= 4; ++slot) {
        define_sample(slot, samples.bytes.data() + (slot - 1) * SAMPLE_LENGTH, SAMPLE_LENGTH, 1024,
                      SAMPLE_LENGTH, looped ? 1 : 0);
    }
    set_channel_count(voices);
    for (std::int32_t i = 0; i < voices; ++i) {
        select_voice(i);
        play_sample(1 + i % 4);
        set_volume(48);
        set_period(PERIODS[static_cast<std::size_t>(i) % PERIODS.size()]);
        set_sample_offset(0);
    }
}

void BM_mix_chunk(benchmark::State& state)
{
    const auto voices = static_cast<std::int32_t>(state.range(0));
    const bool looped = state.range(1) != 0;
    const auto path = static_cast<MixPath>(state.range(2));
    if (set_mix_path(path) != path) {
        state.SkipWithError("this machine does not have this path");
        return;
    }
    load(voices, looped);
    std::array<std::int16_t, SAMPLES_PER_TICK> out{};
    for (auto _ : state) {
        mix_chunk(out.data(), SAMPLES_PER_TICK);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.counters["time_per_sample"] =
        benchmark::Counter(static_cast<double>(SAMPLES_PER_TICK),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetLabel(looped ? "looped" : "one-shot");
    set_mix_path(MixPath::wide);
}
// The scalar reference (path:0) beside the vector path (path:1) and the wide path (path:2).
BENCHMARK(BM_mix_chunk)->ArgNames({"voices", "looped", "path"})->ArgsProduct({{4, 32}, {1, 0}, {0, 1, 2}});

// A tick as busy as a player's: every channel gets a volume and a period (a vibrato), and every sixth tick,
// the first of a row at speed 6, each channel starts a note.
struct Tick {
    std::int32_t count = 0;
};

Tick ticks;

void busy_tick()
{
    const std::int32_t k = ticks.count++;
    for (std::int32_t channel = 0; channel < 4; ++channel) {
        select_voice(channel);
        const std::int32_t period = PERIODS[static_cast<std::size_t>(channel)] + (k % 8) - 4;
        if (k % 6 == 0) {
            play_sample(1 + (k / 6 + channel) % 4);
            set_volume(64 - channel * 8);
            set_period(period);
            set_sample_offset(0);
        } else {
            set_volume(64 - channel * 8 - k % 6);
            set_period(period);
        }
    }
}

void BM_audio_callback(benchmark::State& state)
{
    load(4, true);
    set_tick_function(busy_tick);
    playback_start(41);
    std::array<std::int16_t, DEVICE_BUFFER_SAMPLES> buffer{};
    for (auto _ : state) {
        audio_callback(nullptr, reinterpret_cast<std::uint8_t*>(buffer.data()), DEVICE_BUFFER_BYTES);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.counters["time_per_sample"] =
        benchmark::Counter(static_cast<double>(DEVICE_BUFFER_SAMPLES),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    reset_audio_device();
}
BENCHMARK(BM_audio_callback)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
