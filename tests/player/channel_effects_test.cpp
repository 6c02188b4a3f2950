// Channel effects: what each effect sends to its voice, tick by tick, and what it leaves in the channel.
#include "player/channel_effects.h"

#include <algorithm>

#include "player/periods.h"
#include "player/replay_state.h"
#include "tests/player/player_fixture.h"

namespace {

using Lines = std::vector<std::string>;

// Channel 0 plays rows 0, 1, 2 ... at speed 6; samples: 1 (volume 64, finetune 0), 2 (volume 40),
// 3 (volume 64, finetune -8), 4 (volume 10).
struct EffectCase {
    // Shown by SCOPED_TRACE, so a failure names its case.
    const char* title;
    // rows[r] becomes row r of pattern 0 on channel 0, as "note sample effect" text; "---" and
    // ".." leave the note or sample empty.
    std::vector<const char*> rows;
    int from_tick;   // the first tick compared (row r starts on tick 6 r)
    Lines expected;  // channel 0's calls of the ticks from from_tick on, "per 428, vol 64"
    // Each entry must match the start of a call, so {"per"} keeps only period calls; the empty
    // default keeps every call.
    std::vector<std::string_view> keep = {};  // compare only these calls
};

class EffectTest : public PlayerTest {
protected:
    // Ticks are played from tick 0 even when from_tick is later, so earlier rows still set up the
    // channel, and the result always has exactly expected.size() lines. For example, from_tick 6
    // with three expected lines plays ticks 0 to 8 and keeps ticks 6, 7 and 8.
    Lines run(const EffectCase& c)
    {
        ModuleBuilder m;
        // The fields are length, finetune byte, volume, loop start and loop length. Sample 1 is
        // left as the builder makes it.
        m.sample(2, {100, 0, 40, 0, 0}).sample(3, {100, 0x08, 64, 0, 0}).sample(4, {100, 0, 10, 0, 0});
        for (std::size_t r = 0; r < c.rows.size(); ++r) m.row(0, static_cast<int>(r), c.rows[r]);
        load(m);
        Lines lines;
        const int last = c.from_tick + static_cast<int>(c.expected.size());
        for (int t = 0; t < last; ++t) {
            std::string line;
            // Each tick_on(0) plays one more tick and returns channel 0's calls from it.
            for (const std::string& call : tick_on(0)) {
                const bool wanted =
                    c.keep.empty() || std::any_of(c.keep.begin(), c.keep.end(),
                                                  [&](auto prefix) { return call.rfind(prefix, 0) == 0; });
                // The calls of one tick are joined in order; a tick with no kept calls gives "".
                if (wanted) line += (line.empty() ? "" : ", ") + call;
            }
            if (t >= c.from_tick) lines.push_back(line);
        }
        return lines;
    }
};

TEST_F(EffectTest, PitchEffects)
{
    // C-1, C-2 and B-5 are entries 24, 36 and 83, which on finetune 0 are 856, 428 and 28. In
    // "047", 428 alternates with entry 40 (339) and entry 43 (285). "0FF" asks for entry 83 + 15
    // and gets entry 84, again 28. Sample 3 reads row 8, where C-1 is 907, so "2FF" gives 907,
    // 1162 and 1417. In "44F" the position steps by 4 per tick, so positions 0 to 16 give 428 to
    // 458, and row 1's 400 carries the position on.
    const EffectCase cases[] = {
        {"047 arpeggio",
         {"C-2 01 047"},
         0,
         {"per 428, per 428", "per 339", "per 285", "per 428", "per 339", "per 285"},
         {"per"}},
        {"0FF past the row's end plays entry 84",
         {"B-5 01 0FF"},
         0,
         {"per 28, per 28", "per 28", "per 28"},
         {"per"}},
        {"000 is no effect", {"C-2 01 ...", "--- .. ..."}, 6, {"", "", ""}},
        {"105 stops at 27", {"B-5 03 ...", "--- .. 105"}, 6, {"", "per 27", "per 27"}},
        {"1FF from 113", {"B-3 01 1FF"}, 0, {"vol 64, smp 1, per 113, ofs 0", "per 27"}},
        {"2FF from 907", {"C-1 03 2FF"}, 0, {"vol 64, smp 3, per 907, ofs 0", "per 1162", "per 1417"}},
        {"308 slides by 8",
         {"C-1 01 ...", "C-2 .. 308", "--- .. 300"},
         6,
         {"", "per 848", "per 840", "per 832", "per 824", "per 816", "", "per 808"}},
        {"503 slides with the last 3xx speed",
         {"C-1 01 ...", "C-2 .. 310", "--- .. 503"},
         12,
         {"", "per 760, vol 61", "per 744, vol 58"}},
        {"44F vibrato, sine, depth 15, truncated toward zero",
         {"C-2 01 44F", "--- .. 400"},
         1,
         {"per 428", "per 439", "per 449", "per 455", "per 458", "", "per 455", "per 449", "per 439",
          "per 428", "per 417"}},
        {"481 depth 1 at position 16",
         {"C-2 01 481", "--- .. 400"},
         1,
         {"per 428", "per 429", "per 430", "per 429", "per 428", "", "per 427", "per 426"}},
        {"48F at positions 16 and 48",
         {"C-2 01 48F", "--- .. 400"},
         3,
         {"per 458", "per 449", "per 428", "", "per 407", "per 398"}},
        {"E11 and E1F lower by 1",
         {"C-2 01 E11", "--- .. E1F", "--- .. ..."},
         0,
         {"vol 64, smp 1, per 428, ofs 0, per 427", "", "", "", "", "", "per 426", "", "", "", "", "", ""}},
        {"E2F raises by 1", {"C-2 01 E2F"}, 0, {"vol 64, smp 1, per 428, ofs 0, per 429"}},
        {"E1x stops at 27",
         {"B-5 01 E11", "--- .. E11"},
         0,
         {"vol 64, smp 1, per 28, ofs 0, per 27", "", "", "", "", "", ""}},
        {"E5x changes later lookups only",
         {"C-2 01 E58", "--- .. 037"},
         0,
         {"vol 64, smp 1, per 428, ofs 0", "", "", "", "", "", "per 453", "per 381", "per 302"}},
    };
    for (const EffectCase& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(run(c), c.expected);
    }
}

// Finetune byte 0x09 selects row 9, whose entry 0 is 3600. 2FF would reach 3855 but stops at 3628,
// the largest period in the table (row 8's entry 0).
TEST_F(EffectTest, SlideDownStopsAtTheLargestPeriod)
{
    ModuleBuilder m;
    m.sample(5, {100, 0x09, 64, 0, 0});
    m.raw_cell(0, 0, 0, {0x0D, 0x60, 0x52, 0xFF});  // period 3424 (note 0), sample 5 (finetune -7), 2FF
    load(m);
    EXPECT_EQ(ticks_on(0, 3), (Lines{"vol 64, smp 5, per 3600, ofs 0", "per 3628", "per 3628"}));
}

// Going from 856 to 428 in steps of 8 takes 54 sliding ticks, five per row. The 54th step would
// land on 424, so it must stop on 428 instead.
TEST_F(EffectTest, PortamentoLandsExactlyOnItsTarget)
{
    ModuleBuilder m;
    m.row(0, 0, "C-1 01 ...");
    m.row(0, 1, "C-2 .. 308");
    for (int r = 2; r < 20; ++r) m.row(0, r, "--- .. 300");
    load(m);
    std::vector<int> sent;
    for (int t = 0; t < 20 * 6; ++t) {
        for (const std::string& call : tick_on(0)) {
            // Only period calls from row 1 on are counted, and the number after "per " is parsed.
            if (t >= 6 && call.rfind("per ", 0) == 0) sent.push_back(std::stoi(call.substr(4)));
        }
    }
    // More than 54 values means the slide went on after arriving, so the loop below also checks
    // that it holds at 428.
    ASSERT_GT(sent.size(), 60u);
    EXPECT_EQ(sent[0], 848);
    for (std::size_t i = 1; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i], std::max(428, sent[i - 1] - 8)) << i;
    }
    EXPECT_EQ(sent.back(), 428);
}

// Sample 2 has finetune 3 here, so periods come from row 3. E31 turns glissando on before row 1's
// 305 slides from C-1 down to C-2, which is 419 in this row.
TEST_F(EffectTest, GlissandoSendsTableNotesWhileThePeriodSlidesUnderneath)
{
    ModuleBuilder m;
    m.sample(2, {100, 0x03, 64, 0, 0});
    m.row(0, 0, "C-1 02 E31");
    m.row(0, 1, "C-2 .. 305");
    for (int r = 2; r < 12; ++r) m.row(0, r, "--- .. 300");
    m.row(0, 12, "--- .. 503");
    load(m);
    const PeriodRow& row = PeriodTable[3];
    int previous = 0;
    for (int t = 0; t < 13 * 6; ++t) {
        const std::vector<std::string> calls = tick_on(0);
        const int period = replay_state().channels[0].period;
        // Only the sliding ticks are checked: every tick from row 1 on except a row's first.
        if (t > 6 && t % 6 != 0) {
            // From row 12, 503 also sends a volume, so those ticks carry a second call.
            ASSERT_EQ(calls.size(), t > 72 ? 2u : 1u);
            const int sent = std::stoi(calls[0].substr(4));
            if (t < 72) {
                // The stored period itself falls 5 per tick and stops at 419, whatever glissando
                // sends.
                EXPECT_EQ(period, std::max(419, previous - 5)) << t;
                // The table note at or just below the slid period in pitch: the smallest entry at or above
                // it.
                int expected = row[0];
                // The scan runs from entry 84 toward larger periods, so the first entry at or
                // above the period is the smallest such entry. Between two entries the larger one
                // is sent, and the sent value changes only when the period crosses an entry.
                for (int k = 84; k >= 0; --k) {
                    if (row[k] >= period) {
                        expected = row[k];
                        break;
                    }
                }
                EXPECT_EQ(sent, expected) << "tick " << t << " period " << period;
            } else {
                EXPECT_EQ(sent, period);  // 5xy never rounds
            }
        }
        previous = period;
    }
}

// Sample 2 starts at volume 40 and sample 4 at 10. Volume slides act on each tick but a row's
// first and stay within 0 to 64, so A0F gives 25, 10 and then 0. C50 stores 80, and A01 on the
// next row sends 64 for 79. 781 on volume 10 adds 2 at position 16 and takes 4 at position 48. EC9
// at speed 6 cuts on tick 5.
TEST_F(EffectTest, LoudnessEffects)
{
    const EffectCase cases[] = {
        {"A10 up by 1", {"C-2 02 A10"}, 1, {"vol 41", "vol 42", "vol 43"}},
        {"A01 down by 1", {"C-2 02 A01"}, 1, {"vol 39", "vol 38"}},
        {"A11: x wins", {"C-2 02 A11"}, 1, {"vol 41", "vol 42"}},
        {"AF0 stops at 64", {"C-2 02 AF0"}, 1, {"vol 55", "vol 64", "vol 64"}},
        {"A0F stops at 0", {"C-2 02 A0F"}, 1, {"vol 25", "vol 10", "vol 0", "vol 0"}},
        {"C50 is not clamped; A01 after it is",
         {"C-2 02 C50", "--- .. A01"},
         0,
         {"smp 2, per 428, ofs 0, vol 80", "", "", "", "", "", "", "vol 64", "vol 63"}},
        {"EA1 and EBF move by 1",
         {"C-2 02 EAF", "--- .. EB1"},
         0,
         {"vol 40, smp 2, per 428, ofs 0, vol 41", "", "", "", "", "", "vol 40"}},
        {"EAx stops at 64", {"C-2 01 EA1"}, 0, {"vol 64, smp 1, per 428, ofs 0"}},
        {"EBx stops at 0", {"C-2 01 C00", "--- .. EB1"}, 6, {""}},
        {"78F tremolo depth 30 on volume 40",
         {"C-2 02 78F", "--- .. 700"},
         1,
         {"vol 40", "vol 64", "vol 64", "vol 64", "vol 40", "", "vol 0", "vol 0", "vol 0", "vol 40",
          "vol 64"}},
        {"781 tremolo depth 2 on volume 10, truncated toward zero",
         {"C-2 04 781", "--- .. 700"},
         1,
         {"vol 10", "vol 12", "vol 14", "vol 12", "vol 10", "", "vol 8", "vol 6", "vol 8", "vol 10",
          "vol 12"}},
        {"EC3 cuts on tick 3", {"C-2 02 EC3"}, 1, {"", "", "vol 0", "", ""}},
        {"EC9 cuts on the last tick", {"C-2 02 EC9"}, 1, {"", "", "", "", "vol 0"}},
        {"EC0 does nothing", {"C-2 02 EC0"}, 1, {"", "", "", "", ""}},
        {"a cut keeps the stored volume",
         {"C-2 02 EC1", "--- .. A01"},
         1,
         {"vol 0", "", "", "", "", "", "vol 39"}},
    };
    for (const EffectCase& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(run(c), c.expected);
    }
}

// E92 on a row with C-3 (214) sends that note on tick 0 and resends it on ticks 2 and 4. EDx sends
// volume and sample on tick 0 but period and offset only on tick x. A 9xy offset is xy times 256:
// 0x10 gives 4096 and 0xFF gives 65280.
TEST_F(EffectTest, RetriggerDelayAndOffset)
{
    const EffectCase cases[] = {
        {"E93 restarts on tick 3", {"C-2 02 E93"}, 1, {"", "", "vol 40, per 428, ofs 0", "", ""}},
        {"E91 restarts on every later tick",
         {"C-2 02 E91"},
         1,
         {"vol 40, per 428, ofs 0", "vol 40, per 428, ofs 0", "vol 40, per 428, ofs 0",
          "vol 40, per 428, ofs 0", "vol 40, per 428, ofs 0"}},
        {"E90 does nothing", {"C-2 02 E90"}, 1, {"", "", "", "", ""}},
        {"E91 without a note does nothing", {"C-2 02 ...", "--- .. E91"}, 7, {"", "", "", "", ""}},
        {"E92 with a note keeps note",
         {"C-2 02 ...", "C-3 .. E92"},
         6,
         {"per 214, ofs 0", "", "vol 40, per 214, ofs 0", "", "vol 40, per 214, ofs 0", ""}},
        {"ED2 starts the note on tick 2",
         {"C-2 02 ED2"},
         0,
         {"vol 40, smp 2", "", "vol 40, per 428, ofs 0", "", "", ""}},
        {"ED9 starts it on the last tick",
         {"C-2 02 ED9"},
         0,
         {"vol 40, smp 2", "", "", "", "", "vol 40, per 428, ofs 0"}},
        {"ED0 never starts it", {"C-2 02 ED0"}, 0, {"vol 40, smp 2", "", "", "", "", ""}},
        {"910 without a note", {"C-2 02 ...", "--- .. 910"}, 6, {"ofs 4096"}},
        {"9FF with a note", {"C-2 02 9FF"}, 0, {"vol 40, smp 2, per 428, ofs 65280"}},
    };
    for (const EffectCase& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(run(c), c.expected);
    }
}

// The note from row 1's ED1 arrives after the row starts, yet it still becomes note 36. Row 2's
// 037 then sends entry 36 (428) and entry 39 (360).
TEST_F(EffectTest, NoteDelaySetsTheNoteThatLaterLookupsUse)
{
    ModuleBuilder m;
    m.row(0, 0, "C-1 01 ...");
    m.row(0, 1, "C-2 01 ED1");
    m.row(0, 2, "--- .. 037");
    load(m);
    // pt_tick plays a tick without collecting calls; six ticks finish row 0, whose C-1 is note 24.
    for (int t = 0; t < 6; ++t) pt_tick();
    EXPECT_EQ(replay_state().channels[0].note, 24);
    for (int t = 0; t < 6; ++t) pt_tick();
    EXPECT_EQ(replay_state().channels[0].note, 36);
    EXPECT_EQ(tick_on(0), (Lines{"per 428"}));
    EXPECT_EQ(tick_on(0), (Lines{"per 360"}));
}

// Both E42 and E46 set the vibrato waveform that all channels share to 2. E42 also puts channel
// 1's position back to 0, while E46 keeps it. Row 0's five vibrato ticks at speed 8 bring both
// positions to 40, and row 1's first tick applies the effect on channel 1 only.
TEST_F(EffectTest, WaveformSelectionIsSharedAndResetsOnlyThisChannelsPosition)
{
    for (const auto& [effect, position_after] : {std::pair{"E42", 0}, {"E46", 40}}) {
        SCOPED_TRACE(effect);
        ModuleBuilder m;
        m.row(0, 0, "C-2 01 481 | C-2 01 481");
        m.row(0, 1, std::string("--- .. ... | --- .. ") + effect);
        load(m);
        for (int t = 0; t < 7; ++t) pt_tick();
        const ReplayState& s = replay_state();
        EXPECT_EQ(s.player.vibrato_wave, waveform(2));
        EXPECT_EQ(s.player.tremolo_wave, waveform(0));
        EXPECT_EQ(s.channels[0].vib_pos, 40);
        EXPECT_EQ(s.channels[1].vib_pos, position_after);
    }
}

// Each switch sits on its own channel of the same row. E73 changes only the shared tremolo
// waveform, while E31 and E30 set only their own channel's glissando flag.
TEST_F(EffectTest, TremoloWaveformAndGlissandoSwitches)
{
    ModuleBuilder m;
    m.row(0, 0, "C-2 01 781 | --- .. E73 | --- .. E31 | --- .. E30");
    load(m);
    for (int t = 0; t < 3; ++t) pt_tick();
    const ReplayState& s = replay_state();
    EXPECT_EQ(s.player.tremolo_wave, waveform(3));
    EXPECT_EQ(s.player.vibrato_wave, waveform(0));
    EXPECT_EQ(s.channels[2].glissando, 1);
    EXPECT_EQ(s.channels[3].glissando, 0);
}

// The tables are built here because no module is loaded. Sine peaks at 255 and -255 at positions
// 16 and 48, ramp runs from 255 down to -249, and square is 0 up to 15, 255 from 16, 0 at 32 and
// -256 at 48.
TEST(Waveforms, FourShapesWithTheirRanges)
{
    build_waveforms();
    const Waveform& sine = *waveform(0);
    const Waveform& ramp = *waveform(1);
    const Waveform& square = *waveform(2);
    const Waveform& random = *waveform(3);
    EXPECT_EQ(sine[16], 255);
    EXPECT_EQ(sine[48], -255);
    EXPECT_EQ(sine[1], 24);
    EXPECT_EQ(sine[33], -24);
    EXPECT_EQ(ramp[0], 255);
    EXPECT_EQ(ramp[63], -249);
    EXPECT_EQ(square[15], 0);
    EXPECT_EQ(square[16], 255);
    EXPECT_EQ(square[32], 0);
    EXPECT_EQ(square[48], -256);
    for (std::int16_t v : random) {
        EXPECT_GE(v, -256);
        EXPECT_LE(v, 254);
    }
    // At least one random value differs from the first, so the table is not a constant.
    EXPECT_GT(
        std::count_if(random.begin(), random.end(), [&random](std::int16_t v) { return v != random[0]; }), 0);
}

}  // namespace
