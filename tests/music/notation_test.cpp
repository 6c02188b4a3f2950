// The song's notation: cells, rows, comments and the mistakes it reports with their line.
#include "content/music/notation.h"

#include <gtest/gtest.h>

#include <string>

#include "content/music/module_format.h"

namespace {

using music::Cell;
using music::NO_NOTE;
using music::NotationError;

// Four empty cells, one per channel, each a note, a sample and an effect; row 6 of the first test
// reads them as NO_NOTE and sample 0.
const char* const EmptyCells = "--- .. ... | --- .. ... | --- .. ... | --- .. ...";

// A pattern of 64 empty rows with the given lines in place of some rows (row number -> text after the
// number).
std::string pattern_text(const std::vector<std::pair<int, std::string>>& rows)
{
    std::string text = "# a comment line\n\n";
    for (int r = 0; r < 64; ++r) {
        std::string cells = EmptyCells;
        for (const auto& [row, line] : rows) {
            if (row == r) {
                cells = line;
            }
        }
        if (r < 10) {
            text += '0';
        }
        text += std::to_string(r) + " | " + cells + "   # row comment\n";
    }
    return text;
}

// Returns the message of the NotationError the text raises, or an empty string if it parses, which
// fails every prefix check below.
std::string error_of(const std::string& text)
{
    try {
        music::parse_pattern(text, "p.txt");
    } catch (const NotationError& error) {
        return error.what();
    }
    return "";
}

TEST(Notation, ReadsNotesSamplesAndEffectsOfEveryChannel)
{
    const music::Pattern pattern = music::parse_pattern(
        pattern_text({{5, "C-1 01 000 | F#2 12 A0F | B-3 31 E93 | --- 07 C20"}}), "p.txt");
    // Cells lie row by row, four to a row, so row 5 starts at index 20.
    const Cell* row = &pattern[5 * 4];
    EXPECT_EQ(row[0].note, 0);
    EXPECT_EQ(row[0].sample, 1);
    // F#2 is 18 because octave 2 starts at 12 and F# lies 6 semitones above C; B-3 is 24 + 11.
    EXPECT_EQ(row[1].note, 18);
    EXPECT_EQ(row[1].sample, 12);
    EXPECT_EQ(row[1].command, 0xA);
    EXPECT_EQ(row[1].parameter, 0x0F);
    EXPECT_EQ(row[2].note, 35);
    EXPECT_EQ(row[2].command, 0xE);
    EXPECT_EQ(row[2].parameter, 0x93);
    EXPECT_EQ(row[3].note, NO_NOTE);
    EXPECT_EQ(row[3].sample, 7);
    EXPECT_EQ(row[3].parameter, 0x20);
    EXPECT_EQ(pattern[6 * 4].note, NO_NOTE);
    EXPECT_EQ(pattern[6 * 4].sample, 0);
}

TEST(Notation, NoteNamesMapToTheThreeOctavesOfPeriods)
{
    EXPECT_EQ(music::parse_note("C-1"), 0);
    EXPECT_EQ(music::parse_note("C-2"), 12);
    EXPECT_EQ(music::NotePeriods[static_cast<std::size_t>(music::parse_note("C-2"))], 428);
    EXPECT_EQ(music::parse_note("A#3"), 34);
    // Only octaves 1 to 3 name notes; C-0, C-4, the letter H and flat spellings all give NO_NOTE.
    EXPECT_EQ(music::parse_note("C-0"), NO_NOTE);
    EXPECT_EQ(music::parse_note("C-4"), NO_NOTE);
    EXPECT_EQ(music::parse_note("H-2"), NO_NOTE);
    EXPECT_EQ(music::parse_note("Db2"), NO_NOTE);
}

TEST(Notation, MistakesAreReportedWithTheirLine)
{
    // Line numbers count the comment and the blank line before row 00.
    const struct {
        std::vector<std::pair<int, std::string>> rows;
        const char* expected;
    } cases[] = {
        {{{3, "C-4 01 ... | --- .. ... | --- .. ... | --- .. ..."}}, "p.txt:6: \"C-4\" is not a note"},
        {{{0, "C-2 32 ... | --- .. ... | --- .. ... | --- .. ..."}},
         "p.txt:3: \"32\" is not a sample number"},
        {{{0, "C-2 00 ... | --- .. ... | --- .. ... | --- .. ..."}},
         "p.txt:3: \"00\" is not a sample number"},
        {{{1, "C-2 01 G00 | --- .. ... | --- .. ... | --- .. ..."}}, "p.txt:4: \"G00\" is not an effect"},
        {{{2, "C-2 01 | --- .. ... | --- .. ... | --- .. ..."}},
         "p.txt:5: a cell is a note, a sample and an effect"},
        {{{2, "--- .. ... | --- .. ... | --- .. ..."}}, "p.txt:5: a row is its number and four cells"},
    };
    for (const auto& c : cases) {
        const std::string error = error_of(pattern_text(c.rows));
        // rfind at position 0 returns 0 only when the message starts with the expected text, so
        // extra detail after it is allowed.
        EXPECT_EQ(error.rfind(c.expected, 0), 0u) << error;
    }
}

TEST(Notation, RowsMustRunFrom00To63)
{
    std::string text = pattern_text({});
    EXPECT_EQ(error_of(text + "64 | " + EmptyCells + "\n").rfind("p.txt:67: a pattern has 64 rows", 0), 0u);
    const std::size_t row7 = text.find("\n07 |");
    std::string swapped = text;
    swapped.replace(row7 + 1, 2, "08");
    EXPECT_EQ(error_of(swapped).rfind("p.txt:10: expected row 07, found \"08\"", 0), 0u);
    // The text is cut after row 62's newline; the short-pattern error comes at the end of the text
    // and names no line.
    const std::string short_text = text.substr(0, text.find("\n63 |") + 1);
    EXPECT_EQ(error_of(short_text), "p.txt: a pattern has 64 rows; this one ends after 63");
}

TEST(Notation, SongFileGivesOrdersAndRestart)
{
    const music::OrderList song = music::parse_song("# orders\norders 12 13 6\nrestart 2\n", "s.txt");
    EXPECT_EQ(song.orders, (std::vector<int>{12, 13, 6}));
    EXPECT_EQ(song.restart, 2);
    // Each text lacks the orders or the restart line, uses 128 or 127 as shown, adds an unknown
    // tempo line, or lists no orders.
    const char* const bad[] = {"orders 1 2\n",
                               "restart 0\n",
                               "orders 1 128\nrestart 0\n",
                               "orders 1\nrestart 127\n",
                               "orders 1\nrestart 0\ntempo 5\n",
                               "orders\nrestart 0\n"};
    for (const char* text : bad) {
        EXPECT_THROW(music::parse_song(text, "s.txt"), NotationError) << text;
    }
}

TEST(Notation, CellsEncodeInTheFileLayout)
{
    // Sample 19 is split over the high nibbles of bytes 0 and 2; the period's top bits share byte 0.
    const auto bytes = music::encode_cell(Cell{0, 19, 0xC, 0x20});
    // Note 0 has period 856, which is 0x358, and sample 19 is 0x13: byte 0 takes 0x10 and the
    // period's 3, byte 1 takes 0x58, and byte 2 puts the sample's 3 above command C, giving 0x3C.
    EXPECT_EQ(bytes[0], 0x10 | (856 >> 8));
    EXPECT_EQ(bytes[1], 856 & 0xFF);
    EXPECT_EQ(bytes[2], 0x3C);
    EXPECT_EQ(bytes[3], 0x20);
    const auto empty = music::encode_cell(Cell{});
    EXPECT_EQ(empty, (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
}

}  // namespace
