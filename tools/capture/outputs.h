// The capture's outputs together: the WAV and Y4M files, the canvas folder, the encoder's files and the
// fingerprint, opened before the show runs, fed as it renders, and completed and given their names at the
// end.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "output/wav_writer.h"
#include "tools/capture/canvas_folder.h"
#include "tools/capture/encoder.h"
#include "tools/capture/fingerprint.h"
#include "tools/capture/media_files.h"
#include "tools/capture/options.h"
#include "tools/capture/progress_line.h"
#include "tools/capture/timeline.h"

// Main thread; every output not completed is removed when the object goes.
class CaptureOutputs : public CaptureSink {
public:
    CaptureOutputs(const CaptureOptions& options, ProgressLine& progress);
    CaptureOutputs(const CaptureOutputs&) = delete;
    CaptureOutputs& operator=(const CaptureOutputs&) = delete;

    // Opens every output the options ask for, the encoder started with the sound rendered ahead; false, with
    // error() set (empty when a stop signal ended it), when one cannot be written.
    bool open();

    bool write_audio(std::span<const std::int16_t> samples) override;
    bool write_frame(int index, std::int32_t clock, const Canvas* canvas) override;
    void report_progress(std::int32_t clock, SongPosition position) override;

    // Completes every output and gives each its name, after the last frame; false, with error() set (empty
    // when a stop signal ended it), when one could not be completed.
    bool finish(int video_frames);

    // What was written, for the last line: "show.wav (15.1 MB), 4361 canvases in frames".
    std::string written(int video_frames) const;
    Fingerprint& fingerprint() { return fingerprint_; }
    const std::string& error() const { return error_; }

private:
    bool check(bool ok, const std::string& error);

    const CaptureOptions& options_;
    ProgressLine& progress_;
    WavWriter wav_;
    Y4mWriter y4m_;
    CanvasFiles canvases_;
    StreamEncoder encoder_;
    Fingerprint fingerprint_;
    bool encoding_ = false;  // --mkv or --mp4: ffmpeg runs
    int frames_ = 0;
    std::string error_;
};
