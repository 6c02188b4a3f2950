// The capture's command line.
#include "tools/capture/options.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "common/ascii_case.h"
#include "common/command_line.h"
#include "show/show_clock.h"

namespace {

#ifdef _WIN32
// The note that ends the --mkv and --mp4 lines of the help; on Windows check_combination refuses
// both options.
#define NEEDS_FFMPEG "(Linux build only)"
// The status Windows gives a program that Ctrl-C ended, which the capture ends with after any stop.
#define STOPPED_STATUS                                                                                    \
    "after Ctrl-C, Ctrl-Break or the\n"                                                                   \
    "console's closing, the status of a program that Ctrl-C ended (0xC000013A), with no partial output\n" \
    "left.\n"
#else
#define NEEDS_FFMPEG "(needs ffmpeg)"
// The three statuses follow the order of the signals named: 128 plus each signal's number.
#define STOPPED_STATUS           \
    "after Ctrl-C, SIGTERM or\n" \
    "SIGHUP, what a shell expects of that signal (130, 143, 129), with no partial output left.\n"
#endif

// The name that refuse_command_line and print_version put in front of what they write.
constexpr char PROGRAM[] = "vesperine-capture";

// --help prints this text whole to the standard output. The build's NEEDS_FFMPEG and
// STOPPED_STATUS are spliced into it by string-literal concatenation.
constexpr char USAGE[] =
    "usage: vesperine-capture [OPTION]...\n"
    "Renders the whole show with its own code on a virtual clock and writes its sound and pictures.\n"
    "\n"
    "  --wav FILE          the sound: 44100 Hz mono 16-bit PCM WAV (FILE '-': the standard output)\n"
    "  --y4m FILE          the 640 x 480 screen at 25 frames per second as YUV4MPEG2 (grey, full range)\n"
    "  --canvas DIR        each rendered frame's 320 x 200 canvas as DIR/canvas-CCCCC.pgm (CCCCC: show "
    "clock)\n"
    "  --mkv FILE          lossless master: FFV1 + FLAC in Matroska " NEEDS_FFMPEG
    "\n"
    "  --mp4 FILE          copy for sharing: H.264 + AAC in MP4, enlarged by --scale " NEEDS_FFMPEG
    "\n"
    "  --scale N           enlarge the MP4 picture N times, 1 to 6, sharp pixels (default 1)\n"
    "  --key TIME:NAME     press NAME in the first frame at TIME or later; NAME is escape, return, space,\n"
    "                      up, down, f1, f2, f3, f4 or mouse; repeatable\n"
    "  --until TIME        stop after the last frame at TIME or before (default: the show's end)\n"
    "  --fingerprint       print the SHA-256 of the sound (the WAV's samples, as `tail -c +45 show.wav |\n"
    "                      sha256sum`) and of all canvases in order (as `cat DIR/canvas-*.pgm | sha256sum`)\n"
    "  --force             a folder output (--canvas, --dump-assets) that holds files of an earlier run is\n"
    "                      refused; with --force those files (and nothing else) are removed or replaced\n"
    "  --dump-assets DIR   write the embedded content as files into DIR and exit (no other output)\n"
    "  -q, --quiet         no progress line and no summary line\n"
    "  --help              show this help and exit\n"
    "  --version           show the version and exit\n"
    "\n"
    "TIME is a show clock in 20 ms units (500), or seconds (10s, 2.5s) or minutes and seconds (2:30).\n"
    "Give at least one output. Key names may be in any case. On success one line on stderr says what\n"
    "was done: the video frames (frame 0 is the black screen before the music, every later one a\n"
    "rendered frame with its canvas), the samples and what was written.\n"
    "\n"
    "The outputs appear under their names together, once every one of them is complete (ffmpeg's too);\n"
    "a capture that fails or is stopped leaves none of them, and no partial file. What goes to '-', a\n"
    "FIFO or a device is written as it goes and cannot be taken back. --mp4 needs an output that can\n"
    "seek back: '-' only when the standard output is a file.\n"
    "\n"
    "Exit status: 0 done, 1 an output could not be written, 2 bad options; " STOPPED_STATUS;

// Never returns: the process ends with the status that refuse_command_line gives. Callers such as
// the path lambda therefore need no return after it.
[[noreturn]] void usage_error(const std::string& message)
{
    std::exit(refuse_command_line(PROGRAM, message));
}

// A time on the show clock: 20 ms units, or seconds and minutes (the clock then counts the whole 20 ms
// units in it).
bool parse_clock(std::string_view text, std::int32_t& clock)
{
    // The largest duration whose count of clock units still fits an int32, so the cast at the
    // division cannot overflow.
    constexpr std::int64_t MAX_MS = std::int64_t{0x7FFFFFFF} * SHOW_CLOCK_MS;
    const std::optional<std::int64_t> ms = parse_duration_ms(text, SHOW_CLOCK_MS, MAX_MS);
    if (!ms) {
        return false;
    }
    // The integer division drops any remainder, so a time between two clock units counts only the
    // whole units. For example, 30 ms in 20 ms units gives 1.
    clock = static_cast<std::int32_t>(*ms / SHOW_CLOCK_MS);
    return true;
}

// A whole number from 1 to 6, one digit.
bool parse_scale(std::string_view text, int& scale)
{
    // Exactly one character, so "06", "10" and "" are all refused.
    if (text.size() != 1 || text[0] < '1' || text[0] > '6') {
        return false;
    }
    // The digit's value: '4' - '0' is 4.
    scale = text[0] - '0';
    return true;
}

// Works on its own copy, so key names match in any letter case; ascii_lower changes ASCII letters
// only.
std::string lower_case(std::string text)
{
    for (char& c : text) {
        c = ascii_lower(c);
    }
    return text;
}

// Reads TIME:NAME into key (the name after the last colon, as the time may hold colons of its own);
// returns an empty string, or what is wrong with the value.
std::string parse_key(std::string_view text, CaptureKey& key)
{
    // The last colon splits the value, so "2:30:space" gives the time "2:30" and the name "space".
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) {
        return "a key is TIME:NAME, and '" + std::string(text) + "' has no colon";
    }
    const std::string_view clock = text.substr(0, colon);
    // Lower-cased so that "F1" and "Space" match the table.
    const std::string name = lower_case(std::string(text.substr(colon + 1)));
    if (!parse_clock(clock, key.clock)) {
        return "the time '" + std::string(clock) + "' in '" + std::string(text) +
               "' is neither a show clock (20 ms units) nor seconds (10s, 2:30)";
    }
    struct Name {
        const char* name;
        SDLKey sym;
    };
    // The nine names that --key accepts besides "mouse"; the error at the end lists the same ones.
    static constexpr Name KEYS[] = {
        {"escape", SDLK_ESCAPE}, {"return", SDLK_RETURN}, {"space", SDLK_SPACE},
        {"up", SDLK_UP},         {"down", SDLK_DOWN},     {"f1", SDLK_F1},
        {"f2", SDLK_F2},         {"f3", SDLK_F3},         {"f4", SDLK_F4},
    };
    // The whole event starts zeroed, so any field not set below is zero. A mouse press therefore
    // has position 0, 0.
    key.event = SDL_Event{};
    if (name == "mouse") {
        key.event.type = SDL_MOUSEBUTTONDOWN;
        key.event.button.type = SDL_MOUSEBUTTONDOWN;
        key.event.button.button = SDL_BUTTON_LEFT;
        key.event.button.state = SDL_PRESSED;
        return {};
    }
    // A linear search over nine names. An empty name, as in "500:", matches nothing and falls
    // through to the error.
    for (const Name& k : KEYS) {
        if (name == k.name) {
            key.event.type = SDL_KEYDOWN;
            key.event.key.type = SDL_KEYDOWN;
            key.event.key.state = SDL_PRESSED;
            key.event.key.keysym.sym = k.sym;
            return {};
        }
    }
    // The message quotes the name as it was typed, before lower-casing.
    return "no key is named '" + std::string(text.substr(colon + 1)) + "' in '" + std::string(text) +
           "': escape, return, space, up, down, f1, f2, f3, f4 or mouse";
}

// Options that do nothing in the company they are in are refused rather than ignored.
void check_combination(const CaptureOptions& options)
{
    // --fingerprint counts as an output because it prints digests.
    const bool outputs = !options.wav.empty() || !options.y4m.empty() || !options.canvas.empty() ||
                         !options.mkv.empty() || !options.mp4.empty() || options.fingerprint;
    // --dump-assets must stand alone. Returning here also skips the --force check below, so
    // "--dump-assets DIR --force" is accepted.
    if (!options.dump_assets.empty()) {
        if (outputs || options.scale_given || options.keys_or_until) {
            usage_error("--dump-assets writes the embedded content and nothing else; give it alone");
        }
        return;
    }
    // Reached only without --dump-assets, which needs no other output.
    if (!outputs) {
        usage_error("nothing to write: give --wav, --y4m, --canvas, --mkv, --mp4 or --fingerprint");
    }
#if defined(_WIN32) || defined(__EMSCRIPTEN__)
    // Encoding is ffmpeg's, started as a child process, which neither the Windows build nor a WebAssembly
    // program does.
    if (!options.mkv.empty() || !options.mp4.empty()) {
#ifdef _WIN32
        // Names --mkv whenever it was given, and --mp4 only when it is the only encoded output.
        usage_error(std::string(options.mkv.empty() ? "--mp4" : "--mkv") +
                    " needs the Linux build, which runs ffmpeg");
#else
        usage_error(std::string(options.mkv.empty() ? "--mp4" : "--mkv") +
                    " needs the native vesperine-capture, which runs ffmpeg; a WebAssembly program starts no "
                    "processes (write --wav and --y4m here and encode them with ffmpeg)");
#endif
    }
#endif
    // Each output that would write to the standard output adds one: the digests, and each "-"
    // path. --canvas is a folder and is never counted.
    int to_stdout = options.fingerprint ? 1 : 0;
    for (const std::string* path : {&options.wav, &options.y4m, &options.mkv, &options.mp4}) {
        to_stdout += *path == "-" ? 1 : 0;
    }
    // For example, "--wav - --fingerprint" is refused, since both would write to the standard
    // output.
    if (to_stdout > 1) {
        usage_error("only one output can go to the standard output ('-', or --fingerprint's digests)");
    }
    // Checks scale_given, not scale != 1, so an explicit "--scale 1" without --mp4 is refused too.
    if (options.scale_given && options.mp4.empty()) {
        usage_error("--scale enlarges the MP4 only, and there is no --mp4");
    }
    // Only --canvas is checked, because a run with --dump-assets has already returned at the check
    // above.
    if (options.force && options.canvas.empty()) {
        usage_error("--force is for a folder output (--canvas, --dump-assets), and there is none");
    }
}

}  // namespace

// Every refusal exits the process, so the options returned have passed every check.
CaptureOptions parse_capture_options(int argc, char* argv[])
{
    // These indices must follow the order of OPTIONS below, since given.option indexes that table
    // and selects the switch case.
    enum : std::size_t { WAV, Y4M, CANVAS, MKV, MP4, SCALE, KEY, UNTIL, DUMP, FORCE, FINGERPRINT, QUIET };
    // --key is the only entry with a third field set, and it is the one option the header lets
    // appear more than once. --quiet also has the short form 'q'.
    static constexpr OptionSpec OPTIONS[] = {
        {"wav", true},         {"y4m", true},   {"canvas", true},    {"mkv", true},
        {"mp4", true},         {"scale", true}, {"key", true, true}, {"until", true},
        {"dump-assets", true}, {"force"},       {"fingerprint"},     {"quiet", false, false, 'q'},
    };
    const CommandLine line = read_command_line(argc, argv, OPTIONS);
    // HELP and VERSION exit, and REFUSE exits through usage_error, so only RUN reaches the code
    // after the switch.
    switch (line.action) {
        case CommandAction::HELP:
            std::fputs(USAGE, stdout);
            std::exit(0);
        case CommandAction::VERSION:
            std::exit(print_version(PROGRAM));
        case CommandAction::REFUSE:
            usage_error(line.reason);
        case CommandAction::RUN:
            break;
    }
    // The capture takes no operands; the message shows only the first one.
    if (!line.operands.empty()) {
        usage_error("unexpected argument '" + std::string(line.operands.front()) + "'");
    }
    CaptureOptions options;
    for (const GivenOption& given : line.options) {
        // Copied into a std::string for the parsers and for the error messages built by
        // concatenation.
        const std::string value(given.value);
        // A file or folder name: an empty one would name nothing.
        const auto path = [&]() -> const std::string& {
            // An empty value such as --wav '' is refused here, before it can be stored as "not
            // asked for".
            if (value.empty()) {
                usage_error("--" + std::string(OPTIONS[given.option].name) + " needs a name, not ''");
            }
            return value;
        };
        switch (given.option) {
            case WAV:
                options.wav = path();
                break;
            case Y4M:
                options.y4m = path();
                break;
            case CANVAS:
                options.canvas = path();
                break;
            case MKV:
                options.mkv = path();
                break;
            case MP4:
                options.mp4 = path();
                break;
            case DUMP:
                options.dump_assets = path();
                break;
            case SCALE:
                // A bad value exits, so a partly parsed scale is never used.
                if (!parse_scale(value, options.scale)) {
                    usage_error("--scale takes a whole number from 1 to 6, not '" + value + "'");
                }
                options.scale_given = true;
                break;
            case KEY: {
                // Zeroed, so that parse_key's error path leaves nothing stray behind it.
                CaptureKey key{};
                if (const std::string error = parse_key(value, key); !error.empty()) {
                    usage_error("--key: " + error);
                }
                // Keys are kept in the order given; nothing here sorts them by time.
                options.settings.keys.push_back(key);
                options.keys_or_until = true;
                break;
            }
            case UNTIL:
                // Parsed straight into settings.until, which stays at its default when --until is
                // absent.
                if (!parse_clock(value, options.settings.until)) {
                    usage_error(
                        "--until takes a show clock in 20 ms units (500) or a time (10s, 2:30), not '" +
                        value + "'");
                }
                options.keys_or_until = true;
                break;
            case FORCE:
                options.force = true;
                break;
            case FINGERPRINT:
                options.fingerprint = true;
                break;
            case QUIET:
                options.quiet = true;
                break;
        }
    }
    // Checked only after every option is read, since the rules depend on the whole set.
    check_combination(options);
    // ffmpeg finishes an MP4 by going back into it (its index moves to the front): refused now rather than
    // failing after the whole show.
    if (options.mp4 == "-" && lseek(STDOUT_FILENO, 0, SEEK_CUR) < 0) {
        usage_error(
            "--mp4 - needs a standard output that can seek back (a file), and it is a pipe or a terminal");
    }
    // All checks passed.
    return options;
}
