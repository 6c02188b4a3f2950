// One frame of the show: what a rendered frame does, for a given show clock, song position and input.
// The live loop (show/live/live_show.h) and the capture tool both render through render_frame; neither the
// clock, the events nor the presentation are taken from the platform here.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <span>

#include "effects/canvas.h"
#include "effects/effect_tables.h"  // build_effect_tables, for the show's start-up
#include "player/song_position.h"
#include "show/scene_table.h"
#include "show/show_clock.h"
#include "show/show_end.h"

// The loop's state, kept across frames.
struct ShowState {
    std::int32_t last_clock = 0;    // show clock of the last rendered frame
    bool quit = false;              // the show ends after the current frame
    std::int32_t shared_mark = -1;  // scene entry at which event 16, 8, 4 or 2 last fired
    std::int32_t flip_mark = -1;    // scene entry at which event 1 last fired
    std::int32_t glow_mark = 0;     // show clock at which EVENT_MARK_GLOW last fired
    std::int32_t roll_mark = 0;     // show clock at which EVENT_MARK_ROLL last fired
};

// One frame's settings, decoded from the scene entry and then changed by that frame's keys.
struct FrameSettings {
    bool lens;
    bool clip_on;
    std::int32_t clip_selector;  // look mod 16; the clip is clip_selector mod CLIP_COUNT
    float clip_speed;
    std::int32_t events;
    std::int32_t zoom_mode;  // 0..3
    std::int32_t blur;       // 0..3, nonzero blurs
    std::int32_t glow_mode;  // 0..2
    std::int32_t roll;       // 0 or 1
    float level;
};

// The settings a scene entry gives a frame before its input. Any thread.
FrameSettings decode_frame_settings(const SceneEntry& entry);

// Applies one input event to the frame being rendered: Escape and a mouse button set quit, Enter rewinds the
// settings' clip, Space flips the clip direction, Up/Down/F1-F4 change the settings; anything else, the
// platform's close request included, is ignored. render_frame calls it for each of its events. Main thread.
void handle_input_event(const SDL_Event& event, FrameSettings& settings);

// Puts the show as at program start: the state's initial values, canvases A and B zero, the output canvas A,
// and the clip player's speed and direction. Clip positions and the effects' own canvases are not touched.
// Main thread.
void reset_show();

// Whether a frame is due at this show clock: the clock has advanced by FRAME_CLOCK_STEP or more since the
// last rendered frame. Main thread.
bool frame_due(std::int32_t clock);

// Renders the frame at show clock `clock` (20 ms units) for song position `position`: the scene and overlay
// lookups, the scene's events, the input events in order (key and mouse-button downs act, the rest are
// ignored), the effect chain into canvases A and B. Returns the output canvas, to be presented as it stands;
// it stays valid until the next call. Sets quit when the position passes SHOW_END_POSITION, on Escape or on a
// mouse button. A position outside the song (below 0, the player before its first row, or above
// SONG_POSITION_MAX) has no scene: the frame is refused, nothing is drawn, quit is set, and the output canvas
// is returned as it stands. Makes no platform call. Main thread.
const Canvas& render_frame(std::int32_t clock, SongPosition position, std::span<const SDL_Event> events);

// The loop's state. Main thread.
const ShowState& show_state();

// The settings of the last rendered frame, after its input; those of no frame before the first. Main thread.
const FrameSettings& last_frame_settings();
