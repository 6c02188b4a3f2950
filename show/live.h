// The live show: start-up, the start wait, the paced frame loop on SDL's clock, input and window, shutdown.
#pragma once

// Runs the whole show in a full-screen window with sound. Returns the process exit status: 0 when the show
// ended (by itself, Escape or a mouse button), 1 when no window could be opened. Main thread, once.
int run_live_show();
