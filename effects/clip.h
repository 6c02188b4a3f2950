// Clip player: advances an animation clip by the elapsed time and cross-fades its two nearest frames.
#pragma once

#include <cstdint>

#include "assets/assets.h"
#include "effects/canvas.h"

// The clip speed and direction shared by all clips: the show writes them, the clip player reads them.
struct ClipState {
    float speed = 1.0f;      // position units per 40 ms, 1.0 = 25 units per second
    float direction = 1.0f;  // +1.0 forwards, -1.0 backwards
};

// Stores the clip speed read by every later draw_clip. Main thread.
void set_clip_speed(float speed);
// Negates the clip direction by flipping its sign bit (+1.0 becomes -1.0 and back). Main thread.
void flip_clip_direction();
// Sets the clip's position to 0.0; the other clips and the shared clock are untouched. Main thread.
void rewind_clip(Clip& clip);
// The current speed and direction. Main thread.
const ClipState& clip_state();
// Puts the clip player back as at start: speed 1.0, direction +1.0, last clip clock 0. Main thread.
void reset_clip_player();

// Advances clip.position by the milliseconds elapsed since the previous call (of any clip), scaled by the
// speed and direction, and draws the ping-pong pair of frames around the new position, cross-faded by its
// fraction. mode 0 adds onto the canvas with saturation at 255; any other mode replaces every pixel. A clip
// whose frame_count is below 1 is refused: nothing changes. Main thread.
void draw_clip(Canvas& canvas, Clip& clip, std::int32_t ms, std::int32_t mode);
