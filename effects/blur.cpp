// Vertical blur: a running sum of pre-divided pixels, primed, filled, slid and drained down each column.
#include "effects/blur.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace {

constexpr int DIVISION_ROWS = BLUR_MAX_RADIUS + 1;

struct Blur {
    // DivisionTable[r * 256 + v] = v / r, truncated; row 0 is never read and holds 255.
    std::array<std::int32_t, DIVISION_ROWS * 256> division{};
};
Blur blur;

// Whether a width x height rectangle at (column, row) lies inside a buffer of size bytes, stride per row.
bool rectangle_fits(std::size_t size, std::int64_t column, std::int64_t row, std::int64_t width,
                    std::int64_t height, std::int64_t stride)
{
    if (column < 0 || row < 0 || column + width > stride) {
        return false;
    }
    const std::int64_t end = (row + height - 1) * stride + column + width;  // one past the last byte
    return end <= static_cast<std::int64_t>(size);
}

void blur_column(const std::uint8_t* in, std::uint8_t* out, std::ptrdiff_t stride, std::int32_t height,
                 std::int32_t r)
{
    const std::int32_t* d = blur.division.data() + r * 256;
    const std::int32_t h = r >> 1;
    std::int32_t sum = 0;
    // Each term is divided before it is added, so a sum of at most r terms never passes 255.
    for (std::int32_t p = 0; p < h; ++p) {
        sum += d[in[p * stride]];
    }
    for (std::int32_t p = h; p < r; ++p) {
        sum += d[in[p * stride]];
        out[(p - h) * stride] = static_cast<std::uint8_t>(sum);
    }
    for (std::int32_t p = r; p < height; ++p) {
        sum += d[in[p * stride]] - d[in[(p - r) * stride]];
        out[(p - h) * stride] = static_cast<std::uint8_t>(sum);
    }
    for (std::int32_t p = height; p < height + h; ++p) {
        sum -= d[in[(p - r) * stride]];
        out[(p - h) * stride] = static_cast<std::uint8_t>(sum);
    }
}

}  // namespace

void build_division_table()
{
    for (int v = 0; v < 256; ++v) {
        blur.division[v] = 255;
    }
    for (int r = 1; r < DIVISION_ROWS; ++r) {
        for (int v = 0; v < 256; ++v) {
            blur.division[r * 256 + v] = v / r;
        }
    }
}

bool blur_vertical(std::span<const std::uint8_t> source, std::span<std::uint8_t> destination,
                   std::int32_t source_column, std::int32_t source_row, std::int32_t destination_column,
                   std::int32_t destination_row, std::int32_t width, std::int32_t height, std::int32_t stride,
                   std::int32_t radius)
{
    if (radius < 1 || radius > BLUR_MAX_RADIUS || radius > height || width < 0 || stride < 1) {
        return false;
    }
    if (!rectangle_fits(source.size(), source_column, source_row, width, height, stride) ||
        !rectangle_fits(destination.size(), destination_column, destination_row, width, height, stride)) {
        return false;
    }
    const std::uint8_t* in = source.data() + std::ptrdiff_t{source_row} * stride + source_column;
    std::uint8_t* out = destination.data() + std::ptrdiff_t{destination_row} * stride + destination_column;
    for (std::int32_t x = 0; x < width; ++x) {
        blur_column(in + x, out + x, stride, height, radius);
    }
    return true;
}
