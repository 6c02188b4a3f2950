// vesperine-capture: the show as a deterministic video, rendered by the show's own code on a virtual clock.
#include <dirent.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "show/frame.h"
#include "show/startup.h"
#include "tools/capture/encoder.h"
#include "tools/capture/media_files.h"
#include "tools/capture/sha256.h"
#include "tools/capture/timeline.h"

namespace {

constexpr char USAGE[] =
    "usage: vesperine-capture [OPTION]...\n"
    "Renders the whole show with its own code on a virtual clock and writes its sound and pictures.\n"
    "\n"
    "  --wav FILE          the sound: 44100 Hz mono 16-bit PCM WAV (FILE '-': the standard output)\n"
    "  --y4m FILE          the 640 x 480 screen at 25 frames per second as YUV4MPEG2 (grey, full range)\n"
    "  --canvas DIR        each rendered frame's 320 x 200 canvas as DIR/canvas-CCCCC.pgm (CCCCC: show "
    "clock)\n"
    "  --mkv FILE          lossless master: FFV1 + FLAC in Matroska (needs ffmpeg)\n"
    "  --mp4 FILE          copy for sharing: H.264 + AAC in MP4, enlarged by --scale (needs ffmpeg)\n"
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
    "Exit status: 0 done, 1 an output could not be written, 2 bad options; after Ctrl-C or a termination\n"
    "signal, what a shell expects of that signal (130, 143), with no partial output left.\n";

struct Options {
    std::string wav, y4m, canvas, mkv, mp4, dump_assets;
    int scale = 1;
    bool scale_given = false;
    bool force = false;
    bool fingerprint = false;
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

Options parse_options(int argc, char* argv[])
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
        OutputFile file;
        if (!file.open(dir + "/" + asset.name) || !file.write(asset.bytes.data(), asset.bytes.size()) ||
            !file.commit()) {
            std::fprintf(stderr, "vesperine-capture: %s\n", file.error().c_str());
            return 1;
        }
    }
    return 0;
}

// Writes what the options ask for, and shows progress on a terminal.
// Set by SIGINT, SIGTERM and SIGHUP: the number of the signal that asks the capture to stop.
volatile std::sig_atomic_t stop_signal = 0;

void on_stop_signal(int signal)
{
    stop_signal = signal;
}

void catch_stop_signals()
{
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a write into a pipe nobody reads, or the opening of a FIFO nobody opened, ends at once.
    action.sa_flags = 0;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(signal, &action, nullptr);
    }
    // A reader that goes away shows as a failed write, reported like any other.
    std::signal(SIGPIPE, SIG_IGN);
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One line on a terminal, redrawn in place from the first frame to the last encoded byte.
class ProgressDisplay {
public:
    explicit ProgressDisplay(std::int32_t until)
        : until_(until), shown_(isatty(STDERR_FILENO) != 0), started_(std::chrono::steady_clock::now())
    {
    }

    // After each rendered frame.
    void rendered(int frames, std::int32_t clock, SongPosition position)
    {
        // The share done: by the song position against the show's end, or by the clock against --until.
        double done = position > 0 ? static_cast<double>(position) / (SHOW_END_POSITION + 1) : 0.0;
        if (until_ != std::numeric_limits<std::int32_t>::max()) {
            done = std::max(done, static_cast<double>(clock) / until_);
        }
        render_done_ = std::min(done, 1.0);
        frames_rendered_ = frames;
        position_ = position;
        clock_ = clock;
        draw(false);
    }
    void rendering_over(int frames)
    {
        render_done_ = 1.0;
        frames_rendered_ = frames;
        total_frames_ = frames;
    }
    // While encoding: what ffmpeg last reported.
    void encoded(long long frames, double speed)
    {
        encoding_ = true;
        frames_encoded_ = frames;
        speed_ = speed;
        draw(false);
    }
    void end()
    {
        if (shown_ && drawn_) {
            std::fputc('\n', stderr);
        }
        drawn_ = false;
    }
    double elapsed() const { return seconds_since(started_); }

private:
    void draw(bool force)
    {
        if (!shown_) {
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        if (!force && drawn_ && now - last_drawn_ < std::chrono::milliseconds(200)) {
            return;
        }
        last_drawn_ = now;
        drawn_ = true;
        double done = render_done_;
        char what[96];
        if (encoding_) {
            // Frames through ffmpeg against all the frames: known once rendering is over, estimated before.
            const double total = total_frames_ > 0    ? total_frames_
                                 : render_done_ > 0.0 ? frames_rendered_ / render_done_
                                                      : 0.0;
            done = total > 0.0 ? std::min(1.0, static_cast<double>(frames_encoded_) / total) : 0.0;
            std::snprintf(what, sizeof what, "encoded %lld of %s%.0f frames, %.2gx", frames_encoded_,
                          total_frames_ > 0 ? "" : "~", total, speed_);
        } else {
            std::snprintf(what, sizeof what, "position %4d, clock %6d", position_, clock_);
        }
        const double elapsed = seconds_since(started_);
        const int left = done > 0.0 ? static_cast<int>(elapsed * (1.0 - done) / done) : 0;
        char bar[31];
        const int filled = static_cast<int>(done * 30);
        for (int i = 0; i < 30; ++i) {
            bar[i] = i < filled ? '#' : '.';
        }
        bar[30] = '\0';
        std::fprintf(stderr, "\r[%s] %s, %d:%02d left \033[K", bar, what, left / 60, left % 60);
    }

    std::int32_t until_;
    bool shown_;
    bool drawn_ = false;
    bool encoding_ = false;
    std::chrono::steady_clock::time_point started_;
    std::chrono::steady_clock::time_point last_drawn_;
    double render_done_ = 0.0;
    int frames_rendered_ = 0;
    int total_frames_ = 0;
    long long frames_encoded_ = 0;
    double speed_ = 0.0;
    SongPosition position_ = 0;
    std::int32_t clock_ = 0;
};

// The canvas folder's files of this capture, removed again when it fails or is interrupted.
class CanvasFiles {
public:
    explicit CanvasFiles(std::string dir) : dir_(std::move(dir)) {}
    CanvasFiles(const CanvasFiles&) = delete;
    CanvasFiles& operator=(const CanvasFiles&) = delete;
    ~CanvasFiles()
    {
        if (!kept_) {
            remove_written();
        }
    }

    std::string prepare(bool force)
    {
        struct stat info {};
        made_folder_ = stat(dir_.c_str(), &info) != 0;
        return prepare_canvas_folder(dir_, force);
    }
    std::string write(std::int32_t clock, const Canvas& canvas)
    {
        std::string error = write_canvas_pgm(dir_, clock, canvas);
        if (error.empty()) {
            last_clock_ = clock;
        }
        return error;
    }
    void keep() { kept_ = true; }

private:
    void remove_written()
    {
        for (std::int32_t clock = FRAME_CLOCK_STEP; clock <= last_clock_; clock += FRAME_CLOCK_STEP) {
            char name[32];
            std::snprintf(name, sizeof name, "/canvas-%05d.pgm", static_cast<int>(clock));
            unlink((dir_ + name).c_str());
        }
        if (made_folder_) {
            rmdir(dir_.c_str());
        }
    }

    std::string dir_;
    bool made_folder_ = false;
    bool kept_ = false;
    std::int32_t last_clock_ = 0;
};

// The fingerprint of the show: SHA-256 of its sound as the WAV file's samples (16-bit little-endian) and of
// all its canvases in order as the canvas files hold them, so that `tail -c +45 show.wav | sha256sum` and
// `cat DIR/canvas-*.pgm | sha256sum` give the same digests.
struct Fingerprint {
    Sha256 sound;
    Sha256 canvases;
    void add_sound(std::span<const std::int16_t> samples)
    {
        std::uint8_t bytes[4096];
        std::size_t done = 0;
        while (done < samples.size()) {
            const std::size_t count = std::min(samples.size() - done, sizeof bytes / 2);
            for (std::size_t i = 0; i < count; ++i) {
                const auto value = static_cast<std::uint16_t>(samples[done + i]);
                bytes[2 * i] = static_cast<std::uint8_t>(value & 0xFF);
                bytes[2 * i + 1] = static_cast<std::uint8_t>(value >> 8);
            }
            sound.add(bytes, 2 * count);
            done += count;
        }
    }
    void add_canvas(const Canvas& canvas)
    {
        canvases.add(PGM_CANVAS_HEADER, sizeof PGM_CANVAS_HEADER - 1);
        canvases.add(canvas.data(), canvas.size());
    }
};

// Writes what the options ask for, and feeds the encoder.
class FileSink : public CaptureSink {
public:
    FileSink(WavWriter* wav, Y4mWriter* y4m, CanvasFiles* canvases, StreamEncoder* encoder,
             Fingerprint* fingerprint, ProgressDisplay& progress)
        : wav_(wav),
          y4m_(y4m),
          canvases_(canvases),
          encoder_(encoder),
          fingerprint_(fingerprint),
          progress_(progress)
    {
    }

    bool write_audio(std::span<const std::int16_t> samples) override
    {
        if (stop_signal != 0) {
            return false;
        }
        if (fingerprint_ != nullptr) {
            fingerprint_->add_sound(samples);
        }
        return wav_ == nullptr || check(wav_->write(samples), wav_->error());
    }

    bool write_frame(int index, std::int32_t clock, const Canvas* canvas) override
    {
        if (stop_signal != 0) {
            return false;
        }
        frames_ = index + 1;
        if (fingerprint_ != nullptr && canvas != nullptr) {
            fingerprint_->add_canvas(*canvas);
        }
        if (y4m_ != nullptr && !check(y4m_->write(canvas), y4m_->error())) {
            return false;
        }
        if (encoder_ != nullptr && !check(encoder_->write_frame(canvas), encoder_->error())) {
            return false;
        }
        if (canvas != nullptr && canvases_ != nullptr) {
            const std::string error = canvases_->write(clock, *canvas);
            return check(error.empty(), error);
        }
        return true;
    }

    void report_progress(std::int32_t clock, SongPosition position) override
    {
        progress_.rendered(frames_, clock, position);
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
    CanvasFiles* canvases_;
    StreamEncoder* encoder_;
    Fingerprint* fingerprint_;
    ProgressDisplay& progress_;
    int frames_ = 0;
    std::string error_;
};

int fail(const std::string& message)
{
    std::fprintf(stderr, "vesperine-capture: %s\n", message.c_str());
    return 1;
}

std::string size_of(const std::string& path)
{
    struct stat info {};
    if (path == "-") {
        return "the standard output";
    }
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return path;
    }
    char text[64];
    std::snprintf(text, sizeof text, " (%.1f MB)", static_cast<double>(info.st_size) / 1e6);
    return path + text;
}

// The capture itself; every output it did not finish is removed on the way out.
int capture(const Options& options)
{
    const bool encoding = !options.mkv.empty() || !options.mp4.empty();
    std::string ffmpeg;
    if (encoding) {
        ffmpeg = find_on_path("ffmpeg");
        if (ffmpeg.empty()) {
            return fail(std::string(options.mkv.empty() ? "--mp4" : "--mkv") +
                        " needs ffmpeg, and there is none on PATH");
        }
    }
    WavWriter wav;
    Y4mWriter y4m;
    if (!options.wav.empty() && !wav.open(options.wav)) {
        return fail(wav.error());
    }
    if (!options.y4m.empty() && !y4m.open(options.y4m)) {
        return fail(y4m.error());
    }
    StreamEncoder encoder;
    ProgressDisplay progress(options.settings.until);
    if (encoding) {
        std::string error;
        const int sound = render_sound_ahead(options.settings, &stop_signal, error);
        if (sound < 0) {
            return stop_signal != 0 ? 1 : fail(error);
        }
        encoder.set_stop_flag(&stop_signal);
        encoder.set_progress_callback(
            [&encoder, &progress] { progress.encoded(encoder.frames_encoded(), encoder.speed()); });
        const bool started = encoder.start(ffmpeg, {options.mkv, options.mp4, options.scale}, sound);
        close(sound);
        if (!started) {
            return stop_signal != 0 ? 1 : fail(encoder.error());
        }
    }
    // Last of the outputs, so that a capture refused for another output leaves no folder behind.
    CanvasFiles canvases(options.canvas);
    if (!options.canvas.empty()) {
        if (const std::string error = canvases.prepare(options.force); !error.empty()) {
            return fail(error);
        }
    }

    static Fingerprint fingerprint;
    FileSink sink(options.wav.empty() ? nullptr : &wav, options.y4m.empty() ? nullptr : &y4m,
                  options.canvas.empty() ? nullptr : &canvases, encoding ? &encoder : nullptr,
                  options.fingerprint ? &fingerprint : nullptr, progress);
    const CaptureResult result = run_capture(options.settings, sink);
    if (stop_signal != 0) {
        progress.end();
        return 1;
    }
    if (!result.music_loaded) {
        progress.end();
        return fail(MODULE_REFUSED_REASON);
    }
    if (!result.music_started) {
        progress.end();
        return fail("the music did not start on the first sound buffer");
    }
    if (!result.complete) {
        progress.end();
        return fail(sink.error());
    }
    progress.rendering_over(result.video_frames);
    if (!options.wav.empty() && !wav.finish()) {
        progress.end();
        return fail(wav.error());
    }
    if (!options.y4m.empty() && !y4m.finish()) {
        progress.end();
        return fail(y4m.error());
    }
    if (encoding && !encoder.finish()) {
        progress.end();
        return stop_signal != 0 ? 1 : fail(encoder.error());
    }
    progress.end();
    canvases.keep();
    std::fprintf(stderr,
                 "vesperine-capture: %d frames, %lld samples, last frame at clock %d, position %d%s\n",
                 result.video_frames, static_cast<long long>(result.samples), result.last_clock,
                 result.last_position, result.show_quit ? " (the show ended)" : "");
    if (options.fingerprint) {
        std::printf("sound    %s  %lld samples\ncanvases %s  %d frames\n",
                    fingerprint.sound.finish_hex().c_str(), static_cast<long long>(result.samples),
                    fingerprint.canvases.finish_hex().c_str(), result.video_frames - 1);
        std::fflush(stdout);
    }
    std::string written;
    for (const std::string* path : {&options.wav, &options.y4m, &options.mkv, &options.mp4}) {
        if (!path->empty()) {
            written += (written.empty() ? "" : ", ") + size_of(*path);
        }
    }
    if (!options.canvas.empty()) {
        written += (written.empty() ? "" : ", ") + std::to_string(result.video_frames - 1) + " canvases in " +
                   options.canvas;
    }
    if (!written.empty()) {
        std::fprintf(stderr, "vesperine-capture: wrote %s in %.1f s\n", written.c_str(), progress.elapsed());
    }
    return 0;
}

}  // namespace

int main(int argc, char* argv[])
{
    const Options options = parse_options(argc, argv);
    if (!options.dump_assets.empty()) {
        return dump_assets(options.dump_assets);
    }
    catch_stop_signals();
    const int status = capture(options);
    if (stop_signal != 0) {
        // Everything unfinished is gone; end as the signal would have ended the capture.
        const int signal = stop_signal;
        std::fputs("vesperine-capture: interrupted\n", stderr);
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }
    return status;
}
