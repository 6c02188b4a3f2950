// The frame presenter: palette, pixel doubling with dimmed odd lines.
#include "show/presenter.h"

#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__aarch64__)
#include <arm_neon.h>
#endif

namespace {

struct Presenter {
    Palette palette{};
    // True when palette[i] is i * 0x010101, as the show's own palette is.
    bool identity = false;
};
Presenter presenter;

// The show's own palette is the identity (levels[i] == i), and its rows are doubled in vectors straight from
// the canvas; any other palette takes the row by row lookup, which the vectors cannot do faster.
#if defined(__SSE2__) || defined(__aarch64__)
constexpr bool VECTOR_ROWS = true;

// One canvas row, each value its own grey level, onto its two screen lines: value g becomes two pixels
// g * 0x010101 on the even line and two dimmed ones on the odd line. Lines may lie at any byte address.
void double_row(const std::uint8_t* grey, std::uint8_t* even_line, std::uint8_t* odd_line)
{
    static_assert(CANVAS_WIDTH % 16 == 0);
#if defined(__SSE2__)
    const __m128i colour_bytes = _mm_set1_epi32(0x00FFFFFF);
    const __m128i dimmed_bytes = _mm_set1_epi32(0x007F7F7F);
    for (int x = 0; x < CANVAS_WIDTH; x += 16) {
        const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(grey + x));
        const __m128i pairs_low = _mm_unpacklo_epi8(g, g);
        const __m128i pairs_high = _mm_unpackhi_epi8(g, g);
        // Four pixels in each: every byte of lane k is level k, the top one then cleared.
        const __m128i quads[4] = {
            _mm_unpacklo_epi16(pairs_low, pairs_low), _mm_unpackhi_epi16(pairs_low, pairs_low),
            _mm_unpacklo_epi16(pairs_high, pairs_high), _mm_unpackhi_epi16(pairs_high, pairs_high)};
        std::uint8_t* even = even_line + static_cast<std::ptrdiff_t>(x) * 8;
        std::uint8_t* odd = odd_line + static_cast<std::ptrdiff_t>(x) * 8;
        for (int q = 0; q < 4; ++q) {
            const __m128i v = _mm_and_si128(quads[q], colour_bytes);
            // dimmed_pixel() lane by lane: the 16-bit shift moves in a bit that the mask drops, as the 32-bit
            // one does.
            const __m128i w = _mm_and_si128(_mm_srli_epi16(v, 1), dimmed_bytes);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(even + 32 * q), _mm_unpacklo_epi32(v, v));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(even + 32 * q + 16), _mm_unpackhi_epi32(v, v));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(odd + 32 * q), _mm_unpacklo_epi32(w, w));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(odd + 32 * q + 16), _mm_unpackhi_epi32(w, w));
        }
    }
#else
    const uint8x16_t zero = vdupq_n_u8(0);
    for (int x = 0; x < CANVAS_WIDTH; x += 16) {
        const uint8x16_t g = vld1q_u8(grey + x);
        const uint8x16_t h = vshrq_n_u8(g, 1);
        const uint8x16x2_t doubled = vzipq_u8(g, g);
        const uint8x16x2_t halved = vzipq_u8(h, h);
        std::uint8_t* even = even_line + static_cast<std::ptrdiff_t>(x) * 8;
        std::uint8_t* odd = odd_line + static_cast<std::ptrdiff_t>(x) * 8;
        // Sixteen pixels a store, from four byte planes: blue, green, red and the cleared top byte.
        for (int half = 0; half < 2; ++half) {
            const uint8x16x4_t v = {{doubled.val[half], doubled.val[half], doubled.val[half], zero}};
            const uint8x16x4_t w = {{halved.val[half], halved.val[half], halved.val[half], zero}};
            vst4q_u8(even + 64 * half, v);
            vst4q_u8(odd + 64 * half, w);
        }
    }
#endif
}
#else
constexpr bool VECTOR_ROWS = false;

void double_row(const std::uint8_t*, std::uint8_t*, std::uint8_t*) {}
#endif

// One canvas row through the palette onto its two screen lines, a pixel at a time.
void look_up_row(const Palette& palette, const std::uint8_t* source, std::uint8_t* even_line,
                 std::uint8_t* odd_line)
{
    // Lines are built in a local row and copied out whole, so a surface row that is not 4-byte aligned (an
    // odd pitch) is written safely.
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

}  // namespace

void build_grey_palette(std::int32_t gain, std::int32_t offset)
{
    presenter.identity = true;
    for (std::int32_t i = 0; i < 256; ++i) {
        std::int32_t c = i * gain - offset;
        if (c > 255) {
            c = 255;
        }
        if (c < 0) {
            c = 0;
        }
        presenter.palette[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(c) * 0x010101u;
        presenter.identity = presenter.identity && c == i;
    }
}

const Palette& grey_palette()
{
    return presenter.palette;
}

void draw_canvas_lines(const Canvas& canvas, std::uint8_t* pixels, int pitch_bytes)
{
    const bool vectors = VECTOR_ROWS && presenter.identity;
    for (int r = 0; r < CANVAS_HEIGHT; ++r) {
        std::uint8_t* even_line =
            pixels + static_cast<std::ptrdiff_t>(SCREEN_BAND_LINES + 2 * r) * pitch_bytes;
        const std::uint8_t* source = canvas.data() + r * CANVAS_WIDTH;
        if (vectors) {
            double_row(source, even_line, even_line + pitch_bytes);
        } else {
            look_up_row(presenter.palette, source, even_line, even_line + pitch_bytes);
        }
    }
}
