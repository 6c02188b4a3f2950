// Clip 2: an eye that blinks, in line art: lids, lashes and brow as strokes, the iris as rings and spokes,
// the pupil solid. The frames close the eye; played forward and back they make one blink.
#include <algorithm>
#include <cmath>
#include <vector>

#include "content/pictures/clips.h"

namespace {

constexpr double CX = 160.0;
constexpr double CY = 104.0;
constexpr double HALF_WIDTH = 118.0;
constexpr double IRIS = 40.0;
constexpr double PUPIL = 15.0;

// The lids as heights over the eye's width, u from -1 (inner corner) to 1 (outer corner).
double lower_lid(double u, double closing)
{
    return CY + 42.0 * (1.0 - u * u) * (1.0 - 0.25 * closing);
}
double upper_lid(double u, double closing)
{
    const double open = CY - 60.0 * (1.0 - u * u) * (1.0 - 0.12 * u);
    return mix(open, lower_lid(u, closing) - 1.0, closing);
}

}  // namespace

void paint_eye(Raster& raster, int frame, int frame_count)
{
    const double t = static_cast<double>(frame) / (frame_count - 1);
    const double closing = t;  // evenly: with ten frames, every step must carry the same share of the blink
    const Point iris = {CX + 10.0 - 14.0 * t, CY - 2.0};  // the gaze drifts as the lid falls

    // The iris and pupil, seen only between the lids.
    raster.paint([&](double x, double y) {
        const double u = (x - CX) / HALF_WIDTH;
        if (std::fabs(u) >= 1.0 || y <= upper_lid(u, closing) || y >= lower_lid(u, closing)) {
            return -1.0f;
        }
        const double dx = x - iris.x;
        const double dy = y - iris.y;
        const double r = std::sqrt(dx * dx + dy * dy);
        if (r <= PUPIL) {
            // The pupil, solid, with a dark glint.
            const double gx = dx + 6.0;
            const double gy = dy + 6.0;
            return gx * gx + gy * gy < 16.0 ? 0.0f : 1.0f;
        }
        if (std::fabs(r - IRIS) < 1.6 || std::fabs(r - (IRIS - 9.0)) < 0.7) {
            return 1.0f;
        }
        if (r < IRIS) {
            // Spokes of the iris, fine strokes from the pupil outward.
            const double a = std::atan2(dy, dx) * 12.0 / PI;
            const double across = std::fabs(a - std::round(a)) * (PI / 12.0) * r;
            return across < 0.75 && r > PUPIL + 4.0 && r < IRIS - 12.0 ? 1.0f : -1.0f;
        }
        return -1.0f;
    });

    // The lids and the crease above.
    std::vector<Point> upper;
    std::vector<Point> lower;
    std::vector<Point> crease;
    for (int k = 0; k <= 48; ++k) {
        const double u = -1.0 + 2.0 * k / 48.0;
        const double x = CX + u * HALF_WIDTH;
        upper.push_back({x, upper_lid(u, closing)});
        lower.push_back({x, lower_lid(u, closing)});
        if (std::fabs(u) < 0.85) {
            crease.push_back({x, upper_lid(u, closing) - 12.0 * (1.0 - u * u) - 4.0});
        }
    }
    draw_polyline(raster, upper, 4.0, 1.0f, false);
    draw_polyline(raster, lower, 2.5, 1.0f, false);
    draw_polyline(raster, crease, 1.5, 1.0f, false);

    // Lashes along the upper lid, sweeping outward.
    for (int k = 3; k <= 45; k += 3) {
        const Point a = upper[static_cast<std::size_t>(k)];
        const Point b = upper[static_cast<std::size_t>(k - 1)];
        const Point c = upper[static_cast<std::size_t>(k + 1)];
        const double nx = c.y - b.y;
        const double ny = -(c.x - b.x);
        const double length = std::sqrt(nx * nx + ny * ny);
        const double u = -1.0 + 2.0 * k / 48.0;
        const double reach = 14.0 * (1.0 - 0.5 * u * u);
        const Point tip = {a.x + (nx / length) * reach + u * 8.0 * (1.0 + closing),
                           a.y + (ny / length) * reach * (1.0 - 1.6 * closing)};
        draw_line(raster, a, tip, 1.6, 1.0f);
    }

    // The brow, lifting as the eye opens.
    std::vector<Point> brow;
    for (int k = 0; k <= 24; ++k) {
        const double u = -1.0 + 2.0 * k / 24.0;
        brow.push_back({CX + u * 125.0 + 6.0, CY - 78.0 + 24.0 * u * u + 8.0 * closing - 6.0 * u});
    }
    draw_polyline(raster, brow, 5.0, 1.0f, false);
}
