// The measures of a module's notes and effects, read straight from its pattern cells.
#include "content/music/song_measures.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <numeric>
#include <set>
#include <string>
#include <tuple>

namespace music {

namespace {

// Offset of the first pattern: the title, 31 sample headers, song length, restart byte, 128 orders
// and the four-byte tag.
constexpr std::size_t HEADER = 1084;
constexpr int ROWS = 64;
constexpr double PERIOD_CLOCK = 3546836.0;

// What the measures need of one sample header: its length doubled from the stored word count,
// looped when the loop length exceeds 2 bytes, and its volume capped at 64.
struct SampleHeader {
    std::uint32_t length = 0;  // bytes
    bool looped = false;
    int volume = 64;
};

struct Cell {
    int sample = 0;
    int period = 0;
    int command = 0;
    int parameter = 0;
};

// The decoded header plus a view of the caller's bytes, which must outlive it. samples is indexed
// by sample number 1..31, with slot 0 left at its defaults, and orders hold pattern numbers masked
// to 0..127.
struct Module {
    int channels = 0;
    int song_length = 0;
    std::array<int, 128> orders{};
    int patterns = 0;
    std::array<SampleHeader, 32> samples{};
    std::span<const std::uint8_t> bytes;

    Cell cell(int pattern, int row, int channel) const
    {
        // Patterns follow the header back to back, each 64 rows of channels four-byte cells. With
        // 4 channels, pattern 2 row 1 channel 3 lies at 1084 + (512 + 7) × 4 = 3160. There is no
        // bounds check here; read_module has checked the size for every pattern up to the highest
        // order entry.
        const std::size_t at = HEADER + (static_cast<std::size_t>(pattern) * ROWS * channels +
                                         static_cast<std::size_t>(row * channels + channel)) *
                                            4;
        const std::uint8_t* c = &bytes[at];
        // The cell's byte layout leaves room for sample numbers up to 255; those past the 31 slots name none.
        const int sample = (c[0] & 0xF0) | (c[2] >> 4);
        // Bytes 0x11 0xAC 0x2A 0x0F decode to sample 0x10 | 0x2 = 18, period 0x1AC = 428, command
        // 0xA and parameter 15.
        return Cell{sample <= 31 ? sample : 0, (c[0] & 0x0F) << 8 | c[1], c[2] & 0x0F, c[3]};
    }
};

// The channel count a tag names, or 0 for an unknown tag. "6CHN" gives 6 and "16CH" gives 16,
// while "39CH" passes the digit checks but exceeds 32 and gives 0.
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
    // Every one of the 128 slots counts toward the pattern count, used or not, so the size check
    // covers patterns named past the song's length.
    for (int i = 0; i < 128; ++i) {
        m.orders[static_cast<std::size_t>(i)] = bytes[952 + static_cast<std::size_t>(i)] & 0x7F;
        m.patterns = std::max(m.patterns, m.orders[static_cast<std::size_t>(i)] + 1);
    }
    if (bytes.size() < HEADER + static_cast<std::size_t>(m.patterns) * ROWS * m.channels * 4) {
        throw ModuleFormatError("the file ends inside its patterns");
    }
    for (int s = 1; s <= 31; ++s) {
        // Sample headers are 30 bytes each from offset 20. Within one, the length word is at +22,
        // the volume at +25 and the loop length at +28, with lengths in two-byte words.
        const std::size_t at = 20 + 30 * static_cast<std::size_t>(s - 1);
        SampleHeader& h = m.samples[static_cast<std::size_t>(s)];
        h.length = 2u * (static_cast<std::uint32_t>(bytes[at + 22]) << 8 | bytes[at + 23]);
        h.looped = 2u * (static_cast<std::uint32_t>(bytes[at + 28]) << 8 | bytes[at + 29]) > 2;
        h.volume = std::min<int>(bytes[at + 25], 64);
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

// Walks the order list once, from order 0 to the song length, giving each played row its start
// tick. Each row lasts speed × (pattern delay + 1) ticks, so speed 6 with EE2 takes 18. Speed
// carries across orders and is set before the row is recorded, so an Fxx applies to its own row.
// Dxx and Bxx both end the pattern, but the walk always continues with the next order, so the list
// plays through once without looping. end_tick receives the tick after the last row.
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
                // Fxx values of 32 and above do not change the speed here.
                if (cell.command == 0xF && cell.parameter > 0 && cell.parameter < 32) {
                    speed = cell.parameter;
                } else if (cell.command == 0xE && cell.parameter >> 4 == 0xE) {
                    delay = std::max(delay, cell.parameter & 0x0F);
                } else if (cell.command == 0xD) {
                    leaves = true;
                    // The break row is two decimal digits, capped at 63: D16 starts the next order
                    // at row 16. With breaks in several channels, the highest channel's row wins.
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
        // A break's start row applies to the next order only; otherwise rows start at 0.
        start_row = next_start;
    }
    end_tick = tick;
    return rows;
}

bool is_volume_slide(const Cell& c)
{
    // Axy, 5xy and 6xy count as slides only with a non-zero parameter; EAx and EBx count even with
    // x = 0.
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
    // At speed 6, ED9 acts on tick 5 and ED3 on tick 3.
    return x >= speed ? speed - 1 : x;
}

// How many ticks a cell's note takes to play its sample through once, from the cell's offset (9xx) on.
double sample_ticks(const SampleHeader& h, const Cell& cell, double tick_rate)
{
    // 9xx skips 256 × xx bytes of the sample, and the rest plays at clock / period points per
    // second. An 8000-byte sample at period 428 plays 8287 points a second, about 0.965 s, which
    // is 39.6 ticks at 41 ticks per second. An offset past the end gives 0.
    const std::uint32_t offset = cell.command == 0x9 ? 256u * cell.parameter : 0u;
    const std::uint32_t length = offset < h.length ? h.length - offset : 0;
    return length / (PERIOD_CLOCK / cell.period) * tick_rate;
}

// What one channel sounds on one played row, as heard at the row's start.
struct Voice {
    int sample = 0;  // 0: nothing audible
    int note = 0;
    int arpeggio = 0;     // the row's 0xy parameter, 0 for none
    bool struck = false;  // the note starts on this row (a tone portamento's goal counts as a new note)
};

// Plays every channel row by row: which note sounds at each row's start and how loud. Returns the voices
// row-major (rows.size() x channels).
std::vector<Voice> play_voices(const Module& m, const std::vector<PlayedRow>& rows, double tick_rate)
{
    // Each channel is played on its own through every row, carrying the last named sample, the
    // sample actually sounding, the note, the volume and the tick at which its one-shot runs out.
    // A voice stays empty (sample 0) where the channel is silent, too quiet or past its sample's
    // end.
    std::vector<Voice> voices(rows.size() * static_cast<std::size_t>(m.channels));
    for (int c = 0; c < m.channels; ++c) {
        int sample = 0;
        int playing = 0;
        int note = 0;
        int volume = 0;
        double runs_out = 0.0;  // the tick at which a one-shot note ends
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const PlayedRow& r = rows[i];
            const Cell cell = m.cell(r.pattern, r.row, c);
            // Naming a sample resets the volume to that sample's default, even on a row without a
            // note.
            if (cell.sample != 0) {
                sample = cell.sample;
                volume = m.samples[static_cast<std::size_t>(sample)].volume;
            }
            const bool glide = cell.command == 0x3 || cell.command == 0x5;
            bool struck = false;
            if (cell.period != 0 && sample != 0 && m.samples[static_cast<std::size_t>(sample)].length > 2) {
                note = period_note(cell.period);
                struck = true;
                // A tone portamento (3xx, 5xy) onto a sounding note keeps that sample and its
                // run-out and changes only the note. With nothing sounding, it starts the sample
                // afresh.
                if (!glide || playing == 0) {
                    playing = sample;
                    const SampleHeader& h = m.samples[static_cast<std::size_t>(sample)];
                    runs_out =
                        h.looped ? 1e300 : static_cast<double>(r.tick) + sample_ticks(h, cell, tick_rate);
                }
            }
            // Cxx is applied before the audibility check, so a row's own volume command decides
            // whether that row is heard.
            if (cell.command == 0xC) {
                volume = std::min(cell.parameter, 64);
            }
            Voice& v = voices[i * static_cast<std::size_t>(m.channels) + static_cast<std::size_t>(c)];
            if (playing != 0 && volume >= AUDIBLE_VOLUME && static_cast<double>(r.tick) < runs_out) {
                v = Voice{playing, note, cell.command == 0x0 ? cell.parameter : 0, struck};
            }
            // What the row does to the volume after its first tick.
            const int x = cell.parameter >> 4;
            const int y = cell.parameter & 0x0F;
            if (cell.command == 0xA || cell.command == 0x5 || cell.command == 0x6) {
                // A slide acts on every tick but the first: A04 at speed 6 lowers the volume by 4
                // × 5 = 20. A non-zero x takes precedence over y.
                volume += (x != 0 ? x : -y) * (r.speed - 1);
            } else if (cell.command == 0xE && x == 0xA) {
                volume += y;
            } else if (cell.command == 0xE && x == 0xB) {
                volume -= y;
            } else if (cell.command == 0xE && x == 0xC && y != 0 && y < r.speed) {
                volume = 0;
            }
            volume = std::clamp(volume, 0, 64);
        }
    }
    return voices;
}

SamplePitch pitch_of(const MeasureChoices& choices, const std::vector<int>& drums, int sample)
{
    // choices.pitches, indexed by sample number, overrides everything. A sample past its end is
    // pitched unless it is among the drums.
    if (static_cast<std::size_t>(sample) < choices.pitches.size()) {
        return choices.pitches[static_cast<std::size_t>(sample)];
    }
    SamplePitch pitch;
    pitch.pitched = std::find(drums.begin(), drums.end(), sample) == drums.end();
    return pitch;
}

// Shannon entropy of the counts in bits: {+2: 2, −2: 2} gives 1 bit, and an empty map gives 0.
double entropy_bits(const std::map<int, int>& counts)
{
    int total = 0;
    for (const auto& [value, count] : counts) {
        total += count;
    }
    double bits = 0.0;
    for (const auto& [value, count] : counts) {
        const double p = static_cast<double>(count) / total;
        bits -= p * std::log2(p);
    }
    return bits;
}

LineMeasures measure_line(const Module& m, const std::vector<PlayedRow>& rows,
                          const std::vector<Voice>& voices, const std::vector<int>& samples,
                          const MeasureChoices& choices, const std::vector<int>& drums)
{
    // Measures the notes struck by the given samples, in played-row then channel order, as one
    // line even when they move between channels. Intervals run between consecutive notes, with
    // steps of 1–2 semitones and thirds of 3–4. Turns count changes of direction among non-zero
    // moves, so +2, 0, −1 gives two moves and one turn.
    const std::size_t channels = static_cast<std::size_t>(m.channels);
    LineMeasures line;
    std::vector<int> pitches;
    struct Range {
        int lowest = 1000;
        int highest = -1000;
        int notes = 0;
    };
    std::map<std::size_t, Range> ranges;  // by stretch of 16 bars
    std::map<int, int> interval_counts;
    int last_move = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        for (std::size_t c = 0; c < channels; ++c) {
            const Voice& v = voices[i * channels + c];
            if (!v.struck || std::find(samples.begin(), samples.end(), v.sample) == samples.end()) {
                continue;
            }
            const int pitch = v.note + pitch_of(choices, drums, v.sample).offset;
            line.notes += 1;
            line.on_beat += rows[i].row % 4 == 0 ? 1 : 0;
            line.sixteenths += rows[i].row % 2 == 1 ? 1 : 0;
            // An off-beat note is syncopated when its channel sounds on without a new strike
            // through the next row on a beat, that row included. With no beat row left, it is not.
            if (rows[i].row % 4 != 0) {
                std::size_t beat = i + 1;
                while (beat < rows.size() && rows[beat].row % 4 != 0) {
                    ++beat;
                }
                bool held = beat < rows.size();
                for (std::size_t k = i + 1; held && k <= beat; ++k) {
                    const Voice& later = voices[k * channels + c];
                    held = later.sample != 0 && !later.struck;
                }
                line.syncopated += held ? 1 : 0;
            }
            if (!pitches.empty()) {
                const int interval = pitch - pitches.back();
                line.intervals += 1;
                line.steps += std::abs(interval) == 1 || std::abs(interval) == 2 ? 1 : 0;
                line.thirds += std::abs(interval) == 3 || std::abs(interval) == 4 ? 1 : 0;
                interval_counts[interval] += 1;
                if (interval != 0) {
                    line.moves += 1;
                    line.turns += last_move != 0 && (interval > 0) != (last_move > 0) ? 1 : 0;
                    last_move = interval;
                }
            }
            pitches.push_back(pitch);
            // Stretches are keyed by played row index / 256, so rows 0..255 form the first.
            Range& range = ranges[i / 256];
            range.lowest = std::min(range.lowest, pitch);
            range.highest = std::max(range.highest, pitch);
            range.notes += 1;
        }
    }
    line.contour_bits = entropy_bits(interval_counts);
    std::vector<double> spans;
    for (const auto& [stretch, range] : ranges) {
        // Stretches with fewer than two notes have no span. The median of spans {5, 7, 12, 14} is
        // 9.5.
        if (range.notes >= 2) {
            spans.push_back(range.highest - range.lowest);
        }
    }
    if (!spans.empty()) {
        std::sort(spans.begin(), spans.end());
        const std::size_t half = spans.size() / 2;
        line.median_range = spans.size() % 2 == 1 ? spans[half] : 0.5 * (spans[half - 1] + spans[half]);
    }
    return line;
}

// The rubbing intervals between the pitched voices of every two channels, row by row.
void find_clashes(const Module& m, const std::vector<PlayedRow>& rows, const std::vector<Voice>& voices,
                  const MeasureChoices& choices, SongMeasures& out)
{
    // The tones of each pitched voice are its note plus offset, plus each arpeggio shift (0, x, y)
    // and each chord tone. Every pair of tones from two channels is classed by distance mod 12, so
    // 13 semitones counts as a semitone. A run of one kind on one channel pair opens on the first
    // row it is found and is kept only if it lasts two rows or more.
    const std::size_t channels = static_cast<std::size_t>(m.channels);
    struct Run {
        Clash clash;
        bool open = false;
    };
    // One run per pair of channels and kind.
    std::map<std::array<int, 3>, Run> runs;
    std::vector<std::vector<int>> tones(channels);
    // One pass past the last row finds nothing, so every run still open is closed and recorded.
    for (std::size_t i = 0; i <= rows.size(); ++i) {
        std::array<bool, 3> any{};
        std::map<std::array<int, 3>, std::array<int, 2>> found;  // pair and kind -> the tones
        for (std::size_t c = 0; i < rows.size() && c < channels; ++c) {
            // Cleared before the skip below, so a silent or drum channel offers no tones to later
            // channels.
            tones[c].clear();
            const Voice& v = voices[i * channels + c];
            const SamplePitch pitch = pitch_of(choices, out.drums, v.sample);
            if (v.sample == 0 || !pitch.pitched) {
                continue;
            }
            for (int arp : {0, v.arpeggio >> 4, v.arpeggio & 0x0F}) {
                for (int tone : pitch.chord) {
                    tones[c].push_back(v.note + pitch.offset + arp + tone);
                }
            }
            for (std::size_t a = 0; a < c; ++a) {
                for (int ta : tones[a]) {
                    for (int tb : tones[c]) {
                        const int apart = std::abs(ta - tb) % 12;
                        // 60 and 71 are 11 apart, a major seventh, and 60 and 66 are a tritone.
                        // any is indexed by kind, so the three kinds must be 0..2.
                        const int kind = apart == 1    ? Clash::SEMITONE
                                         : apart == 11 ? Clash::MAJOR_SEVENTH
                                         : apart == 6  ? Clash::TRITONE
                                                       : -1;
                        if (kind >= 0) {
                            any[static_cast<std::size_t>(kind)] = true;
                            // try_emplace keeps the first tone pair found for a channel pair and
                            // kind, and that is the pair a new run records.
                            found.try_emplace({static_cast<int>(a), static_cast<int>(c), kind},
                                              std::array<int, 2>{ta, tb});
                        }
                    }
                }
            }
        }
        for (int kind = 0; kind < 3; ++kind) {
            out.rubbing_rows[static_cast<std::size_t>(kind)] += any[static_cast<std::size_t>(kind)] ? 1 : 0;
        }
        for (auto& [key, run] : runs) {
            // A run missing from this row ends, and a one-row run is dropped.
            if (run.open && found.find(key) == found.end()) {
                run.open = false;
                if (run.clash.rows >= 2) {
                    out.clashes.push_back(run.clash);
                }
            }
        }
        for (const auto& [key, pair] : found) {
            Run& run = runs[key];
            if (run.open) {
                run.clash.rows += 1;
                continue;
            }
            const std::size_t a = static_cast<std::size_t>(key[0]);
            const std::size_t b = static_cast<std::size_t>(key[1]);
            run.open = true;
            run.clash = Clash{static_cast<Clash::Kind>(key[2]),
                              rows[i].order,
                              rows[i].row,
                              1,
                              {key[0], key[1]},
                              {voices[i * channels + a].sample, voices[i * channels + b].sample},
                              {pair[0], pair[1]}};
        }
    }
    // Runs are recorded when they end, not when they start, so clashes are sorted by where they
    // start, then by channels and kind.
    std::sort(out.clashes.begin(), out.clashes.end(), [](const Clash& x, const Clash& y) {
        return std::tie(x.order, x.row, x.channels, x.kind) < std::tie(y.order, y.row, y.channels, y.kind);
    });
}

}  // namespace

std::string pitch_name(int pitch)
{
    static constexpr const char* Names[12] = {"C",  "C#", "D",  "D#", "E",  "F",
                                              "F#", "G",  "G#", "A",  "A#", "B"};
    // The octave is floor(pitch / 12) − 1, so 60 is "C4" and 0 is "C-1". The (pitch − 11) / 12
    // branch floors negatives, making −1 "B-2".
    const int octave = (pitch >= 0 ? pitch / 12 : (pitch - 11) / 12) - 1;
    return Names[pitch - (octave + 1) * 12] + std::to_string(octave);
}

std::array<char, 4> note_name(int note)
{
    static constexpr const char* Names[12] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                              "F#", "G-", "G#", "A-", "A#", "B-"};
    // The octave is floor(note / 12) + 1, so 0 is "C-1" and 18 is "F#2", as in the pattern files.
    // −1 gives "B-0", the digit is clamped to 0..9, and the fourth char stays 0.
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
    // Reads the module and plays its rows once, then derives the measures in an order each step
    // relies on: notes per sample, drums, lead, drum hits, bass, voices, lines and clashes.
    // out.drums must be set before pitch_of, measure_line and find_clashes use it.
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
            // Every note on a sample longer than 2 bytes counts, whatever its effect or volume.
            if (cell.period != 0 && sample != 0 && m.samples[static_cast<std::size_t>(sample)].length > 2) {
                notes_of[sample].insert(period_note(cell.period));
                onsets_of[sample].push_back(period_note(cell.period));
            }
            slide = slide || is_volume_slide(cell);
            cut = cut || is_note_cut(cell);
        }
        // These count rows, not cells: a row with slides in two channels counts once.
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
        // The average is taken over onsets, so a note struck often weighs more than one struck
        // once.
        for (int n : onsets_of[sample]) {
            note_sum += n;
            ++note_count;
        }
        const int range = *notes.rbegin() - *notes.begin();
        // Only a strictly wider range wins, so on a tie the lowest sample number keeps it.
        if (range > out.widest_range) {
            out.widest_range = range;
            out.widest_sample = sample;
        }
    }
    out.distinct_notes = static_cast<int>(distinct.size());
    for (int n : distinct) {
        // Wrapping the remainder keeps negative notes, from periods above 856, in 0..11.
        out.pitch_classes_used[static_cast<std::size_t>(((n % 12) + 12) % 12)] = true;
    }
    out.pitch_classes =
        static_cast<int>(std::count(out.pitch_classes_used.begin(), out.pitch_classes_used.end(), true));

    // Without a choice, the lead is the non-drum sample with at least three distinct notes and the
    // most onsets above the average note. Ties go to the lowest sample number, and with none
    // found, lead keeps its initial value.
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
        // Ends the hit under way, if any, counting it as ringing when it sounded for at least half
        // its full length: 24 ticks of a 40-tick hit count, 19 do not.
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
            // A delayed note (EDx with x from 1) starts x ticks into the row, capped at its last
            // tick. Any note, drum or not, first ends the hit before it.
            if (cell.period != 0 && !(delayed && (cell.parameter & 0x0F) == 0)) {
                const std::int64_t at = r.tick + (delayed ? effect_tick(cell.parameter & 0x0F, r.speed) : 0);
                silence(at);
                if (is_drum(sample) && m.samples[static_cast<std::size_t>(sample)].length > 2) {
                    full_ticks =
                        sample_ticks(m.samples[static_cast<std::size_t>(sample)], cell, choices.tick_rate);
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
            // Only a note cut or C00 silences a drum; a lower non-zero volume leaves it ringing.
            if (is_note_cut(cell)) {
                silence(r.tick + effect_tick(cell.parameter & 0x0F, r.speed));
            } else if (cell.command == 0xC && cell.parameter == 0) {
                silence(r.tick);
            }
        }
        // A hit still sounding at the song's end closes at end_tick.
        silence(end_tick);
    }
    for (const auto& [sample, ring] : rings) {
        out.drum_rings.push_back(ring);
        out.drum_hits += ring.hits;
        out.drum_hits_ringing += ring.ringing;
    }
    out.drum_channels.assign(drum_channels.begin(), drum_channels.end());

    // The bass: as chosen, or the lowest of the tunes.
    if (!choices.bass.empty()) {
        out.bass = choices.bass;
    } else {
        // Without a choice, the bass is the single pitched non-drum sample with at least three
        // distinct notes whose mean onset note plus pitch offset is lowest.
        double lowest = 1e9;
        for (const auto& [sample, notes] : notes_of) {
            const std::vector<int>& onsets = onsets_of[sample];
            if (is_drum(sample) || notes.size() < 3 || !pitch_of(choices, out.drums, sample).pitched) {
                continue;
            }
            const double offset = pitch_of(choices, out.drums, sample).offset;
            const double average = offset + std::accumulate(onsets.begin(), onsets.end(), 0.0) /
                                                static_cast<double>(onsets.size());
            if (average < lowest) {
                lowest = average;
                out.bass = {sample};
            }
        }
    }

    const std::vector<Voice> voices = play_voices(m, rows, choices.tick_rate);
    // The lead is measured as a one-sample line, and the bass over all its samples.
    out.lead_line = measure_line(m, rows, voices, {out.lead}, choices, out.drums);
    out.bass_line = measure_line(m, rows, voices, out.bass, choices, out.drums);
    for (std::size_t i = 0; i < voices.size(); ++i) {
        const Voice& v = voices[i];
        if (v.struck && pitch_of(choices, out.drums, v.sample).pitched) {
            out.pitched_notes += 1;
            out.pitched_off_beat += rows[i / static_cast<std::size_t>(m.channels)].row % 4 != 0 ? 1 : 0;
        }
    }
    find_clashes(m, rows, voices, choices, out);
    return out;
}

SectionLikeness compare_orders(std::span<const std::uint8_t> module, std::span<const int> later,
                               std::span<const int> earlier)
{
    // later and earlier are order positions, masked to 0..127 and mapped to patterns through the
    // order table, then compared pairwise up to the shorter list. Each note cell of the later
    // pattern counts, and it is equal when the earlier pattern has the same period and sample in
    // the same row and channel. Notes only in the earlier pattern are not counted.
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
