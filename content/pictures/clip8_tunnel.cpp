// Clip 8: a tunnel of square frames in line art, winding and twisting away from the eye, the frames gliding
// toward the viewer; rails join their corners. A light burns at the far end.
#include <algorithm>
#include <array>
#include <cmath>

#include "content/pictures/clips.h"

namespace {

constexpr int RINGS = 12;
constexpr double SPACING = 1.0;   // between frames, in units of the frame's half-size
constexpr double NEAREST = 0.55;  // frames nearer than this have passed the eye
constexpr double FOCAL = 118.0;   // pixels per unit at depth 1

// The tunnel bends away toward a vanishing point that drifts as we travel: its centre on the screen and its
// twist at depth z.
Point centre_at(double z, double t)
{
    const double bend = 1.0 - std::exp(-z / 4.0);
    return {160.0 + 46.0 * bend * std::sin(0.5 + 2.2 * t), 100.0 + 26.0 * bend * std::cos(0.3 + 1.7 * t)};
}
double twist_at(double z, double t)
{
    return 0.16 * z + 0.6 * t;
}

std::array<Point, 4> ring_corners(double z, double t)
{
    const Point c = centre_at(z, t);
    const double half = FOCAL / z;
    const double twist = twist_at(z, t);
    std::array<Point, 4> corners{};
    for (int k = 0; k < 4; ++k) {
        const double a = twist + PI / 4.0 + k * PI / 2.0;
        corners[static_cast<std::size_t>(k)] = {c.x + std::cos(a) * half * std::sqrt(2.0),
                                                c.y + std::sin(a) * half * std::sqrt(2.0)};
    }
    return corners;
}

double line_width(double z)
{
    return std::clamp(4.2 / z, 1.0, 5.0);
}

// The floor of the tunnel lies in shadow: the line art fades out between these rows, so that the captions
// placed below it (from row 170) stand on black, and the zoomer's trails carry no lines across their letters.
constexpr double SHADOW_TOP = 135.0;
constexpr double SHADOW_BOTTOM = 160.0;

}  // namespace

void paint_tunnel(Raster& raster, int frame, int frame_count)
{
    const double t = static_cast<double>(frame) / (frame_count - 1);
    const double travel = 1.1 * SPACING * t;  // how far the frames have come toward us

    // The light at the far end.
    const Point end = centre_at(RINGS * SPACING, t);
    fill_disc(raster, end, 4.0, 1.0f);
    draw_circle(raster, end, 8.0, 1.0, 1.0f);

    for (int k = RINGS + 1; k >= 0; --k) {
        const double z = k * SPACING - std::fmod(travel, SPACING);  // one spacing on, the same set of frames
        const double z_near = z - SPACING;
        if (z < NEAREST || z > RINGS * SPACING) {
            continue;
        }
        const std::array<Point, 4> far = ring_corners(z, t);
        draw_polyline(raster, far, line_width(z), 1.0f, true);
        // Rails to the next frame toward us, cut where they pass the eye.
        const double rail_end = std::max(z_near, NEAREST);
        const std::array<Point, 4> near = ring_corners(rail_end, t);
        for (std::size_t c = 0; c < 4; ++c) {
            draw_line(raster, far[c], near[c], std::max(1.0, line_width(z) * 0.6), 1.0f);
        }
    }
    for (int y = 0; y < raster.height(); ++y) {
        const float light = static_cast<float>(smoothstep(SHADOW_BOTTOM, SHADOW_TOP, y + 0.5));
        for (int x = 0; x < raster.width(); ++x) {
            raster.at(x, y) *= light;
        }
    }
}
