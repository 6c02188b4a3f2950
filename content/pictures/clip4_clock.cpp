// Clip 4: a pendulum clock on a wall: the bob swinging from one side to the other behind the case's glass,
// the second hand creeping on with it. Played forward and back, the half swing becomes the whole beat.
#include <array>
#include <cmath>

#include "content/pictures/clips.h"

namespace {

constexpr Point FACE = {160.0, 56.0};
constexpr double FACE_RADIUS = 40.0;
constexpr Point PIVOT = {160.0, 104.0};
constexpr double ROD = 74.0;
constexpr double BOB = 12.0;
constexpr double SWING = 0.3;  // radians either side

// The case: a tall box of rounded wood, lit from the left, with a moulding under the hood.
void draw_case(Raster& raster)
{
    raster.paint([&](double x, double) {
        if (x < 108.0 || x > 212.0) {
            return -1.0f;
        }
        const double across = (x - 108.0) / 104.0;
        return static_cast<float>(0.62 - 0.4 * across * across);
    });
    draw_line(raster, {108.0, 0.0}, {108.0, 200.0}, 1.5, 0.0f);
    draw_line(raster, {212.0, 0.0}, {212.0, 200.0}, 1.5, 0.0f);
    draw_line(raster, {108.0, 103.0}, {212.0, 103.0}, 2.0, 0.05f);
}

}  // namespace

void paint_clock(Raster& raster, int frame, int frame_count)
{
    const double t = static_cast<double>(frame) / (frame_count - 1);
    const double swing =
        SWING * std::cos(PI * t);  // slow at the ends of the swing, fastest through the middle

    // The wall: lit from a window on the left.
    raster.paint([](double x, double y) {
        const double shadow = x > 212.0 && x < 226.0 ? 0.45 : 1.0;  // the case's shadow on the wall
        return static_cast<float>((0.26 - 0.16 * x / FRAME_WIDTH + 0.03 * y / FRAME_HEIGHT) * shadow);
    });
    draw_case(raster);

    // The window of the waist, dark glass in a frame.
    const std::array<Point, 4> window = {Point{126.0, 112.0}, {194.0, 112.0}, {194.0, 196.0}, {126.0, 196.0}};
    fill_polygon(raster, window, 0.08f);
    draw_polyline(raster, window, 2.0, 0.6f, true);

    // The pendulum: rod and a shaded bob with a glint.
    const Point bob = {PIVOT.x + std::sin(swing) * ROD, PIVOT.y + std::cos(swing) * ROD};
    draw_line(raster, PIVOT, bob, 2.5, 0.7f);
    raster.paint([&](double x, double y) {
        const double dx = (x - bob.x) / BOB;
        const double dy = (y - bob.y) / BOB;
        const double r2 = dx * dx + dy * dy;
        if (r2 > 1.0) {
            return -1.0f;
        }
        const double lit = -dx * 0.55 - dy * 0.45 + std::sqrt(1.0 - r2) * 0.7;
        return static_cast<float>(0.15 + 0.85 * std::max(0.0, lit));
    });
    draw_circle(raster, bob, BOB, 1.0, 0.0f);

    // The face: white enamel, black rim, twelve hour marks and sixty minute dots.
    fill_disc(raster, FACE, FACE_RADIUS + 4.0, 0.05f);
    fill_disc(raster, FACE, FACE_RADIUS, 0.93f);
    for (int k = 0; k < 60; ++k) {
        const double a = 2.0 * PI * k / 60.0;
        const Point outer = {FACE.x + std::sin(a) * (FACE_RADIUS - 3.0),
                             FACE.y - std::cos(a) * (FACE_RADIUS - 3.0)};
        if (k % 5 == 0) {
            const Point inner = {FACE.x + std::sin(a) * (FACE_RADIUS - 10.0),
                                 FACE.y - std::cos(a) * (FACE_RADIUS - 10.0)};
            draw_line(raster, inner, outer, k % 15 == 0 ? 3.0 : 2.0, 0.0f);
        } else {
            fill_disc(raster, outer, 0.9, 0.0f);
        }
    }
    // Hands at ten past ten; the second hand moves on through the swing.
    auto hand = [&](double angle, double length, double width, double tail) {
        const Point tip = {FACE.x + std::sin(angle) * length, FACE.y - std::cos(angle) * length};
        const Point back = {FACE.x - std::sin(angle) * tail, FACE.y + std::cos(angle) * tail};
        draw_line(raster, back, tip, width, 0.0f);
    };
    hand(2.0 * PI * (10.0 + 10.5 / 60.0) / 12.0, 22.0, 4.0, 4.0);
    hand(2.0 * PI * (10.5 + t * 0.05) / 60.0, 32.0, 3.0, 5.0);
    hand(2.0 * PI * (24.0 + t * 2.0) / 60.0, 34.0, 1.2, 9.0);
    fill_disc(raster, FACE, 3.0, 0.0f);
}
