// The live show: start-up, the start wait, the paced frame loop on SDL's clock, input and window, shutdown.
#pragma once

#include "show/live/arguments.h"

// Runs the whole show with sound, full screen or in a window. Returns the process exit status: 0 when the
// show ended (by itself, Escape, a mouse button, or the close button of a window), 1 when no display or
// window could be opened or the player refused the module, 128 + the signal when a stop signal ended it
// (stop_signal() then names it; the caller re-raises it). Main thread, once.
int run_live_show(const WindowOptions& window = {});
