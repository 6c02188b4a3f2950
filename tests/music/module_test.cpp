// The built module file: its layout and sizes, the song's flow, its samples, and that it is what the source
// compiles to.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "content/music/instruments.h"
#include "content/music/module_format.h"
#include "content/music/notation.h"
#include "show/show_end.h"
#include "tests/music/module_file.h"

namespace {

constexpr std::size_t MODULE_BYTES = 731764;
constexpr std::size_t SAMPLE_DATA_AT = 1084 + 18 * 1024;
constexpr std::array<int, 19> PlayedOrders = {12, 13, 6, 7, 14, 15, 0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 10, 11, 17};

struct SampleHeader {
    std::string name;
    unsigned length, finetune, volume, loop_start, loop_length;
};

SampleHeader header(const std::vector<std::uint8_t>& file, int slot)
{
    const std::size_t at = 20 + 30 * static_cast<std::size_t>(slot);
    SampleHeader h;
    h.name.assign(reinterpret_cast<const char*>(&file[at]),
                  strnlen(reinterpret_cast<const char*>(&file[at]), 22));
    h.length = 2 * word_at(file, at + 22);
    h.finetune = file[at + 24];
    h.volume = file[at + 25];
    h.loop_start = 2 * word_at(file, at + 26);
    h.loop_length = 2 * word_at(file, at + 28);
    return h;
}

const std::uint8_t* cell(const std::vector<std::uint8_t>& file, int pattern, int row, int channel)
{
    return &file[1084 + static_cast<std::size_t>(pattern) * 1024 +
                 static_cast<std::size_t>(row * 4 + channel) * 4];
}

TEST(Module, HeaderAndSizesAreThoseTheShowEmbeds)
{
    const auto& file = built_module();
    ASSERT_EQ(file.size(), MODULE_BYTES);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(file[static_cast<std::size_t>(i)], 0) << "title byte " << i;
    }
    EXPECT_EQ(file[950], 19);
    EXPECT_EQ(file[951], 0);
    for (std::size_t i = 0; i < 128; ++i) {
        if (i < PlayedOrders.size()) {
            EXPECT_EQ(file[952 + i], PlayedOrders[i]) << "order " << i;
        } else {
            EXPECT_LE(file[952 + i], 17) << "order slot " << i;
        }
    }
    EXPECT_EQ(std::memcmp(&file[1080], "M.K.", 4), 0);

    unsigned total = 0;
    int non_empty = 0;
    for (int slot = 0; slot < 31; ++slot) {
        const SampleHeader h = header(file, slot);
        total += h.length;
        if (h.length > 0) {
            ++non_empty;
            EXPECT_FALSE(h.name.empty()) << "slot " << slot + 1;
            EXPECT_LE(h.volume, 64u) << h.name;
            EXPECT_EQ(h.finetune, 0u) << h.name;
        }
    }
    EXPECT_EQ(non_empty, 27);
    EXPECT_EQ(total, 712248u);
    EXPECT_EQ(SAMPLE_DATA_AT + total, MODULE_BYTES);
}

TEST(Module, SamplesStartSilentAndLoopSeamlessly)
{
    const auto& file = built_module();
    ASSERT_EQ(file.size(), MODULE_BYTES);
    std::size_t at = SAMPLE_DATA_AT;
    for (int slot = 0; slot < 31; ++slot) {
        const SampleHeader h = header(file, slot);
        if (h.length == 0) {
            continue;
        }
        // A voice that has played a one-shot sample rests on its first point.
        EXPECT_EQ(file[at], 0) << h.name;
        EXPECT_EQ(file[at + 1], 0) << h.name;
        if (h.loop_length > 2) {
            // Whether a player wraps before or after the loop's end point, the next points are the loop's
            // first.
            ASSERT_LE(h.loop_start + h.loop_length + 2, h.length) << h.name;
            const std::size_t loop = at + h.loop_start;
            EXPECT_EQ(file[loop], file[loop + h.loop_length]) << h.name;
            EXPECT_EQ(file[loop + 1], file[loop + h.loop_length + 1]) << h.name;
        }
        at += h.length;
    }
}

TEST(Module, PlayedPatternsRunThroughEveryRowAtSaneVolumes)
{
    const auto& file = built_module();
    ASSERT_EQ(file.size(), MODULE_BYTES);
    std::array<int, 4> playing{};  // each channel's sample, carried from order to order
    for (int pattern : PlayedOrders) {
        for (int row = 0; row < 64; ++row) {
            for (int channel = 0; channel < 4; ++channel) {
                const std::uint8_t* c = cell(file, pattern, row, channel);
                const int command = c[2] & 0x0F;
                EXPECT_NE(command, 0xB) << "position jump in pattern " << pattern << " row " << row;
                EXPECT_NE(command, 0xD) << "pattern break in pattern " << pattern << " row " << row;
                EXPECT_FALSE(command == 0xE && (c[3] >> 4) == 6)
                    << "pattern loop in pattern " << pattern << " row " << row;
                // Volumes above 64 would play louder than any sample's own level: nowhere in this song.
                EXPECT_FALSE(command == 0xC && c[3] > 64)
                    << "loud Cxx in pattern " << pattern << " row " << row;
                const int sample = (c[0] & 0xF0) | (c[2] >> 4);
                EXPECT_LE(sample, 27) << "empty sample slot in pattern " << pattern << " row " << row;
                // A chord takes no arpeggio, not even on a row of the next order that leaves its sample
                // unnamed.
                int& current = playing[static_cast<std::size_t>(channel)];
                current = sample != 0 && sample <= 27 ? sample : current;
                EXPECT_FALSE(command == 0 && c[3] != 0 && current != 0 &&
                             !music::instruments()[static_cast<std::size_t>(current - 1)].chord.empty())
                    << "arpeggio over a chord in pattern " << pattern << " row " << row;
            }
        }
    }
}

TEST(Module, ShowLengthAtTheShowsTickRate)
{
    // Count ticks as the player does: speed from Fxx below 32 (F00 would halt the song: not allowed), rows
    // stretched by EEx, from position 0 to the first position past the show's end.
    const auto& file = built_module();
    ASSERT_EQ(file.size(), MODULE_BYTES);
    long ticks = 0;
    int speed = 6;
    for (int order = 0; order < 19; ++order) {
        for (int row = 0; row < 64; ++row) {
            if (order * 100 + row == SHOW_END_POSITION + 1) {
                const double seconds = static_cast<double>(ticks) * 1075.0 / 44100.0;
                EXPECT_GE(seconds, 165.0);
                EXPECT_LE(seconds, 185.0);
                return;
            }
            int delay = 0;
            for (int channel = 0; channel < 4; ++channel) {
                const std::uint8_t* c =
                    cell(file, PlayedOrders[static_cast<std::size_t>(order)], row, channel);
                const int command = c[2] & 0x0F;
                if (command == 0xF && c[3] < 32) {
                    ASSERT_NE(c[3], 0) << "F00 halts the song";
                    speed = c[3];
                }
                if (command == 0xE && (c[3] >> 4) == 0xE) {
                    delay = std::max(delay, c[3] & 0x0F);
                }
            }
            ticks += static_cast<long>(speed) * (delay + 1);
        }
    }
    FAIL() << "the song never passes the show's end";
}

TEST(Module, FileIsWhatTheSourceCompilesTo)
{
    // The same source gives the same bytes: the build's file matches a fresh compile of the song and recipes.
    std::ifstream song_file(std::string(VESPERINE_SONG_DIR) + "/song.txt");
    std::stringstream song_text;
    song_text << song_file.rdbuf();
    const music::OrderList orders = music::parse_song(song_text.str(), "song.txt");
    music::Song song;
    song.orders = orders.orders;
    song.restart = orders.restart;
    for (int p = 0; p < 18; ++p) {
        char name[32];
        std::snprintf(name, sizeof name, "/pattern-%02d.txt", p);
        std::ifstream in(std::string(VESPERINE_SONG_DIR) + name);
        std::stringstream text;
        text << in.rdbuf();
        song.patterns.push_back(music::parse_pattern(text.str(), name));
    }
    const std::vector<std::uint8_t> compiled = music::write_module(song, music::render_sample_slots());
    EXPECT_TRUE(compiled == built_module());
}

}  // namespace
