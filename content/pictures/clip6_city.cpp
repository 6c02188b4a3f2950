// Clip 6: a city at night: towers in silhouette against a glowing sky, windows lighting up one by one, two
// searchlights sweeping the clouds and a lit train crossing on the viaduct.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "content/pictures/clips.h"

namespace {

constexpr double VIADUCT = 172.0;  // the top of the viaduct's deck
constexpr Point MOON = {64.0, 34.0};

struct Tower {
    double left;
    double width;
    double top;
    bool spire;
};

// The skyline, the same for every frame: a far row in haze and a near row of black towers.
std::vector<Tower> build_towers(std::uint64_t seed, double lowest, double highest, double min_width,
                                double max_width)
{
    Random random(seed);
    std::vector<Tower> towers;
    for (double x = -10.0; x < FRAME_WIDTH;) {
        const double width = random.uniform(min_width, max_width);
        towers.push_back({x, width, random.uniform(highest, lowest), random.uniform() < 0.2});
        x += width + random.uniform(-4.0, 3.0);
    }
    return towers;
}

// A searchlight's beam from its foot at the angle (radians from straight up): its added brightness at (x, y).
double beam(Point foot, double angle, double x, double y)
{
    const double dx = x - foot.x;
    const double dy = foot.y - y;
    if (dy <= 0.0) {
        return 0.0;
    }
    const double off = std::atan2(dx, dy) - angle;
    const double spread = 0.06;
    return 0.45 * (1.0 - smoothstep(spread * 0.5, spread, std::fabs(off))) * (1.0 - dy / 260.0);
}

}  // namespace

void paint_city(Raster& raster, int frame, int frame_count)
{
    const double t = static_cast<double>(frame) / (frame_count - 1);
    const Point light_a = {96.0, 150.0};
    const Point light_b = {262.0, 104.0};  // on the roof of the warehouse in front
    const double angle_a = -0.55 + 0.8 * t;
    const double angle_b = 0.5 - 0.6 * t;

    // Sky: dark above, the city's glow low down, the moon's halo and the two beams.
    raster.paint([&](double x, double y) {
        const double glow = 0.04 + 0.36 * std::pow(y / VIADUCT, 2.2);
        const double mx = x - MOON.x;
        const double my = y - MOON.y;
        const double halo = 0.22 * std::exp(-(mx * mx + my * my) / (2.0 * 26.0 * 26.0));
        return static_cast<float>(glow + halo + beam(light_a, angle_a, x, y) + beam(light_b, angle_b, x, y));
    });
    fill_disc(raster, MOON, 12.0, 1.0f);
    Random stars(61);
    for (int k = 0; k < 30; ++k) {
        fill_disc(raster, {stars.uniform(0.0, FRAME_WIDTH), stars.uniform(0.0, 60.0)}, 0.8, 1.0f);
    }

    // The far towers, grey in the haze.
    for (const Tower& tower : build_towers(17, 120.0, 70.0, 14.0, 30.0)) {
        fill_polygon(raster,
                     std::array<Point, 4>{Point{tower.left, tower.top},
                                          {tower.left + tower.width, tower.top},
                                          {tower.left + tower.width, VIADUCT},
                                          {tower.left, VIADUCT}},
                     0.07f);
    }

    // The near towers, black, with windows that light up as the evening goes on.
    Random windows(23);
    for (const Tower& tower : build_towers(29, 150.0, 40.0, 22.0, 44.0)) {
        fill_polygon(raster,
                     std::array<Point, 4>{Point{tower.left, tower.top},
                                          {tower.left + tower.width, tower.top},
                                          {tower.left + tower.width, FRAME_HEIGHT},
                                          {tower.left, FRAME_HEIGHT}},
                     0.0f);
        if (tower.spire) {
            const double mid = tower.left + tower.width / 2.0;
            draw_line(raster, {mid, tower.top}, {mid, tower.top - 22.0}, 2.0, 0.0f);
            // The aircraft warning lamp blinks.
            if (((frame / 6) & 1) == 0) {
                fill_disc(raster, {mid, tower.top - 23.0}, 1.6, 1.0f);
            }
        }
        for (double wy = tower.top + 5.0; wy + 4.0 < VIADUCT - 2.0; wy += 7.0) {
            for (double wx = tower.left + 4.0; wx + 4.0 < tower.left + tower.width - 2.0; wx += 6.0) {
                const double lights_on_at = windows.uniform(-0.3, 1.7);
                if (lights_on_at < t) {
                    fill_polygon(raster,
                                 std::array<Point, 4>{
                                     Point{wx, wy}, {wx + 3.0, wy}, {wx + 3.0, wy + 4.0}, {wx, wy + 4.0}},
                                 1.0f);
                }
            }
        }
    }

    // A dark warehouse in front on the right, its windows low: the caption the show sets there reads clearly.
    const std::array<Point, 6> warehouse = {
        Point{184.0, 112.0},         {214.0, 112.0},       {214.0, 104.0}, {FRAME_WIDTH, 104.0},
        {FRAME_WIDTH, FRAME_HEIGHT}, {184.0, FRAME_HEIGHT}};
    fill_polygon(raster, warehouse, 0.0f);
    draw_polyline(raster, std::span<const Point>(warehouse.data(), 4), 1.0, 0.5f, false);
    fill_polygon(raster,
                 std::array<Point, 4>{Point{290.0, 90.0}, {306.0, 90.0}, {306.0, 99.0}, {290.0, 99.0}}, 0.0f);
    draw_line(raster, {292.0, 99.0}, {292.0, 104.0}, 1.5, 0.0f);
    draw_line(raster, {304.0, 99.0}, {304.0, 104.0}, 1.5, 0.0f);
    for (double wx = 190.0; wx < FRAME_WIDTH - 4.0; wx += 9.0) {
        if (windows.uniform(-0.3, 1.7) < t) {
            fill_polygon(
                raster,
                std::array<Point, 4>{Point{wx, 156.0}, {wx + 5.0, 156.0}, {wx + 5.0, 163.0}, {wx, 163.0}},
                1.0f);
        }
    }

    // The viaduct and its arches, and the train crossing it.
    fill_polygon(
        raster,
        std::array<Point, 4>{
            Point{0.0, VIADUCT}, {FRAME_WIDTH, VIADUCT}, {FRAME_WIDTH, FRAME_HEIGHT}, {0.0, FRAME_HEIGHT}},
        0.0f);
    for (double x = 0.0; x < FRAME_WIDTH; x += 40.0) {
        fill_ellipse(raster, {x + 20.0, FRAME_HEIGHT + 4.0}, 15.0, 18.0, 0.0, 0.2f);
    }
    draw_line(raster, {0.0, VIADUCT + 1.0}, {FRAME_WIDTH, VIADUCT + 1.0}, 1.0, 0.5f);
    const double train = -60.0 + 400.0 * t;
    for (int car = 0; car < 5; ++car) {
        const double left = train - car * 34.0;
        fill_polygon(raster,
                     std::array<Point, 4>{Point{left, VIADUCT - 12.0},
                                          {left + 31.0, VIADUCT - 12.0},
                                          {left + 31.0, VIADUCT - 1.0},
                                          {left, VIADUCT - 1.0}},
                     0.0f);
        // One long band of lit windows a car, under a lit roof line.
        fill_polygon(raster,
                     std::array<Point, 4>{Point{left + 3.0, VIADUCT - 9.0},
                                          {left + 28.0, VIADUCT - 9.0},
                                          {left + 28.0, VIADUCT - 5.0},
                                          {left + 3.0, VIADUCT - 5.0}},
                     1.0f);
        draw_line(raster, {left + 1.0, VIADUCT - 13.0}, {left + 30.0, VIADUCT - 13.0}, 1.0, 0.6f);
    }
}
