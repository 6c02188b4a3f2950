// Renders a module through the player, the mixer and the audio callback exactly as the show plays it: 44100
// Hz, mono, 16-bit, 41 ticks per second, 4096-sample device buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

inline constexpr std::int32_t RENDER_TICK_RATE = 41;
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

// Loads the size bytes at image into the player (converting its patterns in place; the byte after the image
// must be readable) and renders it into sink. Installs its own virtual sound output; main thread, one render
// at a time.
RenderResult render_module(std::uint8_t* image, std::size_t size, const RenderSettings& settings,
                           SampleSink& sink);
