// Test helper: modules from text, and a recording VoiceDriver.
#include "tests/player/module_builder.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "player/periods.h"
#include "player/replay.h"
#include "sound/voice_driver.h"

namespace {

// Number of zero bytes that ModuleImageBuffer appends after the module image; the stored size
// leaves them out.
constexpr std::size_t PADDING = 16;

// Accepts upper- and lower-case hex digits and throws std::invalid_argument on anything else, so a
// typo in a test pattern fails loudly instead of becoming a zero.
int hex_digit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    throw std::invalid_argument(std::string("not a hex digit: ") + c);
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// Shared state for every lambda in RecordingTable and every RecordingDriver, since it is a single
// namespace-scope object. calls holds one text line per driver call in call order; data holds each
// sample pointer passed to the define callback.
struct Recorder {
    std::vector<std::string> calls;
    std::vector<const std::int8_t*> data;
};
Recorder recorder;

void add(std::string text)
{
    recorder.calls.push_back(std::move(text));
}

// Entries are positional, so each lambda must sit in the same order as the VoiceDriver members it
// fills. Each one formats its arguments as a short prefixed line such as "vol 64".
const VoiceDriver RecordingTable = {
    [](std::int32_t slot, const std::int8_t* data, std::uint32_t length, std::uint32_t loop_start,
       std::uint32_t loop_end, std::int32_t looped) {
        recorder.data.push_back(data);
        add("def " + std::to_string(slot) + " len " + std::to_string(length) + " ls " +
            std::to_string(loop_start) + " le " + std::to_string(loop_end) + " loop " +
            std::to_string(looped));
    },
    [](std::int32_t index) { add("sel " + std::to_string(index)); },
    [](std::int32_t slot) { add("smp " + std::to_string(slot)); },
    [](std::int32_t period) { add("per " + std::to_string(period)); },
    [](std::int32_t volume) { add("vol " + std::to_string(volume)); },
    [](std::uint32_t offset) { add("ofs " + std::to_string(offset)); },
    [](std::int32_t volume) { add("mvol " + std::to_string(volume)); },
    [](std::int32_t count) { add("chn " + std::to_string(count)); },
    [] { add("reset"); },
};

}  // namespace

// Maps a three-character name to (octave + 1) * 12 + semitone. For example, "C#3" gives semitone 1
// and octave 3, so (3 + 1) * 12 + 1 = 49. Octaves 0 to 5 give indices 12 to 71.
std::int32_t note_index(std::string_view name)
{
    static constexpr std::string_view names[12] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                                   "F#", "G-", "G#", "A-", "A#", "B-"};
    if (name.size() != 3) throw std::invalid_argument("bad note " + std::string(name));
    for (int semitone = 0; semitone < 12; ++semitone) {
        if (name.substr(0, 2) == names[semitone]) {
            const int octave = name[2] - '0';
            if (octave < 0 || octave > 5) throw std::invalid_argument("bad octave " + std::string(name));
            return (octave + 1) * 12 + semitone;
        }
    }
    throw std::invalid_argument("bad note " + std::string(name));
}

ModuleBuilder::ModuleBuilder()
{
    // Slot 1 gets a non-empty default, so rows that name sample 01 have data without further
    // setup. build skips slot 0.
    samples[1] = TestSample{2000, 0, 64, 0, 0};
}

ModuleBuilder& ModuleBuilder::sample(int slot, const TestSample& s)
{
    // at() throws std::out_of_range for a slot outside the array.
    samples.at(static_cast<std::size_t>(slot)) = s;
    return *this;
}

// Replaces the whole order list: unused entries are zeroed and song_length becomes the number of
// entries given. Too many entries throw from at().
ModuleBuilder& ModuleBuilder::order(std::initializer_list<int> entries)
{
    orders.fill(0);
    std::size_t i = 0;
    for (int entry : entries) orders.at(i++) = static_cast<std::uint8_t>(entry);
    song_length = static_cast<std::uint8_t>(entries.size());
    return *this;
}

// Each pattern is channels * 256 bytes, which is 64 rows of 4-byte cells. Patterns are created
// zero-filled on first touch, including any lower-numbered ones. With 4 channels, row 2, channel
// 1, the cell starts at (2 * 4 + 1) * 4 = 36.
ModuleBuilder& ModuleBuilder::raw_cell(int pattern, int row, int channel, std::array<std::uint8_t, 4> bytes)
{
    const std::size_t pattern_bytes = static_cast<std::size_t>(channels) * 256;
    while (patterns.size() <= static_cast<std::size_t>(pattern)) {
        patterns.emplace_back(pattern_bytes, 0);
    }
    std::copy(bytes.begin(), bytes.end(),
              patterns[static_cast<std::size_t>(pattern)].begin() + (row * channels + channel) * 4);
    return *this;
}

// Cells are split on '|', trimmed, and assigned to channels from 0 upward. A trailing bar ends the
// loop, but an empty cell between bars fails the 10-character check.
ModuleBuilder& ModuleBuilder::row(int pattern, int row, std::string_view text)
{
    int channel = 0;
    while (!text.empty()) {
        const std::size_t bar = text.find('|');
        const std::string_view cell = trim(text.substr(0, bar));
        text = bar == std::string_view::npos ? std::string_view{} : text.substr(bar + 1);
        if (cell.size() != 10)
            throw std::invalid_argument("cell must read 'C-2 01 A10': " + std::string(cell));
        const std::string_view note = cell.substr(0, 3);
        const std::string_view sample = cell.substr(4, 2);
        const std::string_view effect = cell.substr(7, 3);
        // "---" means no note (period 0). Otherwise the period comes from the first row of
        // PeriodTable.
        const std::uint32_t period =
            note == "---" ? 0 : PeriodTable[0][static_cast<std::size_t>(note_index(note))];
        const std::uint32_t slot =
            sample == ".." ? 0 : static_cast<std::uint32_t>(hex_digit(sample[0]) * 16 + hex_digit(sample[1]));
        std::uint32_t command = 0;
        std::uint32_t param = 0;
        if (effect != "...") {
            command = static_cast<std::uint32_t>(hex_digit(effect[0]));
            param = static_cast<std::uint32_t>(hex_digit(effect[1]) * 16 + hex_digit(effect[2]));
        }
        // Packs the cell as upper sample nibble plus period bits 8-11, then the period's low byte,
        // then lower sample nibble plus command, then param. For example, sample 0x1A, period
        // 0x1AC, effect A10 gives 0x11 0xAC 0xAA 0x10.
        raw_cell(
            pattern, row, channel++,
            {static_cast<std::uint8_t>((slot & 0xF0) | (period >> 8)),
             static_cast<std::uint8_t>(period & 0xFF),
             static_cast<std::uint8_t>(((slot & 0x0F) << 4) | command), static_cast<std::uint8_t>(param)});
    }
    return *this;
}

std::vector<std::uint8_t> ModuleBuilder::build() const
{
    // The header is 1084 bytes. 31 sample headers of 30 bytes start at offset 20, and the fields
    // at 22-29 store length, loop start and loop length as big-endian halves.
    std::vector<std::uint8_t> file(1084, 0);
    for (int slot = 1; slot < 32; ++slot) {
        const TestSample& s = samples[static_cast<std::size_t>(slot)];
        std::uint8_t* h = &file[20 + 30 * static_cast<std::size_t>(slot - 1)];
        h[22] = static_cast<std::uint8_t>(s.length / 2 >> 8);
        h[23] = static_cast<std::uint8_t>(s.length / 2);
        h[24] = s.finetune_byte;
        h[25] = s.volume;
        h[26] = static_cast<std::uint8_t>(s.loop_start / 2 >> 8);
        h[27] = static_cast<std::uint8_t>(s.loop_start / 2);
        h[28] = static_cast<std::uint8_t>(s.loop_length / 2 >> 8);
        h[29] = static_cast<std::uint8_t>(s.loop_length / 2);
    }
    file[950] = song_length;
    file[951] = restart;
    std::copy(orders.begin(), orders.end(), file.begin() + 952);
    std::copy(tag.begin(), tag.begin() + 4, file.begin() + 1080);
    // All order entries are scanned, not just the first song_length, so the highest one sets how
    // many patterns are written. Patterns never filled by raw_cell are emitted as zeros.
    const std::size_t count = static_cast<std::size_t>(*std::max_element(orders.begin(), orders.end())) + 1;
    const std::size_t pattern_bytes = static_cast<std::size_t>(channels) * 256;
    for (std::size_t p = 0; p < count; ++p) {
        if (p < patterns.size()) {
            file.insert(file.end(), patterns[p].begin(), patterns[p].end());
        } else {
            file.insert(file.end(), pattern_bytes, 0);
        }
    }
    for (int slot = 1; slot < 32; ++slot) {
        for (std::uint32_t i = 0; i < samples[static_cast<std::size_t>(slot)].length; ++i) {
            // Each sample byte is (slot + i) truncated to 8 bits, so a recorded data pointer can
            // be checked against its slot and offset.
            file.push_back(static_cast<std::uint8_t>(slot + i));
        }
    }
    return file;
}

ModuleImageBuffer::ModuleImageBuffer(std::vector<std::uint8_t> file)
    : bytes(std::move(file)), size(bytes.size())
{
    // size is captured before the resize, so it still reports only the module's own length.
    bytes.resize(size + PADDING, 0);
}

RecordingDriver::RecordingDriver()
{
    // Clears leftovers from any earlier driver before the table goes live.
    recorder = Recorder{};
    install_voice_driver(&RecordingTable);
}

RecordingDriver::~RecordingDriver()
{
    install_voice_driver(nullptr);
}

std::vector<std::string>& RecordingDriver::calls()
{
    return recorder.calls;
}

std::vector<const std::int8_t*>& RecordingDriver::sample_data()
{
    return recorder.data;
}

void RecordingDriver::clear()
{
    recorder = Recorder{};
}

// Only calls is cleared, so the result holds just this pt_tick's calls while sample_data keeps
// accumulating. Lines are kept if they start with any prefix in keep, or all lines if keep is
// empty. For example, {"per", "vol"} keeps "vol 64" but drops "sel 0".
std::vector<std::string> RecordingDriver::tick(std::vector<std::string_view> keep)
{
    recorder.calls.clear();
    pt_tick();
    std::vector<std::string> kept;
    for (const std::string& call : recorder.calls) {
        const bool wanted =
            keep.empty() || std::any_of(keep.begin(), keep.end(), [&](std::string_view prefix) {
                return call.compare(0, prefix.size(), prefix) == 0;
            });
        if (wanted) kept.push_back(call);
    }
    return kept;
}
