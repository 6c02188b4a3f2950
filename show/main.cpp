// The show's main function: reads the command line, then runs the live show.
#include <cstdio>

#include "common/command_line.h"
#include "common/stop_signals.h"
#include "show/live/arguments.h"
#include "show/live/live_show.h"

namespace {

constexpr char PROGRAM[] = "vesperine";

}  // namespace

int main(int argc, char* argv[])
{
    const ShowArguments arguments = parse_show_arguments(argc, argv);
    switch (arguments.action) {
        case ArgumentAction::HELP:
            std::fputs(show_help_text(), stdout);
            return 0;
        case ArgumentAction::VERSION:
            return print_version(PROGRAM);
        case ArgumentAction::REFUSE:
            return refuse_command_line(PROGRAM, arguments.reason);
        case ArgumentAction::RUN:
            break;
    }
    // Installed only for a run; run_live_show polls stop_signal() in its start wait and on every
    // frame pass, so a signal ends the show within a frame step.
    install_stop_signals();
    const int status = run_live_show(arguments.window);
    // run_live_show leaves re-raising an ending stop signal to its caller, which is this call.
    end_interrupted(PROGRAM);
    return status;
}
