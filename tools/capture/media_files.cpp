// The capture's output files, each renamed into place only once it is complete.
#include "tools/capture/media_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "show/presenter.h"

namespace {

constexpr std::size_t FILE_BUFFER_BYTES = 1 << 20;
constexpr std::uint32_t WAV_RATE = 44100;
constexpr std::uint32_t WAV_HEADER_BYTES = 44;

void put_u16(std::uint8_t* at, std::uint32_t value)
{
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

void put_u32(std::uint8_t* at, std::uint32_t value)
{
    put_u16(at, value & 0xFFFF);
    put_u16(at + 2, value >> 16);
}

// The canonical 44-byte header of a PCM WAV file holding data_bytes of 16-bit mono samples.
void fill_wav_header(std::uint8_t (&header)[WAV_HEADER_BYTES], std::uint32_t data_bytes)
{
    std::memcpy(header, "RIFF", 4);
    put_u32(header + 4, 36 + data_bytes);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    put_u32(header + 16, 16);  // fmt chunk size
    put_u16(header + 20, 1);   // PCM
    put_u16(header + 22, 1);   // one channel
    put_u32(header + 24, WAV_RATE);
    put_u32(header + 28, WAV_RATE * 2);  // bytes per second
    put_u16(header + 32, 2);             // bytes per sample frame
    put_u16(header + 34, 16);            // bits per sample
    std::memcpy(header + 36, "data", 4);
    put_u32(header + 40, data_bytes);
}

}  // namespace

PendingFile::~PendingFile()
{
    abandon();
}

bool PendingFile::open(const std::string& path, bool large_buffer)
{
    abandon();
    path_ = path;
    error_.clear();
    const std::size_t slash = path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty()) {
        error_ = "cannot write " + path + ": not a file name";
        return false;
    }
    temp_path_ = dir + "." + name + ".XXXXXX";
    const int fd = mkstemp(temp_path_.data());
    if (fd < 0) {
        temp_path_.clear();
        return fail("cannot write");
    }
    // mkstemp makes the file private; give it the permissions any new file of the user's gets.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    file_ = fdopen(fd, "wb");
    if (file_ == nullptr) {
        close(fd);
        return fail("cannot write");
    }
    if (large_buffer) {
        std::setvbuf(file_, nullptr, _IOFBF, FILE_BUFFER_BYTES);
    }
    return true;
}

bool PendingFile::write(const void* data, std::size_t size)
{
    if (file_ == nullptr || std::fwrite(data, 1, size, file_) != size) {
        return fail("cannot write");
    }
    return true;
}

bool PendingFile::write_at(long offset, const void* data, std::size_t size)
{
    if (file_ == nullptr || std::fflush(file_) != 0 || std::fseek(file_, offset, SEEK_SET) != 0) {
        return fail("cannot write");
    }
    const bool written = write(data, size);
    if (std::fseek(file_, 0, SEEK_END) != 0) {
        return fail("cannot write");
    }
    return written;
}

bool PendingFile::commit()
{
    if (file_ == nullptr) {
        return false;
    }
    std::FILE* file = file_;
    file_ = nullptr;
    if (std::fclose(file) != 0) {
        file_ = nullptr;
        error_ = "cannot write " + path_ + ": " + std::strerror(errno);
        unlink(temp_path_.c_str());
        temp_path_.clear();
        return false;
    }
    if (std::rename(temp_path_.c_str(), path_.c_str()) != 0) {
        error_ = "cannot write " + path_ + ": " + std::strerror(errno);
        unlink(temp_path_.c_str());
        temp_path_.clear();
        return false;
    }
    temp_path_.clear();
    return true;
}

void PendingFile::abandon()
{
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temp_path_.empty()) {
        unlink(temp_path_.c_str());
        temp_path_.clear();
    }
}

bool PendingFile::fail(const char* what)
{
    const int saved = errno;
    if (error_.empty()) {
        error_ = std::string(what) + " " + path_ + ": " + std::strerror(saved);
    }
    abandon();
    return false;
}

bool WavWriter::open(const std::string& path)
{
    data_bytes_ = 0;
    std::uint8_t header[WAV_HEADER_BYTES];
    fill_wav_header(header, 0);
    return file_.open(path) && file_.write(header, sizeof header);
}

bool WavWriter::write(std::span<const std::int16_t> samples)
{
    std::uint8_t bytes[4096];
    std::size_t done = 0;
    while (done < samples.size()) {
        const std::size_t count = std::min(samples.size() - done, sizeof bytes / 2);
        for (std::size_t i = 0; i < count; ++i) {
            put_u16(bytes + 2 * i, static_cast<std::uint16_t>(samples[done + i]));
        }
        if (!file_.write(bytes, 2 * count)) {
            return false;
        }
        done += count;
    }
    data_bytes_ += static_cast<std::uint32_t>(2 * samples.size());
    return true;
}

bool WavWriter::finish()
{
    std::uint8_t header[WAV_HEADER_BYTES];
    fill_wav_header(header, data_bytes_);
    return file_.write_at(0, header, sizeof header) && file_.commit();
}

void screen_luma(const Canvas* canvas, std::uint8_t* luma)
{
    static_assert(SCREEN_LUMA_BYTES == SCREEN_WIDTH * SCREEN_HEIGHT);
    if (canvas == nullptr) {
        std::memset(luma, 0, SCREEN_LUMA_BYTES);
        return;
    }
    // Every palette entry is c x 0x010101: its lowest byte is the grey value; the dimmed line below halves
    // it.
    const Palette& palette = grey_palette();
    std::uint8_t grey[256];
    for (int i = 0; i < 256; ++i) {
        grey[i] = static_cast<std::uint8_t>(palette[static_cast<std::size_t>(i)] & 0xFF);
    }
    constexpr int BAND_BYTES = SCREEN_BAND_LINES * SCREEN_WIDTH;
    std::memset(luma, 0, BAND_BYTES);
    std::memset(luma + SCREEN_LUMA_BYTES - BAND_BYTES, 0, BAND_BYTES);
    for (int r = 0; r < CANVAS_HEIGHT; ++r) {
        std::uint8_t* even = luma + BAND_BYTES + 2 * r * SCREEN_WIDTH;
        std::uint8_t* odd = even + SCREEN_WIDTH;
        const std::uint8_t* source = canvas->data() + r * CANVAS_WIDTH;
        for (int x = 0; x < CANVAS_WIDTH; ++x) {
            const std::uint8_t v = grey[source[x]];
            even[2 * x] = v;
            even[2 * x + 1] = v;
            odd[2 * x] = static_cast<std::uint8_t>(v >> 1);
            odd[2 * x + 1] = static_cast<std::uint8_t>(v >> 1);
        }
    }
}

bool Y4mWriter::open(const std::string& path)
{
    return file_.open(path) && file_.write(Y4M_STREAM_HEADER, sizeof Y4M_STREAM_HEADER - 1);
}

bool Y4mWriter::write(const Canvas* canvas)
{
    static std::uint8_t luma[SCREEN_LUMA_BYTES];
    screen_luma(canvas, luma);
    return file_.write(Y4M_FRAME_HEADER, sizeof Y4M_FRAME_HEADER - 1) && file_.write(luma, SCREEN_LUMA_BYTES);
}

bool Y4mWriter::finish()
{
    return file_.commit();
}

std::string write_canvas_pgm(const std::string& dir, std::int32_t clock, const Canvas& canvas)
{
    char name[32];
    std::snprintf(name, sizeof name, "/canvas-%05d.pgm", static_cast<int>(clock));
    PendingFile file;
    static constexpr char HEADER[] = "P5\n320 200\n255\n";
    if (!file.open(dir + name, false) || !file.write(HEADER, sizeof HEADER - 1) ||
        !file.write(canvas.data(), canvas.size()) || !file.commit()) {
        return file.error();
    }
    return {};
}
