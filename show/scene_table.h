// The two choreography tables, keyed by the song position, and their lookups.
#pragma once

#include <cstdint>

#include "player/song_position.h"

// One stretch of the song: which clip plays and how, the post-effects, and the events of its first frame.
struct SceneEntry {
    std::int32_t position;  // first song position of the entry
    std::int32_t look;      // clip selector (bits 0-3), LOOK_LENS, LOOK_NO_CLIP
    std::int32_t speed;     // clip speed in hundredths
    std::int32_t events;    // EVENT_* bits, fired on the entry's first rendered frame
    std::int32_t modes;     // MODE_* bits
    std::int32_t level;     // in hundredths: the lens threshold, or the roll's rate
};

// One caption: the picture of the strip stamped from this song position on, and its top-left canvas corner.
struct OverlayEntry {
    std::int32_t position;
    std::int32_t picture;  // 0..10, or NO_PICTURE
    std::int32_t x;
    std::int32_t y;
};

constexpr std::int32_t LOOK_CLIP_MASK = 15;
constexpr std::int32_t LOOK_LENS = 16;
constexpr std::int32_t LOOK_NO_CLIP = 32;

constexpr std::int32_t EVENT_FLIP_DIRECTION = 1;
constexpr std::int32_t EVENT_REWIND_CLIP = 2;
constexpr std::int32_t EVENT_CLEAR_FEEDBACK = 4;
constexpr std::int32_t EVENT_MARK_ROLL = 8;
constexpr std::int32_t EVENT_MARK_GLOW = 16;

constexpr std::int32_t MODE_ROLL = 1;
constexpr std::int32_t MODE_ZOOM = 2;
constexpr std::int32_t MODE_GLOW = 8;
constexpr std::int32_t MODE_BLUR = 16;

constexpr std::int32_t NO_PICTURE = 255;

constexpr int SCENE_COUNT = 77;
constexpr int OVERLAY_COUNT = 41;

// The tables, constant for the run. Any thread.
extern const SceneEntry SceneTable[SCENE_COUNT];
extern const OverlayEntry OverlayTable[OVERLAY_COUNT];

// Index of the last scene entry, in table order, whose position is at most p; -1 when there is none.
int lookup_scene(SongPosition p);

// Index of the last overlay entry, in table order, whose position is at most p; -1 when there is none.
// Table order, not the greatest position: entry 40 (position 1700) wins over entries 34 to 39 behind it.
int lookup_overlay(SongPosition p);
