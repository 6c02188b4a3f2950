// Feedback zoomer: trails that stream out of a fixed point, from a feedback canvas kept between frames.
#pragma once

#include <cstdint>

#include "effects/canvas.h"

// Builds the row start table; call once before the first zoom_feedback. Main thread.
void build_zoomer_tables();

// Blends the feedback canvas into the canvas (feedback x 0.9 + canvas / 5, saturated), then resamples the
// blended canvas into the feedback canvas: zoom in 1/256 pixel per pixel (256 = 1:1, smaller magnifies),
// angle in degrees per frame. The canvas keeps the blended picture. Main thread.
void zoom_feedback(Canvas& canvas, std::int32_t zoom, std::int32_t angle);

// Sets the whole feedback canvas to 0. Main thread.
void clear_feedback();

// The feedback canvas as the last zoom_feedback or clear_feedback left it. Main thread.
const Canvas& feedback_canvas();

// Resamples source into destination in 8.8 fixed point, magnified by 256 / zoom along each axis and turned by
// the angle in degrees about destination pixel (160, 120), which samples source pixel (160, 120). A pixel
// whose U (source row x 256) lies outside 1..51199, or whose source index lies outside the source canvas,
// keeps its old value; a source column past either edge of its row reads the neighbouring row. Main thread.
void rotozoom(Canvas& destination, const Canvas& source, std::int32_t column_zoom, std::int32_t row_zoom,
              std::int32_t angle);
