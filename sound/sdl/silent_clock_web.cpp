// The silent clock in a browser page, which runs no threads: a browser interval pulls the buffers that are
// due through the callback, into nothing. It runs between the show's frames, while SDL_Delay yields.
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <array>

#include "sound/sdl/silent_clock.h"

namespace {

constexpr double PUMP_INTERVAL_MS = 20.0;

struct SilentClockState {
    std::array<std::int16_t, DEVICE_BUFFER_SAMPLES> scratch{};
    std::int64_t buffers = 0;
    double start_ms = 0.0;
    long interval = 0;  // 0 while stopped
};

SilentClockState state;

// Deadlines count from the start, as the threaded clock's do: after a stall every buffer due comes at once.
void pump_buffers(void* /*userdata*/)
{
    const double elapsed_ns = (emscripten_get_now() - state.start_ms) * 1e6;
    while (static_cast<double>(silent_buffer_time_ns(state.buffers)) <= elapsed_ns) {
        audio_callback(nullptr, reinterpret_cast<std::uint8_t*>(state.scratch.data()), DEVICE_BUFFER_BYTES);
        ++state.buffers;
    }
}

}  // namespace

void start_silent_clock()
{
    if (state.interval != 0) {
        return;
    }
    state.buffers = 0;
    state.start_ms = emscripten_get_now();
    pump_buffers(nullptr);
    state.interval = emscripten_set_interval(pump_buffers, PUMP_INTERVAL_MS, nullptr);
}

void stop_silent_clock()
{
    if (state.interval != 0) {
        emscripten_clear_interval(state.interval);
        state.interval = 0;
    }
}

std::int64_t silent_clock_buffers()
{
    return state.buffers;
}
