// The song position: the one value that crosses from the audio thread to the main thread.
#pragma once

#include <cstdint>

// order x 100 + row; -37 (order -1, row 63) between a player reset and its first tick.
using SongPosition = std::int32_t;

// The highest position a song can reach: order 127, row 63.
inline constexpr SongPosition SONG_POSITION_MAX = 127 * 100 + 63;

// Publishes order and row as one value. Audio thread (the player's tick), or the main thread before playback
// starts. Called once order and row have both reached their new values, so a reader never joins an old order
// with a new row.
void publish_song_position(std::int32_t order, std::int32_t row);

// The last published position. Any thread; lock-free.
SongPosition pt_songpos();
