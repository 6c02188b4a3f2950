// Ctrl-C and SIGTERM as a request to end the live show.
#include "show/stop_signals.h"

#include <signal.h>

#include <atomic>
#include <csignal>

namespace {

// Written by the handler, on whichever thread the signal lands, and read by the main thread's loops; a
// lock-free atomic is safe to set in a handler.
std::atomic<int> noted_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void note_stop_signal(int sig)
{
    noted_signal.store(sig, std::memory_order_relaxed);
}

void install(int sig)
{
    struct sigaction action {};
    sigaction(sig, nullptr, &action);
    if (action.sa_handler == SIG_IGN) {
        return;
    }
    action = {};
    action.sa_handler = note_stop_signal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a blocking call returns early and the loop looks at the signal sooner.
    action.sa_flags = 0;
    sigaction(sig, &action, nullptr);
}

}  // namespace

void install_stop_signals()
{
    install(SIGINT);
    install(SIGTERM);
}

int stop_signal()
{
    return noted_signal.load(std::memory_order_relaxed);
}

void end_by_signal(int sig)
{
    std::signal(sig, SIG_DFL);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, sig);
    sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    std::raise(sig);
}

void clear_stop_signal()
{
    noted_signal.store(0, std::memory_order_relaxed);
}
