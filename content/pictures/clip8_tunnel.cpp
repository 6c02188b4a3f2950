// Clip 8: placeholder.
#include "content/pictures/clips.h"

void paint_tunnel(Raster& raster, int frame, int frame_count)
{
    fill_disc(raster, {60.0 + 200.0 * frame / frame_count, 100.0}, 40.0, 1.0f);
}
