// The sound queue: a ring of made samples between the making thread and the device's callback.
//
// Threads: start_sound_queue and stop_sound_queue run on the main thread. The making thread (and, before it
// starts, the main thread) is the only writer of the ring and of `made`; the device's thread is the only
// reader of the ring and the only writer of `pulled` and of the last pull's record. Both counters only grow
// and are published with release, read with acquire, so a sample is in the ring before it counts as made and
// is copied out before its place counts as free. The last pull's record is a sequence lock: the main thread
// retries a read that overlapped a write. Nothing here locks the device's thread or allocates.
#include "sound/sound_queue.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stop_token>
#include <thread>

namespace {

// The ring holds the lead and the buffer being made, in whole buffers of the tick schedule.
constexpr std::int64_t RING_SAMPLES = 65536;
static_assert(RING_SAMPLES % DEVICE_BUFFER_SAMPLES == 0, "buffers are made whole into the ring");
static_assert(RING_SAMPLES >= SOUND_LEAD_SAMPLES + DEVICE_BUFFER_SAMPLES);

// How often the making thread looks whether the device has taken a buffer's worth: far within the lead.
constexpr std::chrono::milliseconds MAKE_INTERVAL{40};

constexpr std::int64_t NS_PER_SECOND = 1'000'000'000;

// A device that has not asked for sound for this long has stopped: what was handed is no longer a bound on
// what counts as heard, and the show's clock runs on as if it played.
constexpr std::int64_t DEVICE_STALL_NS = NS_PER_SECOND;

struct PullRecord {
    std::atomic<std::uint64_t> sequence{0};  // odd while the device's thread writes
    std::atomic<std::int64_t> first{0};      // stream sample of the pull's first sample
    std::atomic<std::int64_t> end{0};        // one past the last stream sample it handed
    std::atomic<std::int64_t> at_ns{0};      // steady clock at the pull
    std::atomic<std::int64_t> latency{0};    // samples until its first sample is heard
};

struct SoundQueue {
    std::array<std::int16_t, RING_SAMPLES> ring{};
    std::atomic<std::int64_t> made{0};
    std::atomic<std::int64_t> pulled{0};
    std::atomic<std::int64_t> shortfall{0};
    std::atomic<bool> pulled_once{false};
    PullRecord last_pull;
    std::jthread thread;  // last, so that at exit it is stopped and joined before the rest goes
};
SoundQueue queue;

// Makes buffers until the lead is full.
void make_ahead()
{
    std::int64_t made = queue.made.load(std::memory_order_relaxed);
    while (made - queue.pulled.load(std::memory_order_acquire) < SOUND_LEAD_SAMPLES) {
        audio_callback(nullptr, reinterpret_cast<std::uint8_t*>(queue.ring.data() + made % RING_SAMPLES),
                       DEVICE_BUFFER_BYTES);
        made += DEVICE_BUFFER_SAMPLES;
        queue.made.store(made, std::memory_order_release);
    }
}

void run_queue(const std::stop_token& stop)
{
    std::mutex sleep_mutex;
    std::condition_variable_any wake;
    while (!stop.stop_requested()) {
        make_ahead();
        std::unique_lock lock(sleep_mutex);
        wake.wait_for(lock, stop, MAKE_INTERVAL, [] { return false; });
    }
}

void record_pull(std::int64_t first, std::int64_t end, std::int64_t at_ns, std::int64_t latency)
{
    PullRecord& r = queue.last_pull;
    const std::uint64_t s = r.sequence.load(std::memory_order_relaxed);
    r.sequence.store(s + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    r.first.store(first, std::memory_order_relaxed);
    r.end.store(end, std::memory_order_relaxed);
    r.at_ns.store(at_ns, std::memory_order_relaxed);
    r.latency.store(latency, std::memory_order_relaxed);
    r.sequence.store(s + 2, std::memory_order_release);
}

}  // namespace

std::int64_t steady_now_ns()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void start_sound_queue()
{
    if (queue.thread.joinable()) {
        return;
    }
    make_ahead();
    queue.thread = std::jthread(run_queue);
}

void stop_sound_queue()
{
    if (queue.thread.joinable()) {
        queue.thread.request_stop();
        queue.thread.join();
    }
    queue.made.store(0, std::memory_order_relaxed);
    queue.pulled.store(0, std::memory_order_relaxed);
    queue.shortfall.store(0, std::memory_order_relaxed);
    queue.pulled_once.store(false, std::memory_order_release);
}

void pull_sound(std::int16_t* out, std::int32_t n, std::int32_t latency_samples)
{
    const std::int64_t at_ns = steady_now_ns();
    const std::int64_t first = queue.pulled.load(std::memory_order_relaxed);
    const std::int64_t ready = queue.made.load(std::memory_order_acquire) - first;
    const auto count = static_cast<std::int32_t>(std::clamp<std::int64_t>(ready, 0, n));
    const auto start = static_cast<std::int32_t>(first % RING_SAMPLES);
    const std::int32_t before_wrap = std::min(count, static_cast<std::int32_t>(RING_SAMPLES) - start);
    std::memcpy(out, queue.ring.data() + start, static_cast<std::size_t>(before_wrap) * sizeof(std::int16_t));
    std::memcpy(out + before_wrap, queue.ring.data(),
                static_cast<std::size_t>(count - before_wrap) * sizeof(std::int16_t));
    std::fill(out + count, out + n, std::int16_t{0});
    queue.pulled.store(first + count, std::memory_order_release);
    if (count < n) {
        queue.shortfall.fetch_add(n - count, std::memory_order_relaxed);
    }
    record_pull(first, first + count, at_ns, latency_samples);
    queue.pulled_once.store(true, std::memory_order_release);
}

std::int64_t estimate_sample_heard(std::int64_t now_ns)
{
    if (!sound_queue_pulled_once()) {
        return -1;
    }
    const PullRecord& r = queue.last_pull;
    std::int64_t first = 0;
    std::int64_t end = 0;
    std::int64_t at_ns = 0;
    std::int64_t latency = 0;
    for (;;) {
        const std::uint64_t s = r.sequence.load(std::memory_order_acquire);
        first = r.first.load(std::memory_order_relaxed);
        end = r.end.load(std::memory_order_relaxed);
        at_ns = r.at_ns.load(std::memory_order_relaxed);
        latency = r.latency.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if ((s & 1) == 0 && r.sequence.load(std::memory_order_relaxed) == s) {
            break;
        }
    }
    const std::int64_t played = (now_ns - at_ns) * DEVICE_RATE / NS_PER_SECOND - latency;
    return now_ns - at_ns < DEVICE_STALL_NS ? std::min(first + played, end) : first + played;
}

bool sound_queue_pulled_once()
{
    return queue.pulled_once.load(std::memory_order_acquire);
}

std::int64_t sound_queue_pulled()
{
    return queue.pulled.load(std::memory_order_acquire);
}

std::int64_t sound_queue_made()
{
    return queue.made.load(std::memory_order_acquire);
}

std::int64_t sound_queue_shortfall()
{
    return queue.shortfall.load(std::memory_order_relaxed);
}
