// Plays a module through the show's own player and mixer, offline, and measures what comes out.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace music {

// The levels of one order entry as played: samples in signed 16-bit units, loudness as RMS in dB below full
// scale.
struct OrderLevels {
    int order = 0;
    std::int64_t first_sample = 0;  // where the order starts in the song's samples
    std::int64_t samples = 0;
    double rms_dbfs = 0.0;
    double loudness_lufs = 0.0;  // K-weighted, ungated (the broadcast loudness measure): as the ear weighs it
    int peak = 0;
    std::int64_t clipped = 0;  // samples at -32768 or 32767
    double dc = 0.0;           // mean sample value
};

struct SongAnalysis {
    std::vector<std::int16_t> pcm;     // the song from its first tick to the end of its last order, 44100 Hz
    std::vector<OrderLevels> orders;   // one entry per order played, in play order
    std::int64_t samples_to_end = -1;  // from the first tick to the first tick whose position is end_position
    double seconds_to_end = 0.0;
    int peak = 0;
    std::int64_t clipped = 0;
    double clipped_share = 0.0;  // clipped / all samples
    double dc = 0.0;
};

// Plays a copy of the module with the module renderer (the show's player and mixer on a virtual sound device,
// master volume 64, 41 ticks per second) from position 0 until it comes back to its start, and returns the
// output and its levels. end_position is the song position whose start marks the show's end. Uses the
// player's and the sound output's global state: main thread, while nothing else plays.
SongAnalysis analyse_song(std::span<const std::uint8_t> module, int end_position);

// The broadcast loudness measures of 44100 Hz samples (full scale 32768), K-weighted, in LUFS.
// Short-term loudness: one value per window of 3 s, the windows starting every `hop` samples, the first at 0
// and the last ending at or before the end. Any thread.
std::vector<double> short_term_loudness(std::span<const std::int16_t> pcm, std::int64_t hop);
constexpr std::int64_t SHORT_TERM_WINDOW = 3 * 44100;

// Integrated loudness: the mean over 400 ms blocks (every 100 ms) that pass the absolute gate at -70 LUFS
// and then the relative gate 10 LU below the mean of those; -70 for a song too short or too quiet. Any
// thread.
double integrated_loudness(std::span<const std::int16_t> pcm);

}  // namespace music
