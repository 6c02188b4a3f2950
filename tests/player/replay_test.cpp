// Row sequencing: speed, jumps, breaks, loops, delays, the song position, and the sample and note triggers.
#include "player/channel_effects.h"
#include "player/replay_state.h"
#include "tests/player/player_fixture.h"

namespace {

using Calls = std::vector<std::string>;

// Before any tick pt_songpos reads -37; the first tick starts order 0 row 0 and triggers both
// notes, while channels 2 and 3 are only selected because their cells are empty.
TEST_F(PlayerTest, PositionIsMinus37UntilTheFirstTickWhichStartsOrder0Row0AndItsNotes)
{
    ModuleBuilder m;
    m.row(0, 0, "C-1 01 ... | A-2 01 ...");
    load(m);
    EXPECT_EQ(pt_songpos(), -37);
    EXPECT_EQ(driver.tick(), (Calls{"sel 0", "vol 64", "smp 1", "per 856", "ofs 0", "sel 1", "vol 64",
                                    "smp 1", "per 254", "ofs 0", "sel 2", "sel 3"}));
    EXPECT_EQ(pt_songpos(), 0);
}

// Each case puts one F command on row 0 and F06 on row 1, then records (tick, order × 100 + row)
// for each row that starts in 20 ticks. For F03, row 0 lasts 3 ticks and row 1 restores speed 6,
// so rows start at ticks 0, 3, 9 and 15. F1F makes row 0 last 31 ticks, so no second row starts.
// F20 and FFF are tempos and leave the speed at 6. F00 halts the song on row 0.
TEST_F(PlayerTest, SpeedDecidesWhenRowsStart)
{
    struct Case {
        const char* effect;
        std::vector<std::pair<int, int>> starts;
    };
    const Case cases[] = {
        {"...", {{0, 0}, {6, 1}, {12, 2}, {18, 3}}},
        {"F03", {{0, 0}, {3, 1}, {9, 2}, {15, 3}}},  // row 1 sets 6 again
        {"F1F", {{0, 0}}},
        {"F20", {{0, 0}, {6, 1}, {12, 2}, {18, 3}}},  // a tempo: the tick rate is fixed
        {"FFF", {{0, 0}, {6, 1}, {12, 2}, {18, 3}}},
        {"F00", {{0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.effect);
        ModuleBuilder m;
        m.row(0, 0, std::string("--- .. ") + c.effect);
        m.row(0, 1, "--- .. F06");
        load(m);
        EXPECT_EQ(row_starts(20), c.starts);
    }
}

// With F00 the speed reads 0, and every tick triggers row 0's note again without moving the
// position.
TEST_F(PlayerTest, HaltedSongRestartsItsRowOnEveryTick)
{
    ModuleBuilder m;
    m.row(0, 0, "C-1 01 F00");
    load(m);
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(tick_on(0), (Calls{"vol 64", "smp 1", "per 856", "ofs 0"})) << "tick " << t;
        EXPECT_EQ(pt_songpos(), 0);
        EXPECT_EQ(pt_status().speed, 0u);
    }
}

TEST_F(PlayerTest, SongLengthZeroGoesToTheRestartPositionAtOnce)
{
    ModuleBuilder m;
    // order() sets song_length to 3, so song_length is overwritten after the order table is
    // filled.
    m.order({0, 1, 2});
    m.song_length = 0;
    m.restart = 2;
    m.row(0, 0, "--- .. F01");
    m.row(2, 0, "--- .. F01");
    load(m);
    // Rows in patterns 0 and 2 set speed 1, so each tick starts a row; play begins at the restart
    // order 2 (pattern 2), not at order 0.
    EXPECT_EQ(positions(3), (std::vector<int>{200, 201, 202}));
}

// Every row except row 0 of pattern 0 sets speed 1, so row 0 lasts 6 ticks and each later row
// lasts one tick. The order table holds pattern 0 and then pattern 1 five times, with restart 2.
TEST_F(PlayerTest, JumpsAndBreaks)
{
    struct Case {
        const char* row0;
        std::vector<int> positions;  // of the first three rows
        int during_row0;             // pt_songpos after row 0's first tick
    };
    // For example, D32 breaks into order 1 at row 32, giving 132. The values of during_row0 all
    // read as (target order − 1) × 100 + 63: 463 for B05, -37 for B00, 25463 for BFF.
    const Case cases[] = {
        {"--- .. D32 | --- .. ...", {0, 132, 133}, 63},
        {"--- .. D0A | --- .. ...", {0, 110, 111}, 63},  // the low digit is taken as it is
        {"--- .. B05 | --- .. ...", {0, 500, 501}, 463},
        {"--- .. B05 | --- .. D10", {0, 510, 511}, 463},
        {"--- .. D10 | --- .. B05", {0, 510, 511}, 463},
        {"--- .. B03 | --- .. B01", {0, 100, 101}, 63},   // the last channel wins
        {"--- .. B06 | --- .. ...", {0, 200, 201}, 563},  // at the song length: the restart position
        {"--- .. BFF | --- .. ...", {0, 200, 201}, 25463},
        {"--- .. B00 | --- .. ...", {0, 0}, -37},        // back to this row, at speed 6 again
        {"--- .. D64 | --- .. ...", {0, 100, 101}, 63},  // past the last row: the next pattern's first row
        {"--- .. D99 | --- .. ...", {0, 100, 101}, 63},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row0);
        ModuleBuilder m;
        m.order({0, 1, 1, 1, 1, 1});
        m.restart = 2;
        m.row(0, 0, c.row0);
        for (int p = 0; p < 2; ++p) {
            for (int r = 0; r < 64; ++r) {
                if (p != 0 || r != 0) m.row(p, r, "--- .. F01");
            }
        }
        load(m);
        // After six ticks rows_started has grown by exactly one, for row 0 itself, so the jump or
        // break has not yet started its row.
        const std::uint32_t before = pt_status().rows_started;
        pt_tick();
        EXPECT_EQ(pt_songpos(), c.during_row0);
        for (int t = 1; t < 6; ++t) pt_tick();
        EXPECT_EQ(pt_status().rows_started, before + 1);
        // Row 0 has already been counted, so it leads the list and positions(2) adds the next two
        // rows, one tick each.
        std::vector<int> seen{0};
        for (int p : positions(2)) seen.push_back(p);
        EXPECT_EQ(seen, c.positions);
    }
}

// E60 on row 8 marks the loop start, and E62 on row 15 sends play back twice, so rows 8 to 15 play
// three times. The second pass over pattern 0 checks that the loop is armed again.
TEST_F(PlayerTest, PatternLoopsPlayTheirRowsXPlusOneTimesAndRearmAfterwards)
{
    ModuleBuilder m;
    m.order({0, 0});
    m.row(0, 0, "--- .. F01");
    m.row(0, 8, "--- .. E60");
    m.row(0, 15, "--- .. E62");
    load(m);
    std::vector<int> expected;
    for (int order = 0; order < 2; ++order) {
        for (int r = 0; r < 8; ++r) expected.push_back(order * 100 + r);
        for (int pass = 0; pass < 3; ++pass) {
            for (int r = 8; r <= 15; ++r) expected.push_back(order * 100 + r);
        }
        for (int r = 16; r < 64; ++r) expected.push_back(order * 100 + r);
    }
    EXPECT_EQ(positions(static_cast<int>(expected.size())), expected);
}

TEST_F(PlayerTest, LoopJumpReadsAsTheRowBeforeTheLoop)
{
    ModuleBuilder m;
    m.row(0, 0, "--- .. E60");
    m.row(0, 1, "--- .. E61");
    load(m);
    // These are row 0's six ticks and row 1's first tick, after which E61 has sent play back to
    // row 0.
    for (int t = 0; t < 7; ++t) pt_tick();
    EXPECT_EQ(pt_songpos(), -1);  // order 0 x 100 + loop row 0 - 1
    EXPECT_EQ(pt_status().play_row, 1);
}

// EE2 holds row 0 for (2 + 1) × 6 = 18 ticks, and the row starts swallowed at ticks 6 and 12 make
// no calls. On every other tick after the first, channel 1's A01 lowers the volume by one, from 63
// down to 49, which makes 15 sends.
TEST_F(PlayerTest, PatternDelayHoldsTheRowWithNoCallsOnTheSwallowedRowStarts)
{
    ModuleBuilder m;
    m.row(0, 0, "--- .. EE2 | C-1 01 A01");
    load(m);
    int volume_sends = 0;
    for (int t = 0; t < 18; ++t) {
        const Calls calls = driver.tick();
        if (t == 6 || t == 12) {
            EXPECT_TRUE(calls.empty()) << "tick " << t;
        } else if (t > 0) {
            EXPECT_EQ(calls, (Calls{"sel 0", "sel 1", "vol " + std::to_string(std::max(0, 63 - volume_sends)),
                                    "sel 2", "sel 3"}))
                << "tick " << t;
            ++volume_sends;
        }
        EXPECT_EQ(pt_status().play_row, 0);
    }
    EXPECT_EQ(volume_sends, 15);
    // Tick 18 is the first one past the delay, and it starts row 1.
    pt_tick();
    EXPECT_EQ(pt_songpos(), 1);
}

// The delays of 1, 3 and 2 give the largest one, so row 0 lasts (3 + 1) × 6 = 24 ticks.
TEST_F(PlayerTest, TheLargestDelayInARowDecides)
{
    ModuleBuilder m;
    m.row(0, 0, "--- .. EE1 | --- .. EE3 | --- .. EE2");
    load(m);
    EXPECT_EQ(row_starts(30), (std::vector<std::pair<int, int>>{{0, 0}, {24, 1}}));
}

TEST_F(PlayerTest, SampleAndNoteTriggers)
{
    struct Case {
        const char* cell;
        Calls first_tick;  // on channel 0
    };
    // Sample 2 has finetune 1, volume 32 and C-1 at period 850. With 3xx, 5xx or ED0 only the
    // sample is assigned. 910 starts at 0x10 × 256 = 4096. C20 sends its volume of 32 after the
    // trigger.
    const Case cases[] = {
        {"C-1 01 ...", {"vol 64", "smp 1", "per 856", "ofs 0"}},
        {"C-1 02 ...", {"vol 32", "smp 2", "per 850", "ofs 0"}},  // sample 2 has finetune +1
        {"C-1 01 308", {"vol 64", "smp 1"}},                      // slides to the note instead
        {"C-1 01 508", {"vol 64", "smp 1"}},
        {"C-1 01 ED0", {"vol 64", "smp 1"}},  // starts later, or never
        {"C-1 01 910", {"vol 64", "smp 1", "per 856", "ofs 4096"}},
        {"C-1 01 C20", {"smp 1", "per 856", "ofs 0", "vol 32"}},
        {"--- 01 ...", {"vol 64", "smp 1"}},   // assigned, not restarted
        {"C-1 .. ...", {"per 856", "ofs 0"}},  // no sample yet: finetune 0
        {"--- .. ...", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cell);
        ModuleBuilder m;
        m.sample(2, {100, 1, 32, 0, 0});
        m.row(0, 0, c.cell);
        load(m);
        EXPECT_EQ(tick_on(0), c.first_tick);
    }
}

TEST_F(PlayerTest, NoteTriggerStateWithPortamentoAndDelay)
{
    ModuleBuilder m;
    m.sample(2, {100, 1, 32, 0, 0});
    m.row(0, 0, "C-2 02 ... | C-2 02 ... | C-2 02 ...");
    m.row(0, 1, "C-1 01 300 | C-1 01 ED0 | C-1 .. ...");
    load(m);
    // Seven ticks end on row 1's first tick. Channels 0 and 1 take sample 1's finetune 0 and
    // target C-1 (856), but keep row 0's C-2 period (425) and note index 36.
    for (int t = 0; t < 7; ++t) pt_tick();
    const ReplayState& s = replay_state();
    for (int ch = 0; ch < 2; ++ch) {
        EXPECT_EQ(s.channels[ch].finetune, 0);
        EXPECT_EQ(s.channels[ch].target_period, 856);
        EXPECT_EQ(s.channels[ch].period, 425);
        EXPECT_EQ(s.channels[ch].note, 36);
    }
    // A note without a sample number keeps the channel's last sample's finetune.
    EXPECT_EQ(s.channels[2].finetune, 1);
    EXPECT_EQ(s.channels[2].period, 850);
    EXPECT_EQ(s.channels[2].note, 24);
}

// E31 sets channel 0's glissando and E42 sets channel 1's waveform; nine ticks reach into row 1
// before the reset.
TEST_F(PlayerTest, ResetRestoresTheStartButKeepsGlissando)
{
    ModuleBuilder m;
    m.row(0, 0, "C-1 01 E31 | C-2 01 E42");
    load(m);
    for (int t = 0; t < 9; ++t) pt_tick();
    pt_reset();
    const ReplayState& s = replay_state();
    EXPECT_EQ(s.channels[0].glissando, 1);
    EXPECT_EQ(s.channels[1].period, 0);
    EXPECT_EQ(s.channels[1].sample, 0);
    EXPECT_EQ(s.player.vibrato_wave, waveform(0));
    EXPECT_EQ(s.player.speed, 6u);
    EXPECT_EQ(pt_songpos(), -37);
    // After the reset the next tick replays row 0, and channel 1's C-2 at finetune 0 gives period
    // 428.
    EXPECT_EQ(tick_on(1), (Calls{"vol 64", "smp 1", "per 428", "ofs 0"}));
}

// C20 leaves the channel volume at 32, and on row 1 the sample number alone sends and stores
// sample 1's volume of 64.
TEST_F(PlayerTest, SampleNumberAloneResetsTheVolume)
{
    ModuleBuilder m;
    m.row(0, 0, "C-1 01 C20");
    m.row(0, 1, "--- 01 ...");
    load(m);
    for (int t = 0; t < 6; ++t) pt_tick();
    EXPECT_EQ(replay_state().channels[0].volume, 32);
    EXPECT_EQ(tick_on(0), (Calls{"vol 64", "smp 1"}));
    EXPECT_EQ(replay_state().channels[0].volume, 64);
}

TEST_F(PlayerTest, ARefusedLoadLeavesAnIdlePlayerEvenAfterAPlayingOne)
{
    ModuleBuilder m;
    m.row(0, 0, "C-1 01 ...");
    load(m);
    for (int t = 0; t < 10; ++t) pt_tick();
    ModuleBuilder unknown;
    // "ABCD" is not a tag that pt_load accepts, so it returns 0.
    unknown.tag = "ABCD";
    ModuleImageBuffer refused(unknown.build());
    EXPECT_EQ(pt_load(refused.data(), refused.size), 0);
    // Unlike after a successful load, which gives -37, the position reads 0, and later ticks make
    // no driver calls at all.
    EXPECT_EQ(pt_songpos(), 0);
    for (int t = 0; t < 10; ++t) {
        EXPECT_TRUE(driver.tick().empty());
        EXPECT_EQ(pt_songpos(), 0);
    }
}

}  // namespace
