// Effects: each effect per call on a full canvas, and the worst frame (every effect of the chain at once, the
// clip added onto the lens) with its present onto a 640 x 480 surface of SDL's dummy video driver.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "assets/assets.h"
#include "effects/blur.h"
#include "effects/canvas.h"
#include "effects/clip.h"
#include "effects/dust.h"
#include "effects/effect_tables.h"
#include "effects/glow.h"
#include "effects/lens.h"
#include "effects/picture.h"
#include "effects/roll.h"
#include "effects/zoomer.h"
#include "show/live/window_presenter.h"
#include "show/presenter.h"

namespace {

Canvas canvas_a;
Canvas canvas_b;

void build_tables()
{
    static const bool built = [] {
        build_effect_tables();
        build_grey_palette(1, 0);
        for (int k = 0; k < CANVAS_SIZE; ++k) {
            canvas_a[k] = static_cast<std::uint8_t>(k * 7 + k / 320);
        }
        return true;
    }();
    (void)built;
}

// A window surface as the show has it, on the dummy driver so that no display is needed.
SDL_Surface* screen()
{
    static SDL_Surface* surface = [] {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            std::fprintf(stderr, "effects_bench: SDL_Init failed: %s\n", SDL_GetError());
            std::exit(1);
        }
        SDL_Surface* s = SDL_SetVideoMode(640, 480, 32, SDL_SWSURFACE);
        if (s == nullptr) {
            std::fprintf(stderr, "effects_bench: SDL_SetVideoMode failed: %s\n", SDL_GetError());
            std::exit(1);
        }
        return s;
    }();
    return surface;
}

// The show's clock advances 2 units per frame; the benchmarks follow it so that nothing settles.
std::int32_t next_clock()
{
    static std::int32_t clock = 1000;
    clock += 2;
    return clock;
}

void BM_lens(benchmark::State& state)
{
    build_tables();
    const auto threshold = static_cast<std::int32_t>(state.range(0));
    for (auto _ : state) {
        draw_lens(canvas_a, next_clock(), threshold);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_lens)->Arg(0)->Arg(40);

void BM_clip(benchmark::State& state)
{
    build_tables();
    reset_clip_player();
    Clip& clip = clips()[5];
    const auto mode = static_cast<std::int32_t>(state.range(0));
    for (auto _ : state) {
        draw_clip(canvas_a, clip, next_clock() * 20, mode);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_clip)->Arg(0)->Arg(16);

void BM_picture(benchmark::State& state)
{
    build_tables();
    for (auto _ : state) {
        draw_picture(canvas_a, 100, 20, 9, next_clock());  // the tallest picture
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_picture);

void BM_blur(benchmark::State& state)
{
    build_tables();
    const auto radius = static_cast<std::int32_t>(state.range(0));
    for (auto _ : state) {
        blur_vertical(canvas_a, canvas_b, 0, 0, 0, 0, CANVAS_WIDTH, CANVAS_HEIGHT, CANVAS_WIDTH, radius);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_blur)->Arg(10)->Arg(60);

void BM_zoom_feedback(benchmark::State& state)
{
    build_tables();
    const auto angle = static_cast<std::int32_t>(state.range(0));
    for (auto _ : state) {
        zoom_feedback(canvas_a, 250, angle);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_zoom_feedback)->Arg(0)->Arg(1);

void BM_glow(benchmark::State& state)
{
    build_tables();
    const auto block = static_cast<std::int32_t>(state.range(0));
    for (auto _ : state) {
        mosaic_glow(canvas_a, block, block == 20 ? 100 : 244, block == 20 ? 24 : 0);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_glow)->Arg(20)->Arg(32);

void BM_dust(benchmark::State& state)
{
    build_tables();
    for (auto _ : state) {
        dust_and_scratches(canvas_a, next_clock() | 50);  // clocks 50..99 of each 100: a scratch second
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_dust);

void BM_roll(benchmark::State& state)
{
    build_tables();
    float position = 40000.0f;
    for (auto _ : state) {
        position += 0.013f;
        picture_roll(canvas_b, canvas_a, position);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_roll);

void BM_present(benchmark::State& state)
{
    build_tables();
    SDL_Surface* surface = screen();
    for (auto _ : state) {
        present_canvas(surface, canvas_a);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_present);

// Every effect of the chain in one frame, in the show's order; no scene runs all of them at once.
void BM_worst_frame(benchmark::State& state)
{
    build_tables();
    reset_clip_player();
    SDL_Surface* surface = screen();
    Clip& clip = clips()[5];
    for (auto _ : state) {
        const std::int32_t clock = next_clock();
        draw_lens(canvas_a, clock, 0);
        set_clip_speed(0.8f);
        draw_clip(canvas_a, clip, clock * 20, 0);
        draw_picture(canvas_a, 100, 20, 9, clock);
        blur_vertical(canvas_a, canvas_b, 0, 0, 0, 0, CANVAS_WIDTH, CANVAS_HEIGHT, CANVAS_WIDTH, 35);
        canvas_a = canvas_b;
        zoom_feedback(canvas_a, 250, 1);
        mosaic_glow(canvas_a, 20, 100, 24);
        dust_and_scratches(canvas_a, clock);
        picture_roll(canvas_b, canvas_a, 40000.37f);
        present_canvas(surface, canvas_b);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_worst_frame);

}  // namespace

BENCHMARK_MAIN();
