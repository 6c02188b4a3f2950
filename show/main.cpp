// The show's main function: it takes no arguments and runs the live show.
#include "show/live.h"

int main(int /*argc*/, char* /*argv*/[])
{
    return run_live_show();
}
