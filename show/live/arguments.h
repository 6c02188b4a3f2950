// The live program's command line: the window options, --help and --version.
#pragma once

#include <string>

// How the live show is drawn: full screen, or a window of 640 x 480 enlarged scale times.
struct WindowOptions {
    bool windowed = false;
    int scale = 1;  // 1 .. MAX_WINDOW_SCALE; more than 1 only with windowed
};

constexpr int MAX_WINDOW_SCALE = 6;

enum class ArgumentAction { RUN, HELP, VERSION, REFUSE };

struct ShowArguments {
    ArgumentAction action = ArgumentAction::RUN;
    WindowOptions window;
    std::string reason;  // with REFUSE: one line saying what is wrong with the command line
};

// Reads argv[1 .. argc - 1] with the programs' shared manners (common/command_line.h): --help and --version
// act where they stand, the first bad argument refuses the line, an option given twice is refused. No
// arguments runs the full-screen show. Needs no SDL. Main thread.
ShowArguments parse_show_arguments(int argc, const char* const* argv);

// The help text: what the program is, its options, its keys and how to stop it.
const char* show_help_text();
