// The channel effects: what each cell's effect does to its channel's pitch and loudness, tick by tick.
#pragma once

#include <cstdint>

#include "player/loader.h"
#include "player/replay_state.h"

// The first-tick part of the cell's effect on channel (0..31), after the row's sample and note triggers; the
// driver's voice for channel is selected. Audio thread (pt_tick).
void pt_effect_first(std::int32_t channel, const PatternCell& cell);

// The part of the cell's effect for the row's later ticks (tick 1 .. speed - 1). Audio thread (pt_tick).
void pt_effect_later(std::int32_t channel, const PatternCell& cell);

// Fills the ramp-down waveform and draws the random one from draw_random(). Main thread (pt_reset).
void build_waveforms();

// Vibrato and tremolo waveform k (0 sine, 1 ramp down, 2 square, 3 random). Any thread.
const Waveform* waveform(std::uint32_t k);
