// Benchmarks of the module player: the tick alone, and a whole render (tick, mixer and audio callback) of the
// demo's module, in time per second of music.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "player/replay.h"
#include "render/render.h"
#include "sound/tick_schedule.h"
#include "sound/voice_driver.h"

namespace {

std::vector<std::uint8_t> read_module()
{
    std::ifstream in(VESPERINE_CONTENT_DIR "/module.mod", std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return bytes;
}

class NullSink : public SampleSink {
public:
    bool write(const std::int16_t* samples, std::size_t count) override
    {
        benchmark::DoNotOptimize(samples);
        written += count;
        return true;
    }
    std::size_t written = 0;
};

// pt_tick with the real voice operations and no mixing: 41 ticks are one second of music.
void BM_PlayerTicks(benchmark::State& state)
{
    const std::vector<std::uint8_t> file = read_module();
    std::vector<std::uint8_t> image;
    clear_voice_driver();
    audio_start_virtual();
    for (auto _ : state) {
        state.PauseTiming();
        image = file;
        image.resize(file.size() + 16, 0);
        pt_load(image.data(), file.size());
        state.ResumeTiming();
        for (int t = 0; t < 41 * 60; ++t) pt_tick();
    }
    state.counters["ns_per_tick"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 41 * 60,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    reset_audio_device();
    clear_voice_driver();
}
BENCHMARK(BM_PlayerTicks)->Unit(benchmark::kMillisecond);

// The renderer's whole work without the file: load, ticks, mixing, callback, until the song loops back. As
// the demo plays (mono, through the device's callback), or by default (the song's tempo, stereo).
void render_demo_module(benchmark::State& state, const RenderSettings& settings, std::size_t channels)
{
    const std::vector<std::uint8_t> file = read_module();
    std::vector<std::uint8_t> image;
    std::size_t samples = 0;
    for (auto _ : state) {
        state.PauseTiming();
        image = file;
        image.resize(file.size() + 16, 0);
        NullSink sink;
        state.ResumeTiming();
        render_module(image.data(), file.size(), settings, sink);
        samples = sink.written / channels;
    }
    state.counters["music_seconds"] = static_cast<double>(samples) / DEVICE_RATE;
    state.counters["x_realtime"] = benchmark::Counter(
        static_cast<double>(samples) / DEVICE_RATE * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate);
}

void BM_RenderDemoModule(benchmark::State& state)
{
    render_demo_module(state, RenderSettings{}, 1);
}
BENCHMARK(BM_RenderDemoModule)->Unit(benchmark::kMillisecond);

void BM_RenderDemoModuleStereo(benchmark::State& state)
{
    RenderSettings settings;
    settings.tick_rate = RENDER_FOLLOW_TEMPO;
    settings.separation = 70;
    render_demo_module(state, settings, 2);
}
BENCHMARK(BM_RenderDemoModuleStereo)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
