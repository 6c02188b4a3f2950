// Clip 5: a sailing boat riding the swell under the moon, in line art: swell lines closing up toward the
// horizon, the moon's broken path on the water, the boat rising and heeling with the wave beneath it.
#include <array>
#include <cmath>
#include <vector>

#include "content/pictures/clips.h"

namespace {

constexpr double HORIZON = 76.0;
constexpr int SWELLS = 13;
constexpr Point MOON = {236.0, 36.0};
constexpr double MOON_RADIUS = 15.0;
constexpr double BOAT_X = 112.0;
constexpr int BOAT_SWELL = 8;

// The swell line k (0 at the horizon) at column x and phase: near lines lower, taller and longer.
double swell_height(int k, double x, double phase)
{
    const double near = static_cast<double>(k + 1) / SWELLS;
    const double base = HORIZON + (FRAME_HEIGHT - HORIZON + 10.0) * near * near;
    const double amplitude = 0.6 + 7.0 * near * near;
    const double wavelength = 30.0 + 150.0 * near;
    return base + amplitude * std::sin(2.0 * PI * x / wavelength + phase + k * 1.7) +
           0.35 * amplitude * std::sin(2.0 * PI * x / (wavelength * 0.43) - phase * 1.3 + k);
}

}  // namespace

void paint_sea(Raster& raster, int frame, int frame_count)
{
    const double t = static_cast<double>(frame) / (frame_count - 1);
    const double phase = 2.0 * PI * 0.6 * t;

    // Stars, fixed, and the moon: a ring with its shadowed part hatched.
    Random random(5);
    for (int k = 0; k < 40; ++k) {
        const Point star = {random.uniform(0.0, FRAME_WIDTH), random.uniform(0.0, HORIZON - 10.0)};
        const double dx = star.x - MOON.x;
        const double dy = star.y - MOON.y;
        if (dx * dx + dy * dy > 30.0 * 30.0) {
            fill_disc(raster, star, random.uniform() < 0.2 ? 1.3 : 0.8, 1.0f);
        }
    }
    draw_circle(raster, MOON, MOON_RADIUS, 2.0, 1.0f);
    for (int k = -3; k <= 3; ++k) {
        const double y = MOON.y + k * 4.0;
        const double half = std::sqrt(MOON_RADIUS * MOON_RADIUS - (y - MOON.y) * (y - MOON.y));
        draw_line(raster, {MOON.x + half * 0.35, y}, {MOON.x + half - 2.0, y}, 1.0, 1.0f);
    }

    // The horizon and the swell lines.
    draw_line(raster, {0.0, HORIZON}, {FRAME_WIDTH, HORIZON}, 1.0, 1.0f);
    std::vector<Point> line;
    for (int k = 0; k < SWELLS; ++k) {
        line.clear();
        for (int x = -4; x <= FRAME_WIDTH + 4; x += 4) {
            line.push_back({static_cast<double>(x), swell_height(k, x, phase)});
        }
        draw_polyline(raster, line, 1.0 + 1.6 * k / SWELLS, 1.0f, false);
        // The moon's path: dashes under the moon, wider and more broken toward us.
        const double near = static_cast<double>(k + 1) / SWELLS;
        const double spread = 6.0 + 40.0 * near;
        for (int d = -2; d <= 2; ++d) {
            const double x = MOON.x + d * spread * 0.45 + 6.0 * std::sin(phase * 2.0 + k * 2.3 + d);
            const double y = swell_height(k, x, phase) - 3.0 - 4.0 * near;
            if (y > HORIZON + 2.0) {
                draw_line(raster, {x - spread * 0.15, y}, {x + spread * 0.15, y}, 1.0 + near, 1.0f);
            }
        }
    }

    // The boat rides swell BOAT_SWELL: it rises with the water and heels with the slope beneath it.
    const double y = swell_height(BOAT_SWELL, BOAT_X, phase);
    const double slope =
        (swell_height(BOAT_SWELL, BOAT_X + 12.0, phase) - swell_height(BOAT_SWELL, BOAT_X - 12.0, phase)) /
        24.0;
    const double heel = std::atan(slope) * 0.8;
    const Point keel = {BOAT_X, y - 2.0};
    auto hull_point = [&](double x, double yy) { return rotate({keel.x + x, keel.y + yy}, keel, heel); };
    const std::array<Point, 4> hull = {hull_point(-34.0, -10.0), hull_point(38.0, -10.0),
                                       hull_point(24.0, 2.0), hull_point(-26.0, 2.0)};
    fill_polygon(raster, hull, 0.0f);  // the hull hides the swell behind it
    draw_polyline(raster, hull, 2.0, 1.0f, true);
    const std::array<Point, 3> mainsail = {hull_point(3.0, -68.0), hull_point(3.0, -14.0),
                                           hull_point(36.0, -14.0)};
    fill_polygon(raster, mainsail, 0.0f);
    draw_polyline(raster, mainsail, 1.6, 1.0f, true);
    const std::array<Point, 3> jib = {hull_point(-3.0, -62.0), hull_point(-3.0, -14.0),
                                      hull_point(-28.0, -14.0)};
    fill_polygon(raster, jib, 0.0f);
    draw_polyline(raster, jib, 1.4, 1.0f, true);
    const Point mast_top = hull_point(0.0, -72.0);
    draw_line(raster, hull_point(0.0, -10.0), mast_top, 2.0, 1.0f);
    draw_line(raster, mast_top, hull_point(9.0, -70.0 + 2.0 * std::sin(phase * 3.0)), 1.5, 1.0f);

    // The dark shore in the foreground, bottom left: rocks drawn by their skyline only, a quiet place for the
    // credits that the show sets there.
    std::vector<Point> shore;
    for (int x = 0; x <= 250; x += 3) {
        const double rise = x < 215 ? 0.0 : (x - 215.0) * (x - 215.0) * 0.03;
        shore.push_back({static_cast<double>(x),
                         163.0 + 4.0 * std::sin(x / 13.0) + 2.5 * std::fabs(std::sin(x / 5.3)) + rise});
    }
    std::vector<Point> rocks = shore;
    rocks.push_back({250.0, FRAME_HEIGHT});
    rocks.push_back({0.0, FRAME_HEIGHT});
    fill_polygon(raster, rocks, 0.0f);
    draw_polyline(raster, shore, 1.5, 1.0f, false);
}
