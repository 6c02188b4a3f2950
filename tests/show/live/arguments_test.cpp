// The live program's command line, read without starting anything.
#include "show/live/arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// windowed and scale are compared only for RUN cases, and reason_part only for REFUSE cases.
struct Case {
    std::vector<const char*> arguments;  // after the program name
    ArgumentAction action;
    bool windowed;
    int scale;
    const char* reason_part;  // with REFUSE: a piece of the one-line reason
};

TEST(ShowArguments, TableOfCommandLines)
{
    using enum ArgumentAction;
    // Options are read left to right and the first decision wins: "--help --bogus" gives HELP but
    // "--bogus --help" is refused. --scale takes a value either as the next argument or after '=',
    // is accepted from 1 to 6 (2 and 6 pass, 0 and 7 do not), and needs --window; each option may
    // be given only once.
    const Case cases[] = {
        {{}, RUN, false, 1, ""},
        {{"--window"}, RUN, true, 1, ""},
        {{"--window", "--scale", "2"}, RUN, true, 2, ""},
        {{"--scale=6", "--window"}, RUN, true, 6, ""},
        {{"--help"}, HELP, false, 1, ""},
        {{"-h"}, HELP, false, 1, ""},
        {{"--window", "--version"}, VERSION, false, 1, ""},
        {{"--help", "--bogus"}, HELP, false, 1, ""},
        {{"--bogus", "--help"}, REFUSE, false, 1, "unknown option '--bogus'"},
        {{"song.mod"}, REFUSE, false, 1, "unexpected argument 'song.mod'"},
        {{"--window", "--scale"}, REFUSE, false, 1, "option '--scale' needs a value"},
        {{"--window", "--scale", "3", "--scale", "1"}, REFUSE, false, 1, "'--scale' is given twice"},
        {{"--window", "--window"}, REFUSE, false, 1, "'--window' is given twice"},
        {{"--window", "--scale", "0"}, REFUSE, false, 1, "not '0'"},
        {{"--window", "--scale", "7"}, REFUSE, false, 1, "not '7'"},
        {{"--window", "--scale", "2x"}, REFUSE, false, 1, "not '2x'"},
        {{"--window", "--scale=-1"}, REFUSE, false, 1, "not '-1'"},
        {{"--window", "--scale="}, REFUSE, false, 1, "not ''"},
        {{"--scale", "2"}, REFUSE, false, 1, "with --window"},
        {{"--window="}, REFUSE, false, 1, "option '--window' takes no value"},
    };
    for (const Case& c : cases) {
        // The parser gets argc and argv as main would, so a program name comes first and the
        // options follow it.
        std::vector<const char*> argv{"vesperine"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        std::string line;
        for (const char* a : c.arguments) {
            line += std::string(" ") + a;
        }
        // The trace shows the rebuilt command line of each case, so a failed expectation names the
        // case.
        SCOPED_TRACE("vesperine" + line);
        const ShowArguments parsed = parse_show_arguments(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(parsed.action, c.action);
        if (c.action == REFUSE) {
            EXPECT_NE(parsed.reason.find(c.reason_part), std::string::npos) << parsed.reason;
            // A refusal reason must be a single line, with no newline in it.
            EXPECT_EQ(parsed.reason.find('\n'), std::string::npos) << "one line";
        } else if (c.action == RUN) {
            EXPECT_EQ(parsed.window.windowed, c.windowed);
            EXPECT_EQ(parsed.window.scale, c.scale);
        }
    }
}

}  // namespace
