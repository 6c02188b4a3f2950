// Small songs for the end-to-end tests.
#include "tests/player/test_songs.h"

namespace {

// A few notes so that the rendered sound is not silence; the sequencing lives in channel 3.
void add_melody(ModuleBuilder& m, int pattern)
{
    m.row(pattern, 0, "C-2 01 ... | E-2 01 ... | G-2 01 ...");
    m.row(pattern, 16, "D-2 01 ... | F-2 01 ... | A-2 01 ...");
    m.row(pattern, 32, "E-2 01 ... | G-2 01 A02 | B-2 01 ...");
    m.row(pattern, 48, "C-3 01 401 | --- .. ... | --- .. ...");
}

ModuleBuilder base(std::initializer_list<int> orders, int patterns)
{
    ModuleBuilder m;
    m.sample(1, {4000, 0, 48, 1000, 3000});
    m.order(orders);
    for (int p = 0; p < patterns; ++p) add_melody(m, p);
    return m;
}

void at(ModuleBuilder& m, int pattern, int row, const char* effect)
{
    // Channel 3 carries the song-level command; the melody rows keep their cells on channels 0 to 2.
    std::string text = "--- .. ... | --- .. ... | --- .. ... | --- .. ";
    text += effect;
    m.row(pattern, row, text);
    if (row % 16 == 0) add_melody(m, pattern);  // row() rewrote channels 0 to 2 of a melody row
}

}  // namespace

std::vector<TestSong> sequencing_songs()
{
    std::vector<TestSong> songs;
    {
        ModuleBuilder m = base({0, 1}, 2);
        at(m, 0, 0, "F03");
        at(m, 0, 10, "F01");
        at(m, 0, 20, "F08");
        at(m, 0, 30, "F7D");  // a tempo: the tick rate stays
        at(m, 1, 5, "F02");
        at(m, 1, 40, "F1F");
        at(m, 1, 41, "F04");
        songs.push_back({"speeds", m});
    }
    {
        ModuleBuilder m = base({0, 1, 2, 3, 1}, 4);
        m.restart = 1;
        at(m, 0, 0, "F02");
        at(m, 0, 8, "B02");   // forward jump
        at(m, 2, 12, "D20");  // break into the next pattern at row 20
        at(m, 3, 3, "D0A");   // the low digit taken as it is: row 10
        at(m, 1, 30, "D00");
        songs.push_back({"jumps_and_breaks", m});
    }
    {
        ModuleBuilder m = base({0, 1, 0}, 2);
        at(m, 0, 0, "F02");
        m.row(0, 12, "--- .. ... | --- .. ... | --- .. E60 | --- .. E60");
        m.row(0, 20, "--- .. ... | --- .. ... | --- .. ... | --- .. E62");
        m.row(0, 24, "--- .. ... | --- .. ... | --- .. E61 | --- .. ...");
        at(m, 1, 0, "E60");
        at(m, 1, 6, "E63");
        at(m, 1, 7, "D56");
        songs.push_back({"pattern_loops", m});
    }
    {
        ModuleBuilder m = base({0, 1}, 2);
        at(m, 0, 0, "F04");
        at(m, 0, 3, "EE2");
        at(m, 0, 9, "EE1");
        at(m, 0, 10, "F02");
        at(m, 1, 7, "EEF");
        at(m, 1, 8, "EE3");
        songs.push_back({"pattern_delays", m});
    }
    {
        ModuleBuilder m = base({2, 0, 1, 2, 0}, 3);
        m.restart = 2;
        at(m, 0, 0, "F03");
        at(m, 0, 15, "E60");
        at(m, 0, 17, "E61");
        at(m, 2, 33, "EE1");
        at(m, 1, 40, "B04");
        at(m, 0, 50, "D05");
        songs.push_back({"everything_with_a_restart", m});
    }
    return songs;
}

std::vector<TestSong> tag_songs()
{
    const std::pair<const char*, int> tags[] = {
        {"2CHN", 2},  {"4CHN", 4},  {"M.K.", 4},  {"M!K!", 4},  {"FLT4", 4},  {"FLT8", 8},  {"OCTA", 8},
        {"6CHN", 6},  {"8CHN", 8},  {"10CH", 10}, {"12CH", 12}, {"14CH", 14}, {"16CH", 16}, {"18CH", 18},
        {"20CH", 20}, {"22CH", 22}, {"24CH", 24}, {"26CH", 26}, {"28CH", 28}, {"30CH", 30}, {"32CH", 32},
    };
    std::vector<TestSong> songs;
    for (const auto& [tag, channels] : tags) {
        ModuleBuilder m;
        m.tag = tag;
        m.channels = channels;
        m.sample(1, {2000, 0, 40, 0, 2000});
        m.row(0, 0, "C-2 01 F01 | E-2 01 ...");
        m.raw_cell(0, 4, channels - 1, {0x01, 0xAC, 0x10, 0x00});  // C-2 on the last channel
        std::string name = std::string("tag_") + tag;
        for (char& c : name) {
            if (c == '.' || c == '!') c = '_';
        }
        songs.push_back({name, m});
    }
    return songs;
}
