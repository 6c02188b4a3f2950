// The frame presenter: palette, pixel doubling with dimmed odd lines.
#include "show/presenter.h"

#include <array>
#include <cstddef>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__aarch64__)
#include <arm_neon.h>
#endif

namespace {

// True where this machine doubles rows with AVX2 (x86-64 processors that have it).
bool wide_rows_available()
{
#if defined(__x86_64__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
#else
    return false;
#endif
}

PresentPath widest_present_path();

struct Presenter {
    Palette palette{};
    // True when palette[i] is i * 0x010101, as the show's own palette is.
    bool identity = false;
    PresentPath path = widest_present_path();
};
Presenter presenter;

// The show's own palette is the identity, and its rows are doubled in vectors straight from the canvas; any
// other palette takes the lookup, a pixel at a time, which the vectors cannot do faster.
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

#if defined(__x86_64__)
// The byte picks of double_row_wide: output register k holds the pixels of levels 4k and 4k + 1 in its low
// half, 4k + 2 and 4k + 3 in its high half, each twice, every fourth byte cleared.
using WidePick = std::array<std::uint8_t, 32>;
alignas(32) constexpr std::array<WidePick, 4> WIDE_PICKS = [] {
    std::array<WidePick, 4> picks{};
    for (int k = 0; k < 4; ++k) {
        for (int b = 0; b < 32; ++b) {
            const int level = 4 * k + 2 * (b / 16) + (b % 16) / 8;
            picks[static_cast<std::size_t>(k)][static_cast<std::size_t>(b)] =
                b % 4 == 3 ? std::uint8_t{0x80} : static_cast<std::uint8_t>(level);
        }
    }
    return picks;
}();

// As double_row, eight pixels a store: both halves of a register hold the same sixteen levels, and one byte
// shuffle picks four doubled pixels out of each half (a pick of 0x80 is the cleared top byte).
__attribute__((target("avx2"))) void double_row_wide(const std::uint8_t* grey, std::uint8_t* even_line,
                                                     std::uint8_t* odd_line)
{
    const __m256i picks[4] = {_mm256_load_si256(reinterpret_cast<const __m256i*>(WIDE_PICKS[0].data())),
                              _mm256_load_si256(reinterpret_cast<const __m256i*>(WIDE_PICKS[1].data())),
                              _mm256_load_si256(reinterpret_cast<const __m256i*>(WIDE_PICKS[2].data())),
                              _mm256_load_si256(reinterpret_cast<const __m256i*>(WIDE_PICKS[3].data()))};
    const __m256i low_seven = _mm256_set1_epi8(0x7F);
    for (int x = 0; x < CANVAS_WIDTH; x += 16) {
        const __m256i g =
            _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(grey + x)));
        // Each level halved, as dimmed_pixel halves each colour byte.
        const __m256i h = _mm256_and_si256(_mm256_srli_epi16(g, 1), low_seven);
        std::uint8_t* even = even_line + static_cast<std::ptrdiff_t>(x) * 8;
        std::uint8_t* odd = odd_line + static_cast<std::ptrdiff_t>(x) * 8;
        for (int k = 0; k < 4; ++k) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(even + 32 * k), _mm256_shuffle_epi8(g, picks[k]));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(odd + 32 * k), _mm256_shuffle_epi8(h, picks[k]));
        }
    }
}
#else
void double_row_wide(const std::uint8_t*, std::uint8_t*, std::uint8_t*) {}
#endif

PresentPath widest_present_path()
{
    return wide_rows_available() ? PresentPath::wide
           : VECTOR_ROWS         ? PresentPath::vector
                                 : PresentPath::lookup;
}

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

PresentPath set_present_path(PresentPath path)
{
    presenter.path = path == PresentPath::wide && wide_rows_available() ? PresentPath::wide
                     : path != PresentPath::lookup && VECTOR_ROWS       ? PresentPath::vector
                                                                        : PresentPath::lookup;
    return presenter.path;
}

void draw_canvas_lines(const Canvas& canvas, std::uint8_t* pixels, int pitch_bytes)
{
    const PresentPath path = presenter.identity ? presenter.path : PresentPath::lookup;
    for (int r = 0; r < CANVAS_HEIGHT; ++r) {
        std::uint8_t* even_line =
            pixels + static_cast<std::ptrdiff_t>(SCREEN_BAND_LINES + 2 * r) * pitch_bytes;
        std::uint8_t* odd_line = even_line + pitch_bytes;
        const std::uint8_t* source = canvas.data() + r * CANVAS_WIDTH;
        switch (path) {
            case PresentPath::wide:
                double_row_wide(source, even_line, odd_line);
                break;
            case PresentPath::vector:
                double_row(source, even_line, odd_line);
                break;
            case PresentPath::lookup:
                look_up_row(presenter.palette, source, even_line, odd_line);
                break;
        }
    }
}
