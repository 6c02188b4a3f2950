// The show's main function: reads the command line, then runs the live show.
#include <cstdio>

#include "common/stop_signals.h"
#include "show/live/arguments.h"
#include "show/live/live_show.h"

namespace {

// A command line that cannot be run, as getopt-style programs report it.
constexpr int STATUS_USAGE = 2;

}  // namespace

int main(int argc, char* argv[])
{
    const ShowArguments arguments = parse_show_arguments(argc, argv);
    switch (arguments.action) {
        case ArgumentAction::HELP:
            std::fputs(show_help_text(), stdout);
            return 0;
        case ArgumentAction::VERSION:
            std::printf("vesperine %s\n", VESPERINE_VERSION);
            return 0;
        case ArgumentAction::REFUSE:
            std::fprintf(stderr, "vesperine: %s\n%sTry 'vesperine --help' for more.\n",
                         arguments.reason.c_str(), show_usage_text());
            return STATUS_USAGE;
        case ArgumentAction::RUN:
            break;
    }
    install_stop_signals();
    const int status = run_live_show(arguments.window);
    end_interrupted("vesperine");
    return status;
}
