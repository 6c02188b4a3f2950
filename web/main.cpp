// The show's main function in a page: runs the live show, then ends the runtime, which the show's sleeping
// frame loop and its sound timers keep alive, so that the page learns that the show is over.
#include <emscripten/emscripten.h>

#include "show/live/live_show.h"

int main(int /*argc*/, char* /*argv*/[])
{
    emscripten_force_exit(run_live_show());
}
