// The programs' shared command-line manners.
#include "common/command_line.h"

#include <cstdio>

namespace {

// Built by appending: GCC 12 at -O3 takes "'" + std::string(text) for an overlapping copy (-Wrestrict).
std::string quoted(std::string_view text)
{
    std::string result = "'";
    result += text;
    result += '\'';
    return result;
}

// The index of the option called name, or options.size().
std::size_t find_long(std::span<const OptionSpec> options, std::string_view name)
{
    // A linear scan in table order, so if two entries share a name the first one wins. The caller
    // checks for options.size() to mean no match.
    for (std::size_t i = 0; i < options.size(); ++i) {
        if (name == options[i].name) {
            return i;
        }
    }
    return options.size();
}

// Returns the first option whose short_name equals name, or options.size(). The zero test keeps
// options without a short form from ever matching.
std::size_t find_short(std::span<const OptionSpec> options, char name)
{
    for (std::size_t i = 0; i < options.size(); ++i) {
        if (options[i].short_name != 0 && options[i].short_name == name) {
            return i;
        }
    }
    return options.size();
}

// read_command_line returns this at once, dropping any options and operands read so far.
CommandLine refused(std::string reason)
{
    CommandLine line;
    line.action = CommandAction::REFUSE;
    line.reason = std::move(reason);
    return line;
}

// A decimal number with an optional fraction, in thousandths (milli-units), fractions below that dropped.
// Digits only: no sign, no exponent, no spaces.
std::optional<std::int64_t> read_milli(std::string_view text, std::int64_t max)
{
    // A leading or trailing dot is refused, so ".5" and "5." give nothing. A second dot fails the
    // digit test in the fraction loop.
    if (text.empty() || text.front() == '.' || text.back() == '.') {
        return std::nullopt;
    }
    std::int64_t whole = 0;
    std::size_t i = 0;
    for (; i < text.size() && text[i] != '.'; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return std::nullopt;
        }
        whole = whole * 10 + (text[i] - '0');
        // Checked after each digit, so the whole part never exceeds max before the next multiply
        // by ten.
        if (whole > max) {
            return std::nullopt;
        }
    }
    // Example: "2.345" gives 2000 + 300 + 40 + 5 = 2345. In "2.3456" the fourth digit is
    // multiplied by a place that has reached 0, so it is dropped, but it must still be a digit.
    std::int64_t milli = whole * 1000;
    std::int64_t place = 100;
    // The ++i steps over the dot. Without a dot, i is already past the end and the loop does not
    // run.
    for (++i; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return std::nullopt;
        }
        milli += (text[i] - '0') * place;
        place /= 10;
    }
    return milli;
}

}  // namespace

CommandLine read_command_line(int argc, const char* const* argv, std::span<const OptionSpec> options)
{
    CommandLine line;
    // Marks each table index once seen, for the given-twice rule.
    std::vector<bool> given(options.size(), false);
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // A lone "-", anything not starting with '-', and everything after "--" are operands, kept
        // in order.
        if (options_ended || argument == "-" || !argument.starts_with("-")) {
            line.operands.push_back(argument);
            continue;
        }
        if (argument == "--") {
            options_ended = true;
            continue;
        }
        // Tested before the exact matches, so "--help=x" is refused as taking no value rather than
        // reported as unknown.
        if (argument.starts_with("--help=") || argument.starts_with("--version=")) {
            return refused("option " + quoted(argument.substr(0, argument.find('='))) + " takes no value");
        }
        // Returning here leaves later arguments unexamined, even bad ones. A bad option before
        // this point has already returned a refusal.
        if (argument == "--help" || argument == "-h") {
            line.action = CommandAction::HELP;
            return line;
        }
        if (argument == "--version") {
            line.action = CommandAction::VERSION;
            return line;
        }
        std::size_t index = options.size();
        std::string_view value;
        bool has_value = false;
        if (argument.starts_with("--")) {
            const std::size_t equals = argument.find('=');
            // If there is no '=', equals - 2 wraps to a huge count that substr clamps to the rest
            // of the argument. For "--name=value" only "name" is looked up.
            index = find_long(options, argument.substr(2, equals - 2));
            if (equals != std::string_view::npos) {
                value = argument.substr(equals + 1);
                has_value = true;
            }
        } else if (argument.size() == 2) {
            // Only exactly two characters make a short option. Forms such as "-ab" or "-xVALUE"
            // keep no index and are refused as unknown.
            index = find_short(options, argument[1]);
        }
        if (index == options.size()) {
            // Quoted only up to any '=', so a value is not echoed back.
            return refused("unknown option " + quoted(argument.substr(0, argument.find('='))));
        }
        const OptionSpec& option = options[index];
        // Messages name the long form, even when the short one was given.
        const std::string name = "--" + std::string(option.name);
        if (option.takes_value && !has_value) {
            if (i + 1 >= argc) {
                return refused("option " + quoted(name) + " needs a value");
            }
            // The next argument is taken as the value whatever it looks like: in "--out --help",
            // --out gets the value "--help".
            value = argv[++i];
        } else if (!option.takes_value && has_value) {
            return refused("option " + quoted(name) + " takes no value");
        }
        if (given[index] && !option.repeatable) {
            return refused("option " + quoted(name) + " is given twice; give it once");
        }
        given[index] = true;
        line.options.push_back({index, value});
    }
    return line;
}

int refuse_command_line(const char* program, std::string_view reason)
{
    // %.*s prints the reason by its length, because a string_view need not end with a NUL.
    std::fprintf(stderr, "%s: %.*s\nTry '%s --help' for more information.\n", program,
                 static_cast<int>(reason.size()), reason.data(), program);
    return STATUS_USAGE;
}

int print_version(const char* program)
{
    std::printf("%s %s\n", program, project_version());
    return 0;
}

const char* project_version()
{
    return VESPERINE_VERSION;
}

std::optional<std::int64_t> parse_duration_ms(std::string_view text, std::int64_t plain_unit_ms,
                                              std::int64_t max_ms)
{
    std::optional<std::int64_t> ms;
    // A whole-seconds bound for read_milli's whole part. The exact limit is checked against max_ms
    // at the end.
    const std::int64_t max_units = max_ms / 1000 + 1;
    if (text.ends_with("s")) {
        ms = read_milli(text.substr(0, text.size() - 1), max_units);
    } else if (const std::size_t colon = text.find(':'); colon != std::string_view::npos) {
        // [H:]M:SS[.F]: every part but the first below 60.
        std::int64_t total = 0;
        std::string_view rest = text;
        bool first = true;
        while (true) {
            const std::size_t next = rest.find(':');
            const std::string_view part = rest.substr(0, next);
            if (next == std::string_view::npos) {
                const std::optional<std::int64_t> seconds = read_milli(part, max_units);
                // The last part is seconds, with at least two digits before any fraction ("5" and
                // "5.5" are refused) and below 60. "2:30" gives 2 * 60000 + 30000 = 150000.
                if (!seconds || part.size() < 2 || part[1] == '.' || *seconds >= 60'000) {
                    return std::nullopt;
                }
                ms = total * 60'000 + *seconds;
                break;
            }
            const std::optional<std::int64_t> whole = read_milli(part, max_units);
            // Earlier parts must be whole numbers, and every part after the first must be below
            // 60. Because read_milli returns thousandths, the test compares with 60000 and the sum
            // divides by 1000.
            if (!whole || part.find('.') != std::string_view::npos || (!first && *whole >= 60'000)) {
                return std::nullopt;
            }
            // total counts minutes. For "1:02:30" it becomes 1 and then 62, and the seconds add 62
            // * 60000 + 30000 = 3750000 ms.
            total = total * 60 + *whole / 1000;
            if (total > max_units) {
                return std::nullopt;
            }
            first = false;
            rest = rest.substr(next + 1);
        }
    } else if (const std::optional<std::int64_t> milli = read_milli(text, max_ms / plain_unit_ms + 1)) {
        // The multiply comes before the divide so that fractions stay exact. With plain_unit_ms
        // 20, "150" gives 150000 * 20 / 1000 = 3000 ms and "2.5" gives 2500 * 20 / 1000 = 50.
        ms = *milli * plain_unit_ms / 1000;
    }
    if (!ms || *ms > max_ms) {
        return std::nullopt;
    }
    return ms;
}

std::string count_of(long long count, std::string_view singular, std::string_view plural)
{
    // Only a count of exactly 1 takes the singular; 0 and negative counts take the plural.
    return std::to_string(count) + " " + std::string(count == 1 ? singular : plural);
}
