// Writes review sheets of the generated pictures as PGM images: a clip's frames in the order the clip player
// shows them, the caption strip enlarged with its pictures apart, the smoke texture tiled with its
// silhouettes.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "content/pictures/image_files.h"
#include "content/pictures/review_sheet.h"

namespace {

const char* const PROGRAM = "make_contact_sheet";

// The ping-pong order of the clip player: step m shows frame 2m on the way up, then the odd frames down.
int play_order_frame(int m, int n)
{
    return 2 * m < n ? 2 * m : 2 * n - 2 * m - 1;
}

int clip_sheet(int clip, const std::string& in, const std::string& out)
{
    std::vector<std::uint8_t> bytes;
    if (!read_file(PROGRAM, in, bytes)) {
        return 1;
    }
    const int n = ClipFrameCounts[clip];
    if (bytes.size() != static_cast<std::size_t>(n) * CLIP_FRAME_BYTES) {
        std::fprintf(stderr, "%s: %s holds %zu bytes, not the %d frames of clip %d\n", PROGRAM, in.c_str(),
                     bytes.size(), n, clip);
        return 1;
    }
    // Frames at half size, each 2 x 2 block averaged, so dithered tones read as the greys they stand for.
    constexpr int CELL_W = 160, CELL_H = 100, GAP = 4, LABEL = 14, COLUMNS = 8;
    const int rows = (n + COLUMNS - 1) / COLUMNS;
    Sheet sheet(GAP + COLUMNS * (CELL_W + GAP), rows * (LABEL + CELL_H + GAP) + GAP, 60);
    for (int m = 0; m < n; ++m) {
        const int f = play_order_frame(m, n);
        const std::uint8_t* frame = &bytes[static_cast<std::size_t>(f) * CLIP_FRAME_BYTES];
        const int left = GAP + (m % COLUMNS) * (CELL_W + GAP);
        const int top = GAP + (m / COLUMNS) * (LABEL + CELL_H + GAP);
        draw_number(sheet, left, top, f, 2);
        for (int y = 0; y < CELL_H; ++y) {
            for (int x = 0; x < CELL_W; ++x) {
                int lit = 0;
                for (int k = 0; k < 4; ++k) {
                    const int px = 2 * x + (k & 1);
                    const int py = 2 * y + (k >> 1);
                    lit += (frame[py * CLIP_ROW_BYTES + px / 8] >> (px & 7)) & 1;
                }
                sheet.set(left + x, top + LABEL + y, static_cast<std::uint8_t>(lit * 255 / 4));
            }
        }
    }
    return write_file(PROGRAM, out, make_pgm(sheet.width, sheet.height, sheet.pixels)) ? 0 : 1;
}

// The TGA's pixels, after checking the size the reader expects.
bool read_tga_pixels(const std::string& in, int width, int height, std::vector<std::uint8_t>& pixels)
{
    std::vector<std::uint8_t> bytes;
    if (!read_file(PROGRAM, in, bytes)) {
        return false;
    }
    const std::size_t count = static_cast<std::size_t>(width) * height;
    if (bytes.size() != TGA_HEADER_BYTES + count + TGA_FOOTER_BYTES) {
        std::fprintf(stderr, "%s: %s is not a %d x %d greyscale TGA file\n", PROGRAM, in.c_str(), width,
                     height);
        return false;
    }
    pixels.assign(bytes.begin() + TGA_HEADER_BYTES,
                  bytes.begin() + TGA_HEADER_BYTES + static_cast<long>(count));
    return true;
}

int strip_sheet(const std::string& in, const std::string& out)
{
    std::vector<std::uint8_t> strip;
    if (!read_tga_pixels(in, PICTURE_STRIP_WIDTH, PICTURE_STRIP_HEIGHT, strip)) {
        return 1;
    }
    // Twice the size, the pictures on a dark grey ground apart from each other with their number beside.
    constexpr int SCALE = 2, GAP = 6, MARGIN = 40;
    int height = GAP;
    for (int p = 0; p < PICTURE_COUNT; ++p) {
        height += (PictureRowTable[p + 1] - PictureRowTable[p]) * SCALE + GAP;
    }
    Sheet sheet(MARGIN + PICTURE_STRIP_WIDTH * SCALE + GAP, height, 60);
    int top = GAP;
    for (int p = 0; p < PICTURE_COUNT; ++p) {
        draw_number(sheet, 6, top + 4, p, 4);
        for (int y = PictureRowTable[p]; y < PictureRowTable[p + 1]; ++y) {
            for (int x = 0; x < PICTURE_STRIP_WIDTH; ++x) {
                for (int s = 0; s < SCALE * SCALE; ++s) {
                    sheet.set(MARGIN + x * SCALE + s % SCALE,
                              top + (y - PictureRowTable[p]) * SCALE + s / SCALE,
                              strip[static_cast<std::size_t>(y) * PICTURE_STRIP_WIDTH + x]);
                }
            }
        }
        top += (PictureRowTable[p + 1] - PictureRowTable[p]) * SCALE + GAP;
    }
    return write_file(PROGRAM, out, make_pgm(sheet.width, sheet.height, sheet.pixels)) ? 0 : 1;
}

int texture_sheet(const std::string& in, const std::string& out)
{
    constexpr int SIZE = LENS_TEXTURE_SIZE;
    std::vector<std::uint8_t> texture;
    if (!read_tga_pixels(in, SIZE, SIZE, texture)) {
        return 1;
    }
    // Left: the texture tiled 2 x 2, so a seam would show as a cross. Right: the lens's silhouettes at the
    // thresholds the show uses, 150 where a texel is above the threshold, each labelled with its threshold in
    // its top-left corner on a black ground.
    constexpr int Thresholds[4] = {10, 20, 40, 100};
    Sheet sheet(4 * SIZE, 2 * SIZE, 0);
    for (int y = 0; y < 2 * SIZE; ++y) {
        for (int x = 0; x < 2 * SIZE; ++x) {
            const std::uint8_t t = texture[static_cast<std::size_t>((y % SIZE) * SIZE + x % SIZE)];
            sheet.set(x, y, t);
            const int threshold = Thresholds[(y / SIZE) * 2 + x / SIZE];
            sheet.set(2 * SIZE + x, y, t > threshold ? 150 : 0);
        }
    }
    constexpr int LABEL_SCALE = 3;
    for (int i = 0; i < 4; ++i) {
        const int left = 2 * SIZE + (i % 2) * SIZE;
        const int top = (i / 2) * SIZE;
        const int digits = static_cast<int>(std::to_string(Thresholds[i]).size());
        const int box_width = (digits * 4 + 1) * LABEL_SCALE;
        const int box_height = 7 * LABEL_SCALE;
        for (int y = 0; y < box_height; ++y) {
            for (int x = 0; x < box_width; ++x) {
                sheet.set(left + x, top + y, 0);
            }
        }
        draw_number(sheet, left + LABEL_SCALE, top + LABEL_SCALE, Thresholds[i], LABEL_SCALE);
    }
    return write_file(PROGRAM, out, make_pgm(sheet.width, sheet.height, sheet.pixels)) ? 0 : 1;
}

void print_usage(FILE* to)
{
    std::fprintf(to,
                 "usage: %s clip N CLIP.bin OUTPUT.pgm\n"
                 "       %s strip STRIP.tga OUTPUT.pgm\n"
                 "       %s texture TEXTURE.tga OUTPUT.pgm\n"
                 "Writes a review sheet of a clip's frames in play order, of the caption strip or of the\n"
                 "smoke texture, as a PGM image.\n",
                 PROGRAM, PROGRAM, PROGRAM);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        print_usage(stdout);
        return 0;
    }
    if (argc == 5 && std::strcmp(argv[1], "clip") == 0) {
        char* end = nullptr;
        const long clip = std::strtol(argv[2], &end, 10);
        if (end != argv[2] && *end == 0 && clip >= 0 && clip < CLIP_COUNT) {
            return clip_sheet(static_cast<int>(clip), argv[3], argv[4]);
        }
    } else if (argc == 4 && std::strcmp(argv[1], "strip") == 0) {
        return strip_sheet(argv[2], argv[3]);
    } else if (argc == 4 && std::strcmp(argv[1], "texture") == 0) {
        return texture_sheet(argv[2], argv[3]);
    }
    print_usage(stderr);
    return 2;
}
