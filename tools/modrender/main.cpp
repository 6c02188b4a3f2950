// vesperine-modrender: renders a tracker module to a WAV file through the demo's own player and mixer.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/stop_signals.h"
#include "output/output_file.h"
#include "output/wav_writer.h"
#include "player/loader.h"
#include "render/render.h"
#include "sound/tick_schedule.h"
#include "tools/modrender/other_formats.h"

namespace {

constexpr const char* PROGRAM = "vesperine-modrender";
constexpr double SECONDS_LIMIT = 3600.0;  // an hour of 16-bit stereo is 635 MB
// libxmp's default: each channel on its own side at 85 %, on the other at 15 %.
constexpr std::int32_t DEFAULT_SEPARATION = 70;
constexpr std::size_t IMAGE_TAIL = 16;  // zero bytes after the image: a loop to its end plays the next one
constexpr int EXIT_BAD_INPUT = 1;
constexpr int EXIT_USAGE = 2;

void print_usage(std::FILE* to)
{
    std::fprintf(
        to,
        "usage: %s [--separation PERCENT] [--loops N] [--seconds S] [--tick-rate HZ] [--volume N]\n"
        "       [--demo] [--positions FILE] MODULE OUTPUT.wav\n"
        "\n"
        "Renders a four-byte-tag tracker module (M.K., FLT8, 8CHN, 32CH, ...) through the demo's player\n"
        "and mixer into a WAV file: 44100 Hz, 16-bit, stereo. By default the song plays as its author\n"
        "heard it in a tracker: ticks at tempo %d (50 a second) until the song sets another with F20 to\n"
        "FFF, each tick 2.5 / tempo seconds, and the channels panned as on the Amiga (1 and 4 left, 2\n"
        "and 3 right, and so on) at separation %d. XM, S3M, IT, MTM and 15-sample modules are not read.\n"
        "\n"
        "  --separation PERCENT\n"
        "                    how far apart the two sides sound, from 0 (every channel in the middle)\n"
        "                    to 100 (each channel on its own side only); default %d: the sides\n"
        "                    clearly apart, yet with headphones no channel missing from either ear\n"
        "  --loops N         play the song through N times (1 to %d, default 1): it ends where it loops\n"
        "                    back (past its end, or by a jump to a row it has played) for the Nth time,\n"
        "                    or where it halts; with --seconds, at whichever comes first\n"
        "  --seconds S       render S seconds (up to %.0f); by default the song plays until it loops\n"
        "                    back or halts, and for at most %.0f s a pass and %.0f s in all\n"
        "  --tick-rate HZ    a fixed number of player ticks per second, 1 to %d, instead of the tempo:\n"
        "                    tempo commands are then not followed\n"
        "  --volume N        the mixer's master volume, 0 to %d (default %d): every voice is scaled by\n"
        "                    N/64 before the mix is clipped to 16 bits; 32 is 6 dB quieter\n"
        "  --demo            play exactly as the demo plays its own song: mono, %d ticks per second\n"
        "                    (or --tick-rate), tempo commands not followed; every song lasts 50/41 times\n"
        "                    as long as in other players, and one that sets its tempo plays at the tick\n"
        "                    rate instead\n"
        "  --positions FILE  write one CSV line per tick rendered: tick index, order, row, speed (the\n"
        "                    row being played after the tick) and the sample at which the tick starts\n"
        "  --help            show this text\n"
        "\n"
        "OUTPUT.wav or FILE may be - for the standard output (not both), a pipe or a device; a file is\n"
        "written under a temporary name and appears only once complete. On an output that cannot seek\n"
        "back the WAV header gives the exact length when --seconds is given without --loops, and\n"
        "otherwise a length that readers such as sox and ffmpeg read as \"to the end of the stream\".\n"
        "\n"
        "Exit status: 0 rendered, 1 the module or a file could not be read or written, 2 bad usage.\n",
        PROGRAM, RENDER_START_TEMPO, DEFAULT_SEPARATION, DEFAULT_SEPARATION, RENDER_MAX_LOOPS, SECONDS_LIMIT,
        RENDER_MAX_SECONDS, RENDER_MAX_TOTAL_SECONDS, RENDER_MAX_TICK_RATE, RENDER_MASTER_VOLUME,
        RENDER_MASTER_VOLUME, RENDER_TICK_RATE);
}

int usage_error(const char* what, const char* arg)
{
    std::fprintf(stderr, "%s: %s%s%s\n", PROGRAM, what, arg != nullptr ? ": " : "",
                 arg != nullptr ? arg : "");
    print_usage(stderr);
    return EXIT_USAGE;
}

struct Options {
    double seconds = 0.0;
    std::int32_t loops = 0;        // 0: not given
    std::int32_t tick_rate = 0;    // 0: not given
    std::int32_t separation = -1;  // -1: not given
    bool demo = false;
    std::int32_t volume = RENDER_MASTER_VOLUME;
    const char* positions = nullptr;
    const char* module = nullptr;
    const char* output = nullptr;
};

bool parse_seconds(const char* text, double& seconds)
{
    char* end = nullptr;
    errno = 0;
    seconds = std::strtod(text, &end);
    return errno == 0 && end != text && *end == '\0' && std::isfinite(seconds) && seconds > 0.0 &&
           seconds <= SECONDS_LIMIT;
}

// A whole number from low to high, in decimal.
bool parse_whole(const char* text, std::int32_t low, std::int32_t high, std::int32_t& value)
{
    char* end = nullptr;
    errno = 0;
    const long number = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || number < low || number > high) {
        return false;
    }
    value = static_cast<std::int32_t>(number);
    return true;
}

// Reads at most MODULE_MAX_BYTES of the file (no header announces more) into a buffer with a zero tail.
bool read_module(const char* path, std::vector<std::uint8_t>& image, std::size_t& size)
{
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        std::fprintf(stderr, "%s: cannot open '%s': %s\n", PROGRAM, path, std::strerror(errno));
        return false;
    }
    constexpr std::size_t CHUNK = std::size_t{1} << 16;
    image.clear();
    size = 0;
    while (size < MODULE_MAX_BYTES) {
        image.resize(std::min(size + CHUNK, MODULE_MAX_BYTES));
        const std::size_t got = std::fread(image.data() + size, 1, image.size() - size, file);
        size += got;
        if (got == 0) {
            break;
        }
    }
    const bool failed = std::ferror(file) != 0;
    const int error = errno;
    std::fclose(file);
    if (failed) {
        std::fprintf(stderr, "%s: cannot read '%s': %s\n", PROGRAM, path, std::strerror(error));
        return false;
    }
    image.resize(size + IMAGE_TAIL);
    return true;
}

std::string printable_tag(const std::uint8_t* tag)
{
    std::string text;
    for (int i = 0; i < 4; ++i) {
        char part[8];
        const unsigned c = tag[i];
        std::snprintf(part, sizeof part, c >= 0x20 && c < 0x7F && c != '"' && c != '\\' ? "%c" : "\\x%02X",
                      c);
        text += part;
    }
    return text;
}

// Says why the module cannot be played; false when it can.
bool explain_fault(const char* path, const std::uint8_t* image, std::size_t size)
{
    const ModuleLayout layout = inspect_module(image, size);
    if (layout.fault == ModuleFault::none) {
        return false;
    }
    if (layout.fault == ModuleFault::short_header || layout.fault == ModuleFault::unknown_tag) {
        if (const char* format = name_other_module_format(image, size)) {
            std::fprintf(stderr,
                         "%s: '%s' looks like %s %s module; only four-byte-tag modules (M.K., FLT8, "
                         "8CHN, 32CH, ...) are read\n",
                         PROGRAM, path, std::strcmp(format, "15-sample") == 0 ? "a" : "an", format);
            return true;
        }
    }
    switch (layout.fault) {
        case ModuleFault::none:
            return false;
        case ModuleFault::short_header:
            std::fprintf(stderr,
                         "%s: '%s' is not a module: %zu bytes, shorter than the %zu-byte module header\n",
                         PROGRAM, path, size, MODULE_HEADER_BYTES);
            break;
        case ModuleFault::unknown_tag:
            std::fprintf(stderr,
                         "%s: '%s' is not a four-byte-tag module: its tag at byte 1080 reads \"%s\"\n",
                         PROGRAM, path, printable_tag(image + MODULE_HEADER_BYTES - 4).c_str());
            break;
        case ModuleFault::bad_order:
            std::fprintf(stderr, "%s: '%s' is damaged: its order table names a pattern above 127\n", PROGRAM,
                         path);
            break;
        case ModuleFault::cut_short:
            std::fprintf(
                stderr,
                "%s: '%s' is cut short: its header announces %zu bytes (%u pattern%s of %u channels and "
                "the samples), the file has %zu\n",
                PROGRAM, path, layout.announced_bytes, layout.patterns, layout.patterns == 1 ? "" : "s",
                layout.channels, size);
            break;
    }
    return true;
}

// The WAV writer as the renderer's sink.
class WavSink : public SampleSink {
public:
    explicit WavSink(WavWriter& wav) : wav_(wav) {}
    bool write(const std::int16_t* samples, std::size_t count) override
    {
        return stop_signal() == 0 && wav_.write({samples, count});
    }

private:
    WavWriter& wav_;
};

// After a stop signal a failed write says nothing of its own: the renderer says "interrupted".
int cannot_write(const std::string& error)
{
    if (stop_signal() == 0) {
        std::fprintf(stderr, "%s: %s\n", PROGRAM, error.c_str());
    }
    return EXIT_BAD_INPUT;
}

void show_progress(std::uint64_t samples, std::int32_t order, std::int32_t row)
{
    std::fprintf(stderr, "\r%s: %6.1f s  order %3d  row %2d", PROGRAM,
                 static_cast<double>(samples) / DEVICE_RATE, order, row);
}

// Reads the command line and renders; the outputs are complete under their names, or gone.
int run(int argc, char** argv)
{
    Options options;
    std::vector<const char*> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            print_usage(stdout);
            return 0;
        }
        if (arg == "--demo") {
            options.demo = true;
        } else if (arg == "--seconds" || arg == "--positions" || arg == "--tick-rate" || arg == "--volume" ||
                   arg == "--separation" || arg == "--loops") {
            if (i + 1 >= argc) {
                return usage_error("missing value for", argv[i]);
            }
            const char* value = argv[++i];
            char what[96];
            if (arg == "--positions") {
                options.positions = value;
            } else if (arg == "--seconds" && !parse_seconds(value, options.seconds)) {
                std::snprintf(what, sizeof what,
                              "--seconds takes a number of seconds above 0 and at most %.0f, not",
                              SECONDS_LIMIT);
                return usage_error(what, value);
            } else if (arg == "--tick-rate" &&
                       !parse_whole(value, 1, RENDER_MAX_TICK_RATE, options.tick_rate)) {
                std::snprintf(what, sizeof what, "--tick-rate takes a whole number from 1 to %d, not",
                              RENDER_MAX_TICK_RATE);
                return usage_error(what, value);
            } else if (arg == "--volume" && !parse_whole(value, 0, RENDER_MASTER_VOLUME, options.volume)) {
                std::snprintf(what, sizeof what, "--volume takes a whole number from 0 to %d, not",
                              RENDER_MASTER_VOLUME);
                return usage_error(what, value);
            } else if (arg == "--separation" &&
                       !parse_whole(value, 0, RENDER_MAX_SEPARATION, options.separation)) {
                std::snprintf(what, sizeof what, "--separation takes a whole percentage from 0 to %d, not",
                              RENDER_MAX_SEPARATION);
                return usage_error(what, value);
            } else if (arg == "--loops" && !parse_whole(value, 1, RENDER_MAX_LOOPS, options.loops)) {
                std::snprintf(what, sizeof what, "--loops takes a whole number from 1 to %d, not",
                              RENDER_MAX_LOOPS);
                return usage_error(what, value);
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            return usage_error("unknown option", argv[i]);
        } else {
            files.push_back(argv[i]);
        }
    }
    if (files.size() != 2) {
        return usage_error(files.size() < 2 ? "a module and an output file are needed"
                                            : "only one module and one output file are taken",
                           nullptr);
    }
    options.module = files[0];
    options.output = files[1];
    if (options.positions != nullptr && std::strcmp(options.positions, "-") == 0 &&
        std::strcmp(options.output, "-") == 0) {
        return usage_error("the sound and the positions cannot both go to the standard output", nullptr);
    }
    if (options.demo && options.separation >= 0) {
        return usage_error("--demo plays in mono, as the demo does: --separation does not go with it",
                           nullptr);
    }

    RenderSettings settings;
    settings.seconds = options.seconds;
    settings.loops = options.loops > 0 ? options.loops : 1;
    settings.loops_bound = options.loops > 0;
    settings.master_volume = options.volume;
    if (options.demo) {
        settings.tick_rate = options.tick_rate > 0 ? options.tick_rate : RENDER_TICK_RATE;
        settings.separation = RENDER_MONO;
    } else {
        settings.tick_rate = options.tick_rate > 0 ? options.tick_rate : RENDER_FOLLOW_TEMPO;
        settings.separation = options.separation >= 0 ? options.separation : DEFAULT_SEPARATION;
    }
    const std::uint32_t channels = settings.separation == RENDER_MONO ? 1 : 2;

    std::vector<std::uint8_t> image;
    std::size_t size = 0;
    if (!read_module(options.module, image, size) || explain_fault(options.module, image.data(), size)) {
        return EXIT_BAD_INPUT;
    }

    // Both outputs are made before the render, so that a path that cannot be written is named at once.
    OutputFile positions;
    if (options.positions != nullptr && !positions.open(options.positions)) {
        return cannot_write(positions.error());
    }
    WavWriter wav;
    std::optional<std::uint64_t> length;
    if (options.seconds > 0.0 && !settings.loops_bound) {
        length = render_samples_for(options.seconds) * channels;
    }
    if (!wav.open(options.output, length, channels)) {
        return cannot_write(wav.error());
    }

    settings.positions = positions.stream();
    settings.progress = isatty(STDERR_FILENO) != 0 ? show_progress : nullptr;
    WavSink sink(wav);
    const RenderResult result = render_module(image.data(), size, settings, sink);
    if (settings.progress != nullptr) {
        std::fputc('\n', stderr);
    }
    if (result.end == RenderEnd::refused) {
        std::fprintf(stderr, "%s: '%s' could not be loaded\n", PROGRAM, options.module);
        return EXIT_BAD_INPUT;
    }
    if (result.end == RenderEnd::sink_failed || stop_signal() != 0) {
        return cannot_write(wav.error());
    }
    // The outputs get their names together, once both are complete.
    if (!wav.complete()) {
        return cannot_write(wav.error());
    }
    if (const std::string error = commit_together({&wav.file(), positions.is_open() ? &positions : nullptr});
        !error.empty()) {
        return cannot_write(error);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    install_stop_signals();
    const int status = run(argc, argv);
    end_interrupted(PROGRAM);
    return status;
}
