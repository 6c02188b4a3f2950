// The effects' lookup tables, built together: the one list of them.
#pragma once

// Builds every effect's lookup tables, in the start-up's order: the zoomer's tables, the blur's division
// table, the lens warp. Main thread, before the first effect runs; building them again gives the same tables.
void build_effect_tables();
