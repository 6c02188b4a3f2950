// The manners the show, the capture and the module renderer share, as one table over the three programs:
// --help and --version, an unknown, repeated or incomplete option, one summary line on success and none with
// -q, folder outputs refused unless --force, and times in seconds as well as in show-clock units.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/run_tool.h"
#include "tests/support/scratch_folder.h"

namespace fs = std::filesystem;

namespace {

struct Program {
    const char* name;
    const char* path;
    std::vector<std::string> repeated;    // an option given twice
    std::vector<std::string> incomplete;  // an option without its value
};

const Program PROGRAMS[] = {
    {"vesperine", VESPERINE_SHOW, {"--window", "--window"}, {"--window", "--scale"}},
    {"vesperine-capture", VESPERINE_CAPTURE, {"--until", "10", "--until", "20", "--fingerprint"}, {"--wav"}},
    {"vesperine-modrender",
     VESPERINE_MODRENDER,
     {"--volume", "1", "--volume", "2", "a.mod", "b.wav"},
     {"a.mod", "b.wav", "--seconds"}},
};

// Nothing here may open a window or a sound device: the command line is answered first.
ToolRun run(const Program& program, const std::vector<std::string>& args)
{
    ToolOptions options;
    options.env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};
    options.time_limit = std::chrono::seconds(60);
    return run_tool(program.path, args, options);
}

std::string refusal(const Program& program, const std::string& reason)
{
    return std::string(program.name) + ": " + reason + "\nTry '" + program.name +
           " --help' for more information.\n";
}

TEST(Manners, HelpVersionAndRefusalsAreTheSameInEveryProgram)
{
    for (const Program& program : PROGRAMS) {
        SCOPED_TRACE(program.name);
        ToolRun r = run(program, {"--help"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.rfind(std::string("usage: ") + program.name, 0) == 0 ||
                      r.out.find(std::string("\nusage: ") + program.name) != std::string::npos,
                  true)
            << r.out;
        EXPECT_EQ(r.err, "");

        r = run(program, {"--version"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, std::string(program.name) + " " + VESPERINE_VERSION + "\n");
        EXPECT_EQ(r.err, "");

        struct Refused {
            std::vector<std::string> args;
            std::string reason;
        };
        const std::string repeated = program.repeated.front();
        const std::string incomplete = program.incomplete.back();
        const Refused cases[] = {
            {{"--bogus"}, "unknown option '--bogus'"},
            {{"--bogus=1", "--help"}, "unknown option '--bogus'"},
            {program.repeated, "option '" + repeated + "' is given twice; give it once"},
            {program.incomplete, "option '" + incomplete + "' needs a value"},
            {{"--help=yes"}, "option '--help' takes no value"},
        };
        for (const Refused& c : cases) {
            r = run(program, c.args);
            EXPECT_EQ(r.status, 2) << c.reason;
            EXPECT_EQ(r.err, refusal(program, c.reason));
            EXPECT_EQ(r.out, "");
        }
    }
}

// The tools say what they did in one line on stderr, and nothing with -q or --quiet.
TEST(Manners, OneSummaryLineUnlessQuiet)
{
    const ScratchFolder scratch("manners");
    const std::string wav = (scratch / "out.wav").string();
    const std::string module = (fs::path(VESPERINE_TEST_MODULES) / "Strange.mod").string();
    struct Case {
        const Program& program;
        std::vector<std::string> args;
        const char* says;
    };
    const Case cases[] = {
        {PROGRAMS[1], {"--until", "10", "--wav", wav}, "vesperine-capture: 6 video frames"},
        {PROGRAMS[1],
         {"--dump-assets", (scratch / "assets").string(), "--force"},
         "vesperine-capture: wrote 13"},
        {PROGRAMS[2], {"--seconds", "1", module, wav}, "vesperine-modrender: wrote 1.0 s of stereo sound"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        ToolRun r = run(c.program, c.args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.rfind(c.says, 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        for (const char* quiet : {"-q", "--quiet"}) {
            std::vector<std::string> args = c.args;
            args.push_back(quiet);
            r = run(c.program, args);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "") << quiet;
        }
    }
}

// The capture's two folder outputs follow one rule: a folder that holds files an earlier run wrote there is
// refused, and --force removes or replaces those files alone.
TEST(Manners, FolderOutputsAreRefusedUnlessForce)
{
    const ScratchFolder scratch("manners");
    struct Case {
        std::string option;
        std::string earlier;  // a file an earlier run left
    };
    const Case cases[] = {{"--canvas", "canvas-00004.pgm"}, {"--dump-assets", "module.mod"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        const fs::path dir = scratch / c.option.substr(2);
        fs::create_directory(dir);
        std::ofstream(dir / c.earlier) << "old";
        std::ofstream(dir / "notes.txt") << "mine";
        std::vector<std::string> args = {c.option, dir.string()};
        if (c.option == "--canvas") {
            args.insert(args.end(), {"--until", "10"});
        }
        ToolRun r = run(PROGRAMS[1], args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("give --force"), std::string::npos) << r.err;
        EXPECT_EQ(fs::file_size(dir / c.earlier), 3u);

        args.push_back("--force");
        r = run(PROGRAMS[1], args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_GT(fs::file_size(dir / c.earlier), 3u) << "replaced by this run's file";
        EXPECT_EQ(fs::file_size(dir / "notes.txt"), 4u) << "nothing else touched";
    }
}

// A time in seconds, or minutes and seconds, is the same show clock as the 20 ms units it holds.
TEST(Manners, TimesInSecondsAreShowClockUnits)
{
    const auto fingerprint = [](const std::vector<std::string>& args) {
        std::vector<std::string> all = {"--fingerprint"};
        all.insert(all.end(), args.begin(), args.end());
        const ToolRun r = run(PROGRAMS[1], all);
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    };
    const std::string clock = fingerprint({"--until", "75", "--key", "50:f1"});
    EXPECT_FALSE(clock.empty());
    EXPECT_EQ(fingerprint({"--until", "1.5s", "--key", "1s:f1"}), clock);
    EXPECT_EQ(fingerprint({"--until", "0:01.5", "--key", "0:01:f1"}), clock);
    EXPECT_NE(fingerprint({"--until", "75"}), clock) << "the key makes a difference";
}

}  // namespace
