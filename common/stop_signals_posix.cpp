// Stopping on request, POSIX: sigaction for SIGINT, SIGTERM and SIGHUP, and the default action re-raised.
#include <signal.h>

#include <csignal>

#include "common/stop_signals.h"

namespace {

extern "C" void on_stop_signal(int sig)
{
    note_stop_signal(sig);
}

void install(int sig)
{
    struct sigaction action {};
    sigaction(sig, nullptr, &action);
    if (action.sa_handler == SIG_IGN) {
        return;
    }
    action = {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART
    sigaction(sig, &action, nullptr);
}

}  // namespace

void install_stop_signals()
{
    install(SIGINT);
    install(SIGTERM);
    install(SIGHUP);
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
