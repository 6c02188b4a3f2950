// The layout of the four-channel "M.K." module file that the song compiles into, and the periods of its
// notes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace music {

constexpr int CHANNELS = 4;
constexpr int ROWS = 64;
constexpr int CELL_BYTES = 4;
constexpr int PATTERN_BYTES = ROWS * CHANNELS * CELL_BYTES;  // 1024
constexpr int SAMPLE_SLOTS = 31;
constexpr int SAMPLE_NAME_BYTES = 22;
constexpr int ORDER_SLOTS = 128;
constexpr int HEADER_BYTES =
    20 + SAMPLE_SLOTS * 30 + 2 + ORDER_SLOTS + 4;  // title, samples, length, restart, orders, tag
static_assert(HEADER_BYTES == 1084);

// The period clock: a period of p plays 3546836 / p sample points per second, so period 428 plays 8287.
constexpr double PERIOD_CLOCK_HZ = 3546836.0;

// The three octaves a module note can name, C-1 to B-3: the periods of finetune 0, lowest note first.
constexpr int NOTE_COUNT = 36;
constexpr std::array<std::uint16_t, NOTE_COUNT> NotePeriods = {
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453, 428, 404, 381, 360, 339, 320,
    302, 285, 269, 254, 240, 226, 214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113,
};
constexpr int NO_NOTE = -1;

// One cell as the song is written: note 0..35 (C-1..B-3) or NO_NOTE, sample 0 (none) or 1..31, effect 0..15,
// parameter 0..255.
struct Cell {
    int note = NO_NOTE;
    int sample = 0;
    int command = 0;
    int parameter = 0;
};
using Pattern = std::array<Cell, ROWS * CHANNELS>;  // row-major: row r, channel c at r * CHANNELS + c

// One sample slot as it goes into the file. A sample loops when loop_length is more than 2 bytes; lengths and
// loop points are in bytes and even.
struct SampleSlot {
    std::string name;
    std::vector<std::int8_t> data;
    int finetune = 0;
    int volume = 64;
    std::uint32_t loop_start = 0;
    std::uint32_t loop_length = 2;
};

struct Song {
    std::vector<int> orders;  // the played order list, one pattern number per position
    int restart = 0;
    std::vector<Pattern> patterns;  // every stored pattern, 0 .. highest order entry
};

// Writes the whole module file: zero title, the 31 sample headers, the order list padded with 0, "M.K.", the
// patterns and the sample data. Any thread.
std::vector<std::uint8_t> write_module(const Song& song, const std::array<SampleSlot, SAMPLE_SLOTS>& samples);

// The four bytes of one cell in the file's own layout (sample split over bytes 0 and 2, period in 12 bits).
std::array<std::uint8_t, CELL_BYTES> encode_cell(const Cell& cell);

}  // namespace music
