// Clip 3: gulls in flight, in line art: a loose flock, near and far, each beating its wings at its own phase.
// The frames run one down-stroke; forward and back they make the whole beat.
#include <array>
#include <cmath>

#include "content/pictures/clips.h"

namespace {

struct Gull {
    Point body;
    double scale;    // 1 for the nearest
    double phase;    // radians into the beat
    double heading;  // tilt of the whole bird, radians
};
constexpr Gull Flock[] = {
    {{150.0, 96.0}, 1.0, 0.0, 0.05},  {{62.0, 58.0}, 0.62, 0.9, -0.08},  {{252.0, 52.0}, 0.55, 1.7, 0.1},
    {{96.0, 150.0}, 0.5, 2.4, -0.04}, {{238.0, 140.0}, 0.72, 0.4, 0.06}, {{196.0, 28.0}, 0.38, 2.0, -0.1},
    {{30.0, 118.0}, 0.34, 1.2, 0.12}, {{288.0, 98.0}, 0.3, 2.8, 0.0},
};

// One wing from the shoulder, mirrored by side (+1 right, -1 left): the arm rises and falls with the beat,
// the hand lags behind it, so the wing bends at the wrist.
void draw_wing(Raster& raster, const Gull& gull, double beat, double side)
{
    const double arm = 0.55 * beat + 0.12;        // radians above the horizontal
    const double hand = arm - 0.5 - 0.35 * beat;  // the tip trails the stroke
    const double s = gull.scale;
    auto place = [&](double x, double y) {
        return rotate({gull.body.x + side * x, gull.body.y + y}, gull.body, gull.heading);
    };
    const Point shoulder = place(4.0 * s, 0.0);
    const Point wrist = place((4.0 + 32.0 * std::cos(arm)) * s, -32.0 * std::sin(arm) * s);
    const Point tip = {wrist.x + side * 42.0 * s * std::cos(hand), wrist.y - 42.0 * s * std::sin(hand)};
    // The leading edge as a gentle curve through the wrist, the trailing edge a little behind.
    const std::array<Point, 5> leading = {
        shoulder,
        {mix(shoulder.x, wrist.x, 0.5), mix(shoulder.y, wrist.y, 0.5) - 4.0 * s},
        wrist,
        {mix(wrist.x, tip.x, 0.5), mix(wrist.y, tip.y, 0.5) - 2.0 * s},
        tip};
    draw_polyline(raster, leading, 2.8 * std::sqrt(s) + 0.6, 1.0f, false);
    const Point trailing = {mix(shoulder.x, wrist.x, 0.6), mix(shoulder.y, wrist.y, 0.6) + 9.0 * s};
    draw_line(raster, shoulder, {shoulder.x, shoulder.y + 6.0 * s}, 1.5, 1.0f);
    draw_line(raster, {shoulder.x, shoulder.y + 6.0 * s}, trailing, 1.5, 1.0f);
    draw_line(raster, trailing, tip, 1.5, 1.0f);
}

}  // namespace

void paint_birds(Raster& raster, int frame, int frame_count)
{
    const double t = static_cast<double>(frame) / (frame_count - 1);
    for (const Gull& gull : Flock) {
        const double beat = std::cos(PI * t + gull.phase);  // +1 wings up, -1 wings down
        Gull placed = gull;
        placed.body.y += 5.0 * gull.scale * beat;  // the body sinks as the wings rise
        draw_wing(raster, placed, beat, 1.0);
        draw_wing(raster, placed, beat, -1.0);
        // Body and head, a small outlined spindle.
        fill_ellipse(raster, placed.body, 9.0 * gull.scale, 4.0 * gull.scale, gull.heading, 1.0f);
        fill_ellipse(raster, placed.body, 9.0 * gull.scale - 1.6, 4.0 * gull.scale - 1.6, gull.heading, 0.0f);
        fill_disc(raster,
                  rotate({placed.body.x - 10.0 * gull.scale, placed.body.y - 2.0 * gull.scale}, placed.body,
                         gull.heading),
                  2.6 * gull.scale, 1.0f);
    }
}
