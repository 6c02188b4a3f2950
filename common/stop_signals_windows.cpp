// Stopping on request, Windows: Ctrl-C and Ctrl-Break in the console through the C library's signals, the
// console's closing through a console control handler, and the status Windows gives a program that Ctrl-C
// ended.
#include <windows.h>

#include <csignal>
#include <cstdio>

#include "common/stop_signals.h"

namespace {

// The C library calls this on its console thread, with the signal reset to its default action: catching it
// again keeps a second Ctrl-C from killing the program in the middle of its cleaning up.
extern "C" void on_console_signal(int sig)
{
    std::signal(sig, on_console_signal);
    note_stop_signal(SIGINT);  // Ctrl-Break (SIGBREAK) asks the same as Ctrl-C
}

// Closing the console, logging off or shutting down end the process as soon as this returns, so it waits
// here for the main thread to clean up and exit, which ends this thread too; Windows gives it 5 seconds.
BOOL WINAPI on_console_close(DWORD event)
{
    if (event != CTRL_CLOSE_EVENT && event != CTRL_LOGOFF_EVENT && event != CTRL_SHUTDOWN_EVENT) {
        return FALSE;  // Ctrl-C and Ctrl-Break: the C library's handler
    }
    note_stop_signal(SIGTERM);
    Sleep(5000);
    return TRUE;
}

}  // namespace

void install_stop_signals()
{
    // Through signal(), like the C library's other users: SDL's start-up keeps a handler it finds installed.
    std::signal(SIGINT, on_console_signal);
    std::signal(SIGBREAK, on_console_signal);
    SetConsoleCtrlHandler(on_console_close, TRUE);
}

void end_by_signal(int)
{
    std::fflush(nullptr);
    ExitProcess(STATUS_CONTROL_C_EXIT);
}
