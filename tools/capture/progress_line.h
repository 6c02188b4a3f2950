// The capture's progress line: one line on a terminal, redrawn in place from the first frame to the last
// encoded byte; nothing off a terminal.
#pragma once

#include <chrono>
#include <cstdint>

#include "player/song_position.h"

// The time left to show: the estimate, but once 5 % of the work is done never more than half above or below
// the time shown before (shown_before, seconds; negative for none yet), so that a slow or a fast stretch
// (the encoder's start, a busy machine) moves it gently instead of making it jump.
double steady_time_left(double shown_before, double estimate, double done);

class ProgressLine {
public:
    // until: the last show clock to render (--until), or the largest clock for the whole show. wanted: the
    // user did not ask for quiet (the line is drawn only on a terminal as well). encoding: ffmpeg encodes
    // what is rendered, so that its frames measure the work done.
    ProgressLine(std::int32_t until, bool wanted, bool encoding);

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
    bool encoding_run_;
    double left_shown_ = -1.0;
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
