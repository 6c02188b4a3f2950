// Input from outside: short, oversized and garbage images are refused or played without leaving the image or
// the tables (run under AddressSanitizer in the sanitizer build).
#include <cstring>
#include <random>

#include "player/loader.h"
#include "player/replay_state.h"
#include "tests/player/player_fixture.h"

namespace {

using Calls = std::vector<std::string>;

// A module with two patterns and samples of 2000, 0 and 6 bytes: 1084 + 2048 + 2006 bytes.
ModuleBuilder two_patterns()
{
    ModuleBuilder m;
    m.order({0, 1});
    m.sample(3, {6, 0, 64, 0, 0});
    m.row(0, 0, "C-1 01 ... | C-2 03 ...");
    m.row(1, 0, "C-3 01 ...");
    return m;
}

TEST(UnsafeInput, ImagesShorterThanTheyAnnounceAreRefusedUntouched)
{
    const std::vector<std::uint8_t> file = two_patterns().build();
    ASSERT_EQ(file.size(), 1084u + 2048 + 2006);
    for (std::size_t size :
         {std::size_t{0}, std::size_t{1}, std::size_t{1083}, std::size_t{1084}, std::size_t{1084 + 1024},
          std::size_t{1084 + 2047}, std::size_t{1084 + 2048}, file.size() - 6, file.size() - 1}) {
        SCOPED_TRACE(size);
        RecordingDriver driver;
        std::vector<std::uint8_t> image(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(size));
        const ModuleLayout layout = inspect_module(image.data(), image.size());
        EXPECT_EQ(layout.fault, size < 1084 ? ModuleFault::short_header : ModuleFault::cut_short);
        EXPECT_EQ(layout.announced_bytes, size < 1084 ? 1084u : file.size());
        EXPECT_EQ(pt_load(image.data(), image.size()), 0);
        EXPECT_TRUE(driver.calls().empty());
        EXPECT_TRUE(std::equal(image.begin(), image.end(), file.begin()));
        EXPECT_EQ(module_tables().num_channels, 0u);
        EXPECT_EQ(pt_songpos(), 0);
        EXPECT_TRUE(driver.tick().empty());
    }
    RecordingDriver driver;
    EXPECT_EQ(pt_load(nullptr, 5000), 0);
    EXPECT_TRUE(driver.calls().empty());
}

TEST(UnsafeInput, ExactAndLongerImagesAreTaken)
{
    const std::vector<std::uint8_t> file = two_patterns().build();
    for (std::size_t extra : {0, 1, 5000}) {
        RecordingDriver driver;
        std::vector<std::uint8_t> image = file;
        image.resize(file.size() + extra, 0xAA);
        EXPECT_EQ(pt_load(image.data(), image.size()), 1) << extra;
    }
}

TEST(UnsafeInput, OrderEntriesAbove127AreRefusedWhereverTheyStand)
{
    for (const auto& [index, entry] : {std::pair{0, 128}, {1, 255}, {127, 128}}) {
        RecordingDriver driver;
        ModuleBuilder m = two_patterns();
        std::vector<std::uint8_t> file = m.build();
        file[952 + static_cast<std::size_t>(index)] = static_cast<std::uint8_t>(entry);
        EXPECT_EQ(inspect_module(file.data(), file.size()).fault, ModuleFault::bad_order);
        EXPECT_EQ(pt_load(file.data(), file.size()), 0) << index << " " << entry;
        EXPECT_TRUE(driver.calls().empty());
        // Even a tick after the loader alone refused the image, over a player that was playing, reads
        // nothing.
        ModuleImageBuffer good(two_patterns().build());
        ASSERT_EQ(pt_load(good.data(), good.size), 1);
        pt_tick();
        EXPECT_EQ(pt_takemod(file.data(), file.size()), 0);
        driver.clear();
        for (int t = 0; t < 64 * 6; ++t) pt_tick();
        EXPECT_TRUE(driver.calls().empty());
    }
}

TEST_F(PlayerTest, SongLengthsAbove128PlayAll128EntriesThenRestart)
{
    ModuleBuilder m;
    m.order({0});
    m.song_length = 200;
    m.restart = 3;
    m.orders[127] = 1;
    m.row(0, 0, "--- .. F01");
    m.row(1, 0, "--- .. F01");
    load(m);
    EXPECT_EQ(module_tables().song_length, 128);
    const std::vector<int> seen = positions(64 * 128 + 1);
    EXPECT_EQ(seen[64 * 127], 12700);
    EXPECT_EQ(seen[64 * 128 - 1], 12763);
    EXPECT_EQ(seen[64 * 128], 300);
}

TEST_F(PlayerTest, SampleNumbersAbove31AreNoSample)
{
    ModuleBuilder m;
    m.raw_cell(0, 0, 0, {0x23, 0x58, 0x00, 0x00});  // sample 32, C-1
    m.raw_cell(0, 0, 1, {0xF1, 0xAC, 0xF0, 0x00});  // sample 255, C-2
    m.raw_cell(0, 0, 2, {0x10, 0x00, 0xF0, 0x00});  // sample 31 is a slot
    load(m);
    EXPECT_EQ(image->data()[1084], 0);
    EXPECT_EQ(driver.tick(), (Calls{"sel 0", "per 856", "ofs 0", "sel 1", "per 428", "ofs 0", "sel 2",
                                    "vol 64", "smp 31", "sel 3"}));
}

TEST(UnsafeInput, LoopsPastTheSampleEndAreCutAtTheEnd)
{
    RecordingDriver driver;
    ModuleBuilder m;
    m.sample(1, {100, 0, 64, 40, 100})     // ends at 140: cut to 100
        .sample(2, {100, 0, 64, 100, 10})  // starts at the end: no loop
        .sample(3, {100, 0, 64, 60, 40})   // ends exactly at the end: kept
        .sample(4, {100, 0, 64, 300, 2});  // no loop anyway: passed as it is
    ModuleImageBuffer image(m.build());
    ASSERT_EQ(pt_load(image.data(), image.size), 1);
    EXPECT_EQ(driver.calls(),
              (Calls{"def 1 len 100 ls 40 le 100 loop 1", "def 2 len 100 ls 0 le 100 loop 0",
                     "def 3 len 100 ls 60 le 100 loop 1", "def 4 len 100 ls 300 le 302 loop 0", "chn 4"}));
}

TEST_F(PlayerTest, AJumpUndoneByALoopStaysInTheOrderTable)
{
    ModuleBuilder m;
    m.order({0, 1});
    m.restart = 1;
    m.row(0, 0, "--- .. E60 | --- .. ...");
    m.row(0, 1, "--- .. B00 | --- .. E61");  // order -1, then the loop takes the row back
    m.row(0, 2, "--- .. BFF | --- .. E61");
    load(m);
    const std::vector<int> seen = positions(6 * 6);
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 100, 101, 102, 103}));
}

TEST_F(PlayerTest, ALoopStartRecordedAboveThePatternGoesOnAtRowZero)
{
    ModuleBuilder m;
    m.order({0, 1});
    m.row(0, 0, "--- .. F01 | --- .. ... | --- .. ...");
    // Channel 0 jumps to row -1, channel 1 records that as its loop start, channel 2 moves on to order 1.
    m.row(0, 1, "--- .. E61 | --- .. E60 | --- .. B01");
    m.row(1, 0, "--- .. ... | --- .. E61 | --- .. ...");
    load(m);
    EXPECT_EQ(positions(5), (std::vector<int>{0, 1, 100, 100, 101}));
}

// Garbage with a valid tag: random headers, orders, cells and sizes. Nothing may be read outside the image.
TEST(UnsafeInput, GarbageModulesPlayWithoutLeavingTheirBounds)
{
    std::mt19937 random(12345);
    const char* tags[] = {"M.K.", "2CHN", "FLT8", "32CH", "6CHN"};
    RecordingDriver driver;
    int taken = 0;
    for (int round = 0; round < 200; ++round) {
        const std::size_t size = 1084 + random() % 40000;
        std::vector<std::uint8_t> image(size);
        for (std::uint8_t& b : image) b = static_cast<std::uint8_t>(random());
        std::memcpy(&image[1080], tags[round % 5], 4);
        // Half of them get an order table and sample lengths that fit, so that their cells are played.
        if (round % 2 == 0) {
            for (int i = 0; i < 128; ++i)
                image[952 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(random() % 3);
            for (int s = 0; s < 31; ++s) {
                image[20 + 30 * static_cast<std::size_t>(s) + 22] = 0;
                image[20 + 30 * static_cast<std::size_t>(s) + 23] = static_cast<std::uint8_t>(random() % 8);
            }
        }
        if (pt_load(image.data(), image.size()) == 1) {
            ++taken;
            for (int t = 0; t < 1500; ++t) pt_tick();
            const ReplayStatus status = pt_status();
            EXPECT_LT(static_cast<std::uint32_t>(status.play_order), 128u);
            EXPECT_LT(static_cast<std::uint32_t>(status.play_row), 64u);
        }
        driver.clear();
    }
    EXPECT_GT(taken, 50);
}

}  // namespace
