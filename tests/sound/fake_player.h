// Test helper: a recording player for the tick schedule. Tick k (from 1) plays a constant sample on voice 0
// at volume 1 + (k - 1) mod 64, so every output sample tells which tick governs it.
#pragma once

#include <array>
#include <cstdint>

#include "sound/voice_driver.h"

struct FakePlayer {
    std::array<std::int8_t, 17> sample{};
    std::int64_t ticks = 0;
};

// The one recording player of a test program; reset it with `fake_player = FakePlayer{}`.
inline FakePlayer fake_player;

// The tick function to give set_tick_function.
inline void fake_tick()
{
    ++fake_player.ticks;
    select_voice(0);
    if (fake_player.ticks == 1) {
        play_sample(1);
        set_period(0);
        set_sample_offset(0);
    }
    set_volume(1 + static_cast<std::int32_t>((fake_player.ticks - 1) % 64));
}
