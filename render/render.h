// The module renderer: plays a module through the player and the mixer offline and hands the samples to a
// sink. The renderer tool, the music report and the tests share it.
//
// Two ways of playing. As the show plays (a fixed tick rate and mono, the settings' defaults), the samples
// come from the audio callback of a virtual sound device, exactly as the show hears its song: 44100 Hz,
// 16-bit, 4096-sample device buffers, 41 ticks per second at master volume 64. As other players play (tick
// rate 0: the song's own tempo; or stereo), the renderer runs the player's ticks itself, each as long as the
// tempo says, and mixes the same voices, in stereo with Amiga panning when asked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "sound/tick_schedule.h"

inline constexpr std::int32_t RENDER_TICK_RATE = SHOW_TICK_RATE;  // ticks per second
inline constexpr std::int32_t RENDER_MAX_TICK_RATE = 1000;
// As tick_rate: ticks as long as the song's tempo says, from tempo 125 (50 ticks a second) until it sets one.
inline constexpr std::int32_t RENDER_FOLLOW_TEMPO = 0;
inline constexpr std::int32_t RENDER_START_TEMPO = 125;
// As separation: one channel, the show's mix.
inline constexpr std::int32_t RENDER_MONO = -1;
inline constexpr std::int32_t RENDER_MAX_SEPARATION = 100;
inline constexpr std::int32_t RENDER_SHARE_BITS = 8;

// In stereo, the share of a channel's level that its own side hears at a separation, in 256ths: (100 +
// separation) / 200 to the nearest; the other side hears the rest. Each side of the mix is then
// (own side's sum x share + other side's sum x (256 - share)) / 256, rounded down, clipped to 16 bits.
constexpr std::int32_t render_stereo_share(std::int32_t separation)
{
    constexpr std::int32_t whole = 2 * RENDER_MAX_SEPARATION;
    return ((RENDER_MAX_SEPARATION + separation) * (1 << RENDER_SHARE_BITS) + whole / 2) / whole;
}
inline constexpr std::int32_t RENDER_MASTER_VOLUME = 64;  // the show's, and the mixer's highest
inline constexpr double RENDER_MAX_SECONDS = 600.0;  // the default length of a song that never loops back
inline constexpr double RENDER_MAX_TOTAL_SECONDS = 3600.0;  // and of all the passes that loops asks for
inline constexpr std::int32_t RENDER_MAX_LOOPS = 100;

// Where the rendered samples go, one buffer at a time (or the last part of one).
class SampleSink {
public:
    virtual ~SampleSink() = default;
    // Takes count samples (in stereo, count / 2 frames of a left and a right sample); false stops the render
    // (a write failed).
    virtual bool write(const std::int16_t* samples, std::size_t count) = 0;
};

struct RenderSettings {
    // 0: until the song has looped back loops times or halts, at most RENDER_MAX_SECONDS a pass and
    // RENDER_MAX_TOTAL_SECONDS in all; otherwise
    // that length exactly, or less when loops_bound is set and the song loops back or halts sooner
    double seconds = 0.0;
    std::int32_t loops = 1;    // 1..RENDER_MAX_LOOPS: passes through the song before it ends
    bool loops_bound = false;  // with seconds: the loops end the render too
    // 1..RENDER_MAX_TICK_RATE ticks per second, tempo commands ignored, as the show plays; or
    // RENDER_FOLLOW_TEMPO: 2.5 / tempo seconds a tick, from RENDER_START_TEMPO and F20..FFF on, as other
    // players play
    std::int32_t tick_rate = RENDER_TICK_RATE;
    // RENDER_MONO, or stereo: channels 1 and 4 (and 5 and 8 ...) on the left, 2 and 3 (6 and 7 ...) on the
    // right, each heard on its own side by render_stereo_share and on the other by the rest: 0 puts every
    // channel in the middle, 100 hard left or right
    std::int32_t separation = RENDER_MONO;
    std::int32_t master_volume = RENDER_MASTER_VOLUME;  // the mixer's master volume, 0..64
    // If set: "tick,order,row,speed,sample" after every tick rendered, sample being where its chunk starts
    std::FILE* positions = nullptr;
    // Called about once per rendered second of music with the sample frames so far and the row being played.
    void (*progress)(std::uint64_t samples, std::int32_t order, std::int32_t row) = nullptr;
};

enum class RenderEnd {
    length,       // the length asked for, or the default limit
    loop,         // the song passed its end, or a jump or break led back to a row it had played (loops times)
    halt,         // the song stopped (F00)
    refused,      // the player did not take the module, or the settings are out of range
    sink_failed,  // the sink refused samples
};

struct RenderResult {
    RenderEnd end;
    std::uint64_t samples;  // sample frames written to the sink
    std::uint32_t ticks;    // player ticks that those samples cover
};

// The sample frames a render of the given seconds (above 0) writes, unless the sink fails or the loops end
// it.
std::uint64_t render_samples_for(double seconds);

// Loads the size bytes at image into the player (converting its patterns in place; the byte after the image
// must be readable) and renders it into sink. Installs its own virtual sound output; main thread, one render
// at a time.
RenderResult render_module(std::uint8_t* image, std::size_t size, const RenderSettings& settings,
                           SampleSink& sink);
