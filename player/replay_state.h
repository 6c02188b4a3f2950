// The replay engine's state, shared by the row sequencing (replay.cpp) and the channel effects.
#pragma once

#include <array>
#include <cstdint>

#include "player/loader.h"

inline constexpr int WAVEFORM_LENGTH = 64;
using Waveform = std::array<std::int16_t, WAVEFORM_LENGTH>;

struct PlayerState {
    std::int32_t order;             // order-table index; -1 before the first tick
    std::int32_t row;               // 0..63 while a row plays (63 after Bxx/Dxy, loop_row - 1 after E6x)
    std::uint32_t tick;             // 0 on a row's first tick
    std::uint32_t speed;            // ticks per row, 0..31
    std::int32_t break_row;         // where the next pattern starts
    const std::uint8_t* row_cells;  // first cell of the current row
    const Waveform* vibrato_wave;
    const Waveform* tremolo_wave;
    // Bookkeeping for tools (pt_status), not read by the replay.
    std::int32_t play_order;
    std::int32_t play_row;
    std::uint32_t rows_started;
    std::uint32_t patterns_started;
    std::uint32_t song_wraps;
    std::uint32_t tempo_command;  // F20..FFF on this tick's row start (the last channel's), 0 if none
};

struct ChannelState {
    std::int32_t sample;         // last sample number given, 0 if none
    std::int32_t note;           // last started note index
    std::int32_t finetune;       // PeriodTable row of every lookup
    std::int32_t period;         // what slides move
    std::int32_t target_period;  // tone portamento target
    std::int32_t porta_speed;
    std::int32_t volume;
    std::int32_t vib_pos, vib_depth, vib_speed;
    std::int32_t trem_pos, trem_depth, trem_speed;
    std::int32_t glissando;
    std::int32_t loop_row;    // pattern loop start
    std::int32_t loop_count;  // pattern loop repeats left
    std::int32_t delay;       // pattern delay rows left
};

struct ReplayState {
    PlayerState player;
    std::array<ChannelState, MAX_CHANNELS> channels;
};

// The one replay state. Audio thread during playback; tests may read it or reset it (replay_state() = {}).
ReplayState& replay_state();

// The key the effects dispatch on: command x 256, plus x x 16 for command E (E6x is 0xE60, Axy 0xA00).
constexpr std::uint32_t effect_key(const PatternCell& cell)
{
    const std::uint32_t key = static_cast<std::uint32_t>(cell.command) << 8;
    return cell.command == 0xE ? key | (cell.param & 0xF0u) : key;
}
