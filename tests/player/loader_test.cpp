// The loader: tags, header corrections, sample definitions, pattern count and cell conversion, and the period
// table it converts with.
#include "player/loader.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "player/periods.h"
#include "tests/player/module_builder.h"

namespace {

// Entries 24 to 59 are the classic three octaves, 856 down to 113. Entries 0 to 23 and 60 to 83
// add two octaves below and above, and entry 84 repeats 28.
TEST(PeriodTable, RowZeroIsTheClassicTableWithTwoOctavesEitherSide)
{
    const std::uint16_t row0[85] = {
        3424, 3232, 3048, 2880, 2712, 2560, 2416, 2280, 2152, 2032, 1920, 1812, 1712, 1616, 1524, 1440, 1356,
        1280, 1208, 1140, 1076, 1016, 960,  906,  856,  808,  762,  720,  678,  640,  604,  570,  538,  508,
        480,  453,  428,  404,  381,  360,  339,  320,  302,  285,  269,  254,  240,  226,  214,  202,  190,
        180,  170,  160,  151,  143,  135,  127,  120,  113,  107,  101,  95,   90,   85,   80,   75,   71,
        67,   63,   60,   56,   53,   50,   47,   45,   42,   40,   37,   35,   33,   31,   30,   28,   28};
    EXPECT_TRUE(std::equal(std::begin(row0), std::end(row0), PeriodTable[0].begin()));
}

// Row r serves finetune nibble r. Rows 1 to 7 start below row 0's 3424. Rows 8 to 15, finetunes -8
// to -1, start above it, from 3628 down to 3448.
TEST(PeriodTable, EveryRowHasItsEndValuesFallsStrictlyAndRepeatsItsLastNote)
{
    struct Ends {
        int index0, index24, index59, index83;
    };
    // For each row: its lowest note, C-1, B-3 and its highest distinct note.
    const Ends ends[16] = {
        {3424, 856, 113, 28}, {3400, 850, 113, 28}, {3376, 844, 112, 28}, {3352, 838, 111, 27},
        {3328, 832, 110, 27}, {3304, 826, 109, 27}, {3280, 820, 109, 27}, {3256, 814, 108, 27},
        {3628, 907, 120, 30}, {3600, 900, 119, 30}, {3576, 894, 118, 29}, {3548, 887, 118, 29},
        {3524, 881, 117, 29}, {3500, 875, 116, 29}, {3472, 868, 115, 28}, {3448, 862, 114, 28},
    };
    for (int r = 0; r < 16; ++r) {
        SCOPED_TRACE("row " + std::to_string(r));
        const PeriodRow& row = PeriodTable[static_cast<std::size_t>(r)];
        EXPECT_EQ(row[0], ends[r].index0);
        EXPECT_EQ(row[24], ends[r].index24);
        EXPECT_EQ(row[59], ends[r].index59);
        EXPECT_EQ(row[83], ends[r].index83);
        // Entry 84 equals entry 83, so the falling check stops at entry 83.
        EXPECT_EQ(row[84], row[83]);
        for (int i = 0; i < 83; ++i) EXPECT_GT(row[i], row[i + 1]) << "index " << i;
        // Octaves below the classic three are exact multiples; those above are halved and quartered.
        for (int i = 0; i < 12; ++i) {
            // Integer division drops the remainder: in row 0, entry 60 is 214 / 2 = 107 and entry
            // 72 is 214 / 4 = 53.
            EXPECT_EQ(row[i], 4 * row[24 + i]);
            EXPECT_EQ(row[12 + i], 2 * row[24 + i]);
            EXPECT_EQ(row[60 + i], row[48 + i] / 2);
            // Row 9's entry 59 is 119, so 119 / 4 would give 29, but its entry 83 is 30.
            if (r != 9 || i != 11) {  // finetune -7's top note is the one set to its exact end value, 30
                EXPECT_EQ(row[72 + i], row[48 + i] / 4);
            }
        }
    }
}

// For every tag, the last cell of pattern 0 must sit at 1084 + 4 × (63 × channels + channels - 1).
// FLT8 and OCTA included, each row is its channels' cells one after another.
TEST(Loader, TagsGiveTheirChannelCountsAndTheOnePatternLayout)
{
    const std::pair<const char*, int> tags[] = {
        {"2CHN", 2},  {"4CHN", 4},  {"M.K.", 4},  {"M!K!", 4},  {"FLT4", 4},  {"FLT8", 8},  {"OCTA", 8},
        {"6CHN", 6},  {"8CHN", 8},  {"10CH", 10}, {"12CH", 12}, {"14CH", 14}, {"16CH", 16}, {"18CH", 18},
        {"20CH", 20}, {"22CH", 22}, {"24CH", 24}, {"26CH", 26}, {"28CH", 28}, {"30CH", 30}, {"32CH", 32},
    };
    for (const auto& [tag, channels] : tags) {
        SCOPED_TRACE(tag);
        RecordingDriver driver;
        ModuleBuilder m;
        m.tag = tag;
        m.channels = channels;
        m.raw_cell(0, 63, channels - 1,
                   {0x13, 0x58, 0x1A, 0x05});  // last cell of the pattern: C-1, sample 17
        ModuleImageBuffer image(m.build());
        // Cells are converted in place, so the converted cell is read back from image.
        ASSERT_EQ(pt_takemod(image.data(), image.size), 1);
        EXPECT_EQ(module_tables().num_channels, static_cast<std::uint32_t>(channels));
        EXPECT_EQ(driver.calls().back(), "chn " + std::to_string(channels));
        const std::uint8_t* last = image.data() + 1084 + (63 * channels + channels - 1) * 4;
        // The converted order is sample, note, effect, parameter. The two high nibbles 1 and 1
        // make sample 17, and period 0x358 = 856 becomes note 24.
        EXPECT_EQ(last[0], 17);
        EXPECT_EQ(last[1], 24);
        EXPECT_EQ(last[2], 0xA);
        EXPECT_EQ(last[3], 0x05);
    }
}

TEST(Loader, UnknownTagsAreRefusedWithNothingConvertedOrDefined)
{
    // Tags are compared byte for byte, with case.
    for (const char* tag : {"STOP", "\0\0\0\0", "M.K!", "m.k.", "FLT5"}) {
        RecordingDriver driver;
        ModuleBuilder m;
        m.tag = std::string(tag, 4);
        m.row(0, 0, "C-1 01 ...");
        const std::vector<std::uint8_t> file = m.build();
        ModuleImageBuffer image(file);
        // A refused tag returns 0, sets no channel count, makes no driver call and leaves every
        // byte of the image as built.
        EXPECT_EQ(pt_takemod(image.data(), image.size), 0);
        EXPECT_EQ(module_tables().num_channels, 0u);
        EXPECT_TRUE(driver.calls().empty());
        EXPECT_TRUE(std::equal(file.begin(), file.end(), image.bytes.begin()));
        // The header read before the tag stays.
        EXPECT_EQ(module_tables().samples[1].length, 2000u);
    }
}

// Volumes 65 and 255 both load as 64. le is loop start plus loop length (8 + 4 = 12, 4 + 16 = 20),
// and the empty sample 2 gets no definition.
TEST(Loader, HeaderCorrectionsAndSampleDefinitions)
{
    RecordingDriver driver;
    ModuleBuilder m;
    m.sample(1, {100, 0x1E, 65, 0, 2})     // one-word loop: not looped; finetune low nibble
        .sample(2, {0, 0, 64, 0, 0})       // empty slot: no definition, no bytes
        .sample(3, {40, 0x07, 255, 8, 4})  // two-word loop: looped
        .sample(5, {20, 0xF8, 64, 4, 16});
    m.restart = 126;
    ModuleImageBuffer image(m.build());
    ASSERT_EQ(pt_takemod(image.data(), image.size), 1);
    const ModuleTables& t = module_tables();
    EXPECT_EQ(t.samples[1].finetune, 14);
    EXPECT_EQ(t.samples[1].volume, 64);
    EXPECT_EQ(t.samples[3].volume, 64);
    EXPECT_EQ(t.samples[5].volume, 64);
    EXPECT_EQ(t.samples[5].finetune, 8);
    EXPECT_EQ(t.restart_pos, 126u);
    EXPECT_EQ(driver.calls(), (std::vector<std::string>{
                                  "def 1 len 100 ls 0 le 2 loop 0",
                                  "def 3 len 40 ls 8 le 12 loop 1",
                                  "def 5 len 20 ls 4 le 20 loop 1",
                                  "chn 4",
                              }));
    // Sample data follows the 1084-byte header and one 1024-byte pattern. Sample 3 starts after
    // sample 1's 100 bytes, and sample 5 at 100 + 40 = 140, since sample 2 takes none.
    const std::uint8_t* samples = image.data() + 1084 + 1024;
    ASSERT_EQ(driver.sample_data().size(), 3u);
    EXPECT_EQ(driver.sample_data()[0], reinterpret_cast<const std::int8_t*>(samples));
    EXPECT_EQ(driver.sample_data()[1], reinterpret_cast<const std::int8_t*>(samples + 100));
    EXPECT_EQ(driver.sample_data()[2], reinterpret_cast<const std::int8_t*>(samples + 140));
}

// 126 is kept, while 127 and above load as 0.
TEST(Loader, RestartPositionsFrom127AreZero)
{
    for (const auto& [byte, stored] : {std::pair{126, 126u}, {127, 0u}, {200, 0u}, {255, 0u}, {0, 0u}}) {
        RecordingDriver driver;
        ModuleBuilder m;
        m.restart = static_cast<std::uint8_t>(byte);
        ModuleImageBuffer image(m.build());
        ASSERT_EQ(pt_takemod(image.data(), image.size), 1);
        EXPECT_EQ(module_tables().restart_pos, stored) << byte;
    }
}

// The pattern count comes from the highest pattern in the whole order table, even past the song
// length: 9 gives 10 patterns.
TEST(Loader, PatternCountComesFromAllOrderEntries)
{
    RecordingDriver driver;
    ModuleBuilder m;
    m.order({0, 5, 2});
    m.orders[100] = 9;  // past the song length, but still stored
    m.row(9, 0, "C-1 01 ...");
    ModuleImageBuffer image(m.build());
    // 10 patterns of 1024 bytes, then sample 1's 2000 bytes.
    ASSERT_EQ(image.size, 1084u + 10 * 1024 + 2000);
    ASSERT_EQ(pt_takemod(image.data(), image.size), 1);
    EXPECT_EQ(module_tables().pattern_data[9], image.data() + 1084 + 9 * 1024);
    EXPECT_EQ(module_tables().pattern_data[10], nullptr);
    EXPECT_EQ(image.data()[1084 + 9 * 1024 + 1], 24);  // pattern 9 converted
    // Sample data begins only after all 10 patterns.
    EXPECT_EQ(driver.sample_data()[0], reinterpret_cast<const std::int8_t*>(image.data() + 1084 + 10 * 1024));
}

// A period maps to the first entry, from index 0, at or below it, or to 84 when there is none. So
// 855 gives 25, 4095 gives 0, 28 gives 83, and 27 and 0 give 84. The sample is byte 0's high
// nibble times 16 plus byte 2's high nibble.
TEST(Loader, CellsAreRearrangedAndPeriodsBecomeNoteIndices)
{
    struct Case {
        std::array<std::uint8_t, 4> file;
        std::array<std::uint8_t, 4> cell;
    };
    const Case cases[] = {
        {{0x10, 0x00, 0x3C, 0x20}, {19, 84, 12, 0x20}}, {{0x03, 0x58, 0x00, 0x00}, {0, 24, 0, 0}},  // 856
        {{0x03, 0x57, 0x00, 0x00}, {0, 25, 0, 0}},       // 855: the higher note
        {{0x0D, 0x60, 0x00, 0x00}, {0, 0, 0, 0}},        // 3424
        {{0x0F, 0xFF, 0x00, 0x00}, {0, 0, 0, 0}},        // 4095
        {{0x00, 0x1C, 0x00, 0x00}, {0, 83, 0, 0}},       // 28
        {{0x00, 0x1B, 0x00, 0x00}, {0, 84, 0, 0}},       // 27
        {{0x00, 0x00, 0x00, 0x00}, {0, 84, 0, 0}},       // 0
        {{0x11, 0xAC, 0xFE, 0xDC}, {31, 36, 14, 0xDC}},  // 428, sample 31, EDC
    };
    for (const Case& c : cases) {
        std::array<std::uint8_t, 4> cell = c.file;
        // pt_convertpattern converts 64 x num_channels cells: give it a whole pattern of 4 channels.
        RecordingDriver driver;
        ModuleBuilder m;
        // Loading a default module sets the channel count that pt_convertpattern reads.
        ModuleImageBuffer image(m.build());
        ASSERT_EQ(pt_takemod(image.data(), image.size), 1);
        // 64 rows × 4 channels × 4 bytes; only the first cell is set, the rest stay zero.
        std::vector<std::uint8_t> pattern(1024, 0);
        std::copy(cell.begin(), cell.end(), pattern.begin());
        pt_convertpattern(pattern.data());
        std::copy(pattern.begin(), pattern.begin() + 4, cell.begin());
        EXPECT_EQ(cell, c.cell) << int(c.file[0]) << " " << int(c.file[1]) << " " << int(c.file[2]);
    }
}

}  // namespace
