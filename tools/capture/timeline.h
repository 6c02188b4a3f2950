// The capture's timeline: the show's start-up and frame code on a virtual clock and a virtual sound device.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "effects/canvas.h"
#include "player/song_position.h"
#include "show/heard_ticks.h"  // SAMPLES_PER_CLOCK

// Audio samples per video frame: 25 frames per second, one every FRAME_CLOCK_STEP units.
constexpr std::int32_t SAMPLES_PER_VIDEO_FRAME = 1764;
constexpr int VIDEO_FRAMES_PER_SECOND = 25;

// One input event, handed to the first frame rendered at a show clock >= clock.
struct CaptureKey {
    std::int32_t clock;
    SDL_Event event;
};

// Where the capture's sound and pictures go. Every call may fail by returning false, which ends the capture.
class CaptureSink {
public:
    virtual ~CaptureSink() = default;
    // The next samples of the show's sound, 44100 Hz mono, in order from sample 0.
    virtual bool write_audio(std::span<const std::int16_t> samples) = 0;
    // Video frame `index` (25 per second). Frame 0 is the black start-up screen (`canvas` null); frame k >= 1
    // is the screen presented at show clock 2k, made from the output canvas `canvas` by the presenter (see
    // screen_luma in media_files.h for its grey values).
    virtual bool write_frame(int index, std::int32_t clock, const Canvas* canvas) = 0;
    // After each rendered frame: the clock and song position it was rendered at.
    virtual void report_progress(std::int32_t /*clock*/, SongPosition /*position*/) {}
};

struct CaptureSettings {
    std::vector<CaptureKey> keys;                                   // in the order given
    std::int32_t until = std::numeric_limits<std::int32_t>::max();  // last show clock to render
};

struct CaptureResult {
    bool complete;               // false when a sink call failed or the music did not start
    bool music_loaded;           // the player took the embedded module
    bool music_started;          // the first buffer processed the song's first row
    int video_frames;            // frames written, the start-up screen included
    std::int64_t samples;        // samples written: SAMPLES_PER_VIDEO_FRAME x video_frames
    std::int32_t last_clock;     // clock of the last rendered frame (0 when none)
    SongPosition last_position;  // song position of the last rendered frame
    bool show_quit;              // the last frame set quit (the song's end, or an injected escape or mouse)
};

// Runs the show's start-up and then renders frames at show clocks 2, 4, 6, ... until quit or `until`,
// producing 4096-sample buffers through audio_callback ahead of each frame (clock c is audio sample 882 c).
// Frame k, on screen from clock 2k to 2k + 2, shows the position of the tick heard at its middle
// (frame_position), so a cut lands within half a frame of its sound.
// Once per process: the show, the player and the sound output start from their program-start state. Main
// thread.
CaptureResult run_capture(const CaptureSettings& settings, CaptureSink& sink);
