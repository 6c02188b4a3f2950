// Golden runs: every VoiceDriver call that the player makes over the whole first pass of real songs, folded
// into one checksum. A change of the player's behaviour on real music shows here even where no small case
// covers it; when a change is meant, the failure prints the new checksum to put in the table.
#include <gtest/gtest.h>

#include <filesystem>

#include "player/replay.h"
#include "tests/player/module_builder.h"
#include "tests/player/tool_runner.h"

namespace {

std::uint64_t fnv1a(std::uint64_t hash, const std::string& text)
{
    for (unsigned char c : text) {
        hash = (hash ^ c) * 0x100000001B3ull;
    }
    return (hash ^ '\n') * 0x100000001B3ull;
}

TEST(Golden, DriverCallsOverTheFirstPassOfRealSongs)
{
    struct Golden {
        const char* file;
        std::size_t ticks;  // as many as the renderer's first pass
        std::size_t calls;
        std::uint64_t checksum;
    };
    const Golden goldens[] = {
        {"Strange.mod", 1152, 4722, 0x200a303784de1738},
        {"ode2ptk.mod", 4128, 26662, 0xd0a99fff3e9625db},
    };
    for (const Golden& golden : goldens) {
        SCOPED_TRACE(golden.file);
        RecordingDriver driver;
        ModuleImageBuffer image(read_file(std::filesystem::path(VESPERINE_TEST_MODULES) / golden.file));
        ASSERT_EQ(pt_load(image.data(), image.size), 1);
        std::uint64_t checksum = 0xCBF29CE484222325ull;
        std::size_t calls = 0;
        for (const std::string& call : driver.calls()) checksum = fnv1a(checksum, call);
        calls += driver.calls().size();
        for (std::size_t t = 0; t < golden.ticks; ++t) {
            for (const std::string& call : driver.tick()) {
                checksum = fnv1a(checksum, call);
                ++calls;
            }
        }
        EXPECT_EQ(calls, golden.calls);
        EXPECT_EQ(checksum, golden.checksum) << std::hex << "0x" << checksum;
    }
}

}  // namespace
