// vesperine-capture: the show as a deterministic video, rendered by the show's own code on a virtual clock.
#include <dirent.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "show/frame.h"
#include "tools/capture/encoder.h"
#include "tools/capture/media_files.h"
#include "tools/capture/timeline.h"

namespace {

constexpr char USAGE[] =
    "usage: vesperine-capture [OPTION]...\n"
    "Renders the whole show with its own code on a virtual clock and writes its sound and pictures.\n"
    "\n"
    "  --wav FILE          the sound: 44100 Hz mono 16-bit PCM WAV\n"
    "  --y4m FILE          the 640 x 480 screen at 25 frames per second as YUV4MPEG2 (grey, full range)\n"
    "  --canvas DIR        each rendered frame's 320 x 200 canvas as DIR/canvas-CCCCC.pgm (CCCCC: show "
    "clock)\n"
    "  --mkv FILE          lossless master: FFV1 + FLAC in Matroska (needs ffmpeg)\n"
    "  --mp4 FILE          copy for sharing: H.264 + AAC in MP4, enlarged by --scale (needs ffmpeg)\n"
    "  --scale N           enlarge the MP4 picture N times, 1 to 6, sharp pixels (default 1)\n"
    "  --key CLOCK:NAME    press NAME in the first frame at show clock >= CLOCK (20 ms units); NAME is\n"
    "                      escape, return, space, up, down, f1, f2, f3, f4 or mouse; repeatable\n"
    "  --until CLOCK       stop after the last frame at show clock <= CLOCK (default: the show's end)\n"
    "  --force             with --canvas: first remove the canvas-*.pgm files already in DIR (without it, a\n"
    "                      folder holding such files is refused)\n"
    "  --dump-assets DIR   write the embedded content as files into DIR and exit (no other option)\n"
    "  --help              show this help and exit\n"
    "\n"
    "Give at least one output. Key names may be in any case.\n"
    "Exit status: 0 done, 1 an output could not be written, 2 bad options; after Ctrl-C or a termination\n"
    "signal, what a shell expects of that signal (130, 143), with no partial output left.\n";

struct Options {
    std::string wav, y4m, canvas, mkv, mp4, dump_assets;
    int scale = 1;
    bool scale_given = false;
    bool force = false;
    bool keys_or_until = false;
    CaptureSettings settings;
};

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
void check_combination(const Options& options)
{
    const bool outputs = !options.wav.empty() || !options.y4m.empty() || !options.canvas.empty() ||
                         !options.mkv.empty() || !options.mp4.empty();
    if (!options.dump_assets.empty()) {
        if (outputs || options.scale_given || options.force || options.keys_or_until) {
            usage_error("--dump-assets writes the embedded content and nothing else; give it alone");
        }
        return;
    }
    if (!outputs) {
        usage_error("nothing to write: give --wav, --y4m, --canvas, --mkv or --mp4");
    }
    if (options.scale_given && options.mp4.empty()) {
        usage_error("--scale enlarges the MP4 only, and there is no --mp4");
    }
    if (options.force && options.canvas.empty()) {
        usage_error("--force clears old canvases for --canvas, and there is no --canvas");
    }
}

Options parse_options(int argc, char* argv[])
{
    enum { WAV = 1, Y4M, CANVAS, MKV, MP4, SCALE, KEY, UNTIL, DUMP, FORCE, HELP };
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
        {"help", no_argument, nullptr, HELP},
        {nullptr, 0, nullptr, 0},
    };
    Options options;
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
            case HELP:
                std::fputs(USAGE, stdout);
                std::exit(0);
            default: {
                // getopt_long leaves the option's own value in optopt when its value is missing (or, for
                // --help, given), and something else for an option it does not know.
                const std::string given = index < argc ? argv[index] : "";
                if (optopt == HELP || optopt == FORCE) {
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
    return options;
}

// A folder for files: made when missing (one level), refused when the name is taken by something else.
std::string prepare_folder(const std::string& dir)
{
    if (mkdir(dir.c_str(), 0777) == 0 || errno == EEXIST) {
        struct stat info {};
        if (stat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            return {};
        }
        return "cannot write into " + dir + ": not a folder";
    }
    return "cannot write into " + dir + ": " + std::strerror(errno);
}

// A name the capture gives a canvas: canvas-, digits, .pgm.
bool is_canvas_name(const char* name)
{
    const std::size_t length = std::strlen(name);
    if (length <= 10 || std::strncmp(name, "canvas-", 7) != 0 ||
        std::strcmp(name + length - 4, ".pgm") != 0) {
        return false;
    }
    for (std::size_t i = 7; i < length - 4; ++i) {
        if (name[i] < '0' || name[i] > '9') {
            return false;
        }
    }
    return true;
}

// The canvas folder, made when missing. One that holds canvases of an earlier capture is refused, so that old
// frames do not mix with new ones, unless `force`: then those files (and nothing else) are removed first.
std::string prepare_canvas_folder(const std::string& dir, bool force)
{
    if (std::string error = prepare_folder(dir); !error.empty()) {
        return error;
    }
    DIR* folder = opendir(dir.c_str());
    if (folder == nullptr) {
        return "cannot read " + dir + ": " + std::strerror(errno);
    }
    std::vector<std::string> old;
    while (const dirent* entry = readdir(folder)) {
        struct stat info {};
        const std::string path = dir + "/" + entry->d_name;
        if (is_canvas_name(entry->d_name) && lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            old.push_back(path);
        }
    }
    closedir(folder);
    if (old.empty()) {
        return {};
    }
    if (!force) {
        return dir + " already holds " + std::to_string(old.size()) +
               " canvas files of an earlier capture; give --force to remove them first";
    }
    for (const std::string& path : old) {
        if (unlink(path.c_str()) != 0) {
            return "cannot remove " + path + ": " + std::strerror(errno);
        }
    }
    return {};
}

int dump_assets(const std::string& dir)
{
    if (const std::string error = prepare_folder(dir); !error.empty()) {
        std::fprintf(stderr, "vesperine-capture: %s\n", error.c_str());
        return 1;
    }
    struct Asset {
        std::string name;
        std::span<const std::uint8_t> bytes;
    };
    std::vector<Asset> assets = {{"module.mod", module_file()},
                                 {"texture.tga", lens_texture_file()},
                                 {"strip.tga", picture_strip_file()}};
    for (int clip = 0; clip < CLIP_COUNT; ++clip) {
        assets.push_back({"clip" + std::to_string(clip) + ".bin", clip_file(clip)});
    }
    for (const Asset& asset : assets) {
        PendingFile file;
        if (!file.open(dir + "/" + asset.name) || !file.write(asset.bytes.data(), asset.bytes.size()) ||
            !file.commit()) {
            std::fprintf(stderr, "vesperine-capture: %s\n", file.error().c_str());
            return 1;
        }
    }
    return 0;
}

// Writes what the options ask for, and shows progress on a terminal.
class FileSink : public CaptureSink {
public:
    FileSink(WavWriter* wav, Y4mWriter* y4m, std::string canvas_dir, std::int32_t until)
        : wav_(wav),
          y4m_(y4m),
          canvas_dir_(std::move(canvas_dir)),
          until_(until),
          show_progress_(isatty(STDERR_FILENO) != 0),
          started_(std::chrono::steady_clock::now())
    {
    }

    bool write_audio(std::span<const std::int16_t> samples) override
    {
        return wav_ == nullptr || check(wav_->write(samples), wav_->error());
    }

    bool write_frame(int /*index*/, std::int32_t clock, const Canvas* canvas) override
    {
        if (y4m_ != nullptr && !check(y4m_->write(canvas), y4m_->error())) {
            return false;
        }
        if (canvas != nullptr && !canvas_dir_.empty()) {
            const std::string error = write_canvas_pgm(canvas_dir_, clock, *canvas);
            return check(error.empty(), error);
        }
        return true;
    }

    void report_progress(std::int32_t clock, SongPosition position) override
    {
        if (!show_progress_ || clock % 50 != 0) {
            return;
        }
        // The share done: by the song position against the show's end, or by the clock against --until.
        double done = position > 0 ? static_cast<double>(position) / (SHOW_END_POSITION + 1) : 0.0;
        if (until_ != std::numeric_limits<std::int32_t>::max()) {
            done = std::max(done, static_cast<double>(clock) / until_);
        }
        done = std::min(done, 1.0);
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
        const int left = done > 0.0 ? static_cast<int>(elapsed * (1.0 - done) / done) : 0;
        char bar[31];
        const int filled = static_cast<int>(done * 30);
        for (int i = 0; i < 30; ++i) {
            bar[i] = i < filled ? '#' : '.';
        }
        bar[30] = '\0';
        std::fprintf(stderr, "\r[%s] position %4d, clock %6d, %d:%02d left ", bar, position, clock, left / 60,
                     left % 60);
    }

    void end_progress()
    {
        if (show_progress_) {
            std::fputc('\n', stderr);
        }
    }

    const std::string& error() const { return error_; }

private:
    bool check(bool ok, const std::string& error)
    {
        if (!ok && error_.empty()) {
            error_ = error;
        }
        return ok;
    }

    WavWriter* wav_;
    Y4mWriter* y4m_;
    std::string canvas_dir_;
    std::int32_t until_;
    bool show_progress_;
    std::chrono::steady_clock::time_point started_;
    std::string error_;
};

int fail(const std::string& message)
{
    std::fprintf(stderr, "vesperine-capture: %s\n", message.c_str());
    return 1;
}

// A private folder for the encoder's inputs, removed with everything in it when the capture ends.
class ScratchFolder {
public:
    ~ScratchFolder()
    {
        for (const std::string& file : files_) {
            unlink(file.c_str());
        }
        if (!path_.empty()) {
            rmdir(path_.c_str());
        }
    }
    bool make()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern =
            std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/vesperine-capture.XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            return false;
        }
        path_ = pattern;
        return true;
    }
    std::string file(const char* name)
    {
        files_.push_back(path_ + "/" + name);
        return files_.back();
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::vector<std::string> files_;
};

}  // namespace

int main(int argc, char* argv[])
{
    const Options options = parse_options(argc, argv);
    if (!options.dump_assets.empty()) {
        return dump_assets(options.dump_assets);
    }

    const bool encoding = !options.mkv.empty() || !options.mp4.empty();
    std::string ffmpeg;
    if (encoding) {
        ffmpeg = find_on_path("ffmpeg");
        if (ffmpeg.empty()) {
            return fail(std::string(options.mkv.empty() ? "--mp4" : "--mkv") +
                        " needs ffmpeg, and there is none on PATH");
        }
    }
    // The encoder reads the WAV and the Y4M once they are complete: the ones asked for, or scratch copies.
    ScratchFolder scratch;
    if (encoding && (options.wav.empty() || options.y4m.empty()) && !scratch.make()) {
        return fail(std::string("cannot make a scratch folder: ") + std::strerror(errno));
    }
    const std::string wav_path = !options.wav.empty() ? options.wav
                                 : encoding           ? scratch.file("sound.wav")
                                                      : "";
    const std::string y4m_path = !options.y4m.empty() ? options.y4m
                                 : encoding           ? scratch.file("video.y4m")
                                                      : "";
    WavWriter wav;
    Y4mWriter y4m;
    if (!wav_path.empty() && !wav.open(wav_path)) {
        return fail(wav.error());
    }
    if (!y4m_path.empty() && !y4m.open(y4m_path)) {
        return fail(y4m.error());
    }
    // Last of the outputs, so that a capture refused for another output leaves no folder behind.
    if (!options.canvas.empty()) {
        if (const std::string error = prepare_canvas_folder(options.canvas, options.force); !error.empty()) {
            return fail(error);
        }
    }

    FileSink sink(wav_path.empty() ? nullptr : &wav, y4m_path.empty() ? nullptr : &y4m, options.canvas,
                  options.settings.until);
    const CaptureResult result = run_capture(options.settings, sink);
    sink.end_progress();
    if (!result.music_started) {
        return fail("the music did not start on the first sound buffer");
    }
    if (!result.complete) {
        return fail(sink.error());
    }
    if (!wav_path.empty() && !wav.finish()) {
        return fail(wav.error());
    }
    if (!y4m_path.empty() && !y4m.finish()) {
        return fail(y4m.error());
    }
    if (encoding && isatty(STDERR_FILENO) != 0) {
        std::fprintf(stderr, "vesperine-capture: encoding with %s\n", ffmpeg.c_str());
    }
    if (!options.mkv.empty()) {
        if (const std::string error =
                encode_with_ffmpeg(ffmpeg, y4m_path, wav_path, Encoding::MASTER_MKV, 1, options.mkv);
            !error.empty()) {
            return fail(error);
        }
    }
    if (!options.mp4.empty()) {
        if (const std::string error = encode_with_ffmpeg(ffmpeg, y4m_path, wav_path, Encoding::SHARE_MP4,
                                                         options.scale, options.mp4);
            !error.empty()) {
            return fail(error);
        }
    }
    std::fprintf(stderr,
                 "vesperine-capture: %d frames, %lld samples, last frame at clock %d, position %d%s\n",
                 result.video_frames, static_cast<long long>(result.samples), result.last_clock,
                 result.last_position, result.show_quit ? " (the show ended)" : "");
    return 0;
}
