// Stopping on request: the noted signal and the last words, the same on every platform.
#include "common/stop_signals.h"

#include <atomic>
#include <cstdio>

namespace {

// Written by the handler, on whichever thread the signal lands, and read by the main thread's loops; a
// lock-free atomic is safe to set in a handler.
std::atomic<int> noted_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);

bool said_interrupted = false;

}  // namespace

int stop_signal()
{
    return noted_signal.load(std::memory_order_relaxed);
}

void note_stop_signal(int sig)
{
    noted_signal.store(sig, std::memory_order_relaxed);
}

void end_interrupted(const char* program)
{
    const int sig = stop_signal();
    if (sig == 0) {
        return;
    }
    if (!said_interrupted) {
        said_interrupted = true;
        std::fprintf(stderr, "%s: interrupted\n", program);
        std::fflush(stderr);
    }
    end_by_signal(sig);
}

void clear_stop_signal()
{
    noted_signal.store(0, std::memory_order_relaxed);
}
