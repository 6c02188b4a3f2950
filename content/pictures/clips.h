// The ten film clips: each paints one frame of its subject, at a time from 0 to 1 across the clip.
#pragma once

#include "content/pictures/raster.h"

// Paints frame `frame` of a clip of `frame_count` frames into a cleared FRAME_WIDTH x FRAME_HEIGHT raster;
// grey tones become an ordered dither. Frames are a time sequence: the player runs the even ones forward and
// the odd ones back, so neighbours two apart must differ only by a small step of motion.
using PaintFrame = void (*)(Raster& raster, int frame, int frame_count);

void paint_dancer(Raster& raster, int frame, int frame_count);  // clip 0
void paint_torus(Raster& raster, int frame, int frame_count);   // clip 1
void paint_eye(Raster& raster, int frame, int frame_count);     // clip 2
void paint_birds(Raster& raster, int frame, int frame_count);   // clip 3
void paint_clock(Raster& raster, int frame, int frame_count);   // clip 4
void paint_sea(Raster& raster, int frame, int frame_count);     // clip 5
void paint_city(Raster& raster, int frame, int frame_count);    // clip 6
void paint_flower(Raster& raster, int frame, int frame_count);  // clip 7
void paint_tunnel(Raster& raster, int frame, int frame_count);  // clip 8
void paint_stars(Raster& raster, int frame, int frame_count);   // clip 9
