// Measures the live show against the sound heard, from outside it: what a sound server played (recorded from
// a null sink's monitor, each read stamped with the steady clock) and what the show put on the screen (each
// presented canvas stamped with the same clock by bench/show/live/measure_probe.c), both matched against the
// capture's own sound and canvases.
//
//   sync_check record SAMPLES TIMES        reads 16-bit mono samples from stdin (parec) into SAMPLES, and
//                                          after each read the count so far and the time into TIMES
//   sync_check report SAMPLES TIMES FRAMES [--escape-ns T] [--max-median MS] [--max-offset MS]
//                                          [--max-holes N] [--max-after-escape MS]
//   sync_check capture [--check]           the same offsets for the capture's own frames and sound, over the
//                                          whole show: frame k is on screen from sample 1764 k; with --check,
//                                          status 1 unless every one is within half a frame (20 ms) and their
//                                          median within 10 ms
//
// report prints the offset of every event (picture time - heard time, in ms; negative: the picture first) at
// the cuts and captions that change the picture plainly, their median and worst, the holes in the sound (5 ms
// or more of silence put into the song), and with --escape-ns (the steady clock at an Escape) how long the
// sound went on after it. With the limits, it exits with status 1 when one is passed, 2 for a bad command
// line.
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "player/replay.h"
#include "show/heard_ticks.h"
#include "show/scene_table.h"
#include "tools/capture/timeline.h"

namespace {

constexpr double RATE = 44100.0;
constexpr std::int64_t MATCH_RUN = 32;  // samples that must agree for the recording to be in step
constexpr std::int64_t SEARCH_SAMPLES = 44100;
constexpr std::int64_t HOLE_SAMPLES = 220;  // 5 ms
constexpr std::size_t CANVAS_BYTES = 64000;
constexpr double EVENT_WINDOW_NS = 600e6;

int usage(int status)
{
    std::fprintf(status == 0 ? stdout : stderr,
                 "usage: sync_check record SAMPLES TIMES\n"
                 "       sync_check report SAMPLES TIMES FRAMES [--escape-ns T] [--max-median MS] "
                 "[--max-offset MS] [--max-holes N] [--max-after-escape MS]\n"
                 "       sync_check capture [--check]\n"
                 "Measures the live show's picture and sound against the sound heard (see the source).\n");
    return status;
}

std::int64_t now_ns()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

int record(const char* samples_path, const char* times_path)
{
    FILE* samples = std::fopen(samples_path, "wb");
    FILE* times = std::fopen(times_path, "wb");
    if (samples == nullptr || times == nullptr) {
        std::fprintf(stderr, "sync_check: cannot write %s or %s\n", samples_path, times_path);
        return 1;
    }
    char buffer[1024];
    std::int64_t total = 0;
    std::int64_t pending = 0;  // an odd byte left of a read
    for (;;) {
        const ssize_t n = read(0, buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        const std::int64_t t = now_ns();
        std::fwrite(buffer, 1, static_cast<std::size_t>(n), samples);
        pending += n;
        total += pending / 2;
        pending %= 2;
        const std::int64_t record[2] = {total, t};
        std::fwrite(record, sizeof record, 1, times);
    }
    std::fclose(samples);
    std::fclose(times);
    return 0;
}

template <typename T>
std::vector<T> read_file(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    std::vector<T> values(bytes.size() / sizeof(T));
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(T));
    return values;
}

// The capture's sound and canvases up to a clock.
class Keeper : public CaptureSink {
public:
    std::vector<std::int16_t> sound;
    std::vector<std::vector<std::uint8_t>> canvases;  // by clock / 2; [0] empty
    std::vector<SongPosition> positions;              // by clock / 2
    bool write_audio(std::span<const std::int16_t> samples) override
    {
        sound.insert(sound.end(), samples.begin(), samples.end());
        return true;
    }
    bool write_frame(int /*index*/, std::int32_t /*clock*/, const Canvas* canvas) override
    {
        canvases.emplace_back(canvas == nullptr ? std::vector<std::uint8_t>{}
                                                : std::vector<std::uint8_t>(canvas->begin(), canvas->end()));
        return true;
    }
    void report_progress(std::int32_t /*clock*/, SongPosition position) override
    {
        positions.push_back(position);
    }
};

double difference(const std::uint8_t* a, const std::uint8_t* b)
{
    std::int64_t sum = 0;
    for (std::size_t i = 0; i < CANVAS_BYTES; ++i) {
        sum += std::abs(a[i] - b[i]);
    }
    return static_cast<double>(sum) / CANVAS_BYTES;
}

struct Segment {
    std::int64_t song;       // first song sample of the segment
    std::int64_t recording;  // where it lies in the recording
};

bool same(std::int16_t a, std::int16_t b)
{
    return std::abs(a - b) <= 2;  // the sound server's conversions may move a sample a step
}

bool run_matches(const std::vector<std::int16_t>& song, std::int64_t i, const std::vector<std::int16_t>& rec,
                 std::int64_t j)
{
    if (i + MATCH_RUN > static_cast<std::int64_t>(song.size()) ||
        j + MATCH_RUN > static_cast<std::int64_t>(rec.size())) {
        return false;
    }
    for (std::int64_t k = 0; k < MATCH_RUN; ++k) {
        if (!same(song[static_cast<std::size_t>(i + k)], rec[static_cast<std::size_t>(j + k)])) {
            return false;
        }
    }
    return true;
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const double at = p * static_cast<double>(values.size() - 1);
    const auto low = static_cast<std::size_t>(at);
    const std::size_t high = std::min(low + 1, values.size() - 1);
    return values[low] + (values[high] - values[low]) * (at - static_cast<double>(low));
}

// The song's position after each tick, for the ticks that start before sample `samples`: where an event's
// sound begins.
std::vector<SongPosition> tick_positions_until(std::int64_t samples)
{
    const std::span<const std::uint8_t> file = module_file();
    std::vector<std::uint8_t> image(file.begin(), file.end());
    image.resize(image.size() + MODULE_IMAGE_PADDING + 64, 0);
    std::vector<SongPosition> positions;
    pt_load(image.data(), MODULE_IMAGE_SIZE);
    for (std::int64_t k = 0; k * TICK_SAMPLES < samples; ++k) {
        pt_tick();
        positions.push_back(pt_songpos());
    }
    return positions;
}

// What a frame shows of the choreography: its scene and caption entries.
int entry_of(SongPosition p)
{
    return lookup_scene(p) * 1000 + lookup_overlay(p);
}

// The first sample of the first tick of the entry that position `after` belongs to, looking back from the
// tick heard by the frame at `clock`.
std::int64_t entry_sound(const std::vector<SongPosition>& ticks, std::int32_t clock, SongPosition after)
{
    std::int64_t tick = frame_heard_sample(clock) / TICK_SAMPLES;
    while (tick > 0 && entry_of(ticks[static_cast<std::size_t>(tick - 1)]) == entry_of(after)) {
        --tick;
    }
    return tick * TICK_SAMPLES;
}

int report(int argc, char** argv)
{
    const std::vector<std::int16_t> rec = read_file<std::int16_t>(argv[2]);
    const std::vector<std::int64_t> times = read_file<std::int64_t>(argv[3]);
    const std::vector<std::uint8_t> frame_bytes = read_file<std::uint8_t>(argv[4]);
    double escape_ns = -1;
    double max_median = -1;
    double max_offset = -1;
    double max_after_escape = -1;
    std::int64_t max_holes = -1;
    for (int i = 5; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 < argc && option == "--max-holes") {
            max_holes = std::atoll(argv[++i]);
        } else if (i + 1 < argc && option == "--escape-ns") {
            escape_ns = std::atof(argv[++i]);
        } else if (i + 1 < argc && option == "--max-median") {
            max_median = std::atof(argv[++i]);
        } else if (i + 1 < argc && option == "--max-offset") {
            max_offset = std::atof(argv[++i]);
        } else if (i + 1 < argc && option == "--max-after-escape") {
            max_after_escape = std::atof(argv[++i]);
        } else {
            return usage(2);
        }
    }
    constexpr std::size_t FRAME_RECORD = 8 + CANVAS_BYTES;
    const std::size_t frame_count = frame_bytes.size() / FRAME_RECORD;
    if (rec.empty() || times.empty() || frame_count < 2) {
        std::fprintf(stderr, "sync_check: nothing recorded (%zu samples, %zu frames)\n", rec.size(),
                     frame_count);
        return 1;
    }
    std::vector<double> frame_ns(frame_count);
    for (std::size_t f = 0; f < frame_count; ++f) {
        std::int64_t t = 0;
        std::memcpy(&t, frame_bytes.data() + f * FRAME_RECORD, 8);
        frame_ns[f] = static_cast<double>(t);
    }
    auto frame = [&](std::size_t f) { return frame_bytes.data() + f * FRAME_RECORD + 8; };

    // The capture, as far as the recording reaches and a little beyond.
    Keeper capture;
    CaptureSettings settings;
    settings.until = static_cast<std::int32_t>(static_cast<double>(rec.size()) / SAMPLES_PER_CLOCK) + 100;
    run_capture(settings, capture);
    const std::vector<std::int16_t>& song = capture.sound;

    // The recording in step with the song: segments between the holes.
    std::int64_t first_sound = 0;
    while (first_sound < static_cast<std::int64_t>(song.size()) &&
           song[static_cast<std::size_t>(first_sound)] == 0) {
        ++first_sound;
    }
    std::int64_t j0 = 0;
    while (j0 < static_cast<std::int64_t>(rec.size()) && !run_matches(song, first_sound, rec, j0)) {
        ++j0;
    }
    if (j0 >= static_cast<std::int64_t>(rec.size())) {
        std::fprintf(stderr, "sync_check: the song's first sound is not in the recording\n");
        return 1;
    }
    std::vector<Segment> segments{{first_sound, j0}};
    std::int64_t holes = 0;
    std::int64_t hole_samples = 0;
    std::int64_t longest_hole = 0;
    std::int64_t i = first_sound;
    std::int64_t j = j0;
    while (i < static_cast<std::int64_t>(song.size()) && j < static_cast<std::int64_t>(rec.size())) {
        if (same(song[static_cast<std::size_t>(i)], rec[static_cast<std::size_t>(j)])) {
            ++i;
            ++j;
            continue;
        }
        if (j + MATCH_RUN >= static_cast<std::int64_t>(rec.size()) ||
            i + MATCH_RUN >= static_cast<std::int64_t>(song.size())) {
            break;
        }
        // Silence put in, and maybe some of the song lost with it (a sound server that ran dry skips what
        // came late): find where the song goes on after the silence.
        std::int64_t k = j;
        while (k < static_cast<std::int64_t>(rec.size()) && rec[static_cast<std::size_t>(k)] == 0) {
            ++k;
        }
        std::int64_t resume = std::max(first_sound, i - MATCH_RUN);
        const std::int64_t limit =
            std::min<std::int64_t>(static_cast<std::int64_t>(song.size()), i + SEARCH_SAMPLES);
        while (resume < limit && !run_matches(song, resume, rec, k)) {
            ++resume;
        }
        if (resume >= limit) {
            break;  // the song does not go on in the recording: the show ended
        }
        const std::int64_t gap = k - j;
        if (gap >= HOLE_SAMPLES) {
            ++holes;
        }
        hole_samples += gap;
        longest_hole = std::max(longest_hole, gap);
        segments.push_back({resume, k});
        i = resume;
        j = k;
    }
    const std::int64_t song_heard_end = i;

    // When a song sample was heard: its place in the recording, and the read that brought that place.
    auto heard_ns = [&](std::int64_t s) {
        auto seg = std::upper_bound(segments.begin(), segments.end(), s,
                                    [](std::int64_t v, const Segment& g) { return v < g.song; });
        const Segment& g = *std::prev(seg);
        const std::int64_t at = g.recording + (s - g.song);
        std::size_t r = 0;
        while (r + 1 < times.size() / 2 && times[2 * r] <= at) {
            ++r;
        }
        return static_cast<double>(times[2 * r + 1]) -
               static_cast<double>(times[2 * r] - 1 - at) * 1e9 / RATE;
    };

    const std::vector<SongPosition> tick_positions = tick_positions_until(song_heard_end);

    std::vector<double> offsets;
    std::printf("event                         position  offset_ms\n");
    // Every change of scene or caption that changes the picture plainly more than the frames around it move.
    for (std::size_t k = 2; k + 1 < capture.canvases.size() && k - 1 < capture.positions.size(); ++k) {
        const SongPosition before = capture.positions[k - 2];
        const SongPosition after = capture.positions[k - 1];
        if (entry_of(before) == entry_of(after) || capture.canvases[k - 2].empty()) {
            continue;
        }
        const std::uint8_t* a = capture.canvases[k - 1].data();
        const std::uint8_t* b = capture.canvases[k].data();
        const double cut = difference(a, b);
        const double around = std::max(difference(capture.canvases[k - 2].data(), a),
                                       difference(b, capture.canvases[k + 1].data()));
        if (cut < 6.0 || cut < 2.0 * around) {
            continue;
        }
        // The sound: the first tick of the new entry.
        const std::int64_t sound = entry_sound(tick_positions, static_cast<std::int32_t>(2 * k), after);
        if (sound >= song_heard_end) {
            break;
        }
        const double heard = heard_ns(sound);
        // The picture: the first presented frame near it that is nearer the new picture than the old.
        double shown = -1;
        for (std::size_t f = 1; f < frame_count; ++f) {
            if (std::fabs(frame_ns[f] - heard) > EVENT_WINDOW_NS) {
                continue;
            }
            if (difference(frame(f), b) < difference(frame(f), a) &&
                difference(frame(f - 1), a) < difference(frame(f - 1), b)) {
                shown = frame_ns[f];
                break;
            }
        }
        const bool caption = lookup_scene(before) == lookup_scene(after);
        if (shown < 0) {
            std::printf("%-29s %8d  not seen\n", caption ? "caption" : "cut", after);
            continue;
        }
        offsets.push_back((shown - heard) / 1e6);
        std::printf("%-29s %8d  %9.1f\n", caption ? "caption" : "cut", after, offsets.back());
    }
    bool failed = false;
    if (offsets.empty()) {
        std::printf("no event seen\n");
        failed = true;
    } else {
        const double median = percentile(offsets, 0.5);
        double worst = 0;
        for (const double o : offsets) {
            worst = std::fabs(o) > std::fabs(worst) ? o : worst;
        }
        std::printf("events %zu: median %.1f ms, 10-90 %% %.1f to %.1f ms, worst %.1f ms\n", offsets.size(),
                    median, percentile(offsets, 0.1), percentile(offsets, 0.9), worst);
        failed |= max_median >= 0 && std::fabs(median) > max_median;
        failed |= max_offset >= 0 && std::fabs(worst) > max_offset;
    }
    std::printf(
        "sound: %.1f s heard in step with the song, %lld holes of 5 ms or more, %.1f ms of silence put in, "
        "longest %.1f ms\n",
        static_cast<double>(song_heard_end - first_sound) / RATE, static_cast<long long>(holes),
        static_cast<double>(hole_samples) * 1000 / RATE, static_cast<double>(longest_hole) * 1000 / RATE);
    failed |= max_holes >= 0 && holes > max_holes;
    if (escape_ns >= 0) {
        std::int64_t last = static_cast<std::int64_t>(rec.size()) - 1;
        while (last > 0 && rec[static_cast<std::size_t>(last)] == 0) {
            --last;
        }
        std::size_t r = 0;
        while (r + 1 < times.size() / 2 && times[2 * r] <= last) {
            ++r;
        }
        const double last_ns =
            static_cast<double>(times[2 * r + 1]) - static_cast<double>(times[2 * r] - 1 - last) * 1e9 / RATE;
        const double after_ms = (last_ns - escape_ns) / 1e6;
        std::printf("sound after the Escape: %.1f ms\n", after_ms);
        failed |= max_after_escape >= 0 && after_ms > max_after_escape;
    }
    return failed ? 1 : 0;
}

// The capture's frames against its own sound: at every change of scene or caption, the first frame that
// shows it against the first sample of its tick.
int capture_offsets(bool check)
{
    Keeper capture;
    run_capture(CaptureSettings{}, capture);
    const std::vector<SongPosition> tick_positions =
        tick_positions_until(static_cast<std::int64_t>(capture.sound.size()));
    std::vector<double> offsets;
    for (std::size_t k = 1; k < capture.positions.size(); ++k) {
        if (entry_of(capture.positions[k - 1]) == entry_of(capture.positions[k])) {
            continue;
        }
        const auto frame = static_cast<std::int32_t>(k + 1);  // positions[k] is video frame k + 1's
        const std::int64_t sound = entry_sound(tick_positions, 2 * frame, capture.positions[k]);
        offsets.push_back(static_cast<double>(std::int64_t{SAMPLES_PER_VIDEO_FRAME} * frame - sound) * 1000 /
                          RATE);
    }
    double worst = 0;
    for (const double o : offsets) {
        worst = std::fabs(o) > std::fabs(worst) ? o : worst;
    }
    std::printf(
        "capture: %zu changes of scene or caption: median %.1f ms, 10-90 %% %.1f to %.1f ms, worst %.1f ms\n",
        offsets.size(), percentile(offsets, 0.5), percentile(offsets, 0.1), percentile(offsets, 0.9), worst);
    const double half_frame_ms = 1000.0 * SAMPLES_PER_CLOCK / RATE;
    const bool in_step = offsets.size() > 50 && std::fabs(worst) <= half_frame_ms &&
                         std::fabs(percentile(offsets, 0.5)) <= 10.0;
    return check && !in_step ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        return usage(0);
    }
    if (argc >= 2 && argc <= 3 && std::strcmp(argv[1], "capture") == 0) {
        if (argc == 3 && std::strcmp(argv[2], "--check") != 0) {
            return usage(2);
        }
        return capture_offsets(argc == 3);
    }
    if (argc == 4 && std::strcmp(argv[1], "record") == 0) {
        return record(argv[2], argv[3]);
    }
    if (argc >= 5 && std::strcmp(argv[1], "report") == 0) {
        return report(argc, argv);
    }
    return usage(2);
}
