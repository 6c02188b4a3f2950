// The module loader: header, tag, pattern conversion in place and sample definitions.
#include "player/loader.h"

#include <cstring>

#include "player/periods.h"
#include "player/player_driver.h"

namespace {

struct TagEntry {
    char tag[5];
    std::uint32_t channels;
};

// The first entry whose tag matches wins; "STOP" ends the walk and stands for every unknown tag.
constexpr TagEntry TagTable[] = {
    {"2CHN", 2},  {"4CHN", 4},  {"M.K.", 4},  {"M!K!", 4},  {"FLT4", 4},  {"FLT8", 8},
    {"OCTA", 8},  {"6CHN", 6},  {"8CHN", 8},  {"10CH", 10}, {"12CH", 12}, {"14CH", 14},
    {"16CH", 16}, {"18CH", 18}, {"20CH", 20}, {"22CH", 22}, {"24CH", 24}, {"26CH", 26},
    {"28CH", 28}, {"30CH", 30}, {"32CH", 32}, {"STOP", 0},
};
static_assert(std::size(TagTable) == 22);

constexpr std::size_t TITLE_BYTES = 20;
constexpr std::size_t SAMPLE_NAME_BYTES = 22;
constexpr int SAMPLE_HEADERS = SAMPLE_SLOTS - 1;
constexpr std::size_t PATTERN_ROW_CELLS =
    ROWS_PER_PATTERN * CELL_BYTES;  // 256 bytes per channel of a pattern
constexpr std::int32_t MAX_VOLUME = 64;
constexpr std::uint32_t RESTART_LIMIT = 127;  // restart bytes from here on mean "none" and become 0
constexpr std::uint32_t LOOP_MIN_BYTES = 2;   // a loop of one word or less does not loop
constexpr std::uint32_t LAST_PATTERN = ORDER_ENTRIES - 1;
constexpr std::size_t SAMPLE_HEADER_BYTES = 30;
constexpr std::size_t ORDER_TABLE_OFFSET = TITLE_BYTES + SAMPLE_HEADERS * SAMPLE_HEADER_BYTES + 2;
constexpr std::size_t TAG_OFFSET = ORDER_TABLE_OFFSET + ORDER_ENTRIES;
static_assert(TAG_OFFSET + 4 == MODULE_HEADER_BYTES);

struct LoaderState {
    ModuleTables tables;
    std::uint8_t* image;
};

LoaderState loader;

// Reads the header's fields in file order; the header's size is checked before the first read.
struct Cursor {
    const std::uint8_t* image;
    std::size_t offset;

    std::uint32_t byte() { return image[offset++]; }
    std::uint32_t word()
    {
        const std::uint32_t value = (static_cast<std::uint32_t>(image[offset]) << 8) | image[offset + 1];
        offset += 2;
        return value;
    }
    void skip(std::size_t bytes) { offset += bytes; }
};

std::uint32_t channels_for_tag(const std::uint8_t* tag)
{
    for (const TagEntry& entry : TagTable) {
        if (entry.channels == 0 || std::memcmp(tag, entry.tag, 4) == 0) {
            return entry.channels;
        }
    }
    return 0;
}

// Row 0 of the period table, searched for the first period at or below p; NO_NOTE when p is below them all.
std::uint8_t note_for_period(std::uint32_t period)
{
    const PeriodRow& row = PeriodTable[0];
    for (int note = 0; note < NOTE_COUNT; ++note) {
        if (row[note] <= period) {
            return static_cast<std::uint8_t>(note);
        }
    }
    return static_cast<std::uint8_t>(NO_NOTE);
}

}  // namespace

const ModuleTables& module_tables()
{
    return loader.tables;
}

void pt_convertpattern(std::uint8_t* cells)
{
    const std::uint32_t count = ROWS_PER_PATTERN * loader.tables.num_channels;
    for (std::uint32_t i = 0; i < count; ++i, cells += CELL_BYTES) {
        const std::uint32_t period = ((cells[0] & 0x0Fu) << 8) | cells[1];
        const std::uint32_t sample = (cells[0] & 0xF0u) | (cells[2] >> 4);
        // Sample numbers above 31 name no slot of the table; they read as no sample.
        cells[0] = static_cast<std::uint8_t>(sample < SAMPLE_SLOTS ? sample : 0);
        cells[1] = note_for_period(period);
        cells[2] = static_cast<std::uint8_t>(cells[2] & 0x0Fu);
    }
}

ModuleLayout inspect_module(const std::uint8_t* image, std::size_t size)
{
    ModuleLayout layout{ModuleFault::short_header, 0, 0, MODULE_HEADER_BYTES};
    if (image == nullptr || size < MODULE_HEADER_BYTES) {
        return layout;
    }
    layout.channels = channels_for_tag(image + TAG_OFFSET);
    if (layout.channels == 0) {
        layout.fault = ModuleFault::unknown_tag;
        return layout;
    }
    std::uint32_t highest_pattern = 0;
    for (int i = 0; i < ORDER_ENTRIES; ++i) {
        const std::uint32_t entry = image[ORDER_TABLE_OFFSET + static_cast<std::size_t>(i)];
        highest_pattern = entry > highest_pattern ? entry : highest_pattern;
    }
    if (highest_pattern > LAST_PATTERN) {
        layout.fault = ModuleFault::bad_order;
        return layout;
    }
    layout.patterns = highest_pattern + 1;
    layout.announced_bytes += std::size_t{layout.patterns} * layout.channels * PATTERN_ROW_CELLS;
    for (int slot = 1; slot <= SAMPLE_HEADERS; ++slot) {
        const std::size_t length_field =
            TITLE_BYTES + static_cast<std::size_t>(slot - 1) * SAMPLE_HEADER_BYTES + SAMPLE_NAME_BYTES;
        layout.announced_bytes += 2 * ((std::size_t{image[length_field]} << 8) | image[length_field + 1]);
    }
    layout.fault = size < layout.announced_bytes ? ModuleFault::cut_short : ModuleFault::none;
    return layout;
}

int pt_takemod(std::uint8_t* image, std::size_t size)
{
    loader = LoaderState{};
    loader.image = image;
    ModuleTables& tables = loader.tables;
    const ModuleLayout layout = inspect_module(image, size);
    if (layout.fault == ModuleFault::short_header) {
        return 0;
    }

    Cursor cursor{image, 0};
    cursor.skip(TITLE_BYTES);
    for (int slot = 1; slot <= SAMPLE_HEADERS; ++slot) {
        SampleInfo& info = tables.samples[slot];
        cursor.skip(SAMPLE_NAME_BYTES);
        info.length = 2 * cursor.word();
        info.finetune = static_cast<std::uint8_t>(cursor.byte() & 0x0Fu);
        const std::int32_t volume = static_cast<std::int32_t>(cursor.byte());
        info.volume = volume > MAX_VOLUME ? MAX_VOLUME : volume;
        info.loop_start = 2 * cursor.word();
        info.loop_length = 2 * cursor.word();
    }
    // More than 128 played entries would run past the order table: the song plays all 128.
    const std::uint32_t song_length = cursor.byte();
    tables.song_length = static_cast<std::uint8_t>(song_length < ORDER_ENTRIES ? song_length : ORDER_ENTRIES);
    const std::uint32_t restart = cursor.byte();
    tables.restart_pos = restart < RESTART_LIMIT ? restart : 0;
    for (std::uint8_t& entry : tables.order_table) {
        entry = static_cast<std::uint8_t>(cursor.byte());
    }
    cursor.skip(4);
    // Everything the header announces must lie inside the image before a byte of it is changed.
    if (layout.fault != ModuleFault::none) {
        return 0;
    }

    const std::uint32_t channels = layout.channels;
    const std::size_t pattern_bytes = channels * PATTERN_ROW_CELLS;
    const std::size_t patterns = layout.patterns;
    tables.num_channels = channels;
    for (std::size_t p = 0; p < patterns; ++p) {
        tables.pattern_data[p] = image + cursor.offset;
        pt_convertpattern(tables.pattern_data[p]);
        cursor.skip(pattern_bytes);
    }

    const VoiceDriver& driver = player_driver();
    for (int slot = 1; slot <= SAMPLE_HEADERS; ++slot) {
        const SampleInfo& info = tables.samples[slot];
        if (info.length == 0) {
            continue;
        }
        std::uint32_t loop_start = info.loop_start;
        std::uint32_t loop_end = info.loop_start + info.loop_length;
        std::int32_t looped = info.loop_length > LOOP_MIN_BYTES ? 1 : 0;
        // The mixer plays every byte up to loop_end: a loop that runs past the sample's end is cut at the end
        // (which plays the byte after it, as every loop to the end does), and one that starts past it is
        // none.
        if (looped != 0 && loop_end > info.length) {
            if (loop_start >= info.length) {
                looped = 0;
                loop_start = 0;
            }
            loop_end = info.length;
        }
        driver.define_sample(slot, reinterpret_cast<const std::int8_t*>(image + cursor.offset), info.length,
                             loop_start, loop_end, looped);
        cursor.skip(info.length);
    }
    driver.set_channel_count(static_cast<std::int32_t>(channels));
    return 1;
}
