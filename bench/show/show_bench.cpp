// Benchmarks of the show: one rendered and presented frame per kind of scene, and the whole show through the
// capture tool, as a factor of real time.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "show/frame.h"
#include "show/presenter.h"

namespace {

std::uint8_t surface[SCREEN_PITCH * SCREEN_HEIGHT];

// One frame at a position of the given scene entry, presented into memory: the live program's work per frame
// apart from the flip.
void BM_RenderFrame(benchmark::State& state)
{
    static const bool tables_built = [] {
        build_effect_tables();
        build_grey_palette(1, 0);
        return true;
    }();
    benchmark::DoNotOptimize(tables_built);
    reset_show();
    const int scene = static_cast<int>(state.range(0));
    const SongPosition position = SceneTable[scene].position;
    std::int32_t clock = 0;
    for (auto _ : state) {
        clock += FRAME_CLOCK_STEP;
        const Canvas& output = render_frame(clock, position, {});
        draw_canvas_lines(output, surface, SCREEN_PITCH);
        benchmark::DoNotOptimize(surface);
    }
    state.SetLabel("scene " + std::to_string(scene));
}
// Clip alone, lens with threshold, zoomer, blur, roll, textured lens, glow, the last roll.
BENCHMARK(BM_RenderFrame)->Arg(0)->Arg(5)->Arg(11)->Arg(24)->Arg(25)->Arg(50)->Arg(62)->Arg(76);

// The presenting alone: a canvas doubled onto the 640 x 480 surface by each path, the palette looked up a
// pixel at a time (path:0, the way of any palette but the show's), rows in vectors (path:1) and in AVX2
// registers (path:2).
void BM_DrawCanvasLines(benchmark::State& state)
{
    const auto path = static_cast<PresentPath>(state.range(0));
    if (set_present_path(path) != path) {
        state.SkipWithError("this machine does not have this path");
        return;
    }
    build_grey_palette(1, 0);
    static Canvas canvas;
    for (int k = 0; k < CANVAS_SIZE; ++k) {
        canvas[k] = static_cast<std::uint8_t>(k * 7 + k / 320);
    }
    for (auto _ : state) {
        draw_canvas_lines(canvas, surface, SCREEN_PITCH);
        benchmark::DoNotOptimize(surface);
    }
    set_present_path(PresentPath::wide);
}
BENCHMARK(BM_DrawCanvasLines)->ArgName("path")->Arg(0)->Arg(1)->Arg(2);

// The whole show through vesperine-capture, run as a process; the counter realtime_factor is the show's
// length over the time taken.
void run_whole_show(benchmark::State& state, const std::string& args)
{
    const char* tmp = std::getenv("TMPDIR");
    const std::string log = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/show-bench-" +
                            std::to_string(getpid()) + ".log";
    int frames = 0;
    double total_seconds = 0.0;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        const int status =
            std::system((std::string(VESPERINE_CAPTURE_PATH) + " " + args + " 2>" + log).c_str());
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        if (status != 0) {
            state.SkipWithError("vesperine-capture failed");
            break;
        }
        state.SetIterationTime(seconds);
        total_seconds += seconds;
        std::FILE* file = std::fopen(log.c_str(), "r");
        if (file != nullptr) {
            if (std::fscanf(file, "vesperine-capture: %d frames", &frames) != 1) {
                frames = 0;
            }
            std::fclose(file);
        }
    }
    std::remove(log.c_str());
    // Each video frame is 40 ms of the show.
    state.counters["show_seconds"] = frames * 0.04;
    if (total_seconds > 0.0) {
        state.counters["realtime_factor"] =
            frames * 0.04 * static_cast<double>(state.iterations()) / total_seconds;
    }
}

// A folder in memory where there is one, for the outputs.
std::string ram_folder()
{
    struct stat info {};
    return stat("/dev/shm", &info) == 0 ? "/dev/shm" : "/tmp";
}

void BM_CaptureWholeShowWav(benchmark::State& state)
{
    const std::string wav = ram_folder() + "/show-bench-" + std::to_string(getpid()) + ".wav";
    run_whole_show(state, "--wav " + wav);
    std::remove(wav.c_str());
}
BENCHMARK(BM_CaptureWholeShowWav)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_CaptureWholeShowCanvases(benchmark::State& state)
{
    const std::string dir = ram_folder() + "/show-bench-canvas-" + std::to_string(getpid());
    run_whole_show(state, "--force --canvas " + dir);
    std::system(("rm -rf " + dir).c_str());
}
BENCHMARK(BM_CaptureWholeShowCanvases)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
