// Clip 7: a flower opening in the dark. Two rings of petals swing out from a closed bud, seen a little from
// above, each petal a curled strip shaded by a light from the upper left; a halo brightens as it opens.
#include <algorithm>
#include <cmath>
#include <vector>

#include "content/pictures/clips.h"

namespace {

constexpr Point HEAD = {160.0, 116.0};  // low enough that the bud stays clear of the opening titles  // where
                                        // the petals meet, on the screen
constexpr double SCALE = 80.0;          // pixels per unit of the model
constexpr double TILT = 0.5;            // radians the flower leans toward the viewer
constexpr int SEGMENTS = 8;             // strips along a petal, each with its own shade

// One ring of petals.
struct PetalRing {
    int count;
    double azimuth;  // of the first petal, radians
    double length;
    double width;
    double closed;  // angle from the vertical when closed, radians
    double open;    // and when open
    double curl;    // extra bend toward the tip when open, radians
};
constexpr PetalRing Rings[] = {
    {7, 0.2, 1.0, 0.34, 0.22, 1.50, 0.55},
    {5, 0.75, 0.78, 0.30, 0.10, 0.95, 0.35},
};

// A filled quadrilateral to paint back to front.
struct Patch {
    double depth;
    float value;
    std::array<Point, 4> corners;
};

Point project(Vec3 p)
{
    const Vec3 v = rotate_x(p, TILT);
    return {HEAD.x + v.x * SCALE, HEAD.y - v.y * SCALE};
}

double view_depth(Vec3 p)
{
    return rotate_x(p, TILT).z;
}

// Shade of a surface with normal n: a key light from the upper left front, whichever side faces us.
float shade(Vec3 n, double base)
{
    const Vec3 light = normalize({-0.5, 0.75, 0.45});
    const Vec3 v = rotate_x(n, TILT);
    const double lambert = std::fabs(dot(normalize(v), rotate_x(light, TILT)));
    return static_cast<float>(std::clamp((0.12 + 0.88 * lambert) * base, 0.0, 1.0));
}

void add_petal(std::vector<Patch>& patches, const PetalRing& ring, double azimuth, double opening)
{
    const Vec3 up = {0.0, 1.0, 0.0};
    const Vec3 out = {std::cos(azimuth), 0.0, std::sin(azimuth)};
    const Vec3 side = {-std::sin(azimuth), 0.0, std::cos(azimuth)};
    const double angle = mix(ring.closed, ring.open, opening);
    Vec3 spine = {0.0, 0.0, 0.0};
    Vec3 left_prev = spine;
    Vec3 right_prev = spine;
    for (int s = 1; s <= SEGMENTS; ++s) {
        const double along = static_cast<double>(s) / SEGMENTS;
        // Closed, the tips curl inward into a bud; open, they fold back.
        const double bend = angle + mix(-0.45, ring.curl, opening) * along * along;
        const Vec3 direction = out * std::sin(bend) + up * std::cos(bend);
        spine = spine + direction * (ring.length / SEGMENTS);
        // Widest two thirds of the way up, a rounded point at the tip.
        const double half_width = ring.width * std::pow(std::sin(PI * std::min(along * 0.78, 1.0)), 0.6) *
                                  (s == SEGMENTS ? 0.35 : 1.0);
        const Vec3 left = spine + side * half_width;
        const Vec3 right = spine - side * half_width;
        const Vec3 normal = cross(direction, side);
        const double base = 0.55 + 0.45 * along;  // darker in the throat
        patches.push_back(
            {(view_depth(left_prev) + view_depth(right_prev) + view_depth(left) + view_depth(right)) / 4.0,
             shade(normal, base),
             {project(left_prev), project(left), project(right), project(right_prev)}});
        left_prev = left;
        right_prev = right;
    }
}

}  // namespace

void paint_flower(Raster& raster, int frame, int frame_count)
{
    const double t = static_cast<double>(frame) / (frame_count - 1);
    const double opening = smoothstep(0.0, 1.0, t);

    // Night air with a halo that grows behind the head as it opens.
    const double halo = 55.0 + 45.0 * opening;
    raster.paint([&](double x, double y) {
        const double dx = x - HEAD.x;
        const double dy = (y - HEAD.y) * 1.2;
        return static_cast<float>((0.03 + 0.32 * opening) *
                                  std::exp(-(dx * dx + dy * dy) / (2.0 * halo * halo)));
    });

    // The stem and its two leaves.
    const Point stem[] = {{150.0, 200.0}, {154.0, 176.0}, {158.0, 152.0}, {160.0, 132.0}, HEAD};
    draw_polyline(raster, stem, 5.0, 0.45f, false);
    fill_ellipse(raster, {140.0, 178.0}, 24.0, 7.0, 0.5 - 0.1 * opening, 0.5f);
    fill_ellipse(raster, {172.0, 162.0}, 20.0, 6.0, -0.6 + 0.1 * opening, 0.26f);
    draw_line(raster, {122.0, 186.0}, {156.0, 172.0}, 1.2, 0.15f);

    std::vector<Patch> patches;
    for (const PetalRing& ring : Rings) {
        for (int k = 0; k < ring.count; ++k) {
            add_petal(patches, ring, ring.azimuth + 2.0 * PI * k / ring.count, opening);
        }
    }
    // The stamens: a little crown at the heart, hidden until the petals part.
    for (int k = 0; k < 9 && opening > 0.3; ++k) {
        const double a = 2.0 * PI * k / 9.0 + 0.3;
        const Vec3 tip = {0.13 * std::cos(a), 0.12 + 0.1 * opening, 0.13 * std::sin(a)};
        const Point p = project(tip);
        const double r = 2.6 / SCALE;
        patches.push_back({view_depth(tip),
                           0.95f,
                           {Point{p.x - r * SCALE, p.y}, Point{p.x, p.y - r * SCALE},
                            Point{p.x + r * SCALE, p.y}, Point{p.x, p.y + r * SCALE}}});
    }
    std::stable_sort(patches.begin(), patches.end(),
                     [](const Patch& a, const Patch& b) { return a.depth < b.depth; });
    for (const Patch& patch : patches) {
        fill_polygon(raster, patch.corners, patch.value);
        // A dark rim along the petal's sides keeps overlapping petals apart once they part; in the tight bud
        // it would only stripe it.
        if (opening > 0.2) {
            draw_line(raster, patch.corners[0], patch.corners[1], 1.0, 0.0f);
            draw_line(raster, patch.corners[2], patch.corners[3], 1.0, 0.0f);
        }
    }
}
