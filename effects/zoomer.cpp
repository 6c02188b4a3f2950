// Feedback zoomer: a table blend and a fixed-point rotating resampler.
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

struct Zoomer {
    std::array<std::uint8_t, 256 * 256> blend{};              // FeedbackBlendTable[f * 256 + c]
    std::array<std::int32_t, ROW_START_ENTRIES> row_start{};  // RowStartTable[k] = 320 k
    Canvas feedback{};
};
Zoomer zoomer;

}  // namespace

void build_zoomer_tables()
{
    for (int f = 0; f < 256; ++f) {
        for (int c = 0; c < 256; ++c) {
            zoomer.blend[f * 256 + c] = static_cast<std::uint8_t>(std::min(255, 90 * f / 100 + c / 5));
        }
    }
    for (int k = 0; k < ROW_START_ENTRIES; ++k) {
        zoomer.row_start[k] = CANVAS_WIDTH * k;
    }
}

void zoom_feedback(Canvas& canvas, std::int32_t zoom, std::int32_t angle)
{
    for (int k = 0; k < CANVAS_SIZE; ++k) {
        canvas[k] = zoomer.blend[zoomer.feedback[k] * 256 + canvas[k]];
    }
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
