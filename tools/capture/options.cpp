// The capture's command line.
#include "tools/capture/options.h"

#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

#ifdef _WIN32
#define NEEDS_FFMPEG "(Linux build only)"
#else
#define NEEDS_FFMPEG "(needs ffmpeg)"
#endif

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
    "  --key CLOCK:NAME    press NAME in the first frame at show clock >= CLOCK (20 ms units); NAME is\n"
    "                      escape, return, space, up, down, f1, f2, f3, f4 or mouse; repeatable\n"
    "  --until CLOCK       stop after the last frame at show clock <= CLOCK (default: the show's end)\n"
    "  --fingerprint       print the SHA-256 of the sound (the WAV's samples, as `tail -c +45 show.wav |\n"
    "                      sha256sum`) and of all canvases in order (as `cat DIR/canvas-*.pgm | sha256sum`)\n"
    "  --force             with --canvas: first remove the canvas-*.pgm files already in DIR (without it, a\n"
    "                      folder holding such files is refused)\n"
    "  --dump-assets DIR   write the embedded content as files into DIR and exit (no other option)\n"
    "  --help              show this help and exit\n"
    "\n"
    "Give at least one output. Key names may be in any case.\n"
    "\n"
    "The outputs appear under their names together, once every one of them is complete (ffmpeg's too);\n"
    "a capture that fails or is stopped leaves none of them, and no partial file. What goes to '-', a\n"
    "FIFO or a device is written as it goes and cannot be taken back. --mp4 needs an output that can\n"
    "seek back: '-' only when the standard output is a file.\n"
    "\n"
    "Exit status: 0 done, 1 an output could not be written, 2 bad options; after Ctrl-C, SIGTERM or\n"
    "SIGHUP, what a shell expects of that signal (130, 143, 129), with no partial output left.\n";

[[noreturn]] void usage_error(const std::string& message)
{
    std::fprintf(stderr, "vesperine-capture: %s\nTry 'vesperine-capture --help' for the options.\n",
                 message.c_str());
    std::exit(2);
}

// A whole non-negative number that fits a show clock.
bool parse_clock(const char* text, std::int32_t& clock)
{
    if (*text < '0' || *text > '9') {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || value > 0x7FFFFFFF) {
        return false;
    }
    clock = static_cast<std::int32_t>(value);
    return true;
}

std::string lower_case(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// Reads CLOCK:NAME into key; returns an empty string, or what is wrong with the value.
std::string parse_key(const char* text, CaptureKey& key)
{
    const char* colon = std::strchr(text, ':');
    if (colon == nullptr) {
        return "a key is CLOCK:NAME, and '" + std::string(text) + "' has no colon";
    }
    const std::string clock(text, colon);
    const std::string name = lower_case(colon + 1);
    if (!parse_clock(clock.c_str(), key.clock)) {
        return "the clock '" + clock + "' in '" + text + "' is not a whole number of 20 ms from 0";
    }
    struct Name {
        const char* name;
        SDLKey sym;
    };
    static constexpr Name KEYS[] = {
        {"escape", SDLK_ESCAPE}, {"return", SDLK_RETURN}, {"space", SDLK_SPACE},
        {"up", SDLK_UP},         {"down", SDLK_DOWN},     {"f1", SDLK_F1},
        {"f2", SDLK_F2},         {"f3", SDLK_F3},         {"f4", SDLK_F4},
    };
    key.event = SDL_Event{};
    if (name == "mouse") {
        key.event.type = SDL_MOUSEBUTTONDOWN;
        key.event.button.type = SDL_MOUSEBUTTONDOWN;
        key.event.button.button = SDL_BUTTON_LEFT;
        key.event.button.state = SDL_PRESSED;
        return {};
    }
    for (const Name& k : KEYS) {
        if (name == k.name) {
            key.event.type = SDL_KEYDOWN;
            key.event.key.type = SDL_KEYDOWN;
            key.event.key.state = SDL_PRESSED;
            key.event.key.keysym.sym = k.sym;
            return {};
        }
    }
    return "no key is named '" + std::string(colon + 1) + "' in '" + text +
           "': escape, return, space, up, down, f1, f2, f3, f4 or mouse";
}

// Options that do nothing in the company they are in are refused rather than ignored.
void check_combination(const CaptureOptions& options)
{
    const bool outputs = !options.wav.empty() || !options.y4m.empty() || !options.canvas.empty() ||
                         !options.mkv.empty() || !options.mp4.empty() || options.fingerprint;
    if (!options.dump_assets.empty()) {
        if (outputs || options.scale_given || options.force || options.keys_or_until) {
            usage_error("--dump-assets writes the embedded content and nothing else; give it alone");
        }
        return;
    }
    if (!outputs) {
        usage_error("nothing to write: give --wav, --y4m, --canvas, --mkv, --mp4 or --fingerprint");
    }
#ifdef _WIN32
    // Encoding is ffmpeg's, started as a child process, which the Windows build does not do.
    if (!options.mkv.empty() || !options.mp4.empty()) {
        usage_error(std::string(options.mkv.empty() ? "--mp4" : "--mkv") +
                    " needs the Linux build, which runs ffmpeg");
    }
#endif
    int to_stdout = options.fingerprint ? 1 : 0;
    for (const std::string* path : {&options.wav, &options.y4m, &options.mkv, &options.mp4}) {
        to_stdout += *path == "-" ? 1 : 0;
    }
    if (to_stdout > 1) {
        usage_error("only one output can go to the standard output ('-', or --fingerprint's digests)");
    }
    if (options.scale_given && options.mp4.empty()) {
        usage_error("--scale enlarges the MP4 only, and there is no --mp4");
    }
    if (options.force && options.canvas.empty()) {
        usage_error("--force clears old canvases for --canvas, and there is no --canvas");
    }
}

}  // namespace

CaptureOptions parse_capture_options(int argc, char* argv[])
{
    enum { WAV = 1, Y4M, CANVAS, MKV, MP4, SCALE, KEY, UNTIL, DUMP, FORCE, FINGERPRINT, HELP };
    static const option LONG_OPTIONS[] = {
        {"wav", required_argument, nullptr, WAV},
        {"y4m", required_argument, nullptr, Y4M},
        {"canvas", required_argument, nullptr, CANVAS},
        {"mkv", required_argument, nullptr, MKV},
        {"mp4", required_argument, nullptr, MP4},
        {"scale", required_argument, nullptr, SCALE},
        {"key", required_argument, nullptr, KEY},
        {"until", required_argument, nullptr, UNTIL},
        {"dump-assets", required_argument, nullptr, DUMP},
        {"force", no_argument, nullptr, FORCE},
        {"fingerprint", no_argument, nullptr, FINGERPRINT},
        {"help", no_argument, nullptr, HELP},
        {nullptr, 0, nullptr, 0},
    };
    CaptureOptions options;
    opterr = 0;
    for (;;) {
        const int index = optind;
        const int option = getopt_long(argc, argv, "", LONG_OPTIONS, nullptr);
        if (option == -1) {
            break;
        }
        switch (option) {
            case WAV:
                options.wav = optarg;
                break;
            case Y4M:
                options.y4m = optarg;
                break;
            case CANVAS:
                options.canvas = optarg;
                break;
            case MKV:
                options.mkv = optarg;
                break;
            case MP4:
                options.mp4 = optarg;
                break;
            case DUMP:
                options.dump_assets = optarg;
                break;
            case SCALE: {
                std::int32_t scale = 0;
                if (!parse_clock(optarg, scale) || scale < 1 || scale > 6) {
                    usage_error(std::string("--scale takes a whole number from 1 to 6, not '") + optarg +
                                "'");
                }
                options.scale = scale;
                options.scale_given = true;
                break;
            }
            case KEY: {
                CaptureKey key{};
                if (const std::string error = parse_key(optarg, key); !error.empty()) {
                    usage_error("--key: " + error);
                }
                options.settings.keys.push_back(key);
                options.keys_or_until = true;
                break;
            }
            case UNTIL:
                if (!parse_clock(optarg, options.settings.until)) {
                    usage_error(std::string("--until takes a show clock, not '") + optarg + "'");
                }
                options.keys_or_until = true;
                break;
            case FORCE:
                options.force = true;
                break;
            case FINGERPRINT:
                options.fingerprint = true;
                break;
            case HELP:
                std::fputs(USAGE, stdout);
                std::exit(0);
            default: {
                // getopt_long leaves the option's own value in optopt when its value is missing (or, for
                // --help, given), and something else for an option it does not know.
                const std::string given = index < argc ? argv[index] : "";
                if (optopt == HELP || optopt == FORCE || optopt == FINGERPRINT) {
                    usage_error("option '" + given + "' takes no value");
                }
                if (optopt >= WAV && optopt < HELP) {
                    usage_error("option '" + given + "' needs a value");
                }
                usage_error("unknown option '" + given + "'");
            }
        }
    }
    if (optind < argc) {
        usage_error(std::string("unexpected argument '") + argv[optind] + "'");
    }
    check_combination(options);
    // ffmpeg finishes an MP4 by going back into it (its index moves to the front): refused now rather than
    // failing after the whole show.
    if (options.mp4 == "-" && lseek(STDOUT_FILENO, 0, SEEK_CUR) < 0) {
        usage_error(
            "--mp4 - needs a standard output that can seek back (a file), and it is a pipe or a terminal");
    }
    return options;
}
