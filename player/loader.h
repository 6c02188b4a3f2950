// The module loader: takes a four-byte-tag tracker module that lies in memory, converts its patterns in place
// and hands its samples to the sound output.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr int SAMPLE_SLOTS = 32;    // sample numbers 0..31; 0 names no sample
inline constexpr int ORDER_ENTRIES = 128;  // order table entries, and the most patterns a module can hold
inline constexpr int MAX_CHANNELS = 32;    // the most channels a tag announces
inline constexpr int ROWS_PER_PATTERN = 64;
inline constexpr int CELL_BYTES = 4;
inline constexpr std::size_t MODULE_HEADER_BYTES = 1084;  // title, 31 sample headers, song, orders, tag

// One sample as the module's header gives it, in bytes.
struct SampleInfo {
    std::uint32_t length;
    std::uint8_t finetune;  // 0..15, the PeriodTable row
    std::int32_t volume;    // 0..64
    std::uint32_t loop_start;
    std::uint32_t loop_length;
};

// A pattern cell as the loader leaves it in the image: the file's four bytes, rearranged.
struct PatternCell {
    std::uint8_t sample;   // 0 none, 1..31 a slot
    std::uint8_t note;     // 0..83 a PeriodTable index, NO_NOTE (84) none
    std::uint8_t command;  // 0..15
    std::uint8_t param;    // xx: high digit x, low digit y
};
static_assert(sizeof(PatternCell) == CELL_BYTES);

// What the replay engine plays from, valid from a successful pt_takemod until the next call.
struct ModuleTables {
    std::array<SampleInfo, SAMPLE_SLOTS> samples;           // entry 0 stays zero
    std::uint8_t song_length;                               // order entries played, 0..128
    std::uint32_t restart_pos;                              // 0..126
    std::array<std::uint8_t, ORDER_ENTRIES> order_table;    // pattern numbers 0..127
    std::uint32_t num_channels;                             // 0 when nothing was taken
    std::array<std::uint8_t*, ORDER_ENTRIES> pattern_data;  // pattern p's first cell, inside the image
};

// Why an image cannot be taken.
enum class ModuleFault {
    none,
    short_header,  // shorter than the 1084-byte header
    unknown_tag,   // the tag is in no entry of the tag table
    bad_order,     // an order-table entry names a pattern above 127
    cut_short,     // shorter than its header, patterns and samples announce
};

// What an image's header announces, and whether the image holds it.
struct ModuleLayout {
    ModuleFault fault;
    std::uint32_t channels;       // from the tag; 0 when unknown
    std::uint32_t patterns;       // highest order-table entry + 1
    std::size_t announced_bytes;  // header + patterns + sample data
};

// Reads the header of the size bytes at image, changing nothing: pt_takemod takes the image exactly when the
// fault is none. Any thread.
ModuleLayout inspect_module(const std::uint8_t* image, std::size_t size);

// The most bytes a header can announce: 128 patterns of 32 channels and 31 samples of 65535 words.
inline constexpr std::size_t MODULE_MAX_BYTES =
    MODULE_HEADER_BYTES + std::size_t{ORDER_ENTRIES} * MAX_CHANNELS * ROWS_PER_PATTERN * CELL_BYTES +
    std::size_t{SAMPLE_SLOTS - 1} * 2 * 65535;

// Takes the module of size bytes at image: reads its header, converts its patterns in place and defines its
// samples (define_sample in slot order, then set_channel_count). Returns 1, or 0 with nothing converted or
// defined when the tag is unknown, the image is shorter than its header, patterns and samples announce, or an
// order-table entry is above 127. The image must stay in place, unchanged, while the module plays, and the
// byte after its end must be readable (a sample that loops to the image's end plays it; keep zero bytes
// there). An image can be taken once: a second call would read converted cells. Main thread, before playback.
int pt_takemod(std::uint8_t* image, std::size_t size);

// Converts the 64 x num_channels cells from cells on from the file's layout to PatternCell, in place.
// Sample numbers above 31 become 0. Main thread (pt_takemod).
void pt_convertpattern(std::uint8_t* cells);

// The tables of the last pt_takemod. Audio thread during playback.
const ModuleTables& module_tables();

// The cell at cells (a pointer into converted pattern data).
inline PatternCell read_cell(const std::uint8_t* cells)
{
    return PatternCell{cells[0], cells[1], cells[2], cells[3]};
}
