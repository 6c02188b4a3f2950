// vesperine-modrender: renders a tracker module to a WAV file through the demo's own player and mixer.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "player/loader.h"
#include "sound/device.h"
#include "tools/modrender/render.h"

namespace {

constexpr const char* PROGRAM = "vesperine-modrender";
constexpr double SECONDS_LIMIT = 3600.0;  // an hour of 16-bit mono is 318 MB
constexpr std::size_t IMAGE_TAIL = 16;    // zero bytes after the image: a loop to its end plays the next one
constexpr int EXIT_BAD_INPUT = 1;
constexpr int EXIT_USAGE = 2;

void print_usage(std::FILE* to)
{
    std::fprintf(
        to,
        "usage: %s [--seconds S] [--positions FILE] MODULE OUTPUT.wav\n"
        "\n"
        "Renders a four-byte-tag tracker module (M.K., FLT8, 8CHN, 32CH, ...) through the demo's player\n"
        "and mixer, exactly as the demo plays it: 44100 Hz, mono, 16-bit, 41 ticks per second.\n"
        "\n"
        "  --seconds S       render S seconds (up to %.0f); by default the song plays until it first\n"
        "                    loops back (past its end, or by a jump to a row it has played) or halts,\n"
        "                    and for at most %.0f s\n"
        "  --positions FILE  write one CSV line per tick rendered: tick index, order, row, speed\n"
        "                    (the row being played after the tick)\n"
        "  --help            show this text\n"
        "\n"
        "Exit status: 0 rendered, 1 the module or a file could not be read or written, 2 bad usage.\n",
        PROGRAM, SECONDS_LIMIT, RENDER_MAX_SECONDS);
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

// A file the tool writes. A new or regular file is written under a temporary name beside it and gets its name
// only from commit(), so that a failure leaves nothing under the name asked for and an older file as it was.
// A device or a pipe that the user names (/dev/null, /dev/stdout) is written directly, and never renamed over
// or removed.
class OutputFile {
public:
    explicit OutputFile(std::string path) : path_(std::move(path)) {}
    ~OutputFile()
    {
        if (file_ != nullptr) {
            std::fclose(file_);
        }
        if (!temp_.empty() && !committed_) {
            std::remove(temp_.c_str());
        }
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // False, with errno set, when the file cannot be made.
    bool open()
    {
        struct stat info {};
        if (stat(path_.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
            if (S_ISDIR(info.st_mode)) {
                errno = EISDIR;
                return false;
            }
            file_ = std::fopen(path_.c_str(), "wb");
            return buffer(file_ != nullptr);
        }
        temp_ = path_ + ".partial-XXXXXX";
        const int fd = mkstemp(temp_.data());
        if (fd < 0) {
            temp_.clear();
            return false;
        }
        // mkstemp makes the file private; the result gets the permissions of any new file.
        const mode_t mask = umask(0);
        umask(mask);
        if (fchmod(fd, 0666 & ~mask) != 0 || (file_ = fdopen(fd, "wb")) == nullptr) {
            close(fd);
            return false;
        }
        return buffer(true);
    }

    std::FILE* stream() const { return file_; }

    // Writes out and closes; false, with errno set, if anything failed on the way.
    bool close_stream()
    {
        const bool failed = std::ferror(file_) != 0;
        const int saved = errno;
        const bool closed = std::fclose(file_) == 0;
        file_ = nullptr;
        if (failed) {
            errno = saved != 0 ? saved : EIO;
        }
        return !failed && closed;
    }

    // Gives the closed file its name.
    bool commit()
    {
        committed_ = temp_.empty() || std::rename(temp_.c_str(), path_.c_str()) == 0;
        return committed_;
    }

private:
    static constexpr std::size_t WRITE_BUFFER_BYTES = std::size_t{1}
                                                      << 20;  // a few large writes, not thousands

    bool buffer(bool opened)
    {
        if (opened) {
            std::setvbuf(file_, nullptr, _IOFBF, WRITE_BUFFER_BYTES);
        }
        return opened;
    }

    std::string path_;
    std::string temp_;  // empty when written directly
    std::FILE* file_ = nullptr;
    bool committed_ = false;
};

// 16-bit mono PCM at the device rate. The header's sizes are written last, so the output must be seekable.
class WavWriter : public SampleSink {
public:
    explicit WavWriter(std::FILE* file) : file_(file) {}

    bool start()
    {
        const std::uint8_t header[HEADER_BYTES] = {};
        return std::fwrite(header, 1, HEADER_BYTES, file_) == HEADER_BYTES;
    }

    bool write(const std::int16_t* samples, std::size_t count) override
    {
        samples_ += count;
        if constexpr (std::endian::native == std::endian::little) {
            return std::fwrite(samples, 2, count, file_) == count;  // already the file's byte order
        }
        std::uint8_t bytes[2 * DEVICE_BUFFER_SAMPLES];
        for (std::size_t done = 0; done < count;) {
            const std::size_t part = std::min<std::size_t>(count - done, DEVICE_BUFFER_SAMPLES);
            for (std::size_t i = 0; i < part; ++i) {
                const auto v = static_cast<std::uint16_t>(samples[done + i]);
                bytes[2 * i] = static_cast<std::uint8_t>(v & 0xFF);  // little-endian, whatever the machine
                bytes[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
            }
            if (std::fwrite(bytes, 2, part, file_) != part) {
                return false;
            }
            done += part;
        }
        return true;
    }

    // Goes back and writes the header with the final sizes.
    bool finish()
    {
        const std::uint64_t data_bytes = 2 * samples_;
        std::uint8_t header[HEADER_BYTES];
        std::uint8_t* p = header;
        auto text = [&p](const char* four) {
            std::memcpy(p, four, 4);
            p += 4;
        };
        auto u32 = [&p](std::uint64_t v) {
            for (int i = 0; i < 4; ++i) *p++ = static_cast<std::uint8_t>(v >> (8 * i));
        };
        auto u16 = [&p](std::uint32_t v) {
            *p++ = static_cast<std::uint8_t>(v);
            *p++ = static_cast<std::uint8_t>(v >> 8);
        };
        text("RIFF");
        u32(HEADER_BYTES - 8 + data_bytes);
        text("WAVE");
        text("fmt ");
        u32(16);
        u16(1);  // PCM
        u16(1);  // mono
        u32(DEVICE_RATE);
        u32(DEVICE_RATE * 2);
        u16(2);
        u16(16);
        text("data");
        u32(data_bytes);
        return std::fseek(file_, 0, SEEK_SET) == 0 &&
               std::fwrite(header, 1, HEADER_BYTES, file_) == HEADER_BYTES;
    }

private:
    static constexpr std::size_t HEADER_BYTES = 44;
    std::FILE* file_;
    std::uint64_t samples_ = 0;
};

int cannot_write(const char* path)
{
    std::fprintf(stderr, "%s: cannot write '%s': %s\n", PROGRAM, path, std::strerror(errno));
    return EXIT_BAD_INPUT;
}

void show_progress(std::uint64_t samples, std::int32_t order, std::int32_t row)
{
    std::fprintf(stderr, "\r%s: %6.1f s  order %3d  row %2d", PROGRAM,
                 static_cast<double>(samples) / DEVICE_RATE, order, row);
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    std::vector<const char*> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            print_usage(stdout);
            return 0;
        }
        if (arg == "--seconds" || arg == "--positions") {
            if (i + 1 >= argc) {
                return usage_error("missing value for", argv[i]);
            }
            const char* value = argv[++i];
            if (arg == "--positions") {
                options.positions = value;
            } else if (!parse_seconds(value, options.seconds)) {
                char what[96];
                std::snprintf(what, sizeof what,
                              "--seconds takes a number of seconds above 0 and at most %.0f, not",
                              SECONDS_LIMIT);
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

    std::vector<std::uint8_t> image;
    std::size_t size = 0;
    if (!read_module(options.module, image, size) || explain_fault(options.module, image.data(), size)) {
        return EXIT_BAD_INPUT;
    }

    // Both outputs are made before the render, so that a path that cannot be written is named at once.
    std::unique_ptr<OutputFile> positions;
    if (options.positions != nullptr) {
        positions = std::make_unique<OutputFile>(options.positions);
        if (!positions->open()) {
            return cannot_write(options.positions);
        }
    }
    OutputFile output(options.output);
    if (!output.open()) {
        return cannot_write(options.output);
    }
    WavWriter wav(output.stream());
    if (!wav.start()) {
        return cannot_write(options.output);
    }

    RenderSettings settings;
    settings.seconds = options.seconds;
    settings.positions = positions ? positions->stream() : nullptr;
    settings.progress = isatty(STDERR_FILENO) != 0 ? show_progress : nullptr;
    const RenderResult result = render_module(image.data(), size, settings, wav);
    if (settings.progress != nullptr) {
        std::fputc('\n', stderr);
    }
    if (result.end == RenderEnd::refused) {
        std::fprintf(stderr, "%s: '%s' could not be loaded\n", PROGRAM, options.module);
        return EXIT_BAD_INPUT;
    }
    // The outputs get their names only when everything asked for was written.
    if (positions && !positions->close_stream()) {
        return cannot_write(options.positions);
    }
    if (result.end == RenderEnd::sink_failed || !wav.finish() || !output.close_stream() || !output.commit()) {
        return cannot_write(options.output);
    }
    if (positions && !positions->commit()) {
        return cannot_write(options.positions);
    }
    return 0;
}
