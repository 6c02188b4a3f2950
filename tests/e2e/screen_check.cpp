// Checks a 640 x 480 screenshot (raw 8-bit RGB) for the presenter's layout: black bands above and below the
// picture, every canvas pixel doubled, every odd picture line the halved copy of the line above it.
// Usage: screen_check FILE.rgb [--picture]; with --picture the picture must not be black. Exit status 0 or 1.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

constexpr int WIDTH = 640;
constexpr int HEIGHT = 480;
constexpr int BAND = 40;

int fail(const char* what, int x, int y)
{
    std::fprintf(stderr, "screen_check: %s at pixel %d,%d\n", what, x, y);
    return 1;
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc < 2 || argc > 3 || (argc == 3 && std::strcmp(argv[2], "--picture") != 0)) {
        std::fprintf(stderr, "usage: screen_check FILE.rgb [--picture]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<unsigned char> rgb{std::istreambuf_iterator<char>(in), {}};
    if (rgb.size() != static_cast<std::size_t>(WIDTH) * HEIGHT * 3) {
        std::fprintf(stderr, "screen_check: %s holds %zu bytes, not a 640 x 480 RGB image\n", argv[1],
                     rgb.size());
        return 1;
    }
    auto at = [&](int x, int y, int c) { return rgb[(static_cast<std::size_t>(y) * WIDTH + x) * 3 + c]; };
    long lit = 0;
    for (int y = 0; y < HEIGHT; ++y) {
        for (int x = 0; x < WIDTH; ++x) {
            for (int c = 0; c < 3; ++c) {
                const int v = at(x, y, c);
                if (y < BAND || y >= HEIGHT - BAND) {
                    if (v != 0) {
                        return fail("band not black", x, y);
                    }
                    continue;
                }
                if (v != at(x ^ 1, y, c)) {
                    return fail("pixel not doubled", x, y);
                }
                if ((y - BAND) % 2 == 1 && v != at(x, y - 1, c) >> 1) {
                    return fail("odd line not half of the line above", x, y);
                }
                if (at(x, y, 0) != at(x, y, 1) || at(x, y, 1) != at(x, y, 2)) {
                    return fail("not grey", x, y);
                }
                lit += v != 0;
            }
        }
    }
    if (argc == 3 && lit == 0) {
        std::fprintf(stderr, "screen_check: the picture is black\n");
        return 1;
    }
    std::printf("screen_check: layout correct, %ld lit channel values\n", lit);
    return 0;
}
