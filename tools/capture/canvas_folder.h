// The canvas folder: each rendered frame's canvas as a PGM file named by its show clock, and the checks that
// keep a capture's canvases apart from an earlier one's.
#pragma once

#include <cstdint>
#include <string>

#include "effects/canvas.h"

// What each canvas file holds before the canvas's 64000 bytes.
constexpr char PGM_CANVAS_HEADER[] = "P5\n320 200\n255\n";

// The canvas file's name for a show clock: canvas-CCCCC.pgm, at least five digits.
std::string canvas_file_name(std::int32_t clock);

// Whether a name is one the capture gives a canvas: canvas-, digits, .pgm.
bool is_canvas_name(const char* name);

// A folder for files: made when missing (one level); an empty string, or why it cannot be written into.
std::string prepare_folder(const std::string& dir);

// Writes the canvas as DIR/canvas-CCCCC.pgm (binary PGM, 320 x 200, maxval 255), CCCCC the show clock.
// Returns an empty string, or the error.
std::string write_canvas_pgm(const std::string& dir, std::int32_t clock, const Canvas& canvas);

// The canvas folder's files of this capture, removed again when it fails or is interrupted. Main thread.
class CanvasFiles {
public:
    explicit CanvasFiles(std::string dir) : dir_(std::move(dir)) {}
    CanvasFiles(const CanvasFiles&) = delete;
    CanvasFiles& operator=(const CanvasFiles&) = delete;
    ~CanvasFiles();  // removes what this capture wrote unless keep() was called

    // Makes the folder when missing. One that holds canvases of an earlier capture is refused, so that old
    // frames do not mix with new ones, unless `force`: then those files (and nothing else) are removed
    // first. An empty string, or the reason.
    std::string prepare(bool force);
    std::string write(std::int32_t clock, const Canvas& canvas);
    void keep() { kept_ = true; }

private:
    void remove_written();

    std::string dir_;
    bool made_folder_ = false;
    bool kept_ = false;
    std::int32_t last_clock_ = 0;
};
