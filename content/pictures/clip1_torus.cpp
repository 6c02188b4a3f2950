// Clip 1: a chequered torus tumbling in the dark, ray-marched and lit by a key light with a hard highlight,
// its tones dithered.
#include <algorithm>
#include <cmath>

#include "content/pictures/clips.h"

namespace {

constexpr double MAJOR = 1.0;    // radius of the ring
constexpr double MINOR = 0.42;   // radius of the tube
constexpr double CAMERA = 5.0;   // distance of the eye from the torus's centre
constexpr double FOCAL = 270.0;  // pixels per unit at the distance of one unit
// Where the torus's centre lies on the screen: low and to the right, and the torus small enough to leave the
// top rows, where the captions are stamped over it, dark in most of its poses.
constexpr Point CENTRE = {170.0, 118.0};
constexpr int RING_SQUARES = 16;
constexpr int TUBE_SQUARES = 8;

double torus_distance(Vec3 p)
{
    const double ring = std::sqrt(p.x * p.x + p.z * p.z) - MAJOR;
    return std::sqrt(ring * ring + p.y * p.y) - MINOR;
}

// The torus turned by the two angles: first about x, then about y.
Vec3 to_torus(Vec3 p, double ax, double ay)
{
    return rotate_x(rotate_y(p, -ay), -ax);
}
Vec3 from_torus(Vec3 p, double ax, double ay)
{
    return rotate_y(rotate_x(p, ax), ay);
}

}  // namespace

void paint_torus(Raster& raster, int frame, int frame_count)
{
    const double t = static_cast<double>(frame) / (frame_count - 1);
    const double ax = 1.2 + 1.0 * t;  // through face-on at pi / 2
    const double ay = 0.5 + 0.6 * t;
    const double spin = 1.3 * t;  // the ring turning about its own axis
    const Vec3 light =
        normalize({-0.55, -0.65, -0.5});  // toward the key light: upper left (y runs down), in front
    const Vec3 fill = normalize({0.8, 0.3, -0.4});  // and toward a weaker fill light on the right
    const Vec3 eye = {0.0, 0.0, -CAMERA};
    const Vec3 eye_local = to_torus(eye, ax, ay);

    raster.paint([&](double x, double y) {
        const Vec3 direction = normalize({(x - CENTRE.x) / FOCAL, (y - CENTRE.y) / FOCAL, 1.0});
        const Vec3 d = to_torus(direction, ax, ay);
        double travelled = CAMERA - MAJOR - MINOR - 0.2;
        for (int step = 0; step < 96 && travelled < CAMERA + 2.0; ++step) {
            const Vec3 p = eye_local + d * travelled;
            const double distance = torus_distance(p);
            if (distance < 1e-4) {
                const double ring_len = std::sqrt(p.x * p.x + p.z * p.z);
                const Vec3 centre = {p.x * MAJOR / ring_len, 0.0, p.z * MAJOR / ring_len};
                const Vec3 normal = from_torus(normalize(p - centre), ax, ay);
                const double u = std::atan2(p.z, p.x) + spin;
                const double v = std::atan2(p.y, ring_len - MAJOR);
                const int square = static_cast<int>(std::floor(u * RING_SQUARES / (2.0 * PI))) +
                                   static_cast<int>(std::floor(v * TUBE_SQUARES / (2.0 * PI)));
                const double albedo = (square & 1) != 0 ? 0.42 : 0.92;
                const double lambert =
                    std::max(0.0, dot(normal, light)) + 0.3 * std::max(0.0, dot(normal, fill));
                const Vec3 half = normalize(light - direction);
                const double highlight = std::pow(std::max(0.0, dot(normal, half)), 40.0);
                return static_cast<float>(
                    std::clamp(albedo * (0.1 + 0.8 * lambert) + 0.7 * highlight, 0.0, 1.0));
            }
            travelled += distance;
        }
        // A dim floor glow beneath, so the dark side still reads against something.
        const double dx = (x - CENTRE.x) / 120.0;
        const double dy = (y - 192.0) / 12.0;
        return static_cast<float>(0.16 * std::exp(-(dx * dx + dy * dy)));
    });
}
