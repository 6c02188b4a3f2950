// The manners of the project's programs on the command line, written once: --help and --version; a command
// line that cannot be run told in one line, with a pointer to --help, and status 2; an option given twice
// refused rather than silently overruled; durations in seconds as well as in a program's own unit.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The exit status of a command line that cannot be run, as getopt-style programs give it.
inline constexpr int STATUS_USAGE = 2;

// One option a program takes, as --name (or --name=value), and as -x when short_name is set.
struct OptionSpec {
    const char* name;  // without the leading "--"
    bool takes_value = false;
    bool repeatable = false;  // otherwise a second --name is refused
    char short_name = 0;      // 0: none
};

// An option as given: its index in the program's table, and its value (empty for an option without one).
struct GivenOption {
    std::size_t option;
    std::string_view value;
};

enum class CommandAction { RUN, HELP, VERSION, REFUSE };

struct CommandLine {
    CommandAction action = CommandAction::RUN;
    std::vector<GivenOption> options;        // in the order given
    std::vector<std::string_view> operands;  // the arguments that are no options ("-" is one)
    std::string reason;                      // with REFUSE: one line saying what is wrong
};

// Reads argv[1 .. argc - 1] against the program's options. --help (-h) and --version are every program's and
// act where they stand, unless a bad option came before. Refused, with the reason: an unknown option, a
// missing value, a value given to an option that takes none, an option given twice that is not repeatable.
// "--" ends the options. The strings point into argv. Any thread.
CommandLine read_command_line(int argc, const char* const* argv, std::span<const OptionSpec> options);

// Writes "PROGRAM: reason" and "Try 'PROGRAM --help' for more information." to stderr and returns
// STATUS_USAGE.
int refuse_command_line(const char* program, std::string_view reason);

// Writes "PROGRAM VERSION" (the project's version) to stdout and returns 0.
int print_version(const char* program);

// The project's version, as "1.2.3".
const char* project_version();

// A duration as people write it, in milliseconds: "90s" or "2.5s" in seconds, "2:30" in minutes and seconds,
// "1:02:30" with hours, or a plain number counted in plain_unit_ms (20 for the show clock, 1000 for
// seconds). Fractions below a millisecond are dropped. Nothing (an empty optional) for anything else: a
// sign, an empty part, seconds of 60 or more after a colon, or more than max_ms.
std::optional<std::int64_t> parse_duration_ms(std::string_view text, std::int64_t plain_unit_ms,
                                              std::int64_t max_ms);

// "1 frame", "2 frames": a count and its noun, in the plural unless the count is 1.
std::string count_of(long long count, std::string_view singular, std::string_view plural);
