// Encoding the show with ffmpeg as it is rendered: a lossless master and an enlarged copy for sharing, from
// one ffmpeg process fed through pipes, so that no picture or sound is stored on the way.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "effects/canvas.h"
#include "tools/capture/media_files.h"

struct EncoderOutputs {
    std::string mkv;  // FFV1 grey + FLAC in Matroska: every frame and sample exact, native size; empty: none
    std::string mp4;  // H.264 + AAC in MP4, 25 fps, enlarged `scale` times with sharp pixels; empty: none
    int scale = 1;
};

// One ffmpeg process (started without a shell: every name goes to it as one argument) reading the screen as
// YUV4MPEG2 through a pipe as the show renders, and the sound, rendered whole before, as raw 16-bit samples
// from a file; it reports its progress through another pipe. (The sound cannot come through a second pipe
// beside the picture: ffmpeg reads its inputs' first seconds one input after the other before encoding, so
// the picture's pipe fills while it waits for sound that only more pictures would bring.) Writing a frame
// waits while ffmpeg is behind; ffmpeg that takes nothing and says nothing for a minute, or does not exit
// once done, is stopped and the call fails. A stop signal (common/stop_signals.h) ends any wait: the call
// returns false and ffmpeg is stopped. ffmpeg dies with the capture, should the capture be killed (on Linux).
// Main thread.
class StreamEncoder {
public:
    StreamEncoder() = default;
    StreamEncoder(const StreamEncoder&) = delete;
    StreamEncoder& operator=(const StreamEncoder&) = delete;
    ~StreamEncoder();  // abort()s an encode that did not finish

    // Called while waiting for ffmpeg, at least twice a second, and after each of its progress reports.
    void set_progress_callback(std::function<void()> callback) { on_progress_ = std::move(callback); }

    // sound_fd: the whole sound, 44100 Hz mono signed 16-bit little-endian samples, read from its current
    // offset to its end.
    bool start(const std::string& ffmpeg, const EncoderOutputs& outputs, int sound_fd);
    bool write_frame(const Canvas* canvas);  // the screen presented for the canvas; null: the black screen
    // Ends the inputs, waits for ffmpeg to finish and completes its files, which get their names with the
    // capture's other outputs (commit_together over mkv_file() and mp4_file()).
    bool finish();
    // Stops ffmpeg at once and removes what it wrote.
    void abort();
    // The outputs' files, or null for one not asked for.
    OutputFile* mkv_file() { return outputs_.mkv.empty() ? nullptr : &mkv_; }
    OutputFile* mp4_file() { return outputs_.mp4.empty() ? nullptr : &mp4_; }

    long long frames_encoded() const { return frames_encoded_; }  // as ffmpeg last reported
    double speed() const { return speed_; }                       // times real time, as ffmpeg last reported
    const std::string& error() const { return error_; }

private:
    bool pump(bool until_video_written, int timeout_ms);
    bool fail_after_child_stopped();
    bool silent_too_long() const;
    std::string silence_failure() const;
    bool wait_for_child(int* status = nullptr);
    std::string ffmpeg_failure(int status) const;
    bool read_progress();
    void read_messages();
    bool fail(const std::string& message);
    bool stopped() const;
    void close_fd(int& fd);

    pid_t child_ = -1;
    int video_fd_ = -1;
    int progress_fd_ = -1;
    int messages_fd_ = -1;
    EncoderOutputs outputs_;
    OutputFile mkv_;
    OutputFile mp4_;
    std::string ffmpeg_;
    std::vector<std::uint8_t> frame_;  // the frame being written: its header and 640 x 480 grey values
    std::size_t frame_written_ = 0;
    std::string progress_line_;
    std::string messages_;  // ffmpeg's last messages
    long long frames_encoded_ = 0;
    double speed_ = 0.0;
    std::function<void()> on_progress_;
    std::chrono::steady_clock::time_point last_sign_of_life_;  // ffmpeg's last byte taken or said
    std::string error_;
};
