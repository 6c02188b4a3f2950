// The module renderer: plays a module through the player, the mixer and the audio callback of a virtual sound
// device, as the show plays it (44100 Hz, mono, 16-bit, 4096-sample device buffers, by default 41 ticks per
// second at master volume 64), and hands the samples to a sink. The renderer tool, the music report and the
// tests share it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "sound/tick_schedule.h"

inline constexpr std::int32_t RENDER_TICK_RATE = SHOW_TICK_RATE;  // ticks per second
inline constexpr std::int32_t RENDER_MAX_TICK_RATE = 1000;
inline constexpr std::int32_t RENDER_MASTER_VOLUME = 64;  // the show's, and the mixer's highest
inline constexpr double RENDER_MAX_SECONDS = 600.0;  // the default length of a song that never loops back

// Where the rendered samples go, one device buffer at a time (or the last part of one).
class SampleSink {
public:
    virtual ~SampleSink() = default;
    // Takes count samples; false stops the render (a write failed).
    virtual bool write(const std::int16_t* samples, std::size_t count) = 0;
};

struct RenderSettings {
    double seconds = 0.0;  // 0: until the song first loops back or halts, at most RENDER_MAX_SECONDS
    std::int32_t tick_rate = RENDER_TICK_RATE;          // ticks per second, 1..RENDER_MAX_TICK_RATE
    std::int32_t master_volume = RENDER_MASTER_VOLUME;  // the mixer's master volume, 0..64
    std::FILE* positions = nullptr;  // if set: "tick,order,row,speed" after every tick rendered
    // Called about once per rendered second of music with the samples so far and the row being played.
    void (*progress)(std::uint64_t samples, std::int32_t order, std::int32_t row) = nullptr;
};

enum class RenderEnd {
    length,       // the length asked for, or the default limit
    loop,         // the song passed its end, or a jump or break led back to a row it had played
    halt,         // the song stopped (F00)
    refused,      // the player did not take the module
    sink_failed,  // the sink refused samples
};

struct RenderResult {
    RenderEnd end;
    std::uint64_t samples;  // written to the sink
    std::uint32_t ticks;    // player ticks that those samples cover
};

// The samples a render of the given seconds (above 0) writes, unless the sink fails.
std::uint64_t render_samples_for(double seconds);

// Loads the size bytes at image into the player (converting its patterns in place; the byte after the image
// must be readable) and renders it into sink. Installs its own virtual sound output; main thread, one render
// at a time.
RenderResult render_module(std::uint8_t* image, std::size_t size, const RenderSettings& settings,
                           SampleSink& sink);
