// The frame presenter: palette, pixel doubling with dimmed odd lines.
#include "show/presenter.h"

#include <cstring>

namespace {

struct Presenter {
    Palette palette{};
    // Each palette entry as two doubled screen pixels in one 64-bit value, as is and dimmed.
    std::array<std::uint64_t, 256> doubled{};
    std::array<std::uint64_t, 256> doubled_dimmed{};
};
Presenter presenter;

}  // namespace

void build_grey_palette(std::int32_t gain, std::int32_t offset)
{
    for (std::int32_t i = 0; i < 256; ++i) {
        std::int32_t c = i * gain - offset;
        if (c > 255) {
            c = 255;
        }
        if (c < 0) {
            c = 0;
        }
        const std::uint32_t v = static_cast<std::uint32_t>(c) * 0x010101u;
        const std::uint32_t w = dimmed_pixel(v);
        presenter.palette[static_cast<std::size_t>(i)] = v;
        presenter.doubled[static_cast<std::size_t>(i)] = (std::uint64_t{v} << 32) | v;
        presenter.doubled_dimmed[static_cast<std::size_t>(i)] = (std::uint64_t{w} << 32) | w;
    }
}

const Palette& grey_palette()
{
    return presenter.palette;
}

void draw_canvas_lines(const Canvas& canvas, std::uint8_t* pixels, int pitch_bytes)
{
    for (int r = 0; r < CANVAS_HEIGHT; ++r) {
        std::uint8_t* even_line =
            pixels + static_cast<std::ptrdiff_t>(SCREEN_BAND_LINES + 2 * r) * pitch_bytes;
        std::uint8_t* odd_line = even_line + pitch_bytes;
        const std::uint8_t* source = canvas.data() + r * CANVAS_WIDTH;
        // A pixel and its double in one 8-byte copy each, which needs no alignment: a surface row that is not
        // 4-byte aligned (an odd pitch) is written safely.
        for (int x = 0; x < CANVAS_WIDTH; ++x) {
            const std::uint8_t c = source[x];
            std::memcpy(even_line + 8 * x, &presenter.doubled[c], 8);
            std::memcpy(odd_line + 8 * x, &presenter.doubled_dimmed[c], 8);
        }
    }
}
