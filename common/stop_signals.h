// Stopping on request: Ctrl-C (SIGINT), SIGTERM and SIGHUP ask a program to end. The handler only notes the
// signal; the program looks at stop_signal() where it waits or loops, cleans up (no partial output is left),
// says "interrupted" once and then ends by the same signal, with the status a shell expects (128 + the
// signal). A signal that the program was started with ignored stays ignored: a background job of a script
// keeps ignoring Ctrl-C. The show, the capture and the module renderer all stop this way.
//
// stop_signals.cpp is the same everywhere; the platform's way of catching and re-raising the signals is in
// one file of its own (stop_signals_posix.cpp, stop_signals_windows.cpp). On Windows the requests are Ctrl-C
// and Ctrl-Break in the console (noted as SIGINT) and the console's closing (SIGTERM), and a program ends
// with the status Windows gives one that Ctrl-C ended (STATUS_CONTROL_C_EXIT).
#pragma once

// Catches the stop signals, except those ignored at start. No SA_RESTART: a blocking call (a write into a
// pipe nobody reads, the open of a FIFO nobody opened, a sleep) returns early, so the program looks at the
// signal at once. Before any library that installs handlers of its own (SDL_Init), so that it leaves them
// to us. Main thread, once.
void install_stop_signals();

// The signal that asked the program to end, or 0. Any thread; async-signal-safe.
int stop_signal();

// Notes sig as if it had arrived; the platform's handler calls it. Any thread; async-signal-safe.
void note_stop_signal(int sig);

// Writes "PROGRAM: interrupted" to stderr (once per process, however often it is called) and ends the
// process by the noted signal. Returns only if no signal was noted. Main thread, once everything unfinished
// is cleaned up.
void end_interrupted(const char* program);

// Restores the default action of sig and raises it, so that the process ends as killed by sig (a shell sees
// status 128 + sig). Returns only if the signal did not end the process. Main thread.
void end_by_signal(int sig);

// Forgets a noted signal; for tests.
void clear_stop_signal();
