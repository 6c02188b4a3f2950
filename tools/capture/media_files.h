// The capture's video file: YUV4MPEG2, written as the tools' outputs are (see output/output_file.h); the
// sound goes through output/wav_writer.h, the canvases through tools/capture/canvas_folder.h.
#pragma once

#include <cstdint>
#include <string>

#include "effects/canvas.h"
#include "output/output_file.h"

constexpr int SCREEN_LUMA_BYTES = 640 * 480;
constexpr char Y4M_STREAM_HEADER[] = "YUV4MPEG2 W640 H480 F25:1 Ip A1:1 Cmono XCOLORRANGE=FULL\n";
constexpr char Y4M_FRAME_HEADER[] = "FRAME\n";

// The grey value of each pixel of the 640 x 480 screen the presenter shows for `canvas` with the current grey
// palette, row after row, drawn by the presenter's own draw_canvas_lines; null is the black screen. Main
// thread.
void screen_luma(const Canvas* canvas, std::uint8_t* luma);  // SCREEN_LUMA_BYTES

// A YUV4MPEG2 stream of 640 x 480 grey frames at 25 per second, full range: the luma of each pixel is the
// grey value of the presented screen.
class Y4mWriter {
public:
    bool open(const std::string& path);
    bool write(const Canvas* canvas);  // the screen presented for the canvas; null: the black screen
    // Completes the file, to be committed with the capture's other outputs (see commit_together).
    bool complete() { return file_.complete(); }
    OutputFile& file() { return file_; }
    const std::string& error() const { return file_.error(); }
    const std::string& path() const { return file_.path(); }

private:
    OutputFile file_;
};
