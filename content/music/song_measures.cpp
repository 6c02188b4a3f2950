// The measures of a module's notes and effects, read straight from its pattern cells.
#include "content/music/song_measures.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>

namespace music {

namespace {

constexpr std::size_t HEADER = 1084;
constexpr int ROWS = 64;
constexpr double PERIOD_CLOCK = 3546836.0;

struct SampleHeader {
    std::uint32_t length = 0;  // bytes
    bool looped = false;
};

struct Cell {
    int sample = 0;
    int period = 0;
    int command = 0;
    int parameter = 0;
};

struct Module {
    int channels = 0;
    int song_length = 0;
    std::array<int, 128> orders{};
    int patterns = 0;
    std::array<SampleHeader, 32> samples{};
    std::span<const std::uint8_t> bytes;

    Cell cell(int pattern, int row, int channel) const
    {
        const std::size_t at = HEADER + (static_cast<std::size_t>(pattern) * ROWS * channels +
                                         static_cast<std::size_t>(row * channels + channel)) *
                                            4;
        const std::uint8_t* c = &bytes[at];
        return Cell{(c[0] & 0xF0) | (c[2] >> 4), (c[0] & 0x0F) << 8 | c[1], c[2] & 0x0F, c[3]};
    }
};

int tag_channels(const std::uint8_t* tag)
{
    const std::string t(reinterpret_cast<const char*>(tag), 4);
    if (t == "M.K." || t == "M!K!" || t == "FLT4" || t == "4CHN") {
        return 4;
    }
    if (t == "FLT8" || t == "OCTA") {
        return 8;
    }
    if (t[1] == 'C' && t[2] == 'H' && t[3] == 'N' && t[0] >= '2' && t[0] <= '9') {
        return t[0] - '0';
    }
    if (t[2] == 'C' && t[3] == 'H' && t[0] >= '1' && t[0] <= '3' && t[1] >= '0' && t[1] <= '9') {
        const int n = (t[0] - '0') * 10 + (t[1] - '0');
        return n <= 32 ? n : 0;
    }
    return 0;
}

Module read_module(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < HEADER) {
        throw ModuleFormatError("shorter than a module's header (1084 bytes)");
    }
    Module m;
    m.bytes = bytes;
    m.channels = tag_channels(&bytes[1080]);
    if (m.channels == 0) {
        throw ModuleFormatError("no four-byte module tag (M.K., FLT8, 8CHN ... 32CH) at byte 1080");
    }
    m.song_length = std::min<int>(bytes[950], 128);
    for (int i = 0; i < 128; ++i) {
        m.orders[static_cast<std::size_t>(i)] = bytes[952 + static_cast<std::size_t>(i)] & 0x7F;
        m.patterns = std::max(m.patterns, m.orders[static_cast<std::size_t>(i)] + 1);
    }
    if (bytes.size() < HEADER + static_cast<std::size_t>(m.patterns) * ROWS * m.channels * 4) {
        throw ModuleFormatError("the file ends inside its patterns");
    }
    for (int s = 1; s <= 31; ++s) {
        const std::size_t at = 20 + 30 * static_cast<std::size_t>(s - 1);
        SampleHeader& h = m.samples[static_cast<std::size_t>(s)];
        h.length = 2u * (static_cast<std::uint32_t>(bytes[at + 22]) << 8 | bytes[at + 23]);
        h.looped = 2u * (static_cast<std::uint32_t>(bytes[at + 28]) << 8 | bytes[at + 29]) > 2;
    }
    return m;
}

// The note index of a period, 0 = C-1 (period 856), by equal temperament: finetunes and the few periods off
// the table land on the nearest note.
int period_note(int period)
{
    return static_cast<int>(std::lround(12.0 * std::log2(856.0 / period)));
}

// One row as it plays: where it lies and when it starts.
struct PlayedRow {
    int order = 0;
    int pattern = 0;
    int row = 0;
    std::int64_t tick = 0;  // ticks from the song's start to the row's first tick
    int speed = 6;
};

std::vector<PlayedRow> played_rows(const Module& m, std::int64_t& end_tick)
{
    std::vector<PlayedRow> rows;
    int speed = 6;
    std::int64_t tick = 0;
    int start_row = 0;
    for (int order = 0; order < m.song_length; ++order) {
        const int pattern = m.orders[static_cast<std::size_t>(order)];
        int next_start = 0;
        for (int row = start_row; row < ROWS; ++row) {
            int delay = 0;
            bool leaves = false;
            for (int c = 0; c < m.channels; ++c) {
                const Cell cell = m.cell(pattern, row, c);
                if (cell.command == 0xF && cell.parameter > 0 && cell.parameter < 32) {
                    speed = cell.parameter;
                } else if (cell.command == 0xE && cell.parameter >> 4 == 0xE) {
                    delay = std::max(delay, cell.parameter & 0x0F);
                } else if (cell.command == 0xD) {
                    leaves = true;
                    next_start = std::min((cell.parameter >> 4) * 10 + (cell.parameter & 0x0F), ROWS - 1);
                } else if (cell.command == 0xB) {
                    leaves = true;
                }
            }
            rows.push_back(PlayedRow{order, pattern, row, tick, speed});
            tick += static_cast<std::int64_t>(speed) * (delay + 1);
            if (leaves) {
                break;
            }
        }
        start_row = next_start;
    }
    end_tick = tick;
    return rows;
}

bool is_volume_slide(const Cell& c)
{
    switch (c.command) {
        case 0xA:
        case 0x5:
        case 0x6:
            return c.parameter != 0;
        case 0xE:
            return (c.parameter >> 4) == 0xA || (c.parameter >> 4) == 0xB;
        default:
            return false;
    }
}

bool is_note_cut(const Cell& c)
{
    return c.command == 0xE && (c.parameter >> 4) == 0xC && (c.parameter & 0x0F) != 0;
}

// The tick within its row at which an ECx or EDx acts at the given speed (Part of the replay: x beyond the
// row's last tick acts on the last).
int effect_tick(int x, int speed)
{
    return x >= speed ? speed - 1 : x;
}

}  // namespace

std::array<char, 4> note_name(int note)
{
    static constexpr const char* Names[12] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                              "F#", "G-", "G#", "A-", "A#", "B-"};
    const int octave = (note >= 0 ? note / 12 : (note - 11) / 12) + 1;
    const int within = note - (octave - 1) * 12;
    std::array<char, 4> name{};
    name[0] = Names[within][0];
    name[1] = Names[within][1];
    name[2] = static_cast<char>('0' + std::clamp(octave, 0, 9));
    return name;
}

SongMeasures measure_song(std::span<const std::uint8_t> module, const MeasureChoices& choices)
{
    const Module m = read_module(module);
    std::int64_t end_tick = 0;
    const std::vector<PlayedRow> rows = played_rows(m, end_tick);

    SongMeasures out;
    out.channels = m.channels;
    out.rows = static_cast<int>(rows.size());

    // Every note as it is struck: the sample it plays (the cell's, or the channel's last) and its note.
    std::map<int, std::set<int>> notes_of;  // sample -> distinct notes
    std::map<int, std::vector<int>> onsets_of;
    std::vector<int> current(static_cast<std::size_t>(m.channels), 0);
    for (const PlayedRow& r : rows) {
        bool slide = false;
        bool cut = false;
        for (int c = 0; c < m.channels; ++c) {
            const Cell cell = m.cell(r.pattern, r.row, c);
            if (cell.sample != 0) {
                current[static_cast<std::size_t>(c)] = cell.sample;
            }
            const int sample = current[static_cast<std::size_t>(c)];
            if (cell.period != 0 && sample != 0 && m.samples[static_cast<std::size_t>(sample)].length > 2) {
                notes_of[sample].insert(period_note(cell.period));
                onsets_of[sample].push_back(period_note(cell.period));
            }
            slide = slide || is_volume_slide(cell);
            cut = cut || is_note_cut(cell);
        }
        out.slide_rows += slide ? 1 : 0;
        out.cut_rows += cut ? 1 : 0;
    }

    // The drums: as chosen, or the one-shots struck on one or two notes.
    if (!choices.drums.empty()) {
        out.drums = choices.drums;
    } else {
        for (const auto& [sample, notes] : notes_of) {
            if (!m.samples[static_cast<std::size_t>(sample)].looped && notes.size() <= 2) {
                out.drums.push_back(sample);
            }
        }
    }
    const auto is_drum = [&](int sample) {
        return std::find(out.drums.begin(), out.drums.end(), sample) != out.drums.end();
    };

    // The notes of everything else.
    std::set<int> distinct;
    double note_sum = 0.0;
    int note_count = 0;
    for (const auto& [sample, notes] : notes_of) {
        if (is_drum(sample)) {
            continue;
        }
        distinct.insert(notes.begin(), notes.end());
        for (int n : onsets_of[sample]) {
            note_sum += n;
            ++note_count;
        }
        const int range = *notes.rbegin() - *notes.begin();
        if (range > out.widest_range) {
            out.widest_range = range;
            out.widest_sample = sample;
        }
    }
    out.distinct_notes = static_cast<int>(distinct.size());
    for (int n : distinct) {
        out.pitch_classes_used[static_cast<std::size_t>(((n % 12) + 12) % 12)] = true;
    }
    out.pitch_classes =
        static_cast<int>(std::count(out.pitch_classes_used.begin(), out.pitch_classes_used.end(), true));

    if (choices.lead != 0) {
        out.lead = choices.lead;
    } else if (note_count > 0) {
        const double average = note_sum / note_count;
        std::size_t most = 0;
        for (const auto& [sample, notes] : notes_of) {
            const std::vector<int>& onsets = onsets_of[sample];
            if (is_drum(sample) || notes.size() < 3) {
                continue;
            }
            const std::size_t high = static_cast<std::size_t>(
                std::count_if(onsets.begin(), onsets.end(), [&](int n) { return n > average; }));
            if (high > most) {
                most = high;
                out.lead = sample;
            }
        }
    }
    if (const auto lead = notes_of.find(out.lead); lead != notes_of.end()) {
        out.lead_range = *lead->second.rbegin() - *lead->second.begin();
    }

    // The drums' hits, channel by channel: a hit rings from its start until the channel's next note starts,
    // a note cut or a zero volume silences it, or the song ends.
    std::map<int, DrumRing> rings;
    std::set<int> drum_channels;
    for (int c = 0; c < m.channels; ++c) {
        int sample = 0;
        bool ringing = false;
        std::int64_t started = 0;
        double full_ticks = 0.0;
        int ring_sample = 0;
        const auto silence = [&](std::int64_t at) {
            if (ringing) {
                DrumRing& ring = rings[ring_sample];
                ring.sample = ring_sample;
                ring.hits += 1;
                ring.ringing += static_cast<double>(at - started) >= 0.5 * full_ticks ? 1 : 0;
                ringing = false;
            }
        };
        for (const PlayedRow& r : rows) {
            const Cell cell = m.cell(r.pattern, r.row, c);
            if (cell.sample != 0) {
                sample = cell.sample;
            }
            const bool delayed = cell.command == 0xE && (cell.parameter >> 4) == 0xD;
            if (cell.period != 0 && !(delayed && (cell.parameter & 0x0F) == 0)) {
                const std::int64_t at = r.tick + (delayed ? effect_tick(cell.parameter & 0x0F, r.speed) : 0);
                silence(at);
                if (is_drum(sample) && m.samples[static_cast<std::size_t>(sample)].length > 2) {
                    std::uint32_t length = m.samples[static_cast<std::size_t>(sample)].length;
                    const std::uint32_t offset = cell.command == 0x9 ? 256u * cell.parameter : 0u;
                    length = offset < length ? length - offset : 0;
                    const double seconds = length / (PERIOD_CLOCK / cell.period);
                    full_ticks = seconds * choices.tick_rate;
                    started = at;
                    ring_sample = sample;
                    ringing = true;
                    drum_channels.insert(c);
                    // A retrigger strikes the drum again every x ticks of the row, each stroke a hit of its
                    // own.
                    const int every =
                        cell.command == 0xE && (cell.parameter >> 4) == 0x9 ? cell.parameter & 0x0F : 0;
                    for (int t = every; every > 0 && !delayed && t < r.speed; t += every) {
                        silence(r.tick + t);
                        started = r.tick + t;
                        ringing = true;
                    }
                }
            }
            if (is_note_cut(cell)) {
                silence(r.tick + effect_tick(cell.parameter & 0x0F, r.speed));
            } else if (cell.command == 0xC && cell.parameter == 0) {
                silence(r.tick);
            }
        }
        silence(end_tick);
    }
    for (const auto& [sample, ring] : rings) {
        out.drum_rings.push_back(ring);
        out.drum_hits += ring.hits;
        out.drum_hits_ringing += ring.ringing;
    }
    out.drum_channels.assign(drum_channels.begin(), drum_channels.end());
    return out;
}

SectionLikeness compare_orders(std::span<const std::uint8_t> module, std::span<const int> later,
                               std::span<const int> earlier)
{
    const Module m = read_module(module);
    SectionLikeness likeness;
    for (std::size_t i = 0; i < later.size() && i < earlier.size(); ++i) {
        const int a = m.orders[static_cast<std::size_t>(later[i] & 0x7F)];
        const int b = m.orders[static_cast<std::size_t>(earlier[i] & 0x7F)];
        for (int row = 0; row < ROWS; ++row) {
            for (int c = 0; c < m.channels; ++c) {
                const Cell x = m.cell(a, row, c);
                if (x.period == 0) {
                    continue;
                }
                const Cell y = m.cell(b, row, c);
                likeness.note_cells += 1;
                likeness.equal_cells += (x.period == y.period && x.sample == y.sample) ? 1 : 0;
            }
        }
    }
    return likeness;
}

}  // namespace music
