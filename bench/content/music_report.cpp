// The music half of the content report: reads one or more modules and prints, side by side, what the song's
// goals are judged by (its notes, how its lead and bass move, its expression, its drums, its loudness, the
// places where its voices rub), and writes each module as the show's player plays it to a WAV file for a
// spectrogram.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "content/music/instruments.h"
#include "content/music/song_analysis.h"
#include "content/music/song_measures.h"
#include "output/wav_writer.h"

namespace {

// Printed to stdout for --help, and to stderr after every argument error.
constexpr const char* Usage =
    "usage: content_music_report [options] MODULE [OTHER_MODULE ...]\n"
    "Prints the music figures of MODULE and of every OTHER_MODULE side by side, with the goals beside them:\n"
    "notes, ranges, how the lead and the bass move, volume slides and cuts, how long the drum hits ring,\n"
    "loudness and clipping, each played as the show plays it (41 ticks per second, master volume 64); then\n"
    "every place where two pitched voices rub (a semitone, a major seventh, a tritone) for more than a row.\n"
    "Options for MODULE (the other modules' drums, lead and bass are guessed):\n"
    "  --drums LIST     the drum samples, e.g. 1-12 or 1,2,5 (default: one-shot samples played on <= 2 "
    "notes)\n"
    "  --lead N         the lead's sample (default: guessed from the notes)\n"
    "  --bass LIST      the bass's samples (default: the tune whose notes lie lowest)\n"
    "  --recipes        MODULE's samples are the show's instruments: each one's pitch and chord\n"
    "                   are read from its recipe (otherwise a note sounds as written, C-1 as C2,\n"
    "                   and only drums are unpitched)\n"
    "  --chorus ORDERS  the chorus's orders, e.g. 8,9, and\n"
    "  --finale ORDERS  the finale's, e.g. 16,17: its cells are compared with the chorus's order for order,\n"
    "                   its loudness with that of every order that plays the chorus's patterns\n"
    "  --wav-dir DIR    write each module's render to DIR/NAME.wav (NAME its file name)\n";

// Turns a render's sample count into seconds for the "length (s)" line.
constexpr double RATE = 44100.0;
// 4410 samples is 0.1 s at RATE. Short-term value i therefore starts at sample i * HOP.
constexpr std::int64_t HOP = 4410;  // short-term loudness every 100 ms

// Reads comma-separated items, each a number or a range first-last, and expands the ranges. For
// example, "1-3,5" gives 1, 2, 3, 5. Duplicates are kept. Every value must lie in 0..127. Anything
// else throws std::invalid_argument, which main reports with the usage.
std::vector<int> parse_list(const char* text)
{
    std::vector<int> values;
    std::string s(text);
    std::size_t at = 0;
    // The test is <= so the item after the last comma is read too. With no comma left, at becomes
    // size + 1 and the loop ends. A trailing comma leaves an empty item, which throws.
    while (at <= s.size()) {
        // find gives npos when no comma follows; clamping to size makes the item run to the end of
        // the text.
        const std::size_t comma = std::min(s.find(',', at), s.size());
        const std::string item = s.substr(at, comma - at);
        char* end = nullptr;
        const long first = std::strtol(item.c_str(), &end, 10);
        long last = first;
        // A '-' right after the first number starts a range; its end is parsed from the character
        // after the dash.
        if (end != nullptr && *end == '-') {
            last = std::strtol(end + 1, &end, 10);
        }
        // Rejects an empty item, trailing characters, a negative start (so "-3" fails), a range
        // that runs backwards such as "5-2", and values above 127.
        if (item.empty() || end == nullptr || *end != '\0' || first < 0 || last < first || last > 127) {
            throw std::invalid_argument(std::string("not a list of numbers: ") + text);
        }
        for (long v = first; v <= last; ++v) {
            values.push_back(static_cast<int>(v));
        }
        at = comma + 1;
    }
    return values;
}

// Reads the whole file as bytes. An unopenable path throws, and main turns that into exit status
// 1.
std::vector<std::uint8_t> read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error(path + ": cannot be read");
    }
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Reads the name from the module's header as laid out in a 31-sample MOD file. A 20-byte title is
// followed by 30-byte sample records, and each record starts with a 22-byte name. 1084 bytes is
// that header through the order table and the 4-byte signature.
std::string sample_name(const std::vector<std::uint8_t>& module, int sample)
{
    // A sample number outside 1..31, or a file too short for the header, shows as "-".
    if (sample < 1 || sample > 31 || module.size() < 1084) {
        return "-";
    }
    const char* at = reinterpret_cast<const char*>(&module[20 + 30 * static_cast<std::size_t>(sample - 1)]);
    // Names need not end in a NUL, so the name is cut at 22 bytes.
    std::string name(at, strnlen(at, 22));
    for (char& c : name) {
        // Non-printable bytes become '?' so they cannot upset the table's columns.
        c = (c >= 32 && c < 127) ? c : '?';
    }
    // An empty name shows the number instead; for example, sample 5 becomes "#5".
    if (name.empty()) {
        name = std::to_string(sample);
        name.insert(name.begin(), '#');
    }
    return name;
}

// Linear interpolation between the sorted neighbours. For values {1,2,3,4,5} and p 0.95: at = 3.8,
// below = 3, above = 4, giving 4 + 0.8 * 1 = 4.8. values is taken by value, so sorting leaves the
// caller's vector alone. An empty vector gives 0.
double percentile(std::vector<double> values, double p)
{
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const double at = p * static_cast<double>(values.size() - 1);
    const std::size_t below = static_cast<std::size_t>(at);
    const std::size_t above = std::min(below + 1, values.size() - 1);
    return values[below] + (at - static_cast<double>(below)) * (values[above] - values[below]);
}

// The short-term values whose whole 3 s window lies inside one of the given orders' stretches of samples.
std::vector<double> section_values(const music::SongAnalysis& song, const std::vector<double>& short_term,
                                   const std::vector<int>& orders)
{
    std::vector<double> values;
    for (int order : orders) {
        if (order < 0 || static_cast<std::size_t>(order) >= song.orders.size()) {
            continue;
        }
        const music::OrderLevels& o = song.orders[static_cast<std::size_t>(order)];
        // Consecutive orders of the section make one stretch.
        std::int64_t end = o.first_sample + o.samples;
        // Extends end over every following order that is also listed. With orders {8,9}, order 8's
        // stretch ends where order 9 ends.
        for (int next = order + 1; std::find(orders.begin(), orders.end(), next) != orders.end() &&
                                   static_cast<std::size_t>(next) < song.orders.size();
             ++next) {
            end = song.orders[static_cast<std::size_t>(next)].first_sample +
                  song.orders[static_cast<std::size_t>(next)].samples;
        }
        if (std::find(orders.begin(), orders.end(), order - 1) != orders.end()) {
            continue;  // counted with the stretch's first order
        }
        // Value i counts only if its window starts no earlier than the stretch and ends within it.
        // A window that straddles the stretch's edge or a gap between stretches is left out.
        for (std::size_t i = 0; i < short_term.size(); ++i) {
            const std::int64_t start = static_cast<std::int64_t>(i) * HOP;
            if (start >= o.first_sample && start + music::SHORT_TERM_WINDOW <= end) {
                values.push_back(short_term[i]);
            }
        }
    }
    return values;
}

// One module's column of the report, kept in the order the paths were given. Only the first column
// gets the user's choices and the section figures.
struct Column {
    std::string name;
    std::vector<std::uint8_t> bytes;
    music::SongMeasures measures;
    // played stays false when analyse_song threw; play_error then keeps its message for the notes
    // under the table.
    bool played = false;
    std::string play_error;
    music::SongAnalysis song;
    std::vector<double> short_term;
    double integrated = 0.0;
    // True only for the first module, and only when --chorus was given.
    bool sections = false;
    music::SectionLikeness likeness;
    // The median short-term loudness of the finale minus that of the chorus's plays, in LU. A
    // positive value means the finale is louder.
    double finale_over_chorus = 0.0;
};

// For example, fixed(3.14159, 2) gives "3.14".
std::string fixed(double value, int decimals, const char* unit = "")
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f%s", decimals, value, unit);
    return text;
}

// For example, share(3, 20) gives "15.0 % (3/20)". A whole of 0 shows 0.0 rather than dividing by
// zero.
std::string share(int part, int whole)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.1f %% (%d/%d)", whole > 0 ? 100.0 * part / whole : 0.0, part, whole);
    return text;
}

}  // namespace

int main(int argc, char** argv)
{
    music::MeasureChoices choices;
    std::vector<int> chorus;
    std::vector<int> finale;
    std::string wav_dir;
    std::vector<std::string> paths;
    // Every argument error, including those from parse_list, ends here with the usage and exit
    // status 2.
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            // Takes the following argument as the option's value and advances i past it, so that
            // value is never read as a module path.
            const auto value = [&]() -> const char* {
                if (i + 1 >= argc) {
                    throw std::invalid_argument(arg + " needs a value");
                }
                return argv[++i];
            };
            if (arg == "--help" || arg == "-h") {
                std::fputs(Usage, stdout);
                return 0;
            } else if (arg == "--drums") {
                choices.drums = parse_list(value());
            } else if (arg == "--lead") {
                const std::vector<int> lead = parse_list(value());
                // --lead goes through parse_list, so "5" and "5-5" are accepted. Anything naming
                // more than one sample throws.
                choices.lead =
                    lead.size() == 1 ? lead[0] : throw std::invalid_argument("--lead takes one sample");
            } else if (arg == "--bass") {
                choices.bass = parse_list(value());
            } else if (arg == "--recipes") {
                // Starts with one default entry, so the k-th instrument pushed lands at index k.
                choices.pitches.resize(1);
                for (const music::Instrument& instrument : music::instruments()) {
                    music::SamplePitch pitch;
                    // A recipe pitch above zero marks the sample as pitched. The offset is that
                    // pitch's whole part minus the recipe's reference note.
                    pitch.pitched = instrument.pitch > 0.0;
                    pitch.offset = static_cast<int>(instrument.pitch) - instrument.reference_note;
                    if (!instrument.chord.empty()) {
                        pitch.chord.assign(instrument.chord.begin(), instrument.chord.end());
                    }
                    choices.pitches.push_back(pitch);
                }
            } else if (arg == "--chorus") {
                chorus = parse_list(value());
            } else if (arg == "--finale") {
                finale = parse_list(value());
            } else if (arg == "--wav-dir") {
                wav_dir = value();
            } else if (arg.size() > 1 && arg[0] == '-') {
                throw std::invalid_argument("unknown option " + arg);
            } else {
                paths.push_back(arg);
            }
        }
        if (paths.empty()) {
            throw std::invalid_argument("no module given");
        }
        // The finale is compared with the chorus order for order, so both must name the same
        // number of orders. Giving neither passes.
        if (chorus.size() != finale.size()) {
            throw std::invalid_argument("--chorus and --finale name as many orders each");
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "content_music_report: %s\n%s", error.what(), Usage);
        return 2;
    }

    std::vector<Column> columns;
    for (std::size_t k = 0; k < paths.size(); ++k) {
        Column column;
        const std::string& path = paths[k];
        // The part after the last '/'; for example, "songs/tune.mod" gives "tune.mod". It heads
        // the column and names the WAV file.
        column.name =
            path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
        try {
            column.bytes = read_file(path);
            // Only the first module gets the options; the others are measured with defaults, so
            // their drums, lead and bass are guessed. A read or measure failure stops the whole
            // run with status 1, whereas a play failure below only marks the column.
            column.measures = music::measure_song(column.bytes, k == 0 ? choices : music::MeasureChoices{});
        } catch (const std::exception& error) {
            std::fprintf(stderr, "content_music_report: %s: %s\n", path.c_str(), error.what());
            return 1;
        }
        try {
            // A play failure is kept rather than fatal; the column then prints "(not played)" in
            // every line that needs the render.
            column.song = music::analyse_song(column.bytes, 1 << 30);
            column.played = true;
        } catch (const std::exception& error) {
            column.play_error = error.what();
        }
        if (column.played) {
            // The loudness figures need the render, so they are computed only for a played column.
            column.short_term = music::short_term_loudness(column.song.pcm, HOP);
            column.integrated = music::integrated_loudness(column.song.pcm);
            if (!wav_dir.empty()) {
                const std::string wav_path = wav_dir + "/" + column.name + ".wav";
                WavWriter wav;
                // The writer is opened with the render's length up front. Failure in opening,
                // writing or finishing stops the run with status 1.
                if (!wav.open(wav_path.c_str(), column.song.pcm.size()) || !wav.write(column.song.pcm) ||
                    !wav.finish()) {
                    std::fprintf(stderr, "content_music_report: %s\n", wav.error().c_str());
                    return 1;
                }
            }
        }
        if (k == 0 && !chorus.empty()) {
            column.sections = true;
            column.likeness = music::compare_orders(column.bytes, finale, chorus);
            if (column.played) {
                // The chorus's loudness is that of every order that plays its patterns.
                std::vector<int> chorus_plays;
                // Reads the MOD header: byte 950 is the number of orders played, and the pattern
                // numbers of orders 0..127 start at byte 952. An order joins chorus_plays when it
                // plays the same pattern as any chorus order. For example, with chorus {8} playing
                // pattern 5, every order playing pattern 5 joins, order 8 included.
                for (int order = 0; order < column.bytes[950] && order < 128; ++order) {
                    for (int c : chorus) {
                        if (c < 128 && column.bytes[952 + static_cast<std::size_t>(order)] ==
                                           column.bytes[952 + static_cast<std::size_t>(c)]) {
                            chorus_plays.push_back(order);
                            break;
                        }
                    }
                }
                // Both sides use the median, percentile at 0.5, of the short-term values whose
                // windows lie wholly inside their orders.
                column.finale_over_chorus =
                    percentile(section_values(column.song, column.short_term, finale), 0.5) -
                    percentile(section_values(column.song, column.short_term, chorus_plays), 0.5);
            }
        }
        columns.push_back(std::move(column));
    }

    // One row of the table: the figure's name, its goal as text, and how to print each column's
    // cell. The goals are only printed; no value is checked against them.
    struct Line {
        const char* figure;
        const char* goal;
        std::function<std::string(const Column&)> value;
    };
    // Wraps a cell that needs the render so an unplayed column shows "(not played)". in_sections
    // likewise shows "-" for a column without sections.
    const auto played = [](std::function<std::string(const Column&)> f) {
        return [f](const Column& c) { return c.played ? f(c) : std::string("(not played)"); };
    };
    const auto in_sections = [](std::function<std::string(const Column&)> f) {
        return [f](const Column& c) { return c.sections ? f(c) : std::string("-"); };
    };
    const std::vector<Line> lines = {
        {"rows played", "", [](const Column& c) { return std::to_string(c.measures.rows); }},
        {"distinct notes", ">= 24",
         [](const Column& c) { return std::to_string(c.measures.distinct_notes); }},
        {"pitch classes (listed below)", "as needed",
         [](const Column& c) { return std::to_string(c.measures.pitch_classes); }},
        {"lead's range (semitones)", ">= 20",
         [](const Column& c) {
             return std::to_string(c.measures.lead_range) + " (" + sample_name(c.bytes, c.measures.lead) +
                    ")";
         }},
        {"widest range (semitones)", ">= 24",
         [](const Column& c) {
             return std::to_string(c.measures.widest_range) + " (" +
                    sample_name(c.bytes, c.measures.widest_sample) + ")";
         }},
        {"rows with a volume slide", ">= 15 %",
         [](const Column& c) { return share(c.measures.slide_rows, c.measures.rows); }},
        {"rows with a note cut", "<= 5 %",
         [](const Column& c) { return share(c.measures.cut_rows, c.measures.rows); }},
        {"channels with drums", ">= 2",
         [](const Column& c) { return std::to_string(c.measures.drum_channels.size()); }},
        {"drum hits ringing half", ">= 75 %",
         [](const Column& c) { return share(c.measures.drum_hits_ringing, c.measures.drum_hits); }},
        {"lead notes on the beat", "<= 54 %",
         [](const Column& c) { return share(c.measures.lead_line.on_beat, c.measures.lead_line.notes); }},
        {"lead notes syncopated", ">= 11 %",
         [](const Column& c) { return share(c.measures.lead_line.syncopated, c.measures.lead_line.notes); }},
        {"lead notes on 16th rows", ">= 19 %",
         [](const Column& c) { return share(c.measures.lead_line.sixteenths, c.measures.lead_line.notes); }},
        {"lead intervals: steps", "",
         [](const Column& c) { return share(c.measures.lead_line.steps, c.measures.lead_line.intervals); }},
        {"lead intervals: thirds", "<= 26 %",
         [](const Column& c) { return share(c.measures.lead_line.thirds, c.measures.lead_line.intervals); }},
        {"lead turns per move", ">= 0.46",
         [](const Column& c) { return fixed(c.measures.lead_line.turns_per_move(), 2); }},
        {"lead range in 16 bars (median)", ">= 16.5",
         [](const Column& c) { return fixed(c.measures.lead_line.median_range, 1); }},
        {"lead contour (bits)", "",
         [](const Column& c) { return fixed(c.measures.lead_line.contour_bits, 2); }},
        {"bass intervals: steps", ">= 8 %",
         [](const Column& c) { return share(c.measures.bass_line.steps, c.measures.bass_line.intervals); }},
        {"pitched notes off the beat", "",
         [](const Column& c) { return share(c.measures.pitched_off_beat, c.measures.pitched_notes); }},
        {"rows with a semitone", "",
         [](const Column& c) {
             // rubbing_rows is indexed by the kind of clash; the share is taken over all rows
             // played.
             return share(c.measures.rubbing_rows[music::Clash::SEMITONE], c.measures.rows);
         }},
        {"rows with a major seventh", "",
         [](const Column& c) {
             return share(c.measures.rubbing_rows[music::Clash::MAJOR_SEVENTH], c.measures.rows);
         }},
        {"rows with a tritone", "",
         [](const Column& c) {
             return share(c.measures.rubbing_rows[music::Clash::TRITONE], c.measures.rows);
         }},
        {"finale cells = chorus's", "<= 40 %",
         in_sections([](const Column& c) { return share(c.likeness.equal_cells, c.likeness.note_cells); })},
        {"finale - chorus (LU)", ">= +1.0",
         in_sections(played([](const Column& c) { return fixed(c.finale_over_chorus, 1); }))},
        {"short-term spread p5-p95 (LU)", ">= 3.8", played([](const Column& c) {
             // The spread between the loud and quiet ends of the 100 ms values, in LU.
             return fixed(percentile(c.short_term, 0.95) - percentile(c.short_term, 0.05), 1);
         })},
        {"integrated (LUFS)", "-16 .. -14", played([](const Column& c) { return fixed(c.integrated, 1); })},
        {"clipped samples", "0", played([](const Column& c) { return std::to_string(c.song.clipped); })},
        {"peak (full scale 32768)", "", played([](const Column& c) { return std::to_string(c.song.peak); })},
        {"length (s)", "",
         played([](const Column& c) { return fixed(static_cast<double>(c.song.pcm.size()) / RATE, 1); })},
    };

    // Headings are cut to 24 characters by %-24.24s. Cells are padded but not cut.
    std::printf("%-30s %-11s", "music", "goal");
    for (const Column& c : columns) {
        std::printf(" %-24.24s", c.name.c_str());
    }
    std::printf("\n");
    for (const Line& line : lines) {
        std::printf("%-30s %-11s", line.figure, line.goal);
        for (const Column& c : columns) {
            std::printf(" %-24s", line.value(c).c_str());
        }
        std::printf("\n");
    }
    for (const Column& c : columns) {
        std::printf("\n%s:", c.name.c_str());
        if (!c.played) {
            std::printf(" not played: %s.", c.play_error.c_str());
        }
        // Pitch class i names the i-th semitone above C.
        static constexpr const char* Names[12] = {"C",  "C#", "D",  "D#", "E",  "F",
                                                  "F#", "G",  "G#", "A",  "A#", "B"};
        std::printf(" pitch classes");
        for (int i = 0; i < 12; ++i) {
            if (c.measures.pitch_classes_used[static_cast<std::size_t>(i)]) {
                std::printf(" %s", Names[i]);
            }
        }
        std::printf(";");
        std::printf(" drums on channels");
        for (int channel : c.measures.drum_channels) {
            std::printf(" %d", channel);
        }
        std::printf(", hits ringing at least half their length:\n");
        for (const music::DrumRing& ring : c.measures.drum_rings) {
            std::printf("  %2d %-22s %3d of %3d\n", ring.sample, sample_name(c.bytes, ring.sample).c_str(),
                        ring.ringing, ring.hits);
        }
        // Indexed by clash.kind to name each clash in the list below.
        static constexpr const char* Kinds[3] = {"semitone", "major 7th", "tritone"};
        std::printf("  voices rubbing for more than a row (order.row, rows, channels 1-%d):\n",
                    c.measures.channels);
        for (const music::Clash& clash : c.measures.clashes) {
            // Channels are stored from 0 and printed from 1, matching the "channels 1-N" heading.
            std::printf("  %2d.%02d %2d rows  %-9s  %d %-18s %-4s against %d %-18s %s\n", clash.order,
                        clash.row, clash.rows, Kinds[clash.kind], clash.channels[0] + 1,
                        sample_name(c.bytes, clash.samples[0]).c_str(),
                        music::pitch_name(clash.pitches[0]).c_str(), clash.channels[1] + 1,
                        sample_name(c.bytes, clash.samples[1]).c_str(),
                        music::pitch_name(clash.pitches[1]).c_str());
        }
    }
    return 0;
}
