// vesperine-modrender: renders a tracker module to a WAV file through the demo's own player and mixer.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/command_line.h"
#include "common/stop_signals.h"
#include "output/output_file.h"
#include "output/wav_writer.h"
#include "player/loader.h"
#include "render/render.h"
#include "sound/tick_schedule.h"
#include "tools/modrender/other_formats.h"

namespace {

// Prefixes every message the program prints, and is passed to the shared command-line, version and
// stop-signal helpers.
constexpr const char* PROGRAM = "vesperine-modrender";
// Bounds --seconds in parse_seconds and is shown in the usage text and in the refusal message.
constexpr double SECONDS_LIMIT = 3600.0;  // an hour of 16-bit stereo is 635 MB
// libxmp's default: each channel on its own side at 85 %, on the other at 15 %.
constexpr std::int32_t DEFAULT_SEPARATION = 70;
constexpr std::size_t IMAGE_TAIL = 16;  // zero bytes after the image: a loop to its end plays the next one
// The status for a module or file that cannot be read or written; the usage text lists it as 1.
constexpr int EXIT_BAD_INPUT = 1;

void print_usage()
{
    // The arguments fill the placeholders strictly in order (twelve, PROGRAM first). A change to
    // the text or the list must keep them in step, and each value's type must match its
    // conversion.
    std::printf(
        "usage: %s [--separation PERCENT] [--loops N] [--seconds S] [--tick-rate HZ] [--volume N]\n"
        "       [--demo] [--positions FILE] [-q] MODULE OUTPUT.wav\n"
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
        "  --seconds S       render S seconds (up to %.0f; 90, 90s or 1:30); by default the song plays\n"
        "                    until it loops back or halts, and for at most %.0f s a pass and %.0f s in all\n"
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
        "  -q, --quiet       no summary line at the end\n"
        "  --help            show this text and exit\n"
        "  --version         show the version and exit\n"
        "\n"
        "OUTPUT.wav or FILE may be - for the standard output (not both), a pipe or a device; a file is\n"
        "written under a temporary name and appears only once complete. On an output that cannot seek\n"
        "back the WAV header gives the exact length when --seconds is given without --loops, and\n"
        "otherwise a length that readers such as sox and ffmpeg read as \"to the end of the stream\". On\n"
        "success one line on stderr says what was written.\n"
        "\n"
        "Exit status: 0 rendered, 1 the module or a file could not be read or written, 2 bad usage.\n",
        PROGRAM, RENDER_START_TEMPO, DEFAULT_SEPARATION, DEFAULT_SEPARATION, RENDER_MAX_LOOPS, SECONDS_LIMIT,
        RENDER_MAX_SECONDS, RENDER_MAX_TOTAL_SECONDS, RENDER_MAX_TICK_RATE, RENDER_MASTER_VOLUME,
        RENDER_MASTER_VOLUME, RENDER_TICK_RATE);
}

// The refusal's message and status come from refuse_command_line; every bad option or operand in
// run ends here.
int usage_error(const std::string& reason)
{
    return refuse_command_line(PROGRAM, reason);
}

// The options as given. Sentinel values record "not given", and run maps them onto RenderSettings.
struct Options {
    // 0.0 is "not given": parse_seconds stores only values above 0.
    double seconds = 0.0;
    std::int32_t loops = 0;        // 0: not given
    std::int32_t tick_rate = 0;    // 0: not given
    std::int32_t separation = -1;  // -1: not given
    bool demo = false;
    std::int32_t volume = RENDER_MASTER_VOLUME;
    bool quiet = false;
    std::string positions;  // empty: none
    std::string module;
    std::string output;
};

// The enumerators are indexes into OPTIONS, so the two lists must keep the same order.
enum ModrenderOption : std::size_t { SECONDS, TICK_RATE, VOLUME, POSITIONS, SEPARATION, LOOPS, DEMO, QUIET };
// quiet also answers to -q, as the usage text says.
constexpr OptionSpec OPTIONS[] = {
    {"seconds", true},    {"tick-rate", true}, {"volume", true}, {"positions", true},
    {"separation", true}, {"loops", true},     {"demo"},         {"quiet", false, false, 'q'},
};

// Seconds above 0 and at most SECONDS_LIMIT: 90, 2.5, 90s or 1:30.
bool parse_seconds(std::string_view text, double& seconds)
{
    // The limit goes in as milliseconds: 3600 s gives 3,600,000. Anything parse_duration_ms
    // rejects, or a duration of zero, is refused.
    const std::optional<std::int64_t> ms =
        parse_duration_ms(text, 1000, static_cast<std::int64_t>(SECONDS_LIMIT) * 1000);
    if (!ms || *ms <= 0) {
        return false;
    }
    // For example, "1:30" comes back as 90000 ms and is stored as 90.0.
    seconds = static_cast<double>(*ms) / 1000.0;
    return true;
}

// A whole number from low to high, in decimal.
bool parse_whole(const std::string& text, std::int32_t low, std::int32_t high, std::int32_t& value)
{
    char* end = nullptr;
    // errno is cleared so that an out-of-range value (strtol's ERANGE) can be told apart from a
    // value left over from earlier.
    errno = 0;
    const long number = std::strtol(text.c_str(), &end, 10);
    // An empty text leaves end at the start, and trailing characters such as "12x" or "12 " stop
    // short of the terminator. A leading space, which strtol would skip, is refused by hand. The
    // range test on the long comes before the cast, so the cast cannot narrow.
    if (errno != 0 || end == text.c_str() || *end != '\0' || text[0] == ' ' || number < low ||
        number > high) {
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
    // The buffer grows 64 KiB at a time, never past MODULE_MAX_BYTES; longer files are read only
    // up to that cap.
    constexpr std::size_t CHUNK = std::size_t{1} << 16;
    image.clear();
    size = 0;
    // Ends at the cap or at a read of zero bytes. For example, with a cap above these sizes, a
    // 100,000-byte file reads 65,536 bytes, then 34,464, then 0.
    while (size < MODULE_MAX_BYTES) {
        image.resize(std::min(size + CHUNK, MODULE_MAX_BYTES));
        const std::size_t got = std::fread(image.data() + size, 1, image.size() - size, file);
        size += got;
        if (got == 0) {
            break;
        }
    }
    const bool failed = std::ferror(file) != 0;
    // errno is taken before fclose, which may change it.
    const int error = errno;
    std::fclose(file);
    if (failed) {
        std::fprintf(stderr, "%s: cannot read '%s': %s\n", PROGRAM, path, std::strerror(error));
        return false;
    }
    // Every resize in the loop grew the buffer, and growth zero-fills. The bytes past size were
    // never written by fread, so the IMAGE_TAIL bytes are zero even when the file reached the cap.
    image.resize(size + IMAGE_TAIL);
    return true;
}

// Quotes the four tag bytes for a message: printable ASCII other than '"' and '\' as it is, any
// other byte as \xNN. For example, 'M' '.' 0x00 'K' reads M.\x00K. The longest piece, "\xNN", fits
// part with its terminator.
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
    // Any fault stops the render. Only a short header or an unknown tag can mean a file of another
    // format; the other faults are named as damage to a four-byte-tag module.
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
        // Once a stop signal has arrived, every write fails, so the renderer ends at its next
        // buffer. run then sees the failure, and cannot_write stays silent.
        return stop_signal() == 0 && wav_.write({samples, count});
    }

private:
    WavWriter& wav_;
};

// After a stop signal a failed write says nothing of its own: the renderer says "interrupted".
int cannot_write(const std::string& error)
{
    // A stop signal makes the write error itself unhelpful, so only the status is returned then.
    if (stop_signal() == 0) {
        std::fprintf(stderr, "%s: %s\n", PROGRAM, error.c_str());
    }
    return EXIT_BAD_INPUT;
}

void show_progress(std::uint64_t samples, std::int32_t order, std::int32_t row)
{
    // The leading \r rewrites one terminal line in place. run ends that line with a newline after
    // the render.
    std::fprintf(stderr, "\r%s: %6.1f s  order %3d  row %2d", PROGRAM,
                 static_cast<double>(samples) / DEVICE_RATE, order, row);
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string output_name(const std::string& path)
{
    // "-" is named as the standard output, and any other path is quoted.
    return path == "-" ? "the standard output" : "'" + path + "'";
}

// The one line on success: what was written, how much, why it ended, and how long it took.
void say_rendered(const Options& options, const RenderResult& result, std::uint32_t channels, double elapsed)
{
    // The reason the song ended: a loop or a halt is named. An end at --seconds needs no words.
    // Otherwise the render was stopped by the renderer's own limit on how long a song plays.
    const char* end = result.end == RenderEnd::loop   ? ", to where the song loops back"
                      : result.end == RenderEnd::halt ? ", to where the song halts"
                      : options.seconds > 0.0         ? ""
                                                      : ", the longest a song plays";
    std::string written = output_name(options.output);
    if (!options.positions.empty()) {
        written += " and the positions to " + output_name(options.positions);
    }
    const std::uint64_t frames = result.samples;  // sample frames: one sample of each channel
    // For example: "wrote 90.0 s of stereo sound (…, … ticks) to 'out.wav' in 1.2 s". The seconds
    // are sample frames over DEVICE_RATE.
    std::fprintf(stderr, "%s: wrote %.1f s of %s sound (%s, %s)%s to %s in %.1f s\n", PROGRAM,
                 static_cast<double>(frames) / DEVICE_RATE, channels == 1 ? "mono" : "stereo",
                 count_of(static_cast<long long>(frames), "sample", "samples").c_str(),
                 count_of(result.ticks, "tick", "ticks").c_str(), end, written.c_str(), elapsed);
}

// Reads the command line and renders; the outputs are complete under their names, or gone.
int run(int argc, char** argv)
{
    // Taken before parsing, so the elapsed time in the summary covers the whole run.
    const auto started = std::chrono::steady_clock::now();
    const CommandLine line = read_command_line(argc, argv, OPTIONS);
    switch (line.action) {
        case CommandAction::HELP:
            print_usage();
            return 0;
        case CommandAction::VERSION:
            return print_version(PROGRAM);
        case CommandAction::REFUSE:
            return usage_error(line.reason);
        case CommandAction::RUN:
            break;
    }
    Options options;
    // A whole number from low to high for the option, or the refusal that names the range.
    const auto whole = [](const std::string& value, const char* what, std::int32_t low, std::int32_t high,
                          std::int32_t& into) {
        if (parse_whole(value, low, high, into)) {
            return std::string();
        }
        return std::string(what) + " from " + std::to_string(low) + " to " + std::to_string(high) +
               ", not '" + value + "'";
    };
    // A repeated option overwrites the earlier value, and the first refusal ends the run.
    for (const GivenOption& given : line.options) {
        const std::string value(given.value);
        std::string refused;
        switch (given.option) {
            case SECONDS:
                if (!parse_seconds(value, options.seconds)) {
                    char what[96];
                    std::snprintf(what, sizeof what, "--seconds takes a time above 0 and at most %.0f s",
                                  SECONDS_LIMIT);
                    refused = std::string(what) + " (90, 90s or 1:30), not '" + value + "'";
                }
                break;
            case TICK_RATE:
                refused = whole(value, "--tick-rate takes a whole number", 1, RENDER_MAX_TICK_RATE,
                                options.tick_rate);
                break;
            case VOLUME:
                refused =
                    whole(value, "--volume takes a whole number", 0, RENDER_MASTER_VOLUME, options.volume);
                break;
            case SEPARATION:
                refused = whole(value, "--separation takes a whole percentage", 0, RENDER_MAX_SEPARATION,
                                options.separation);
                break;
            case LOOPS:
                refused = whole(value, "--loops takes a whole number", 1, RENDER_MAX_LOOPS, options.loops);
                break;
            case POSITIONS:
                // The name is stored even when empty, but the refusal returns before it is used.
                if (value.empty()) {
                    refused = "--positions needs a file name";
                }
                options.positions = value;
                break;
            case DEMO:
                options.demo = true;
                break;
            case QUIET:
                options.quiet = true;
                break;
        }
        if (!refused.empty()) {
            return usage_error(refused);
        }
    }
    if (line.operands.size() != 2) {
        return usage_error(line.operands.size() < 2 ? "a module and an output file are needed"
                                                    : "only one module and one output file are taken");
    }
    options.module = line.operands[0];
    options.output = line.operands[1];
    // Refused before any file is read or opened, because both outputs would share one stream.
    if (options.positions == "-" && options.output == "-") {
        return usage_error("the sound and the positions cannot both go to the standard output");
    }
    // Any given separation is refused with --demo, 0 included: only the -1 sentinel passes.
    if (options.demo && options.separation >= 0) {
        return usage_error("--demo plays in mono, as the demo does: --separation does not go with it");
    }

    RenderSettings settings;
    settings.seconds = options.seconds;
    // Without --loops the song still ends at its first loop back. loops_bound records whether the
    // count was given, which decides the WAV length below.
    settings.loops = options.loops > 0 ? options.loops : 1;
    settings.loops_bound = options.loops > 0;
    settings.master_volume = options.volume;
    // --demo takes the demo's mono and fixed tick rate. Otherwise tempo is followed unless
    // --tick-rate is given, and the separation defaults to DEFAULT_SEPARATION.
    if (options.demo) {
        settings.tick_rate = options.tick_rate > 0 ? options.tick_rate : RENDER_TICK_RATE;
        settings.separation = RENDER_MONO;
    } else {
        settings.tick_rate = options.tick_rate > 0 ? options.tick_rate : RENDER_FOLLOW_TEMPO;
        settings.separation = options.separation >= 0 ? options.separation : DEFAULT_SEPARATION;
    }
    // Only the demo's mono setting gives one channel; every separation from 0 up is stereo.
    const std::uint32_t channels = settings.separation == RENDER_MONO ? 1 : 2;

    std::vector<std::uint8_t> image;
    std::size_t size = 0;
    // explain_fault returning true means it has already printed why the module cannot be played.
    if (!read_module(options.module.c_str(), image, size) ||
        explain_fault(options.module.c_str(), image.data(), size)) {
        return EXIT_BAD_INPUT;
    }

    // Both outputs are made before the render, so that a path that cannot be written is named at once.
    OutputFile positions;
    // The positions file is opened first, so a path that cannot be written is reported before the
    // sound output is made.
    if (!options.positions.empty() && !positions.open(options.positions)) {
        return cannot_write(positions.error());
    }
    WavWriter wav;
    std::optional<std::uint64_t> length;
    // The length is known in advance only when --seconds alone ends the render. A loop count could
    // end it earlier, so the header is then left to say "to the end of the stream".
    if (options.seconds > 0.0 && !settings.loops_bound) {
        length = render_samples_for(options.seconds) * channels;
    }
    if (!wav.open(options.output, length, channels)) {
        return cannot_write(wav.error());
    }

    settings.positions = positions.stream();
    // Progress is shown only when stderr is a terminal, so a redirected stderr gets just the
    // summary line.
    settings.progress = isatty(STDERR_FILENO) != 0 ? show_progress : nullptr;
    WavSink sink(wav);
    const RenderResult result = render_module(image.data(), size, settings, sink);
    if (settings.progress != nullptr) {
        // Ends the line that show_progress kept rewriting with \r.
        std::fputc('\n', stderr);
    }
    if (result.end == RenderEnd::refused) {
        std::fprintf(stderr, "%s: '%s' could not be loaded\n", PROGRAM, options.module.c_str());
        return EXIT_BAD_INPUT;
    }
    // The signal is checked even after a render that ended normally, so an output interrupted at
    // the last moment is never committed.
    if (result.end == RenderEnd::sink_failed || stop_signal() != 0) {
        return cannot_write(wav.error());
    }
    // The outputs get their names together, once both are complete.
    if (!wav.complete()) {
        return cannot_write(wav.error());
    }
    // A null entry stands for the positions file when none was asked for.
    if (const std::string error = commit_together({&wav.file(), positions.is_open() ? &positions : nullptr});
        !error.empty()) {
        return cannot_write(error);
    }
    if (!options.quiet) {
        say_rendered(options, result, channels, seconds_since(started));
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // Installed before run, so that a signal at any point makes WavSink's writes fail.
    install_stop_signals();
    const int status = run(argc, argv);
    // Called on every path out of run, whatever its status.
    end_interrupted(PROGRAM);
    return status;
}
