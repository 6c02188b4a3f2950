// Generates the smoke texture under the lens: warped fractal noise, billows and wisps, tiling seamlessly.
//
// The lens reads the texture through an index that wraps every 256 texels both ways, so every noise layer is
// periodic over the 256 x 256 tile: the lattice of an octave has a whole number of cells across the tile and
// wraps its gradients, and the warps displace coordinates by periodic amounts. The tones are then shaped by
// rank, so that the lens's thresholds (10, 20, 40 and 100) cut four clearly different silhouettes.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "content/pictures/image_files.h"
#include "content/pictures/raster.h"

namespace {

constexpr int SIZE = 256;
constexpr int TEXEL_MAX = 182;  // the brightest texel: the lens's threshold 182 gives an all-black canvas

// A hash of a lattice corner and a layer, the same on every machine.
std::uint32_t hash_corner(int i, int j, int layer)
{
    std::uint32_t h = static_cast<std::uint32_t>(i) * 0x8DA6B343u ^
                      static_cast<std::uint32_t>(j) * 0xD8163841u ^
                      static_cast<std::uint32_t>(layer) * 0xCB1AB31Fu;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

double fade(double t)
{
    return t * t * t * (t * (t * 6.0 - 15.0) + 10.0);
}

// Gradient noise in about [-1, 1] over texel coordinates, periodic every SIZE texels, with cells of
// SIZE / cells texels.
double periodic_noise(double x, double y, int cells, int layer)
{
    const double scale = static_cast<double>(cells) / SIZE;
    const double u = x * scale;
    const double v = y * scale;
    const double fu = std::floor(u);
    const double fv = std::floor(v);
    const int i = static_cast<int>(fu);
    const int j = static_cast<int>(fv);
    const double du = u - fu;
    const double dv = v - fv;
    auto corner = [&](int di, int dj) {
        const int ci = ((i + di) % cells + cells) % cells;
        const int cj = ((j + dj) % cells + cells) % cells;
        const double angle = (hash_corner(ci, cj, layer) & 0xFFFF) * (2.0 * PI / 65536.0);
        return std::cos(angle) * (du - di) + std::sin(angle) * (dv - dj);
    };
    const double a = mix(corner(0, 0), corner(1, 0), fade(du));
    const double b = mix(corner(0, 1), corner(1, 1), fade(du));
    return mix(a, b, fade(dv)) * 1.4;
}

// Fractal sum of octaves from base_cells cells across the tile, each twice as fine and half as strong.
double fractal_noise(double x, double y, int base_cells, int octaves, int layer)
{
    double sum = 0.0;
    double amplitude = 1.0;
    double total = 0.0;
    for (int o = 0, cells = base_cells; o < octaves; ++o, cells *= 2) {
        sum += amplitude * periodic_noise(x, y, cells, layer * 16 + o);
        total += amplitude;
        amplitude *= 0.5;
    }
    return sum / total;
}

// Thin bright filaments where the noise crosses zero.
double wisps(double x, double y, int base_cells, int octaves, int layer)
{
    double sum = 0.0;
    double amplitude = 1.0;
    double total = 0.0;
    for (int o = 0, cells = base_cells; o < octaves; ++o, cells *= 2) {
        const double ridge = 1.0 - std::fabs(periodic_noise(x, y, cells, layer * 16 + o));
        sum += amplitude * ridge * ridge * ridge;
        total += amplitude;
        amplitude *= 0.55;
    }
    return sum / total;
}

// The raw smoke density of a texel: billows of warped noise with wisps drawn along the same flow.
double smoke_density(double x, double y)
{
    // First warp: broad swirls that bend everything.
    const double wx = x + 38.0 * fractal_noise(x, y, 2, 3, 1);
    const double wy = y + 38.0 * fractal_noise(x, y, 2, 3, 2);
    // Second warp on the warped coordinates: curls inside the swirls.
    const double qx = wx + 16.0 * fractal_noise(wx, wy, 4, 3, 3);
    const double qy = wy + 16.0 * fractal_noise(wx, wy, 4, 3, 4);
    const double billows = 0.5 + 0.5 * fractal_noise(qx, qy, 4, 5, 5);
    const double filaments = wisps(qx, qy, 4, 4, 6);
    return 0.62 * billows + 0.38 * filaments * (0.35 + billows);
}

// The texel value for each rank quantile: a steady rise through the low tones that the thresholds 10, 20 and
// 40 cut, and about a fifth of the texels above 100.
struct ToneKnot {
    double quantile;
    double value;
};
constexpr ToneKnot ToneCurve[] = {
    {0.00, 0.0},  {0.06, 4.0},   {0.16, 10.0},  {0.31, 20.0},
    {0.52, 40.0}, {0.80, 100.0}, {0.95, 150.0}, {1.00, 182.0},
};
static_assert(ToneCurve[std::size(ToneCurve) - 1].value == TEXEL_MAX);

double tone_for_quantile(double q)
{
    for (std::size_t k = 1; k < std::size(ToneCurve); ++k) {
        if (q <= ToneCurve[k].quantile) {
            const ToneKnot& a = ToneCurve[k - 1];
            const ToneKnot& b = ToneCurve[k];
            return mix(a.value, b.value, (q - a.quantile) / (b.quantile - a.quantile));
        }
    }
    return TEXEL_MAX;
}

std::vector<std::uint8_t> make_texture_pixels()
{
    std::vector<std::pair<double, int>> density(SIZE * SIZE);
    for (int y = 0; y < SIZE; ++y) {
        for (int x = 0; x < SIZE; ++x) {
            density[static_cast<std::size_t>(y * SIZE + x)] = {smoke_density(x, y), y * SIZE + x};
        }
    }
    // Rank order (ties broken by position), then the tone curve: the shapes stay, the tones are ours.
    std::sort(density.begin(), density.end());
    std::vector<std::uint8_t> pixels(SIZE * SIZE);
    const double last = static_cast<double>(density.size() - 1);
    for (std::size_t r = 0; r < density.size(); ++r) {
        const double value = tone_for_quantile(static_cast<double>(r) / last);
        pixels[static_cast<std::size_t>(density[r].second)] = static_cast<std::uint8_t>(value + 0.5);
    }
    return pixels;
}

}  // namespace

int main(int argc, char** argv)
{
    const char* program = "make_texture";
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::printf(
            "usage: %s OUTPUT.tga\nWrites the 256 x 256 smoke texture of the lens as a greyscale TGA file.\n",
            program);
        return 0;
    }
    if (argc != 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: %s OUTPUT.tga\n", program);
        return 2;
    }
    return write_file(program, argv[1], make_tga(SIZE, SIZE, make_texture_pixels())) ? 0 : 1;
}
