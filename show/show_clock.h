// The show clock: 20 ms units since the show started, and the pacing of the frames on it.
#pragma once

#include <cstdint>

// Milliseconds per unit of the show clock.
constexpr std::int32_t SHOW_CLOCK_MS = 20;

// A frame is rendered when the show clock has advanced by this many units since the last one: 25 frames a
// second.
constexpr std::int32_t FRAME_CLOCK_STEP = 2;

// The show clock at platform time now_ms for a show that started at start_ms: (now - start) x 0.05 in double
// precision, truncated toward zero; equal to the elapsed milliseconds divided by 20. Any thread.
constexpr std::int32_t show_clock(std::uint32_t now_ms, double start_ms)
{
    return static_cast<std::int32_t>((static_cast<double>(now_ms) - start_ms) * 0.05);
}

// Milliseconds from now_ms until the show clock reaches last_clock + FRAME_CLOCK_STEP, when the next frame is
// due; 0 when it is due already. Any thread.
constexpr std::uint32_t ms_until_next_frame(std::uint32_t now_ms, double start_ms, std::int32_t last_clock)
{
    const double due_ms = start_ms + static_cast<double>(last_clock + FRAME_CLOCK_STEP) * SHOW_CLOCK_MS;
    const double wait_ms = due_ms - static_cast<double>(now_ms);
    return wait_ms > 0.0 ? static_cast<std::uint32_t>(wait_ms) : 0;
}
