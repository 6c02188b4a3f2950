// The effects' lookup tables, built together.
#include "effects/effect_tables.h"

#include "effects/blur.h"
#include "effects/lens.h"
#include "effects/zoomer.h"

void build_effect_tables()
{
    build_zoomer_tables();
    build_division_table();
    build_lens_warp();
}
