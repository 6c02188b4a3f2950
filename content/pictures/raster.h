// The small drawing toolkit of the picture generators: a grey raster, filled and stroked shapes, ordered
// dithering down to one-bit clip frames, and a deterministic random source.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

// One one-bit frame of a clip: 200 rows of 40 bytes, bit 0 of each byte its leftmost pixel.
constexpr int FRAME_WIDTH = 320;
constexpr int FRAME_HEIGHT = 200;
constexpr int FRAME_BYTES = FRAME_WIDTH / 8 * FRAME_HEIGHT;
static_assert(FRAME_BYTES == 8000);
using Frame = std::array<std::uint8_t, FRAME_BYTES>;

struct Point {
    double x;
    double y;
};

// Grey pixels from 0.0 (black) to 1.0 (lit), row-major. Shapes cover a pixel when they contain its centre
// (x + 0.5, y + 0.5), so edges are hard and a shape moved by a fraction of a pixel changes few pixels.
class Raster {
public:
    Raster(int width, int height, float value = 0.0f);

    int width() const { return width_; }
    int height() const { return height_; }
    float& at(int x, int y) { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }
    float at(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }
    std::span<float> pixels() { return pixels_; }
    std::span<const float> pixels() const { return pixels_; }

    void fill(float value);

    // Calls shade(x, y) for every pixel centre and stores its result; shade returns a value, or a negative
    // number to leave the pixel as it is.
    template <class Shade>
    void paint(Shade shade)
    {
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x) {
                const float v = shade(x + 0.5, y + 0.5);
                if (v >= 0.0f) {
                    at(x, y) = v;
                }
            }
        }
    }

private:
    int width_;
    int height_;
    std::vector<float> pixels_;
};

// Fills the polygon (even-odd rule, any number of corners, self-crossing allowed).
void fill_polygon(Raster& raster, std::span<const Point> corners, float value);
// Fills the disc of radius r around c.
void fill_disc(Raster& raster, Point c, double r, float value);
// Fills the ellipse with half-axes rx and ry, turned by angle radians around c.
void fill_ellipse(Raster& raster, Point c, double rx, double ry, double angle, float value);
// Strokes the segment a..b with round ends, width in pixels.
void draw_line(Raster& raster, Point a, Point b, double width, float value);
// Strokes every segment between consecutive points, and the closing one when closed.
void draw_polyline(Raster& raster, std::span<const Point> points, double width, float value, bool closed);
// Strokes the circle of radius r around c.
void draw_circle(Raster& raster, Point c, double r, double width, float value);

// Turns the grey raster (FRAME_WIDTH x FRAME_HEIGHT) into a one-bit frame with an 8 x 8 ordered (Bayer)
// dither: 0.0 stays black, 1.0 lit, and tones between become fixed patterns that do not crawl when a shape
// moves.
Frame dither_frame(const Raster& raster);
// The ordered dither's threshold at pixel (x, y), in (0, 1).
float dither_threshold(int x, int y);

// A deterministic random source (splitmix64), the same on every machine, unlike the standard distributions.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next();
    // Uniform in [0, 1).
    double uniform();
    // Uniform in [low, high).
    double uniform(double low, double high) { return low + (high - low) * uniform(); }

private:
    std::uint64_t state_;
};

constexpr double PI = 3.14159265358979323846;

// Linear blend of a and b by t, t in [0, 1].
constexpr double mix(double a, double b, double t)
{
    return a + (b - a) * t;
}
// Smooth step from 0 at edge0 to 1 at edge1.
double smoothstep(double edge0, double edge1, double x);
// Rotates p by angle radians around c.
Point rotate(Point p, Point c, double angle);

// A point or direction in space, for the clips that model their subject in three dimensions.
struct Vec3 {
    double x;
    double y;
    double z;
};
constexpr Vec3 operator+(Vec3 a, Vec3 b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
constexpr Vec3 operator-(Vec3 a, Vec3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
constexpr Vec3 operator*(Vec3 a, double s)
{
    return {a.x * s, a.y * s, a.z * s};
}
constexpr double dot(Vec3 a, Vec3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
constexpr Vec3 cross(Vec3 a, Vec3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vec3 normalize(Vec3 a);
// Rotations by angle radians about the x, y and z axes.
Vec3 rotate_x(Vec3 a, double angle);
Vec3 rotate_y(Vec3 a, double angle);
Vec3 rotate_z(Vec3 a, double angle);
