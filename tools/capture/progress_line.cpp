// The capture's progress line.
#include "tools/capture/progress_line.h"

#include <unistd.h>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <algorithm>
#include <cstdio>
#include <limits>

#include "show/show_end.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Whether stderr is a terminal. Under node the C library's answer is not the real one: node knows.
bool stderr_is_terminal()
{
#ifdef __EMSCRIPTEN__
    return EM_ASM_INT({ return typeof process != 'undefined' && process.stderr.isTTY ? 1 : 0; }) != 0;
#else
    return isatty(STDERR_FILENO) != 0;
#endif
}

}  // namespace

double steady_time_left(double shown_before, double estimate, double done)
{
    if (shown_before < 0.0 || done < 0.05) {
        return estimate;
    }
    return std::clamp(estimate, shown_before * 0.5, shown_before * 1.5);
}

ProgressLine::ProgressLine(std::int32_t until, bool wanted, bool encoding)
    : until_(until),
      shown_(wanted && stderr_is_terminal()),
      encoding_run_(encoding),
      started_(std::chrono::steady_clock::now())
{
}

void ProgressLine::rendered(int frames, std::int32_t clock, SongPosition position)
{
    // The share done: by the song position against the show's end, or by the clock against --until.
    double done = position > 0 ? static_cast<double>(position) / (SHOW_END_POSITION + 1) : 0.0;
    if (until_ != std::numeric_limits<std::int32_t>::max()) {
        done = std::max(done, static_cast<double>(clock) / until_);
    }
    render_done_ = std::min(done, 1.0);
    frames_rendered_ = frames;
    position_ = position;
    clock_ = clock;
    draw(false);
}

void ProgressLine::rendering_over(int frames)
{
    render_done_ = 1.0;
    frames_rendered_ = frames;
    total_frames_ = frames;
}

void ProgressLine::encoded(long long frames, double speed)
{
    encoding_ = true;
    frames_encoded_ = frames;
    speed_ = speed;
    draw(false);
}

void ProgressLine::end()
{
    if (shown_ && drawn_) {
        std::fputc('\n', stderr);
    }
    drawn_ = false;
}

void ProgressLine::draw(bool force)
{
    if (!shown_) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (!force && drawn_ && now - last_drawn_ < std::chrono::milliseconds(200)) {
        return;
    }
    last_drawn_ = now;
    drawn_ = true;
    // The work is the frames that reach the last output: ffmpeg's encoded frames when it runs (the sound
    // rendered ahead is part of the time they took), the rendered frames otherwise.
    double done = encoding_run_ ? 0.0 : render_done_;
    char what[96];
    if (encoding_) {
        // Frames through ffmpeg against all the frames: known once rendering is over, estimated before.
        const double total = total_frames_ > 0    ? total_frames_
                             : render_done_ > 0.0 ? frames_rendered_ / render_done_
                                                  : 0.0;
        done = total > 0.0 ? std::min(1.0, static_cast<double>(frames_encoded_) / total) : 0.0;
        std::snprintf(what, sizeof what, "encoded %lld of %s%.0f frames, %.2gx", frames_encoded_,
                      total_frames_ > 0 ? "" : "~", total, speed_);
    } else {
        std::snprintf(what, sizeof what, "position %4d, clock %6d", position_, clock_);
    }
    const double elapsed = seconds_since(started_);
    char left_text[16] = "--:--";
    if (done > 0.0) {
        left_shown_ = steady_time_left(left_shown_, elapsed * (1.0 - done) / done, done);
        const int left = static_cast<int>(left_shown_);
        std::snprintf(left_text, sizeof left_text, "%d:%02d", left / 60, left % 60);
    }
    char bar[31];
    const int filled = static_cast<int>(done * 30);
    for (int i = 0; i < 30; ++i) {
        bar[i] = i < filled ? '#' : '.';
    }
    bar[30] = '\0';
    std::fprintf(stderr, "\r[%s] %s, %s left \033[K", bar, what, left_text);
}

double ProgressLine::elapsed() const
{
    return seconds_since(started_);
}
