// Writes the song and its samples as one "M.K." module file.
#include "content/music/module_format.h"

#include <cstring>
#include <stdexcept>

namespace music {

namespace {

// Halves a byte count into a word count and writes it high byte first: 1000 bytes become 500
// words, stored as 0x01 0xF4.
void put_word(std::vector<std::uint8_t>& file, std::uint32_t bytes)
{
    // Lengths and loop points are stored in 16-bit words, big-endian.
    const std::uint32_t words = bytes / 2;
    file.push_back(static_cast<std::uint8_t>(words >> 8));
    file.push_back(static_cast<std::uint8_t>(words & 0xFF));
}

}  // namespace

std::array<std::uint8_t, CELL_BYTES> encode_cell(const Cell& cell)
{
    // A cell with no note stores period 0; otherwise the note indexes the period table.
    const int period = cell.note == NO_NOTE ? 0 : NotePeriods[static_cast<std::size_t>(cell.note)];
    // The sample number is split across two nibbles, for example sample 0x13, period 0x1AC,
    // command 0xC and parameter 0x40 give the bytes 0x11 0xAC 0x3C 0x40.
    return {
        static_cast<std::uint8_t>((cell.sample & 0xF0) | (period >> 8)),
        static_cast<std::uint8_t>(period & 0xFF),
        static_cast<std::uint8_t>(((cell.sample & 0x0F) << 4) | (cell.command & 0x0F)),
        static_cast<std::uint8_t>(cell.parameter & 0xFF),
    };
}

std::vector<std::uint8_t> write_module(const Song& song, const std::array<SampleSlot, SAMPLE_SLOTS>& samples)
{
    if (song.orders.empty() || song.orders.size() > ORDER_SLOTS) {
        throw std::runtime_error("the order list must hold 1 to 128 entries");
    }
    // The 20-byte title stays all zeros; the 30-byte sample headers follow it, and their order and
    // sizes fix every later offset in the file.
    std::vector<std::uint8_t> file(20, 0);
    for (const SampleSlot& slot : samples) {
        if (slot.name.size() > SAMPLE_NAME_BYTES) {
            throw std::runtime_error("sample name longer than 22 bytes: " + slot.name);
        }
        if (slot.data.size() % 2 != 0 || slot.data.size() > 2 * 65535 || slot.loop_start % 2 != 0 ||
            slot.loop_length % 2 != 0 || slot.loop_length < 2) {
            throw std::runtime_error("sample " + slot.name + ": lengths and loop points must be even words");
        }
        // A loop length of 2 marks a one-shot sample, so its loop start is not checked against the
        // data.
        if (slot.loop_length > 2 && slot.loop_start + slot.loop_length > slot.data.size()) {
            throw std::runtime_error("sample " + slot.name + ": the loop runs past the end of the sample");
        }
        const std::size_t at = file.size();
        file.resize(at + SAMPLE_NAME_BYTES, 0);
        // Shorter names are padded with the zeros from resize; a 22-byte name has no terminator.
        std::memcpy(&file[at], slot.name.data(), slot.name.size());
        put_word(file, static_cast<std::uint32_t>(slot.data.size()));
        // Only the low nibble is kept, so a finetune of -1 is stored as 0x0F.
        file.push_back(static_cast<std::uint8_t>(slot.finetune & 0x0F));
        file.push_back(static_cast<std::uint8_t>(slot.volume));
        put_word(file, slot.loop_start);
        put_word(file, slot.loop_length);
    }
    file.push_back(static_cast<std::uint8_t>(song.orders.size()));
    file.push_back(static_cast<std::uint8_t>(song.restart));
    for (int i = 0; i < ORDER_SLOTS; ++i) {
        const std::size_t index = static_cast<std::size_t>(i);
        // Order entries past the song's length are written as pattern 0.
        file.push_back(static_cast<std::uint8_t>(index < song.orders.size() ? song.orders[index] : 0));
    }
    for (char c : {'M', '.', 'K', '.'}) {
        file.push_back(static_cast<std::uint8_t>(c));
    }
    for (const Pattern& pattern : song.patterns) {
        for (const Cell& cell : pattern) {
            const auto bytes = encode_cell(cell);
            file.insert(file.end(), bytes.begin(), bytes.end());
        }
    }
    // Sample data comes last, in slot order, each signed point stored as its two's-complement
    // byte.
    for (const SampleSlot& slot : samples) {
        for (std::int8_t value : slot.data) {
            file.push_back(static_cast<std::uint8_t>(value));
        }
    }
    return file;
}

}  // namespace music
