// Dust and scratches: a scratch, the dust and a speck, each placed by integer and sine formulas of the clock.
#include "effects/dust.h"

#include <cstddef>
#include <cstdint>

#include "assets/assets.h"
#include "maths/maths.h"

namespace {

constexpr int SPECK_SIZE = 4;
constexpr std::int32_t SPECK_POSITIONS = (CANVAS_HEIGHT - SPECK_SIZE) * CANVAS_WIDTH;  // 62720: rows 0..195
static_assert(sizeof(SpeckMask[0]) == SPECK_SIZE * SPECK_SIZE);

// The products of the clock leave 32 bits past a clock of 46340 (t x t) and 12852 (13 t x t); they wrap
// there, as 32-bit two's complement, instead of overflowing.
std::int32_t wrap_mul(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}
std::int32_t wrap_add(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

// The remainder in 0..m - 1; the same as % for the values of a clock that has not wrapped, and inside the
// canvas for any other.
std::int64_t floor_mod(std::int64_t v, std::int64_t m)
{
    const std::int64_t r = v % m;
    return r < 0 ? r + m : r;
}

void halve(Canvas& canvas, std::int64_t index)
{
    canvas[static_cast<std::size_t>(index)] >>= 1;
}

void draw_scratch(Canvas& canvas, std::int32_t t)
{
    const std::int32_t count = (t / 50) % 2;  // one scratch for a second, none for the next
    for (std::int32_t i = 0; i < count; ++i) {
        if (wrap_add(t, i) % 15 == 0) {
            continue;
        }
        const double column = 0.1 * i + static_cast<double>(wrap_add(wrap_mul(i, wrap_add(t, 160)), 320)) +
                              320.0 * maths_sin(0.05 * t + 2.0 * i);
        const std::int64_t c = floor_mod(static_cast<std::int64_t>(column), CANVAS_WIDTH);
        for (int y = 0; y < CANVAS_HEIGHT; ++y) {
            halve(canvas, y * CANVAS_WIDTH + c);
        }
    }
}

void draw_dust(Canvas& canvas, std::int32_t t)
{
    const std::int32_t count = (t / 20) % 10 + 10;
    const std::int32_t t_squared = wrap_mul(t, t);
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int64_t x = floor_mod(wrap_add(19 * i + i * i, t_squared), CANVAS_WIDTH);
        const std::int64_t y = floor_mod(wrap_add(wrap_mul(17, t), 10 * i) + x, CANVAS_HEIGHT);
        halve(canvas, y * CANVAS_WIDTH + x);
    }
}

void draw_speck(Canvas& canvas, std::int32_t t)
{
    const std::uint8_t* mask = SpeckMask[t % 3 == 0 ? 0 : 1];
    const std::int32_t base = wrap_add(wrap_mul(13, wrap_mul(t, t)), 1000);
    const auto position = static_cast<std::int64_t>(base + 500.0 * maths_sin(static_cast<double>(t)));
    // Linear: a speck that starts in columns 317..319 goes on at the start of the next row.
    const std::int64_t p = floor_mod(position, SPECK_POSITIONS);
    for (int j = 0; j < SPECK_SIZE; ++j) {
        for (int k = 0; k < SPECK_SIZE; ++k) {
            if (mask[j * SPECK_SIZE + k]) {
                // Halved fifty times in succession: nothing is left of the pixel.
                canvas[static_cast<std::size_t>(p + CANVAS_WIDTH * j + k)] = 0;
            }
        }
    }
}

}  // namespace

void dust_and_scratches(Canvas& canvas, std::int32_t clock)
{
    draw_scratch(canvas, clock);
    draw_dust(canvas, clock);
    draw_speck(canvas, clock);
}
