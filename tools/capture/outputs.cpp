// The capture's outputs together.
#include "tools/capture/outputs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "common/command_line.h"
#include "common/stop_signals.h"
#include "tools/capture/find_program.h"
#include "tools/capture/sound_ahead.h"

namespace {

// Text for the summary line. "-" becomes the standard output, and a path that cannot be stat'ed or
// is not a regular file stays bare. A regular file also gets its size in decimal megabytes:
// 15,100,000 bytes gives "show.wav (15.1 MB)".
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

}  // namespace

// Only stores references and the folder name; nothing is created until open().
CaptureOutputs::CaptureOutputs(const CaptureOptions& options, ProgressLine& progress)
    : options_(options), progress_(progress), canvases_(options.canvas)
{
}

// ffmpeg is looked for first, so a run without it fails before any file exists. The order that
// follows is WAV, Y4M, the encoder, then the canvas folder.
bool CaptureOutputs::open()
{
    encoding_ = !options_.mkv.empty() || !options_.mp4.empty();
    std::string ffmpeg;
    if (encoding_) {
        ffmpeg = find_on_path("ffmpeg");
        if (ffmpeg.empty()) {
            return check(false, std::string(options_.mkv.empty() ? "--mp4" : "--mkv") +
                                    " needs ffmpeg, and there is none on PATH");
        }
    }
    if (!options_.wav.empty() && !wav_.open(options_.wav)) {
        return check(false, wav_.error());
    }
    if (!options_.y4m.empty() && !y4m_.open(options_.y4m)) {
        return check(false, y4m_.error());
    }
    if (encoding_) {
        std::string error;
        // A descriptor for the raw sound rendered in a child process, or negative with error set.
        const int sound = render_sound_ahead(options_.settings, error);
        if (sound < 0) {
            return check(false, error);
        }
        // Each report from the encoder redraws the progress line with its frame count and speed.
        encoder_.set_progress_callback(
            [this] { progress_.encoded(encoder_.frames_encoded(), encoder_.speed()); });
        const bool started = encoder_.start(ffmpeg, {options_.mkv, options_.mp4, options_.scale}, sound);
        // The descriptor is closed here whether or not start succeeded.
        close(sound);
        if (!started) {
            return check(false, encoder_.error());
        }
    }
    // Last of the outputs, so that a capture refused for another output leaves no folder behind.
    if (!options_.canvas.empty()) {
        // With force, files left by an earlier run may be removed; without it, they make this step
        // fail.
        if (const std::string error = canvases_.prepare(options_.force); !error.empty()) {
            return check(false, error);
        }
    }
    return true;
}

// A stop signal returns false before anything is written, without calling check, so error_ stays
// empty.
bool CaptureOutputs::write_audio(std::span<const std::int16_t> samples)
{
    if (stop_signal() != 0) {
        return false;
    }
    if (options_.fingerprint) {
        fingerprint_.add_sound(samples);
    }
    // True without --wav; otherwise the write's result, with its error recorded.
    return options_.wav.empty() || check(wav_.write(samples), wav_.error());
}

// A null canvas still writes a frame to the Y4M file and the encoder, as a black screen. The
// fingerprint and the canvas folder skip it.
bool CaptureOutputs::write_frame(int index, std::int32_t clock, const Canvas* canvas)
{
    if (stop_signal() != 0) {
        return false;
    }
    // The frame count that report_progress hands to the progress line.
    frames_ = index + 1;
    if (options_.fingerprint && canvas != nullptr) {
        fingerprint_.add_canvas(*canvas);
    }
    if (!options_.y4m.empty() && !check(y4m_.write(canvas), y4m_.error())) {
        return false;
    }
    if (encoding_ && !check(encoder_.write_frame(canvas), encoder_.error())) {
        return false;
    }
    if (canvas != nullptr && !options_.canvas.empty()) {
        const std::string error = canvases_.write(clock, *canvas);
        return check(error.empty(), error);
    }
    return true;
}

void CaptureOutputs::report_progress(std::int32_t clock, SongPosition position)
{
    progress_.rendered(frames_, clock, position);
}

bool CaptureOutputs::finish(int video_frames)
{
    // Gives the progress line its total, so its encoder estimate becomes exact.
    progress_.rendering_over(video_frames);
    // Every output complete first, ffmpeg's included; only then does any get its name.
    if (!options_.wav.empty() && !wav_.complete()) {
        return check(false, wav_.error());
    }
    if (!options_.y4m.empty() && !y4m_.complete()) {
        return check(false, y4m_.error());
    }
    if (encoding_ && !encoder_.finish()) {
        return check(false, encoder_.error());
    }
    // Outputs not asked for are passed as null; the encoder gives its own files or null.
    const std::string error = commit_together({options_.wav.empty() ? nullptr : &wav_.file(),
                                               options_.y4m.empty() ? nullptr : &y4m_.file(),
                                               encoder_.mkv_file(), encoder_.mp4_file()});
    if (!error.empty()) {
        return check(false, error);
    }
    // The folder is committed after the files. If it fails, the files already named are taken
    // back, so no output is left behind.
    if (!options_.canvas.empty()) {
        if (const std::string canvas_error = canvases_.commit(); !canvas_error.empty()) {
            for (OutputFile* file : {&wav_.file(), &y4m_.file(), encoder_.mkv_file(), encoder_.mp4_file()}) {
                if (file != nullptr) {
                    file->take_back();
                }
            }
            return check(false, canvas_error);
        }
    }
    return true;
}

// Frame 0 is the black screen and has no canvas, so 4362 video frames make 4361 canvases.
std::string CaptureOutputs::written(int video_frames) const
{
    std::string written;
    for (const std::string* path : {&options_.wav, &options_.y4m, &options_.mkv, &options_.mp4}) {
        if (!path->empty()) {
            written += (written.empty() ? "" : ", ") + size_of(*path);
        }
    }
    if (!options_.canvas.empty()) {
        written += (written.empty() ? "" : ", ") + count_of(video_frames - 1, "canvas", "canvases") + " in " +
                   options_.canvas;
    }
    return written;
}

// Keeps the first error only and passes ok through, so callers can write "return check(...)".
bool CaptureOutputs::check(bool ok, const std::string& error)
{
    // After a stop signal a failed step says nothing of its own: the capture says "interrupted".
    if (!ok && error_.empty() && stop_signal() == 0) {
        error_ = error;
    }
    return ok;
}
