// EFFECT SEAM, temporary: stand-ins with the names and arguments of the effects that effects/ is building, so
// that the frame loop runs end to end before they land. They draw nothing.
#pragma once

#include <cstdint>

#include "assets/assets.h"
#include "effects/canvas.h"

namespace standin {

inline void build_zoomer_tables() {}
inline void build_division_table() {}
inline void build_lens_warp() {}
inline void draw_lens(Canvas&, std::int32_t, std::int32_t) {}
inline void draw_picture(Canvas&, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {}
inline void blur_vertical(const std::uint8_t*, std::uint8_t*, std::int32_t, std::int32_t, std::int32_t,
                          std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {}
inline void zoom_feedback(Canvas&, std::int32_t, std::int32_t) {}
inline void clear_feedback() {}
inline void mosaic_glow(Canvas&, std::int32_t, std::int32_t, std::int32_t) {}
inline void dust_and_scratches(Canvas&, std::int32_t) {}
inline void picture_roll(Canvas&, const Canvas&, float) {}

}  // namespace standin
