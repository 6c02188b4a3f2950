// EFFECT SEAM, temporary: stand-ins with the names and arguments of the effects that effects/ is building, so
// that the frame loop runs end to end before they land. The clip state works; nothing is drawn.
#pragma once

#include <bit>
#include <cstdint>

#include "assets/assets.h"
#include "effects/canvas.h"

namespace standin {

struct ClipState {
    float speed = 1.0f;
    float direction = 1.0f;
};
inline ClipState clip_state_value;

inline void set_clip_speed(float speed) { clip_state_value.speed = speed; }
inline void flip_clip_direction()
{
    clip_state_value.direction = std::bit_cast<float>(std::bit_cast<std::uint32_t>(clip_state_value.direction) ^
                                                      0x80000000u);
}
inline void rewind_clip(Clip& clip) { clip.position = 0.0f; }
inline const ClipState& clip_state() { return clip_state_value; }
inline void reset_clip_player() { clip_state_value = ClipState{}; }

inline void build_zoomer_tables() {}
inline void build_division_table() {}
inline void build_lens_warp() {}
inline void draw_lens(Canvas&, std::int32_t, std::int32_t) {}
inline void draw_clip(Canvas&, Clip&, std::int32_t, std::int32_t) {}
inline void draw_picture(Canvas&, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {}
inline void blur_vertical(const std::uint8_t*, std::uint8_t*, std::int32_t, std::int32_t, std::int32_t,
                          std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {}
inline void zoom_feedback(Canvas&, std::int32_t, std::int32_t) {}
inline void clear_feedback() {}
inline void mosaic_glow(Canvas&, std::int32_t, std::int32_t, std::int32_t) {}
inline void dust_and_scratches(Canvas&, std::int32_t) {}
inline void picture_roll(Canvas&, const Canvas&, float) {}

}  // namespace standin
