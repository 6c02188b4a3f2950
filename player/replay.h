// The replay engine's public operations: load a module, reset, run one tick. The song position that the show
// follows is pt_songpos (player/song_position.h).
#pragma once

#include <cstddef>
#include <cstdint>

// Takes the module of size bytes at image (pt_takemod) and resets the player for its first tick; returns 1.
// Returns 0 when the module is refused: the player is then idle (ticks change nothing) and pt_songpos reads
// 0. Every call starts from a clean player, so it may be called again with another image. Main thread, while
// no tick runs.
int pt_load(std::uint8_t* image, std::size_t size);

// Channels, song position, speed 6 and waveforms to their start; pt_songpos reads -37 until the first tick.
// Main thread, while no tick runs.
void pt_reset();

// Runs one tick: a row start every speed ticks (row advance, samples, notes, first-tick effects), the
// per-tick effects in between. Drives the installed VoiceDriver and publishes the song position. Audio
// thread.
void pt_tick();

// Where the replay stands after the last tick, for tools and tests; the show uses pt_songpos.
struct ReplayStatus {
    std::int32_t play_order;     // order index of the row being played (-1 before the first tick)
    std::int32_t play_row;       // its row, 0..63
    std::uint32_t tick;          // tick within the row, 0 on the row's first
    std::uint32_t speed;         // ticks per row; 0 when the song is halted (F00)
    std::uint32_t rows_started;  // row advances since the reset
    std::uint32_t
        patterns_started;      // row advances that began a pattern (past row 63, or after a jump or break)
    std::uint32_t song_wraps;  // pattern starts past the song's end, which went on at the restart position
    // The tempo (32..255) that an F20..FFF on the row started by this tick asks for, the last channel's when
    // several do; 0 on every other tick. The player does not follow it: its ticks come at the caller's rate,
    // and a caller that plays tempos changes that rate itself.
    std::uint32_t tempo_command;
};

// The status after the last tick. Same thread as pt_tick, or any thread while no tick runs.
ReplayStatus pt_status();
