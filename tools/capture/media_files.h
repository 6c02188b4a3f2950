// The capture's output files: WAV sound, YUV4MPEG2 video, PGM canvases, each written under a temporary name
// beside the one asked for and renamed into place only when complete.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "effects/canvas.h"

// A file that appears under its name only when committed. Until then it is written as ".NAME.XXXXXX" in the
// same folder; abandoning it, or destroying it uncommitted, removes that. Main thread.
class PendingFile {
public:
    PendingFile() = default;
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    ~PendingFile();

    bool open(const std::string& path, bool large_buffer = true);  // large_buffer: 1 MiB of buffering
    bool write(const void* data, std::size_t size);
    bool write_at(long offset, const void* data, std::size_t size);  // overwrites bytes already written
    bool commit();
    void abandon();
    bool is_open() const { return file_ != nullptr; }
    const std::string& path() const { return path_; }
    const std::string& temp_path() const { return temp_path_; }
    int fd() const { return file_ != nullptr ? fileno(file_) : -1; }
    const std::string& error() const { return error_; }  // "cannot write PATH: reason" after a failure

private:
    bool fail(const char* what);

    std::FILE* file_ = nullptr;
    std::string path_;
    std::string temp_path_;
    std::string error_;
};

// 44100 Hz mono signed 16-bit PCM WAV; the sizes in the header are filled in by finish().
class WavWriter {
public:
    bool open(const std::string& path);
    bool write(std::span<const std::int16_t> samples);
    bool finish();  // completes the header and commits the file
    const std::string& error() const { return file_.error(); }
    const std::string& path() const { return file_.path(); }

private:
    PendingFile file_;
    std::uint32_t data_bytes_ = 0;
};

constexpr int SCREEN_LUMA_BYTES = 640 * 480;
constexpr char Y4M_STREAM_HEADER[] = "YUV4MPEG2 W640 H480 F25:1 Ip A1:1 Cmono XCOLORRANGE=FULL\n";
constexpr char Y4M_FRAME_HEADER[] = "FRAME\n";

// The grey value of each pixel of the 640 x 480 screen the presenter shows for `canvas` with the current grey
// palette (see draw_canvas_lines), row after row; null is the black screen. Main thread.
void screen_luma(const Canvas* canvas, std::uint8_t* luma);  // SCREEN_LUMA_BYTES

// A YUV4MPEG2 stream of 640 x 480 grey frames at 25 per second, full range: the luma of each pixel is the
// grey value of the presented screen.
class Y4mWriter {
public:
    bool open(const std::string& path);
    bool write(const Canvas* canvas);  // the screen presented for the canvas; null: the black screen
    bool finish();
    const std::string& error() const { return file_.error(); }
    const std::string& path() const { return file_.path(); }

private:
    PendingFile file_;
};

// Writes the canvas as DIR/canvas-CCCCC.pgm (binary PGM, 320 x 200, maxval 255), CCCCC the show clock.
// Returns an empty string, or the error.
std::string write_canvas_pgm(const std::string& dir, std::int32_t clock, const Canvas& canvas);
