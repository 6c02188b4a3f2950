/*
 * Converts canvas grey levels to sRGB relative luminance through one shared lookup table, then
 * uses it to average rectangles, count flash transitions and compare a caption's letters with the
 * ground around them. A caller feeds area_luminance results, one per frame per area, into a
 * FlashCounter. make_caption_mask is built once per caption picture. caption_luminance then
 * averages that mask at a placement, reading each placed row through a row map from
 * rows_as_they_are or rows_through_the_roll.
 */
#include "content/pictures/picture_analysis.h"

#include <algorithm>
#include <cmath>

namespace {

// The film gate's picture band: source rows 9..191, repeated every canvas height.
constexpr int GATE_FIRST_ROW = 9;
// Map entries for rows outside GATE_FIRST_ROW..GATE_LAST_ROW become -1, which caption_luminance
// skips.
constexpr int GATE_LAST_ROW = 191;

const std::array<double, 256>& luminance_table()
{
    // The table is built by the lambda on the first call only; a function-local static is
    // initialised once, even with concurrent callers.
    static const std::array<double, 256> table = [] {
        std::array<double, 256> t{};
        for (int v = 0; v < 256; ++v) {
            const double c = v / 255.0;
            // sRGB decoding: a linear segment up to 0.04045, a 2.4 power above it; grey 0 gives
            // 0.0, 255 gives 1.0 and 10 gives about 0.003.
            t[static_cast<std::size_t>(v)] = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        }
        return t;
    }();
    return table;
}

}  // namespace

double relative_luminance(std::uint8_t grey)
{
    // A uint8_t index always lies within the 256 entries.
    return luminance_table()[grey];
}

double area_luminance(std::span<const std::uint8_t, CANVAS_SIZE> canvas, const CanvasArea& area)
{
    const std::array<double, 256>& table = luminance_table();
    double sum = 0.0;
    // The area must lie inside the canvas, since pixels are indexed without bounds checks.
    for (int y = area.y; y < area.y + area.height; ++y) {
        for (int x = area.x; x < area.x + area.width; ++x) {
            sum += table[canvas[static_cast<std::size_t>(y * CANVAS_WIDTH + x)]];
        }
    }
    // Mean over width x height pixels, e.g. 320 x 100 = 32000 for the top half.
    return sum / (static_cast<double>(area.width) * area.height);
}

void FlashCounter::add(double luminance)
{
    // Frames are numbered from 0; the first only seeds the extremes and can never complete a
    // transition.
    const int frame = frame_++;
    if (frame == 0) {
        low_ = high_ = luminance;
        return;
    }
    low_ = std::min(low_, luminance);
    high_ = std::max(high_, luminance);
    // A rise counts from the lowest point since the last transition, a fall from the highest; the darker end
    // of a rise is where it started, that of a fall where it has got to.
    bool counted = false;
    // Example: with low_ 0.2 and a new value of 0.35, the rise of 0.15 counts; a rise from 0.85 to
    // 1.0 does not, its dark end being above FLASH_DARK_BELOW. direction_ keeps two rises from
    // counting in a row.
    if (direction_ != 1 && luminance - low_ >= FLASH_CHANGE && low_ < FLASH_DARK_BELOW) {
        direction_ = 1;
        counted = true;
    } else if (direction_ != -1 && high_ - luminance >= FLASH_CHANGE && luminance < FLASH_DARK_BELOW) {
        direction_ = -1;
        counted = true;
    }
    if (counted) {
        // The extremes restart at the turning value, so the next opposite change is measured from
        // here.
        low_ = high_ = luminance;
        transition_frames_.push_back(frame);
    }
    // Keeps transitions of the last frames_per_second_ frames: at 50 fps and frame 120, those at
    // 70 or earlier drop out. window_start_ only advances, because frames only grow.
    while (window_start_ < transition_frames_.size() &&
           transition_frames_[window_start_] <= frame - frames_per_second_) {
        ++window_start_;
    }
    const int in_window = static_cast<int>(transition_frames_.size() - window_start_);
    // A strict > keeps the first frame at which the maximum is reached.
    if (in_window > most_) {
        most_ = in_window;
        frame_of_most_ = frame;
    }
}

CaptionMask make_caption_mask(std::span<const std::uint8_t> picture, int width, int height)
{
    CaptionMask mask;
    auto at = [&](int x, int y) { return picture[static_cast<std::size_t>(y) * width + x]; };
    constexpr int R = CaptionMask::RING_WIDTH;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint8_t v = at(x, y);
            // Pixels of 128 or more are letters; values 1..127 are neither letters nor ring.
            if (v >= 128) {
                mask.letters.push_back({x, y});
            }
            if (v != 0) {
                continue;
            }
            bool near = false;
            // With R = 3 this scans a 7 x 7 square, stopping at the first non-blank neighbour;
            // neighbours outside the picture never count.
            for (int dy = -R; dy <= R && !near; ++dy) {
                for (int dx = -R; dx <= R && !near; ++dx) {
                    const int nx = x + dx;
                    const int ny = y + dy;
                    near = nx >= 0 && ny >= 0 && nx < width && ny < height && at(nx, ny) != 0;
                }
            }
            if (near) {
                mask.ring.push_back({x, y});
            }
        }
    }
    return mask;
}

double contrast_ratio(double a, double b)
{
    // Symmetric in a and b: white against black gives 1.05 / 0.05 = 21, and equal values give 1.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

CaptionLuminance caption_luminance(std::span<const std::uint8_t, CANVAS_SIZE> canvas, const CaptionMask& mask,
                                   int x, int y, std::span<const int, CANVAS_HEIGHT> row_of)
{
    const std::array<double, 256>& table = luminance_table();
    auto mean = [&](const std::vector<std::array<int, 2>>& pixels, int& seen) {
        double sum = 0.0;
        seen = 0;
        for (const std::array<int, 2>& p : pixels) {
            const int cx = x + p[0];
            const int placed = y + p[1];
            // Clipping uses the placed canvas row before row_of redirects it to the row actually
            // read.
            if (cx < 0 || cx >= CANVAS_WIDTH || placed < 0 || placed >= CANVAS_HEIGHT) {
                continue;
            }
            const int cy = row_of[static_cast<std::size_t>(placed)];
            if (cy < 0) {
                continue;
            }
            sum += table[canvas[static_cast<std::size_t>(cy * CANVAS_WIDTH + cx)]];
            ++seen;
        }
        // An empty or wholly hidden pixel set gives mean 0.0 with a count of 0.
        return seen > 0 ? sum / seen : 0.0;
    };
    CaptionLuminance result;
    result.letters = mean(mask.letters, result.letter_pixels);
    result.ring = mean(mask.ring, result.ring_pixels);
    return result;
}

std::array<int, CANVAS_HEIGHT> rows_as_they_are()
{
    std::array<int, CANVAS_HEIGHT> rows{};
    for (int r = 0; r < CANVAS_HEIGHT; ++r) {
        rows[static_cast<std::size_t>(r)] = r;
    }
    return rows;
}

std::array<int, CANVAS_HEIGHT> rows_through_the_roll(float position)
{
    // As the roll computes it: 200 x position truncated, modulo 200; destination row i shows source row
    // (i + offset) mod 200.
    const double rows = std::trunc(static_cast<double>(position) * CANVAS_HEIGHT);
    // Example: position 0.255 gives trunc(51.0) = 51, so row 100 is seen at 49. fmod keeps the
    // sign, so the offset lies in (-200, 200), and adding CANVAS_HEIGHT keeps the sum non-negative
    // before %.
    const int offset = static_cast<int>(std::fmod(rows, CANVAS_HEIGHT));
    std::array<int, CANVAS_HEIGHT> seen_at{};
    for (int r = 0; r < CANVAS_HEIGHT; ++r) {
        seen_at[static_cast<std::size_t>(r)] =
            r >= GATE_FIRST_ROW && r <= GATE_LAST_ROW ? (r - offset + CANVAS_HEIGHT) % CANVAS_HEIGHT : -1;
    }
    return seen_at;
}
