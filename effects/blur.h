// Vertical blur: a box filter down the columns, at a cost per pixel that does not depend on the radius.
#pragma once

#include <cstdint>
#include <span>

constexpr std::int32_t BLUR_MAX_RADIUS = 639;

// Builds the division table; call once before the first blur_vertical. Main thread.
void build_division_table();

// Blurs the width x height rectangle at (source_column, source_row) of source into the rectangle of the same
// size at (destination_column, destination_row) of destination, both buffers stride bytes per row. Each
// output pixel is the sum of in / radius (rounded down per term) over radius rows: h = radius >> 1 below it
// and radius - 1 - h above; rows outside the rectangle add nothing. The buffers must be distinct. Returns
// false and writes nothing when the radius is outside 1..BLUR_MAX_RADIUS or above height, or when a
// rectangle does not lie inside its buffer (each row within the stride). Main thread.
bool blur_vertical(std::span<const std::uint8_t> source, std::span<std::uint8_t> destination,
                   std::int32_t source_column, std::int32_t source_row, std::int32_t destination_column,
                   std::int32_t destination_row, std::int32_t width, std::int32_t height, std::int32_t stride,
                   std::int32_t radius);
