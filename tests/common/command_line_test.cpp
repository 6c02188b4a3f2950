// The shared command-line manners: the option reader's refusals, and durations as people write them.
#include "common/command_line.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

// Four specs cover the reader's cases: wav takes a value; key takes one and, with its third field
// set, is accepted twice in the first test; force takes none; and quiet also answers to -q.
constexpr std::array<OptionSpec, 4> OPTIONS = {{
    {"wav", true},
    {"key", true, true},
    {"force"},
    {"quiet", false, false, 'q'},
}};

// Puts a program name in front, as argv has one, so the reader gets argc and argv as main would
// pass them.
CommandLine read(std::vector<const char*> arguments)
{
    arguments.insert(arguments.begin(), "program");
    return read_command_line(static_cast<int>(arguments.size()), arguments.data(), OPTIONS);
}

TEST(CommandLine, ReadsOptionsValuesAndOperandsInOrder)
{
    // Here -q lands as option index 3, the lone - stays an operand, and after -- even --force is
    // an operand. The key value comes out the same whether it is joined by = or given as the next
    // argument.
    const CommandLine line =
        read({"--wav", "a.wav", "in.mod", "--key=1:up", "-q", "--key", "2:down", "-", "--", "--force"});
    ASSERT_EQ(line.action, CommandAction::RUN) << line.reason;
    ASSERT_EQ(line.options.size(), 4u);
    EXPECT_EQ(line.options[0].option, 0u);
    EXPECT_EQ(line.options[0].value, "a.wav");
    EXPECT_EQ(line.options[1].value, "1:up");
    EXPECT_EQ(line.options[2].option, 3u);
    EXPECT_EQ(line.options[3].value, "2:down");
    EXPECT_EQ(line.operands, (std::vector<std::string_view>{"in.mod", "-", "--force"}));
}

TEST(CommandLine, RefusesWithOneLineReason)
{
    struct Case {
        std::vector<const char*> arguments;
        const char* reason;
    };
    // A value after = is cut off before the name is looked up, so --bogus=1 reports just
    // '--bogus'.
    const Case cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--bogus=1"}, "unknown option '--bogus'"},
        {{"-x"}, "unknown option '-x'"},
        {{"--wav"}, "option '--wav' needs a value"},
        {{"--force=yes"}, "option '--force' takes no value"},
        {{"--wav", "a.wav", "--wav", "b.wav"}, "option '--wav' is given twice; give it once"},
        {{"-q", "--quiet"}, "option '--quiet' is given twice; give it once"},
        // A bad option before --help is still refused.
        {{"--bogus", "--help"}, "unknown option '--bogus'"},
    };
    for (const Case& c : cases) {
        const CommandLine line = read(c.arguments);
        EXPECT_EQ(line.action, CommandAction::REFUSE) << c.reason;
        EXPECT_EQ(line.reason, c.reason);
    }
}

TEST(CommandLine, HelpAndVersionActWhereTheyStand)
{
    // Help wins over a later unknown option, so reading ends at the first help or version.
    // Whichever of the two comes first decides, and after -- a --help is only an operand.
    EXPECT_EQ(read({"--wav", "a.wav", "--help", "--bogus"}).action, CommandAction::HELP);
    EXPECT_EQ(read({"-h"}).action, CommandAction::HELP);
    EXPECT_EQ(read({"--version", "--help"}).action, CommandAction::VERSION);
    EXPECT_EQ(read({"--", "--help"}).action, CommandAction::RUN);
}

TEST(Duration, SecondsMinutesAndPlainUnits)
{
    constexpr std::int64_t CLOCK = 20;
    constexpr std::int64_t SECOND = 1000;
    constexpr std::int64_t MAX = 3600 * 1000;
    struct Case {
        const char* text;
        std::int64_t unit;
        std::optional<std::int64_t> ms;
    };
    // A bare number counts in the given unit: 500 at 20 ms a unit is 10,000 ms. 0.0011s gives 1
    // ms, so parts of a millisecond are dropped. The limit is inclusive: 3600 passes and 3600.001
    // fails. Minute and second fields need two digits below 60.
    const Case cases[] = {
        {"500", CLOCK, 10'000},
        {"0", CLOCK, 0},
        {"10s", CLOCK, 10'000},
        {"2.5s", CLOCK, 2'500},
        {"0.0011s", CLOCK, 1},
        {"2:30", CLOCK, 150'000},
        {"0:05.5", CLOCK, 5'500},
        {"1:00:00", SECOND, MAX},
        {"0:01:02", SECOND, 62'000},
        {"90", SECOND, 90'000},
        {"2.5", SECOND, 2'500},
        {"3600", SECOND, MAX},
        {"3600.001", SECOND, std::nullopt},
        {"1:00:01", SECOND, std::nullopt},
        {"2:60", SECOND, std::nullopt},
        {"2:5", SECOND, std::nullopt},
        {"1:60:00", SECOND, std::nullopt},
        {":30", SECOND, std::nullopt},
        {"2:", SECOND, std::nullopt},
        {"1.5:00", SECOND, std::nullopt},
        {"-1", SECOND, std::nullopt},
        {"+1", SECOND, std::nullopt},
        {"s", SECOND, std::nullopt},
        {"", SECOND, std::nullopt},
        {"1e3", SECOND, std::nullopt},
        {"10 s", SECOND, std::nullopt},
        {"5.", SECOND, std::nullopt},
        {".5", SECOND, std::nullopt},
        {"99999999999999999999", SECOND, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_duration_ms(c.text, c.unit, MAX), c.ms) << c.text;
    }
}

TEST(CountOf, SingularOnlyForOne)
{
    // Only a count of exactly one takes the singular; zero takes the plural.
    EXPECT_EQ(count_of(0, "canvas", "canvases"), "0 canvases");
    EXPECT_EQ(count_of(1, "canvas", "canvases"), "1 canvas");
    EXPECT_EQ(count_of(4362, "video frame", "video frames"), "4362 video frames");
}

}  // namespace
