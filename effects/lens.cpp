// Rippling lens: a warp table built once maps each pixel to a texel; a draw adds the scroll offset and reads.
#include "effects/lens.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "assets/assets.h"
#include "maths/maths.h"

namespace {

constexpr std::int32_t LENS_CENTRE_X = CANVAS_WIDTH / 2;   // 160: the ripple leaves this column in place
constexpr std::int32_t LENS_CENTRE_Y = CANVAS_HEIGHT / 2;  // 100
constexpr std::uint8_t THRESHOLD_LIT = 150;
static_assert(LENS_TEXTURE_SIZE * LENS_TEXTURE_SIZE == LENS_TEXTURE_BYTES);
// A texel index is a sum reduced to the texture's 2^16 bytes: kept in 16 bits, the table's entries and their
// sums with the scroll offset wrap exactly as that reduction does.
static_assert(LENS_TEXTURE_BYTES == 1u << 16);

struct LensTables {
    std::array<float, CANVAS_WIDTH> column_wobble{};  // ColumnWobble: 0.05 sin(0.1 x), stored as float
    std::array<float, CANVAS_HEIGHT> row_wobble{};    // RowWobble: 0.1 cos(0.01 y), stored as float
    // WarpTable: texel index of each pixel at offset 0, reduced to the texture.
    std::array<std::uint16_t, CANVAS_SIZE> warp{};
};
LensTables lens;

// The texel index of the top-left pixel: two texels per clock unit sideways, rows 0..200 up and down.
std::uint32_t scroll_offset(std::int32_t clock)
{
    // Unsigned so that the doubling wraps instead of overflowing; for a clock that is not negative it is the
    // remainder of 2 x clock by 256.
    const std::uint32_t across = (static_cast<std::uint32_t>(clock) * 2u) & 0xFFu;
    const auto swing =
        static_cast<std::int32_t>(100.0 + 100.0 * maths_sin(0.01 * static_cast<double>(clock)));
    return across + 256u * static_cast<std::uint32_t>(swing % 256);
}

}  // namespace

void build_lens_warp()
{
    for (int y = 0; y < CANVAS_HEIGHT; ++y) {
        lens.row_wobble[y] = static_cast<float>(0.1 * maths_cos(0.01 * y));
    }
    for (int x = 0; x < CANVAS_WIDTH; ++x) {
        lens.column_wobble[x] = static_cast<float>(0.05 * maths_sin(0.1 * x));
    }
    for (int y = 0; y < CANVAS_HEIGHT; ++y) {
        for (int x = 0; x < CANVAS_WIDTH; ++x) {
            const double c =
                (static_cast<double>(lens.column_wobble[x]) + 1.0) + static_cast<double>(lens.row_wobble[y]);
            const double r = 1.0 / c;
            // u is not reduced to a texture column: past either edge it reaches into the neighbouring row.
            const auto u = static_cast<std::int32_t>((x - LENS_CENTRE_X) * r + LENS_CENTRE_X);
            const auto v = static_cast<std::int32_t>((y - LENS_CENTRE_Y) * r + LENS_CENTRE_Y);
            lens.warp[y * CANVAS_WIDTH + x] = static_cast<std::uint16_t>(v * LENS_TEXTURE_SIZE + u);
        }
    }
}

void draw_lens(Canvas& canvas, std::int32_t clock, std::int32_t threshold)
{
    draw_lens(canvas, clock, threshold, LensTextureView(lens_texture_pixels(), LENS_TEXTURE_BYTES));
}

void draw_lens(Canvas& canvas, std::int32_t clock, std::int32_t threshold, LensTextureView texture)
{
    const auto s = static_cast<std::uint16_t>(scroll_offset(clock));
    const std::uint8_t* tex = texture.data();
    const std::uint16_t* warp = lens.warp.data();
    for (int k = 0; k < CANVAS_SIZE; ++k) {
        canvas[k] = tex[static_cast<std::uint16_t>(s + warp[k])];
    }
    if (threshold != 0) {
        // A pass of its own, which compilers turn into vector compares of bytes: for a texel of 0..255,
        // texel > threshold is texel >= lit_from, the threshold clamped to -1..255 plus one.
        const std::int32_t lit_from = std::clamp(threshold, -1, 255) + 1;
        if (lit_from == 256) {
            canvas.fill(0);
        } else {
            const auto from = static_cast<std::uint8_t>(lit_from);
            for (int k = 0; k < CANVAS_SIZE; ++k) {
                canvas[k] = canvas[k] >= from ? THRESHOLD_LIT : 0;
            }
        }
    }
}
