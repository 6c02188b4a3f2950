// The drawing toolkit: scanline polygons, discs, ellipses, round-ended strokes and the ordered dither.
#include "content/pictures/raster.h"

#include <algorithm>
#include <cmath>

namespace {

// The pixel rows and columns whose centres may lie within the box [x0, x1] x [y0, y1], clamped to the raster.
struct PixelBox {
    // After clamping, x1 < x0 or y1 < y0 means an empty box, and the callers' loops do nothing.
    int x0, y0, x1, y1;  // inclusive
};

PixelBox pixel_box(const Raster& raster, double x0, double y0, double x1, double y1)
{
    // Pixel i's centre is i + 0.5, so these bounds may take in one extra pixel per side; x0 = 2.3
    // starts at column 1. Callers still test each centre.
    PixelBox box{static_cast<int>(std::floor(x0 - 0.5)), static_cast<int>(std::floor(y0 - 0.5)),
                 static_cast<int>(std::ceil(x1 - 0.5)), static_cast<int>(std::ceil(y1 - 0.5))};
    box.x0 = std::max(box.x0, 0);
    box.y0 = std::max(box.y0, 0);
    box.x1 = std::min(box.x1, raster.width() - 1);
    box.y1 = std::min(box.y1, raster.height() - 1);
    return box;
}

// Squared distance from p to the segment a..b.
double segment_distance2(Point p, Point a, Point b)
{
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double length2 = dx * dx + dy * dy;
    double t = 0.0;
    if (length2 > 0.0) {
        // The projection is clamped to the segment, so points past either end measure to that end,
        // which gives round caps. A zero-length segment measures to a.
        t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length2, 0.0, 1.0);
    }
    const double ex = p.x - (a.x + t * dx);
    const double ey = p.y - (a.y + t * dy);
    return ex * ex + ey * ey;
}

// The classic 8 x 8 Bayer matrix, built by its recursive rule: each level interleaves four copies of the
// last.
std::array<std::uint8_t, 64> build_bayer_matrix()
{
    std::array<std::uint8_t, 64> m{};
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            int v = 0;
            for (int bit = 0; bit < 3; ++bit) {
                const int xb = (x >> bit) & 1;
                const int yb = (y >> bit) & 1;
                // Each bit level adds the pair (x xor y, y) at a higher position; (1, 0) gives 32
                // and (0, 1) gives 48. The pair fixes both bits, so each of 0..63 appears once.
                v |= (((xb ^ yb) << 1) | yb) << (2 * (2 - bit));
            }
            m[static_cast<std::size_t>(y * 8 + x)] = static_cast<std::uint8_t>(v);
        }
    }
    return m;
}

const std::array<std::uint8_t, 64> BayerMatrix = build_bayer_matrix();

}  // namespace

Raster::Raster(int width, int height, float value)
    : width_(width), height_(height), pixels_(static_cast<std::size_t>(width) * height, value)
{
}

void Raster::fill(float value)
{
    std::fill(pixels_.begin(), pixels_.end(), value);
}

void fill_polygon(Raster& raster, std::span<const Point> corners, float value)
{
    // Fewer than three corners enclose nothing.
    if (corners.size() < 3) {
        return;
    }
    double top = corners[0].y;
    double bottom = corners[0].y;
    for (const Point& p : corners) {
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    // Only the rows matter here; the column range is taken from the crossings.
    const PixelBox box = pixel_box(raster, 0.0, top, raster.width(), bottom);
    std::vector<double> crossings;
    crossings.reserve(corners.size());
    for (int y = box.y0; y <= box.y1; ++y) {
        const double yc = y + 0.5;
        crossings.clear();
        for (std::size_t i = 0; i < corners.size(); ++i) {
            const Point a = corners[i];
            const Point b = corners[(i + 1) % corners.size()];
            // Half-open in y, so a corner exactly on the scanline counts once.
            if ((a.y <= yc && yc < b.y) || (b.y <= yc && yc < a.y)) {
                crossings.push_back(a.x + (yc - a.y) * (b.x - a.x) / (b.y - a.y));
            }
        }
        std::sort(crossings.begin(), crossings.end());
        // Sorted crossings are paired first with second, third with fourth, giving even-odd spans;
        // an odd last crossing is dropped.
        for (std::size_t i = 0; i + 1 < crossings.size(); i += 2) {
            // Columns whose centres lie in [left, right): a span from 2.0 to 5.0 fills columns 2,
            // 3 and 4.
            const int x0 = std::max(0, static_cast<int>(std::ceil(crossings[i] - 0.5)));
            const int x1 =
                std::min(raster.width() - 1, static_cast<int>(std::ceil(crossings[i + 1] - 0.5)) - 1);
            for (int x = x0; x <= x1; ++x) {
                raster.at(x, y) = value;
            }
        }
    }
}

void fill_disc(Raster& raster, Point c, double r, float value)
{
    fill_ellipse(raster, c, r, r, 0.0, value);
}

void fill_ellipse(Raster& raster, Point c, double rx, double ry, double angle, float value)
{
    // Non-positive half-axes draw nothing.
    if (rx <= 0.0 || ry <= 0.0) {
        return;
    }
    // A square of the larger half-axis bounds the ellipse at any angle.
    const double reach = std::max(rx, ry);
    const PixelBox box = pixel_box(raster, c.x - reach, c.y - reach, c.x + reach, c.y + reach);
    const double ca = std::cos(angle);
    const double sa = std::sin(angle);
    for (int y = box.y0; y <= box.y1; ++y) {
        for (int x = box.x0; x <= box.x1; ++x) {
            const double dx = x + 0.5 - c.x;
            const double dy = y + 0.5 - c.y;
            // Rotates the offset by -angle into the ellipse's own axes, then scales, so the inside
            // is the unit disc.
            const double u = (dx * ca + dy * sa) / rx;
            const double v = (-dx * sa + dy * ca) / ry;
            if (u * u + v * v <= 1.0) {
                raster.at(x, y) = value;
            }
        }
    }
}

void draw_line(Raster& raster, Point a, Point b, double width, float value)
{
    const double h = width * 0.5;
    // The box is widened by half the stroke on every side so the round caps fit.
    const PixelBox box = pixel_box(raster, std::min(a.x, b.x) - h, std::min(a.y, b.y) - h,
                                   std::max(a.x, b.x) + h, std::max(a.y, b.y) + h);
    const double h2 = h * h;
    for (int y = box.y0; y <= box.y1; ++y) {
        for (int x = box.x0; x <= box.x1; ++x) {
            if (segment_distance2({x + 0.5, y + 0.5}, a, b) <= h2) {
                raster.at(x, y) = value;
            }
        }
    }
}

void draw_polyline(Raster& raster, std::span<const Point> points, double width, float value, bool closed)
{
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        draw_line(raster, points[i], points[i + 1], width, value);
    }
    // Two points already form the only segment, so closing needs three.
    if (closed && points.size() > 2) {
        draw_line(raster, points.back(), points.front(), width, value);
    }
}

void draw_circle(Raster& raster, Point c, double r, double width, float value)
{
    const double outer = r + width * 0.5;
    // The inner radius is clamped at 0, so a stroke wider than the diameter fills a disc.
    const double inner = std::max(0.0, r - width * 0.5);
    const PixelBox box = pixel_box(raster, c.x - outer, c.y - outer, c.x + outer, c.y + outer);
    for (int y = box.y0; y <= box.y1; ++y) {
        for (int x = box.x0; x <= box.x1; ++x) {
            const double dx = x + 0.5 - c.x;
            const double dy = y + 0.5 - c.y;
            const double d2 = dx * dx + dy * dy;
            if (d2 <= outer * outer && d2 >= inner * inner) {
                raster.at(x, y) = value;
            }
        }
    }
}

float dither_threshold(int x, int y)
{
    // Thresholds run from 0.5/64 to 63.5/64 and tile every 8 pixels.
    return (BayerMatrix[static_cast<std::size_t>((y & 7) * 8 + (x & 7))] + 0.5f) / 64.0f;
}

Frame dither_frame(const Raster& raster)
{
    Frame frame{};
    for (int y = 0; y < FRAME_HEIGHT; ++y) {
        for (int x = 0; x < FRAME_WIDTH; ++x) {
            // A strict > keeps 0.0 dark and always lights 1.0; 0.5 lights 32 of each 64 pixels.
            // The raster must be at least FRAME_WIDTH x FRAME_HEIGHT.
            if (raster.at(x, y) > dither_threshold(x, y)) {
                // 40 bytes per row, with column x in bit x & 7 of byte x / 8.
                frame[static_cast<std::size_t>(y * (FRAME_WIDTH / 8) + x / 8)] |=
                    static_cast<std::uint8_t>(1u << (x & 7));
            }
        }
    }
    return frame;
}

std::uint64_t Random::next()
{
    // Steps the state by a fixed odd constant, then scrambles it with xor-shifts and multiplies;
    // the same seed always gives the same sequence.
    state_ += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

double Random::uniform()
{
    // The top 53 bits are scaled by 2^-53, giving evenly spaced doubles in [0, 1).
    return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0);
}

double smoothstep(double edge0, double edge1, double x)
{
    const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
    // Example: smoothstep(0, 1, 0.5) = 0.25 x 2 = 0.5; x outside the edges clamps to 0 or 1.
    return t * t * (3.0 - 2.0 * t);
}

Point rotate(Point p, Point c, double angle)
{
    const double ca = std::cos(angle);
    const double sa = std::sin(angle);
    const double dx = p.x - c.x;
    const double dy = p.y - c.y;
    // With y growing downward, a positive angle turns clockwise on screen.
    return {c.x + dx * ca - dy * sa, c.y + dx * sa + dy * ca};
}

Vec3 normalize(Vec3 a)
{
    const double length = std::sqrt(dot(a, a));
    // A zero vector comes back unchanged.
    return length > 0.0 ? a * (1.0 / length) : a;
}

Vec3 rotate_x(Vec3 a, double angle)
{
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    return {a.x, a.y * c - a.z * s, a.y * s + a.z * c};
}

Vec3 rotate_y(Vec3 a, double angle)
{
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    return {a.x * c + a.z * s, a.y, -a.x * s + a.z * c};
}

Vec3 rotate_z(Vec3 a, double angle)
{
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    return {a.x * c - a.y * s, a.x * s + a.y * c, a.z};
}
