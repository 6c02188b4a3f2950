// The frame presenter: palette, pixel doubling with dimmed odd lines.
#include "show/presenter.h"

#include <cstring>

namespace {

struct Presenter {
    Palette palette{};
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
        presenter.palette[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(c) * 0x010101u;
    }
}

const Palette& grey_palette()
{
    return presenter.palette;
}

void draw_canvas_lines(const Canvas& canvas, std::uint8_t* pixels, int pitch_bytes)
{
    const Palette& palette = presenter.palette;
    for (int r = 0; r < CANVAS_HEIGHT; ++r) {
        std::uint8_t* even_line =
            pixels + static_cast<std::ptrdiff_t>(SCREEN_BAND_LINES + 2 * r) * pitch_bytes;
        std::uint8_t* odd_line = even_line + pitch_bytes;
        const std::uint8_t* source = canvas.data() + r * CANVAS_WIDTH;
        // Lines are built in a local row and copied out whole, so a surface row that is not 4-byte aligned
        // (an odd pitch) is written safely.
        std::uint32_t even[SCREEN_WIDTH];
        std::uint32_t odd[SCREEN_WIDTH];
        for (int x = 0; x < CANVAS_WIDTH; ++x) {
            const std::uint32_t v = palette[source[x]];
            const std::uint32_t w = dimmed_pixel(v);
            even[2 * x] = v;
            even[2 * x + 1] = v;
            odd[2 * x] = w;
            odd[2 * x + 1] = w;
        }
        std::memcpy(even_line, even, sizeof even);
        std::memcpy(odd_line, odd, sizeof odd);
    }
}
