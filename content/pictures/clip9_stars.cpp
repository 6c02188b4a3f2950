// Clip 9: a spiral of stars: a galaxy seen at a slant, its two arms wound tighter toward the bright core,
// turning faster inside than outside, and breathing slowly in and out.
#include <algorithm>
#include <cmath>

#include "content/pictures/clips.h"

namespace {

constexpr int STARS = 1400;
constexpr Point CENTRE = {160.0, 100.0};
constexpr double SLANT = 0.5;   // the disc's height on the screen over its width
constexpr double TILT = -0.35;  // the long axis, radians from the horizontal

}  // namespace

void paint_stars(Raster& raster, int frame, int frame_count)
{
    const double t = static_cast<double>(frame) / (frame_count - 1);
    const double breath = 1.0 + 0.08 * std::sin(PI * t);

    Random random(9);
    for (int k = 0; k < STARS; ++k) {
        // Each star's place in the galaxy is drawn once from the fixed seed, so it is the same in every
        // frame.
        const double s = random.uniform();
        const int arm = static_cast<int>(random.next() % 2);
        const double scatter = random.uniform(-1.0, 1.0) * random.uniform(0.0, 1.0);
        const double brightness = random.uniform();
        // One star in five lies between the arms, anywhere in the disc.
        const bool field = random.uniform() < 0.2;
        const double radius = 6.0 + 170.0 * std::pow(s, 1.3) + (field ? 70.0 : 18.0) * scatter;
        // Inner stars turn faster than outer ones: the arms wind up as the clip runs.
        const double angular_speed = 1.6 / (0.5 + radius / 45.0);
        const double angle =
            arm * PI + 8.5 * std::pow(s, 0.75) + (field ? 3.0 : 0.35) * scatter + angular_speed * t;
        const double x = std::cos(angle) * radius * breath;
        const double y = std::sin(angle) * radius * breath * SLANT;
        const Point p = rotate({CENTRE.x + x, CENTRE.y + y}, CENTRE, TILT);
        if (p.x < -4.0 || p.x > FRAME_WIDTH + 4.0 || p.y < -4.0 || p.y > FRAME_HEIGHT + 4.0) {
            continue;
        }
        if (brightness > 0.975) {
            // A bright star with its four-pointed glint.
            fill_disc(raster, p, 1.6, 1.0f);
            draw_line(raster, {p.x - 5.0, p.y}, {p.x + 5.0, p.y}, 1.0, 1.0f);
            draw_line(raster, {p.x, p.y - 4.0}, {p.x, p.y + 4.0}, 1.0, 1.0f);
        } else if (brightness > 0.8) {
            fill_disc(raster, p, 1.2, 1.0f);
        } else {
            fill_disc(raster, p, 0.75, 1.0f);
        }
    }
    // The core: a bright knot in a ring of haze.
    fill_ellipse(raster, CENTRE, 9.0 * breath, 9.0 * breath * SLANT + 2.0, TILT, 1.0f);
    for (int ring = 0; ring < 3; ++ring) {
        const double r = (14.0 + ring * 6.0) * breath;
        const int dots = 20 + ring * 8;
        for (int d = 0; d < dots; ++d) {
            const double a = 2.0 * PI * d / dots + ring * 0.4 + 1.2 * t / (1.0 + ring);
            fill_disc(raster,
                      rotate({CENTRE.x + std::cos(a) * r, CENTRE.y + std::sin(a) * r * SLANT}, CENTRE, TILT),
                      0.8, 1.0f);
        }
    }
}
