// Ctrl-C (SIGINT) and SIGTERM as a request to end the live show: the handler only notes the signal; the show
// ends at its next look, shuts SDL down, and then dies of the same signal, as a shell expects.
#pragma once

// Installs the handler for SIGINT and SIGTERM, except for a signal that the process was started with
// ignored (a background job of a script keeps ignoring Ctrl-C). Before SDL_Init, so that SDL leaves them to
// us. Main thread, once.
void install_stop_signals();

// The signal that asked the show to end, or 0. Any thread; async-signal-safe.
int stop_signal();

// Restores the default action of sig and raises it, so that the process ends as killed by sig (a shell sees
// status 128 + sig). Returns only if the signal did not end the process. Main thread, after the shutdown.
void end_by_signal(int sig);

// Forgets a noted signal; for tests.
void clear_stop_signal();
