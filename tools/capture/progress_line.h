// The capture's progress line: one line on a terminal, redrawn in place from the first frame to the last
// encoded byte; nothing off a terminal.
#pragma once

#include <chrono>
#include <cstdint>

#include "player/song_position.h"

class ProgressLine {
public:
    // until: the last show clock to render (--until), or the largest clock for the whole show.
    explicit ProgressLine(std::int32_t until);

    // After each rendered frame.
    void rendered(int frames, std::int32_t clock, SongPosition position);
    // Once the last frame is rendered.
    void rendering_over(int frames);
    // While encoding: what ffmpeg last reported.
    void encoded(long long frames, double speed);
    // Ends the line, so that what follows starts on a line of its own.
    void end();
    // Seconds since the line was made.
    double elapsed() const;

private:
    void draw(bool force);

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
