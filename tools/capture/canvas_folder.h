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

// This capture's canvases: written into a hidden folder of their own in the canvas folder
// (DIR/.canvas-partial-XXXXXX) and moved to their names there by commit(), so that they appear together
// with the capture's other outputs or not at all. Main thread.
class CanvasFiles {
public:
    explicit CanvasFiles(std::string dir) : dir_(std::move(dir)) {}
    CanvasFiles(const CanvasFiles&) = delete;
    CanvasFiles& operator=(const CanvasFiles&) = delete;
    ~CanvasFiles();  // removes what this capture wrote, unless it was committed

    // Makes the folder when missing. A canvas name taken by anything but a regular file (a symbolic link, a
    // folder, a FIFO) is refused, so that the capture writes only inside the folder and only files of its
    // own. One that holds canvases of an earlier capture is refused, so that old frames do not mix with new
    // ones, unless `force`: then those files (and nothing else) are removed first. An empty string, or the
    // reason.
    std::string prepare(bool force);
    // Writes the canvas (binary PGM, 320 x 200, maxval 255) for the show clock; an empty string, or the
    // error.
    std::string write(std::int32_t clock, const Canvas& canvas);
    // Moves every canvas written to its name, DIR/canvas-CCCCC.pgm. When one cannot be moved, those moved
    // before go again. An empty string, or the error.
    std::string commit();
    // After commit(): removes the canvases it named (and the folder, if the capture made it).
    void take_back();

private:
    void remove_written();

    std::string dir_;
    std::string partial_;  // the hidden folder, once made
    bool made_folder_ = false;
    bool committed_ = false;
    std::int32_t last_clock_ = 0;  // of the last canvas written
};
