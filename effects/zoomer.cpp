// Feedback zoomer: a blend and a fixed-point rotating resampler.
#include "effects/zoomer.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "maths/maths.h"

namespace {

constexpr std::int64_t FIXED_ONE = 256;                            // 8.8 fixed point
constexpr std::int64_t FIXED_POINT_ROW = 120 * FIXED_ONE;          // 30720: the fixed point's source row
constexpr std::int64_t FIXED_POINT_COLUMN = 160 * FIXED_ONE;       // 40960: and column
constexpr std::int64_t ROW_LIMIT = CANVAS_HEIGHT * FIXED_ONE - 1;  // 51199: the last U of row 199
constexpr double HALF_DEGREE = 0.008726646259971648;               // pi / 360, applied to 2 x angle

constexpr int ROW_START_ENTRIES = 256;
static_assert((ROW_LIMIT >> 8) < ROW_START_ENTRIES, "RowStartTable covers every row that passes the bound");

// The blend's two parts, trunc(90 f / 100) and trunc(c / 5), as multiplications by 16-bit reciprocals and
// shifts, which the compiler turns into vector code: exact for every pixel value, as the static_assert below
// checks.
constexpr std::uint16_t feedback_part(std::uint16_t f)
{
    return static_cast<std::uint16_t>(
        (static_cast<std::uint32_t>(static_cast<std::uint16_t>(9 * f)) * 6554u) >> 16);
}

constexpr std::uint16_t canvas_part(std::uint16_t c)
{
    return static_cast<std::uint16_t>((static_cast<std::uint32_t>(c) * 13108u) >> 16);
}

constexpr bool blend_parts_are_exact()
{
    for (int v = 0; v < 256; ++v) {
        if (feedback_part(static_cast<std::uint16_t>(v)) != 90 * v / 100 ||
            canvas_part(static_cast<std::uint16_t>(v)) != v / 5) {
            return false;
        }
    }
    return true;
}
static_assert(blend_parts_are_exact(), "the blend's reciprocals give the divisions' results");

// The blend of feedback pixel f into canvas pixel c: min(255, trunc(90 f / 100) + trunc(c / 5)).
constexpr std::uint8_t feedback_blend(std::uint16_t f, std::uint16_t c)
{
    return static_cast<std::uint8_t>(std::min<std::uint16_t>(255, feedback_part(f) + canvas_part(c)));
}

// canvas[k] = feedback_blend(feedback[k], canvas[k]) for every pixel. The canvas is never the feedback canvas
// (which callers see only as const), so the two may be told apart for the vector code.
void blend_feedback(std::uint8_t* __restrict canvas, const std::uint8_t* __restrict feedback)
{
    for (int k = 0; k < CANVAS_SIZE; ++k) {
        canvas[k] = feedback_blend(feedback[k], canvas[k]);
    }
}

struct Zoomer {
    std::array<std::int32_t, ROW_START_ENTRIES> row_start{};  // RowStartTable[k] = 320 k
    Canvas feedback{};
};
Zoomer zoomer;

// Whether a whole row of rotozoom, from (u, v) in steps of (du, dv), reads inside the source: every U within
// the rows and every index within the canvas, so that it needs no test per pixel; and in 32 bits. U >> 8 and
// V >> 8 are monotone along the row, so their values at the row's ends bound every index between.
bool row_inside(std::int64_t u, std::int64_t v, std::int64_t du, std::int64_t dv)
{
    constexpr std::int64_t LIMIT_32 = std::int64_t{1} << 30;
    const std::int64_t u_end = u + (CANVAS_WIDTH - 1) * du;
    const std::int64_t v_end = v + (CANVAS_WIDTH - 1) * dv;
    const auto [u_low, u_high] = std::minmax(u, u_end);
    const auto [v_low, v_high] = std::minmax(v, v_end);
    if (u_low < 1 || u_high > ROW_LIMIT || v_low <= -LIMIT_32 || v_high >= LIMIT_32 || du <= -LIMIT_32 ||
        du >= LIMIT_32 || dv <= -LIMIT_32 || dv >= LIMIT_32) {
        return false;
    }
    return CANVAS_WIDTH * (u_low >> 8) + (v_low >> 8) >= 0 &&
           CANVAS_WIDTH * (u_high >> 8) + (v_high >> 8) < CANVAS_SIZE;
}

// A row that row_inside accepts: the plain loop without its tests, in 32 bits (>> of a negative V is the same
// floor as in 64).
void copy_row_inside(std::uint8_t* out, const Canvas& source, std::int32_t u, std::int32_t v, std::int32_t du,
                     std::int32_t dv)
{
    if (du == 0) {
        // Unrotated: the row reads one source row.
        const std::uint8_t* const row = source.data() + CANVAS_WIDTH * (u >> 8);
        for (int x = 0; x < CANVAS_WIDTH; ++x) {
            out[x] = row[v >> 8];
            v += dv;
        }
        return;
    }
    for (int x = 0; x < CANVAS_WIDTH; ++x) {
        out[x] = source[static_cast<std::size_t>(CANVAS_WIDTH * (u >> 8) + (v >> 8))];
        u += du;
        v += dv;
    }
}

}  // namespace

void build_zoomer_tables()
{
    for (int k = 0; k < ROW_START_ENTRIES; ++k) {
        zoomer.row_start[k] = CANVAS_WIDTH * k;
    }
}

void zoom_feedback(Canvas& canvas, std::int32_t zoom, std::int32_t angle)
{
    blend_feedback(canvas.data(), zoomer.feedback.data());
    rotozoom(zoomer.feedback, canvas, zoom, zoom, angle);
}

void clear_feedback()
{
    zoomer.feedback.fill(0);
}

const Canvas& feedback_canvas()
{
    return zoomer.feedback;
}

void rotozoom(Canvas& destination, const Canvas& source, std::int32_t column_zoom, std::int32_t row_zoom,
              std::int32_t angle)
{
    const double theta = (2.0 * angle) * HALF_DEGREE;
    const double sin_theta = maths_sin(theta);
    const double cos_theta = maths_cos(theta);
    // U is the source row and V the source column, both times 256. 64-bit so that no zoom or angle overflows;
    // for the show's settings every value fits 32 bits and the result is the same.
    const auto du = static_cast<std::int64_t>(-static_cast<double>(row_zoom) * sin_theta);
    const auto dv = static_cast<std::int64_t>(static_cast<double>(column_zoom) * cos_theta);
    const auto eu = static_cast<std::int64_t>(static_cast<double>(row_zoom) * cos_theta);
    const auto ev = static_cast<std::int64_t>(static_cast<double>(column_zoom) * sin_theta);
    const std::int64_t u0 = FIXED_POINT_ROW - 160 * du - 120 * eu;
    const std::int64_t v0 = FIXED_POINT_COLUMN - 160 * dv - 120 * ev;

    for (int y = 0; y < CANVAS_HEIGHT; ++y) {
        std::int64_t u = u0 + y * eu;
        std::int64_t v = v0 + y * ev;
        std::uint8_t* out = destination.data() + y * CANVAS_WIDTH;
        if (row_inside(u, v, du, dv)) {
            copy_row_inside(out, source, static_cast<std::int32_t>(u), static_cast<std::int32_t>(v),
                            static_cast<std::int32_t>(du), static_cast<std::int32_t>(dv));
            continue;
        }
        for (int x = 0; x < CANVAS_WIDTH; ++x) {
            // U = 0 counts as outside. The column has no bound of its own: past either edge it reads the
            // neighbouring source row, and only an index outside the whole source is left out.
            if (u >= 1 && u <= ROW_LIMIT) {
                const std::int64_t index = zoomer.row_start[u >> 8] + (v >> 8);
                if (index >= 0 && index < CANVAS_SIZE) {
                    out[x] = source[static_cast<std::size_t>(index)];
                }
            }
            u += du;
            v += dv;
        }
    }
}
