// The one rule that pairs a frame with the sound heard, for the live show, the page and the capture: a frame
// shows the song position of the tick whose sound is heard while the frame is on screen. The player's ticks
// are recorded by number as they are made, however far ahead of the listener; a frame then looks up the tick
// that holds the stream sample heard at the middle of its 40 ms on screen. Standard library only.
#pragma once

#include <cstdint>

#include "player/song_position.h"
#include "show/show_clock.h"
#include "sound/tick_schedule.h"

// Stream samples per unit of the show clock: 44100 Hz x 20 ms.
constexpr std::int32_t SAMPLES_PER_CLOCK = DEVICE_RATE * SHOW_CLOCK_MS / 1000;
static_assert(SAMPLES_PER_CLOCK * 1000 == DEVICE_RATE * SHOW_CLOCK_MS);

// Stream samples one tick's chunk spans at the show's tick rate: tick k's chunk starts at stream sample
// k x 1075, the first tick's at sample 0.
constexpr std::int32_t TICK_SAMPLES = TICK_CLOCK_SAMPLES / SHOW_TICK_RATE;

// Ticks kept on record: 6.2 s of song, well beyond the second that sound is made ahead of what is heard.
constexpr std::int64_t TICK_RECORDS = 256;

// The show clock (20 ms units) at which stream sample `sample` (0 or more) is heard: the sound's own time
// since its first sample, truncated.
constexpr std::int32_t heard_clock(std::int64_t sample)
{
    return static_cast<std::int32_t>(sample / SAMPLES_PER_CLOCK);
}

// The stream sample heard at the middle of the time on screen of the frame rendered at show clock `clock`:
// the frame stays for FRAME_CLOCK_STEP units, so its middle is one unit after its clock. A cut then lands
// within half a frame either side of its sound.
constexpr std::int64_t frame_heard_sample(std::int32_t clock)
{
    return std::int64_t{SAMPLES_PER_CLOCK} * (clock + FRAME_CLOCK_STEP / 2);
}

// Forgets every recorded tick. Main thread, before playback starts.
void reset_tick_records();

// The show's tick: the player's tick (pt_tick), then a record of the position it published. load_music makes
// it the sound output's tick. The thread that makes the sound.
void record_tick();

// Ticks made so far. Any thread; lock-free.
std::int64_t ticks_made();

// The position published by the tick whose chunk holds stream sample `sample`, of the ticks on record: a
// sample not made yet gets the last tick made, one older than the records the oldest on record; before the
// first tick, the player's own position (pt_songpos). Any thread; lock-free.
SongPosition heard_position(std::int64_t sample);

// The position the frame rendered at show clock `clock` shows: heard_position(frame_heard_sample(clock)).
// Any thread.
SongPosition frame_position(std::int32_t clock);
