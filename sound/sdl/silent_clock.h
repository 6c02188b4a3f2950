// The silent clock: stands in for the sound device when none can be opened, so the player keeps time.
#pragma once

#include <cstdint>

#include "sound/tick_schedule.h"

// Start of device buffer k after the clock's start, in nanoseconds: k x 4096 / 44100 s, truncated.
constexpr std::int64_t silent_buffer_time_ns(std::int64_t k)
{
    return k * DEVICE_BUFFER_SAMPLES * 1'000'000'000LL / DEVICE_RATE;
}

// Starts a thread that pulls the sound queue (pull_sound) into a scratch buffer of 4096 samples at the
// device's pace: the
// first buffer at once, buffer k at silent_buffer_time_ns(k), catching up after a stall as a device's pace
// would. Does nothing if the clock runs already. Main thread.
void start_silent_clock();

// Stops the clock and waits for its thread; it also stops by itself when the program exits. Main thread.
void stop_silent_clock();

// Buffers the clock has produced since it was last started. Any thread.
std::int64_t silent_clock_buffers();
