// Test helper: writes a small tracker module from a few rows of text, and records the VoiceDriver calls that
// the player makes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One sample header; lengths in bytes (even).
struct TestSample {
    std::uint32_t length = 0;
    std::uint8_t finetune_byte = 0;
    std::uint8_t volume = 64;
    std::uint32_t loop_start = 0;
    std::uint32_t loop_length = 0;
};

// A module in the file's layout. Cells are written as text, one row at a time:
//   "C-2 01 A10 | --- .. ... | ..."   note (C-1 is period 856), sample number (hex), effect (hex), per
//   channel.
// Octaves 0 to 5 are the note indices 12 to 83; "---" is no note, ".." no sample, "..." effect 000.
struct ModuleBuilder {
    std::string tag = "M.K.";
    int channels = 4;
    std::array<TestSample, 32> samples{};
    std::uint8_t song_length = 1;
    std::uint8_t restart = 0;
    std::array<std::uint8_t, 128> orders{};
    std::vector<std::vector<std::uint8_t>> patterns;  // file cells, 64 x channels x 4 bytes each

    ModuleBuilder();
    ModuleBuilder& sample(int slot, const TestSample& s);
    ModuleBuilder& order(std::initializer_list<int> entries);  // sets song_length too
    ModuleBuilder& row(int pattern, int row, std::string_view text);
    ModuleBuilder& raw_cell(int pattern, int row, int channel, std::array<std::uint8_t, 4> bytes);

    // The whole file: header, the patterns the order table needs, sample data (byte i of slot s is s + i).
    std::vector<std::uint8_t> build() const;
};

// A built module with the zero bytes after it that the sound output may read.
struct ModuleImageBuffer {
    std::vector<std::uint8_t> bytes;
    std::size_t size;
    explicit ModuleImageBuffer(std::vector<std::uint8_t> file);
    std::uint8_t* data() { return bytes.data(); }
};

// The period of note text such as "C-2" at finetune 0 (for expectations).
std::int32_t note_index(std::string_view name);

// Installs a VoiceDriver that records every call as text: "sel 0", "smp 1", "per 428", "vol 64", "ofs 0",
// "def 1 len 2000 ls 0 le 2 loop 0", "chn 4". Uninstalls on destruction.
struct RecordingDriver {
    RecordingDriver();
    ~RecordingDriver();
    RecordingDriver(const RecordingDriver&) = delete;
    RecordingDriver& operator=(const RecordingDriver&) = delete;

    std::vector<std::string>& calls();
    std::vector<const std::int8_t*>& sample_data();  // the data pointer of every define_sample, in order
    void clear();
    // The calls of one pt_tick; with keep non-empty, only those that start with one of its prefixes.
    std::vector<std::string> tick(std::vector<std::string_view> keep = {});
};
