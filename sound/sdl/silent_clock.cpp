// The silent clock: a thread that pulls device buffers from the sound queue at the device's pace, into
// nothing.
#include "sound/sdl/silent_clock.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

#include "sound/sound_queue.h"

namespace {

struct SilentClockState {
    std::array<std::int16_t, DEVICE_BUFFER_SAMPLES> scratch{};
    std::atomic<std::int64_t> buffers{0};
    std::jthread thread;  // last, so that at exit it is stopped and joined before the rest goes
};

SilentClockState state;

void run_clock(const std::stop_token& stop)
{
    std::mutex sleep_mutex;
    std::condition_variable_any wake;
    const auto start = std::chrono::steady_clock::now();
    // Deadlines count from the start, not from the last buffer, so the clock does not drift; after a stall
    // it catches up at once, as the song position must keep up with the show's clock.
    for (std::int64_t k = 0;; ++k) {
        const auto due = start + std::chrono::nanoseconds(silent_buffer_time_ns(k));
        {
            std::unique_lock lock(sleep_mutex);
            wake.wait_until(lock, stop, due, [] { return false; });
        }
        if (stop.stop_requested()) {
            return;
        }
        // Nothing plays, so a sample counts as heard when it is taken.
        pull_sound(state.scratch.data(), DEVICE_BUFFER_SAMPLES, 0);
        state.buffers.fetch_add(1, std::memory_order_relaxed);
    }
}

}  // namespace

void start_silent_clock()
{
    if (state.thread.joinable()) {
        return;
    }
    state.buffers.store(0, std::memory_order_relaxed);
    state.thread = std::jthread(run_clock);
}

void stop_silent_clock()
{
    if (state.thread.joinable()) {
        state.thread.request_stop();
        state.thread.join();
    }
}

std::int64_t silent_clock_buffers()
{
    return state.buffers.load(std::memory_order_relaxed);
}
