// Picture roll: whole-row copies and fills.
#include "effects/roll.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

constexpr int BAND_LEFT = 34;  // the picture band: columns 34..285
constexpr int BAND_WIDTH = 252;
constexpr int BORDER_WIDTH = BAND_LEFT;               // black on either side of the band
constexpr int RIGHT_BORDER = BAND_LEFT + BAND_WIDTH;  // 286
static_assert(RIGHT_BORDER + BORDER_WIDTH == CANVAS_WIDTH);
constexpr int BAND_FIRST_ROW = 9;  // source rows 9..191 are shown, the rest is the gap
constexpr int BAND_LAST_ROW = 191;
constexpr int HOLE_PITCH = 20;  // holes 20 rows tall, 20 rows apart
constexpr int HOLE_INSET = 6;   // from the outer edge; the holes end 6 short of the band
constexpr int HOLE_WIDTH = BORDER_WIDTH - 2 * HOLE_INSET;  // 22, 20 in a hole's first and last row
static_assert(CANVAS_HEIGHT % (2 * HOLE_PITCH) == 0, "the holes must run on unbroken across the repeat");
constexpr std::uint8_t HOLE_WHITE = 255;

// The rows that the picture is rolled down by: 200 x position, truncated, modulo 200.
int row_offset(float position)
{
    const double rows = std::trunc(static_cast<double>(position) * CANVAS_HEIGHT);
    // fmod of whole numbers is exact, so this is the integer remainder for every position the show passes;
    // it also keeps a position too large for an integer, a negative one or none at all inside the canvas.
    double offset = std::fmod(rows, CANVAS_HEIGHT);
    if (!(offset >= 0.0)) {
        offset = offset < 0.0 ? offset + CANVAS_HEIGHT : 0.0;
    }
    return static_cast<int>(offset);
}

}  // namespace

void picture_roll(Canvas& destination, const Canvas& source, float position)
{
    const int offset = row_offset(position);
    for (int i = 0; i < CANVAS_HEIGHT; ++i) {
        const int a = i + offset;
        const int r = a % CANVAS_HEIGHT;
        std::uint8_t* row = destination.data() + i * CANVAS_WIDTH;
        std::memset(row, 0, BORDER_WIDTH);
        if (r >= BAND_FIRST_ROW && r <= BAND_LAST_ROW) {
            std::memcpy(row + BAND_LEFT, source.data() + r * CANVAS_WIDTH + BAND_LEFT, BAND_WIDTH);
        } else {
            std::memset(row + BAND_LEFT, 0, BAND_WIDTH);
        }
        std::memset(row + RIGHT_BORDER, 0, BORDER_WIDTH);
        if ((a / HOLE_PITCH) % 2 == 1) {
            const int phase = a % HOLE_PITCH;
            const int round = (phase == 0 || phase == HOLE_PITCH - 1) ? 1 : 0;  // rounds the corners
            std::memset(row + HOLE_INSET + round, HOLE_WHITE, HOLE_WIDTH - 2 * round);
            std::memset(row + RIGHT_BORDER + HOLE_INSET + round, HOLE_WHITE, HOLE_WIDTH - 2 * round);
        }
    }
}
