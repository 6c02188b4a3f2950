// The live program's command line.
#include "show/live/arguments.h"

#include <string_view>
#include <utility>

#include "common/command_line.h"

namespace {

// The help's last paragraph, on this platform: how else the show ends.
#ifdef _WIN32
#define LAST_PARAGRAPH                                                                                \
    "Ctrl-C in the console it was started from also ends the show. Without a display it exits with\n" \
    "status 1; for a run without a screen name SDL's dummy driver: SDL_VIDEODRIVER=dummy.\n"
#else
#define LAST_PARAGRAPH                                                                                    \
    "Ctrl-C in the terminal, or SIGTERM, also ends the show. Without a display it exits with status 1;\n" \
    "for a run without a screen name SDL's dummy driver: SDL_VIDEODRIVER=dummy.\n"
#endif

// The help text, with the platform's last paragraph joined on at compile time so that one string
// covers both builds.
constexpr char HELP[] =
    "Vesperine: an audiovisual demo. About three minutes of its own tracker music and grey-scale effects,\n"
    "full screen at 640 x 480; it ends by itself at the end of the song.\n"
    "\n"
    "usage: vesperine [--window [--scale N]]\n"
    "       vesperine --help | --version\n"
    "\n"
    "Options:\n"
    "  --window     play in a 640 x 480 window instead of full screen; its close button ends the show\n"
    "  --scale N    with --window: a window N times larger (1 to 6), with sharp pixels\n"
    "  --help       print this help and exit\n"
    "  --version    print the version and exit\n"
    "\n"
    "Keys:\n"
    "  Escape, any mouse button  end the show\n"
    "  Enter                     rewind the current clip\n"
    "  Space                     reverse the clip's direction\n"
    "  Up / Down                 faster / slower clip, for the frame being drawn\n"
    "  F1 F2 F3 F4               step the zoom, blur, glow and roll modes, for the frame being drawn\n"
    "\n" LAST_PARAGRAPH;

enum ShowOption : std::size_t { WINDOW, SCALE };
// Each ShowOption value is the position of its option in this array, since parse_show_arguments
// compares option.option against WINDOW; keep the two in the same order.
constexpr OptionSpec OPTIONS[] = {
    {"window"},
    {"scale", true},
};

// A whole number from 1 to MAX_WINDOW_SCALE, written as one digit; 0 for anything else.
int read_scale(std::string_view text)
{
    // One character only: "4" gives 4, while "04" and "10" fail on length, and "0" or "x" fail on
    // the range.
    if (text.size() != 1 || text[0] < '1' || text[0] > '0' + MAX_WINDOW_SCALE) {
        return 0;
    }
    return text[0] - '0';
}

// A result that carries only the refusal and its reason; its window settings stay at their
// defaults.
ShowArguments refuse(std::string reason)
{
    ShowArguments result;
    result.action = ArgumentAction::REFUSE;
    result.reason = std::move(reason);
    return result;
}

}  // namespace

ShowArguments parse_show_arguments(int argc, const char* const* argv)
{
    const CommandLine line = read_command_line(argc, argv, OPTIONS);
    ShowArguments result;
    // Help, version and the reader's own refusals return at once, before any option is looked at.
    switch (line.action) {
        case CommandAction::HELP:
            result.action = ArgumentAction::HELP;
            return result;
        case CommandAction::VERSION:
            result.action = ArgumentAction::VERSION;
            return result;
        case CommandAction::REFUSE:
            return refuse(line.reason);
        case CommandAction::RUN:
            break;
    }
    // The show takes no operands; only the first one is named in the reason.
    if (!line.operands.empty()) {
        return refuse("unexpected argument '" + std::string(line.operands.front()) +
                      "': the show reads no files");
    }
    bool scale_given = false;
    // With two options, anything that is not WINDOW is --scale. When --scale is given twice, the
    // last valid value wins, and the first invalid one refuses the whole line.
    for (const GivenOption& option : line.options) {
        if (option.option == WINDOW) {
            result.window.windowed = true;
            continue;
        }
        const int scale = read_scale(option.value);
        if (scale == 0) {
            return refuse("--scale takes a whole number from 1 to 6, not '" + std::string(option.value) +
                          "'");
        }
        result.window.scale = scale;
        scale_given = true;
    }
    // The pairing is checked after the loop, so "--scale 2 --window" is accepted just as "--window
    // --scale 2" is.
    if (scale_given && !result.window.windowed) {
        return refuse("--scale enlarges the window: give it with --window");
    }
    return result;
}

const char* show_help_text()
{
    return HELP;
}
