// The measures of the content report on a small module whose notes, effects and drum hits are known, and the
// loudness measures on tones of known level.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "content/music/module_format.h"
#include "content/music/notation.h"
#include "content/music/song_analysis.h"
#include "content/music/song_measures.h"

namespace {

std::string pattern_text(const std::vector<std::pair<int, std::string>>& rows)
{
    std::string text;
    for (int r = 0; r < 64; ++r) {
        std::string cells = "--- .. ... | --- .. ... | --- .. ... | --- .. ...";
        for (const auto& [row, line] : rows) {
            cells = row == r ? line : cells;
        }
        char number[8];
        std::snprintf(number, sizeof number, "%02d | ", r);
        text += number;
        text += cells;
        text += '\n';
    }
    return text;
}

// Two drums (1: 8000 points, 11.7 ticks at A-3's 27928 points and 41 ticks per second; 2: 16000 points, 23.5
// ticks), a looped pad (3) and a looped lead (4). Channel 0 and 1 carry the drums; how each hit ends is said
// beside it. Pattern 1 plays up to its break at row 31.
std::vector<std::uint8_t> fixture_module()
{
    music::Song song;
    song.orders = {0, 1};
    song.patterns.push_back(music::parse_pattern(
        pattern_text({
            {0, "A-3 02 ... | --- .. ... | C-2 03 ... | A-1 04 ..."},  // drum 2 cut after 6 ticks: short
            {1, "A-3 02 ... | --- .. ... | --- .. ... | C-3 04 ..."},  // after 12: rings
            {2, "--- .. ... | A-3 01 ... | --- .. ... | --- .. ..."},  // silenced by C00 after 12: rings
            {3, "A-3 01 EC3 | --- .. ... | --- .. ... | --- .. ..."},  // cut at tick 3: short
            {4, "--- .. ... | --- .. C00 | E-2 03 ... | A-3 04 ..."},
            {5, "A-3 01 E93 | --- .. ... | --- .. ... | --- .. ..."},  // struck again at tick 3: short, then
                                                                       // rings
            {6, "--- .. ... | --- .. ... | --- .. A04 | --- .. 504"},
            {7, "--- .. ... | --- .. ... | --- .. EA1 | --- .. ..."},
            {8, "A-3 02 ... | --- .. ... | G-2 03 ... | D-2 04 ..."},  // rings to the end of the song
            {9, "--- .. ... | --- .. ... | --- .. ... | --- .. 601"},
            {10, "--- .. ... | --- .. ... | --- .. ... | --- .. A00"},
            {11, "--- .. ... | --- .. ... | --- .. EC0 | F#2 04 ..."},
            {12, "--- .. ... | A-3 02 ED2 | --- .. ... | --- .. ..."},  // starts on tick 2, cut 4 ticks later
            {13, "--- .. ... | C-2 03 ... | --- .. ... | --- .. ..."},
        }),
        "pattern 0"));
    song.patterns.push_back(
        music::parse_pattern(pattern_text({
                                 {0, "--- .. ... | --- .. ... | --- .. ... | A-1 04 ..."},
                                 {4, "--- .. ... | --- .. ... | C-2 03 ... | --- .. ..."},
                                 {31, "--- .. ... | --- .. ... | --- .. ... | --- .. D00"},
                             }),
                             "pattern 1"));
    std::array<music::SampleSlot, music::SAMPLE_SLOTS> slots{};
    const int lengths[4] = {8000, 16000, 1000, 1000};
    for (int i = 0; i < 4; ++i) {
        slots[static_cast<std::size_t>(i)].name = "sample " + std::to_string(i + 1);
        slots[static_cast<std::size_t>(i)].data.assign(static_cast<std::size_t>(lengths[i]), 1);
    }
    for (int i : {2, 3}) {
        slots[static_cast<std::size_t>(i)].loop_start = 0;
        slots[static_cast<std::size_t>(i)].loop_length = 1000;
    }
    return music::write_module(song, slots);
}

TEST(SongMeasures, NotesRangesAndTheGuessedLead)
{
    const music::SongMeasures m = music::measure_song(fixture_module(), {});
    EXPECT_EQ(m.channels, 4);
    EXPECT_EQ(m.rows, 64 + 32);
    EXPECT_EQ(m.drums, (std::vector<int>{1, 2}));
    // C-2 E-2 G-2 (and C-2 again) on the pad; A-1 C-3 A-3 D-2 F#2 (and A-1 again) on the lead.
    EXPECT_EQ(m.distinct_notes, 8);
    EXPECT_EQ(m.pitch_classes, 6);
    const std::array<bool, 12> classes = {true, false, true,  false, true,  false,
                                          true, true,  false, true,  false, false};
    EXPECT_EQ(m.pitch_classes_used, classes);
    EXPECT_EQ(m.lead, 4);
    EXPECT_EQ(m.lead_range, 24);
    EXPECT_EQ(m.widest_sample, 4);
    EXPECT_EQ(m.widest_range, 24);
}

TEST(SongMeasures, SlidesAndCutsCountRowsNotCells)
{
    const music::SongMeasures m = music::measure_song(fixture_module(), {});
    // Rows 6 (A04 and 504 together), 7 (EA1) and 9 (601); A00 slides nothing.
    EXPECT_EQ(m.slide_rows, 3);
    // Row 3 (EC3); EC0 cuts nothing.
    EXPECT_EQ(m.cut_rows, 1);
}

TEST(SongMeasures, DrumHitsRingUntilTheNextSoundOnTheirChannel)
{
    const music::SongMeasures m = music::measure_song(fixture_module(), {});
    EXPECT_EQ(m.drum_channels, (std::vector<int>{0, 1}));
    ASSERT_EQ(m.drum_rings.size(), 2u);
    // Drum 1: rows 2 (rings), 3 (cut), 5 (two strokes: short, rings).
    EXPECT_EQ(m.drum_rings[0].sample, 1);
    EXPECT_EQ(m.drum_rings[0].hits, 4);
    EXPECT_EQ(m.drum_rings[0].ringing, 2);
    // Drum 2: rows 0 (short), 1 (rings), 8 (rings), 12 (delayed, short).
    EXPECT_EQ(m.drum_rings[1].sample, 2);
    EXPECT_EQ(m.drum_rings[1].hits, 4);
    EXPECT_EQ(m.drum_rings[1].ringing, 2);
    EXPECT_EQ(m.drum_hits, 8);
    EXPECT_DOUBLE_EQ(m.ringing_share(), 0.5);

    // At twice the tick rate every hit lasts twice as many ticks: the 12-tick rings of drum 2 fall short.
    music::MeasureChoices faster;
    faster.tick_rate = 82.0;
    EXPECT_EQ(music::measure_song(fixture_module(), faster).drum_rings[1].ringing, 1);
}

TEST(SongMeasures, ChosenDrumsAndLeadOverrideTheGuess)
{
    music::MeasureChoices choices;
    choices.drums = {1};
    choices.lead = 3;
    const music::SongMeasures m = music::measure_song(fixture_module(), choices);
    EXPECT_EQ(m.drums, (std::vector<int>{1}));
    EXPECT_EQ(m.lead, 3);
    EXPECT_EQ(m.lead_range, 7);      // C-2 to G-2
    EXPECT_EQ(m.distinct_notes, 8);  // drum 2's A-3 is now a note, one the lead plays too
    EXPECT_EQ(m.drum_hits, 4);
}

TEST(SongMeasures, SectionsAreComparedCellByCell)
{
    // Pattern 1's two notes against pattern 0's cells at the same row and channel: A-1 on row 0 is the same,
    // C-2 on row 4 meets E-2.
    const std::vector<int> later = {1};
    const std::vector<int> earlier = {0};
    const music::SectionLikeness likeness = music::compare_orders(fixture_module(), later, earlier);
    EXPECT_EQ(likeness.note_cells, 2);
    EXPECT_EQ(likeness.equal_cells, 1);
}

TEST(SongMeasures, RefusesWhatIsNotAModule)
{
    std::vector<std::uint8_t> module = fixture_module();
    EXPECT_THROW(music::measure_song(std::span(module).first(1000), {}), music::ModuleFormatError);
    module.resize(1084 + 1024);  // the second pattern is missing
    EXPECT_THROW(music::measure_song(module, {}), music::ModuleFormatError);
    module[1080] = 'X';
    EXPECT_THROW(music::measure_song(module, {}), music::ModuleFormatError);

    // A cell whose sample number lies past the 31 slots names no sample (and is read nowhere): the lead's
    // A-1 on row 0 then strikes no sample, and its range still runs from the A-1 of the second pattern.
    std::vector<std::uint8_t> odd = fixture_module();
    odd[1084 + 3 * 4] |= 0xF0;
    const music::SongMeasures m = music::measure_song(odd, {});
    EXPECT_EQ(m.lead_range, 24);
    EXPECT_EQ(m.distinct_notes, 8);
}

// The first `count` sample slots filled with looped samples of 1000 points.
std::array<music::SampleSlot, music::SAMPLE_SLOTS> looped_slots(int count)
{
    std::array<music::SampleSlot, music::SAMPLE_SLOTS> slots{};
    for (int i = 0; i < count; ++i) {
        slots[static_cast<std::size_t>(i)].name = "sample " + std::to_string(i + 1);
        slots[static_cast<std::size_t>(i)].data.assign(1000, 1);
        slots[static_cast<std::size_t>(i)].loop_length = 1000;
    }
    return slots;
}

// A lead (sample 4) over a bass (sample 3), both looped, in three patterns played 0, 1, 1, 1, 2: the lead's
// notes in pattern 0 fall in the first 16 bars, those of pattern 2 in the next.
std::vector<std::uint8_t> line_module()
{
    music::Song song;
    song.orders = {0, 1, 1, 1, 2};
    song.patterns.push_back(music::parse_pattern(
        pattern_text({
            {0, "D-1 03 ... | --- .. ... | --- .. ... | C-2 04 ..."},   // on the beat
            {3, "--- .. ... | --- .. ... | --- .. ... | D-2 04 ..."},   // a sixteenth, held into row 4
            {4, "D-1 03 ... | --- .. ... | --- .. ... | --- .. ..."},   //
            {6, "--- .. ... | --- .. ... | --- .. ... | E-2 04 ..."},   // off the beat, silenced on row 7
            {7, "--- .. ... | --- .. ... | --- .. ... | --- .. C00"},   //
            {8, "E-1 03 ... | --- .. ... | --- .. ... | G-2 04 ..."},   // a third up
            {9, "--- .. ... | --- .. ... | --- .. ... | F-2 04 ..."},   // a sixteenth, struck again on row 10
            {10, "--- .. ... | --- .. ... | --- .. ... | F-2 04 ..."},  // held into row 12
            {12, "A-1 03 ... | --- .. ... | --- .. ... | --- .. ..."},  //
            {16, "--- .. ... | --- .. ... | --- .. ... | C-3 04 ..."},  // held to the last pattern
        }),
        "pattern 0"));
    song.patterns.push_back(music::parse_pattern(pattern_text({}), "pattern 1"));
    song.patterns.push_back(music::parse_pattern(pattern_text({
                                                     {0, "--- .. ... | --- .. ... | --- .. ... | A-3 04 ..."},
                                                     {4, "--- .. ... | --- .. ... | --- .. ... | A-1 04 ..."},
                                                 }),
                                                 "pattern 2"));
    return music::write_module(song, looped_slots(4));
}

TEST(SongMeasures, HowTheLeadAndTheBassMove)
{
    const music::SongMeasures m = music::measure_song(line_module(), {});
    EXPECT_EQ(m.lead, 4);
    EXPECT_EQ(m.bass, (std::vector<int>{3}));

    // C-2 D-2 E-2 G-2 F-2 F-2 C-3 | A-3 A-1: +2 +2 +3 -2 0 +7 +9 -24.
    const music::LineMeasures& lead = m.lead_line;
    EXPECT_EQ(lead.notes, 9);
    EXPECT_EQ(lead.on_beat, 5);     // rows 0, 8, 16, and 0, 4 of the last pattern
    EXPECT_EQ(lead.sixteenths, 2);  // rows 3 and 9
    EXPECT_EQ(lead.syncopated, 2);  // rows 3 and 10; row 6 is silenced and row 9 struck again first
    EXPECT_EQ(lead.intervals, 8);
    EXPECT_EQ(lead.steps, 3);
    EXPECT_EQ(lead.thirds, 1);
    EXPECT_EQ(lead.moves, 7);
    EXPECT_EQ(lead.turns, 3);                     // down to F-2, up to C-3, down to A-1
    EXPECT_NEAR(lead.contour_bits, 2.75, 1e-12);  // +2 twice, six other intervals once: 1/4 * 2 + 6/8 * 3
    EXPECT_DOUBLE_EQ(lead.median_range, 18.0);    // 12 (C-2 to C-3) and 24

    // D-1 D-1 E-1 A-1.
    const music::LineMeasures& bass = m.bass_line;
    EXPECT_EQ(bass.notes, 4);
    EXPECT_EQ(bass.intervals, 3);
    EXPECT_EQ(bass.steps, 1);
    EXPECT_EQ(bass.moves, 2);
    EXPECT_EQ(m.pitched_notes, 13);
    EXPECT_EQ(m.pitched_off_beat, 4);

    // F-2 (F3) over the bass's E-1 (E2) on rows 9 to 11, until the bass moves to A-1.
    ASSERT_EQ(m.clashes.size(), 1u);
    const music::Clash& clash = m.clashes[0];
    EXPECT_EQ(clash.kind, music::Clash::SEMITONE);
    EXPECT_EQ(clash.order, 0);
    EXPECT_EQ(clash.row, 9);
    EXPECT_EQ(clash.rows, 3);
    EXPECT_EQ(clash.channels, (std::array<int, 2>{0, 3}));
    EXPECT_EQ(clash.samples, (std::array<int, 2>{3, 4}));
    EXPECT_EQ(clash.pitches, (std::array<int, 2>{40, 53}));
    EXPECT_EQ(music::pitch_name(clash.pitches[1]), "F3");
}

TEST(SongMeasures, ClashesHearChordsArpeggiosFadesAndRecipes)
{
    music::Song song;
    song.orders = {0};
    song.patterns.push_back(music::parse_pattern(
        pattern_text({
            {0, "C-1 01 ... | B-2 02 ... | --- .. ... | --- .. ..."},  // B3 over the chord's C2: two rows
            {2, "--- .. ... | --- .. C00 | --- .. ... | --- .. ..."},  //
            {8,
             "--- .. 006 | C-2 02 C40 | C#2 03 ... | --- .. ..."},  // the arpeggio's C#3 and F#2 against C3,
            {9, "--- .. 006 | --- .. ... | --- .. ... | --- .. ..."},   // the drum at C#2 against nothing
            {20, "--- .. ... | C#1 02 A0F | --- .. ... | --- .. ..."},  // faded after one row: not listed
        }),
        "pattern 0"));
    music::MeasureChoices choices;
    choices.pitches.resize(4);
    choices.pitches[1].chord = {0, 4, 7};  // a major chord: C-1 sounds C2, E2 and G2
    choices.pitches[3].pitched = false;
    const music::SongMeasures m = music::measure_song(music::write_module(song, looped_slots(3)), choices);

    ASSERT_EQ(m.clashes.size(), 3u);
    const auto expect = [](const music::Clash& clash, music::Clash::Kind kind, int row, int low, int high) {
        EXPECT_EQ(clash.kind, kind);
        EXPECT_EQ(clash.row, row);
        EXPECT_EQ(clash.rows, 2);
        EXPECT_EQ(clash.channels, (std::array<int, 2>{0, 1}));
        EXPECT_EQ(clash.pitches, (std::array<int, 2>{low, high}));
    };
    expect(m.clashes[0], music::Clash::MAJOR_SEVENTH, 0, 36, 59);
    expect(m.clashes[1], music::Clash::SEMITONE, 8, 49, 48);
    expect(m.clashes[2], music::Clash::TRITONE, 8, 42, 48);
    // Row 20's C#2 rubs against the chord's C2 (a semitone) and G2 (a tritone) for its first row only.
    EXPECT_EQ(m.rubbing_rows[music::Clash::SEMITONE], 3);
    EXPECT_EQ(m.rubbing_rows[music::Clash::MAJOR_SEVENTH], 2);
    EXPECT_EQ(m.rubbing_rows[music::Clash::TRITONE], 3);
}

TEST(Loudness, SineTonesMeasureAtTheirKnownLevel)
{
    // A 1 kHz sine at half of full scale (-6.02 dB) is -9.03 LUFS: the K-weighting passes 1 kHz at 0 dB.
    std::vector<std::int16_t> pcm(10 * 44100);
    for (std::size_t i = 0; i < pcm.size(); ++i) {
        const double quiet = i < pcm.size() / 2 ? 0.1 : 1.0;  // the first half 20 dB lower
        pcm[i] = static_cast<std::int16_t>(
            std::lround(16384.0 * quiet * std::sin(2.0 * 3.14159265358979323846 * 1000.0 * i / 44100.0)));
    }
    const std::vector<double> short_term = music::short_term_loudness(pcm, 44100);
    ASSERT_EQ(short_term.size(), 8u);  // windows of 3 s starting at 0 .. 7 s
    EXPECT_NEAR(short_term.front(), -29.03, 0.1);
    EXPECT_NEAR(short_term.back(), -9.03, 0.1);
    // The quiet half lies 20 LU down, beyond the relative gate: only the loud half counts.
    EXPECT_NEAR(music::integrated_loudness(pcm), -9.03, 0.2);
    EXPECT_EQ(music::integrated_loudness(std::vector<std::int16_t>(44100, 0)), -70.0);
}

}  // namespace
