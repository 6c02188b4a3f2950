// Checks the pictures as the executable carries them: the TGA files' form, the smoke texture's tones and
// seamless tiling, the caption strip's pictures against every placement of the show, and the clips' frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "assets/assets.h"
#include "show/scene_table.h"

namespace {

constexpr int CANVAS_WIDTH = 320;
constexpr int CANVAS_HEIGHT = 200;

struct TgaCase {
    const char* name;
    std::span<const std::uint8_t> file;
    const std::uint8_t* pixels;
    int width;
    int height;
    std::size_t size;
};

TEST(PictureFiles, TgaHeadersAndFooters)
{
    const TgaCase cases[] = {
        {"texture", lens_texture_file(), lens_texture_pixels(), 256, 256, 65580},
        {"strip", picture_strip_file(), picture_strip_pixels(), 207, 337, 69803},
    };
    for (const TgaCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.file.size(), c.size);
        EXPECT_EQ(c.pixels, c.file.data() + 18);
        const std::uint8_t header[18] = {0,
                                         0,
                                         3,
                                         0,
                                         0,
                                         0,
                                         0,
                                         0,
                                         0,
                                         0,
                                         0,
                                         0,
                                         static_cast<std::uint8_t>(c.width & 255),
                                         static_cast<std::uint8_t>(c.width >> 8),
                                         static_cast<std::uint8_t>(c.height & 255),
                                         static_cast<std::uint8_t>(c.height >> 8),
                                         8,
                                         0x20};
        EXPECT_EQ(std::memcmp(c.file.data(), header, 18), 0);
        const std::uint8_t* footer = c.file.data() + c.file.size() - 26;
        const std::uint8_t zeros[8] = {};
        EXPECT_EQ(std::memcmp(footer, zeros, 8), 0);
        EXPECT_EQ(std::memcmp(footer + 8, "TRUEVISION-XFILE.", 18), 0);  // with its terminating zero
        EXPECT_EQ(18u + static_cast<std::size_t>(c.width) * c.height + 26u, c.size);
    }
}

// ---- The smoke texture ----

int texel(int x, int y)
{
    return lens_texture_pixels()[(y & 255) * LENS_TEXTURE_SIZE + (x & 255)];
}

TEST(LensTexture, TonesFillTheRangeUpTo182WithFourDistinctSilhouettes)
{
    int lowest = 255;
    int highest = 0;
    int above[4] = {};
    constexpr int Thresholds[4] = {10, 20, 40, 100};
    for (int i = 0; i < 65536; ++i) {
        const int t = lens_texture_pixels()[i];
        lowest = std::min(lowest, t);
        highest = std::max(highest, t);
        for (int k = 0; k < 4; ++k) {
            above[k] += t > Thresholds[k];
        }
    }
    EXPECT_EQ(lowest, 0);
    EXPECT_EQ(highest, 182);
    // Each threshold of the lens cuts a clearly different silhouette: at least a tenth of the texture lies
    // between two neighbouring thresholds, and the highest still leaves a real shape lit.
    for (int k = 0; k + 1 < 4; ++k) {
        EXPECT_GE(above[k] - above[k + 1], 65536 / 10)
            << "thresholds " << Thresholds[k] << ", " << Thresholds[k + 1];
    }
    EXPECT_GE(above[3], 65536 / 8);
    EXPECT_LE(above[0], 65536 * 95 / 100);
}

// Mean absolute difference between column x and column x + 1 (dx) or row y and y + 1, wrapping at 256.
double seam(int index, bool columns)
{
    long sum = 0;
    for (int i = 0; i < 256; ++i) {
        sum += columns ? std::abs(texel(index, i) - texel(index + 1, i))
                       : std::abs(texel(i, index) - texel(i, index + 1));
    }
    return sum / 256.0;
}

TEST(LensTexture, TilesWithoutSeams)
{
    for (bool columns : {true, false}) {
        double inside = 0.0;
        for (int i = 0; i < 255; ++i) {
            inside = std::max(inside, seam(i, columns));
        }
        EXPECT_LE(seam(255, columns), inside) << (columns ? "left and right edges" : "top and bottom edges");
    }
}

// ---- The caption strip ----

int strip_pixel(int row, int column)
{
    return picture_strip_pixels()[row * PICTURE_STRIP_WIDTH + column];
}

// The ink box of a picture: its first and last non-zero rows (within the picture) and columns.
struct InkBox {
    int top = 1000, bottom = -1, left = 1000, right = -1;
};

InkBox ink_box(int picture)
{
    InkBox box;
    for (int row = PictureRowTable[picture]; row < PictureRowTable[picture + 1]; ++row) {
        for (int column = 0; column < PICTURE_STRIP_WIDTH; ++column) {
            if (strip_pixel(row, column) != 0) {
                const int j = row - PictureRowTable[picture];
                box.top = std::min(box.top, j);
                box.bottom = std::max(box.bottom, j);
                box.left = std::min(box.left, column);
                box.right = std::max(box.right, column);
            }
        }
    }
    return box;
}

TEST(PictureStrip, LetteringOnBlackUsingTheWholeRange)
{
    int lowest = 255;
    int highest = 0;
    for (int i = 0; i < PICTURE_STRIP_WIDTH * PICTURE_STRIP_HEIGHT; ++i) {
        lowest = std::min<int>(lowest, picture_strip_pixels()[i]);
        highest = std::max<int>(highest, picture_strip_pixels()[i]);
    }
    EXPECT_EQ(lowest, 0);
    EXPECT_EQ(highest, 255);
    for (int row = PictureRowTable[PICTURE_COUNT]; row < PICTURE_STRIP_HEIGHT; ++row) {
        for (int column = 0; column < PICTURE_STRIP_WIDTH; ++column) {
            ASSERT_EQ(strip_pixel(row, column), 0) << "row " << row << " belongs to no picture";
        }
    }
    for (int p = 0; p < PICTURE_COUNT; ++p) {
        SCOPED_TRACE(p);
        const InkBox box = ink_box(p);
        ASSERT_GE(box.bottom, 0) << "no lettering";
        // Black ground all round: the letters touch neither the picture's edges nor its neighbours.
        EXPECT_GT(box.top, 0);
        EXPECT_LT(box.bottom, PictureRowTable[p + 1] - PictureRowTable[p] - 1);
        EXPECT_GT(box.left, 0);
        EXPECT_LT(box.right, PICTURE_STRIP_WIDTH - 1);
        // Lettering, not a block: the ink box holds black between the strokes.
        int lit = 0;
        for (int j = box.top; j <= box.bottom; ++j) {
            for (int k = box.left; k <= box.right; ++k) {
                lit += strip_pixel(PictureRowTable[p] + j, k) != 0;
            }
        }
        EXPECT_LT(lit, (box.bottom - box.top + 1) * (box.right - box.left + 1) * 2 / 3);
    }
}

TEST(PictureStrip, EveryPlacementKeepsTheLetteringInsideTheCanvasWithJitter)
{
    // Every entry of the show's overlay table that stamps a picture, the entries that are never reached
    // included.
    for (const OverlayEntry& place : OverlayTable) {
        if (place.picture == NO_PICTURE) {
            continue;
        }
        ASSERT_GE(place.picture, 0);
        ASSERT_LT(place.picture, PICTURE_COUNT);
        SCOPED_TRACE(testing::Message()
                     << "picture " << place.picture << " at " << place.x << ", " << place.y);
        const InkBox box = ink_box(place.picture);
        const int height = PictureRowTable[place.picture + 1] - PictureRowTable[place.picture];
        // The overlay does not clip: its whole rows, background too, must stay above the canvas's end...
        EXPECT_LE(place.y + 1 + height, CANVAS_HEIGHT);
        // ...and the lettering, one column and one row further at times, must not wrap into the next row.
        EXPECT_LE(place.x + 1 + box.right, CANVAS_WIDTH - 1);
        EXPECT_LE(place.y + 1 + box.bottom, CANVAS_HEIGHT - 1);
        EXPECT_GE(place.x + box.left, 0);
    }
    EXPECT_EQ(ink_box(5).right, 138);  // at x 180 with the jitter, exactly the canvas's last column
    EXPECT_LE(ink_box(4).bottom, 21);  // pictures 4 and 6 at y 170 reach canvas row 192 at most
    EXPECT_LE(ink_box(6).bottom, 21);
}

// ---- The clips ----

int play_order_frame(int m, int n)
{
    return 2 * m < n ? 2 * m : 2 * n - 2 * m - 1;
}

int lit_pixels(const std::uint8_t* frame)
{
    int lit = 0;
    for (int i = 0; i < CLIP_FRAME_BYTES; ++i) {
        lit += __builtin_popcount(frame[i]);
    }
    return lit;
}

int differing_pixels(const std::uint8_t* a, const std::uint8_t* b)
{
    int differ = 0;
    for (int i = 0; i < CLIP_FRAME_BYTES; ++i) {
        differ += __builtin_popcount(static_cast<unsigned>(a[i] ^ b[i]));
    }
    return differ;
}

// How far the ink moves between two frames, seen at the scale of 8 x 8 blocks: the sum over the blocks of the
// difference in lit pixels, over the lit pixels of both frames. A stroke that moves a few pixels barely
// changes it; a different picture in the frame's place gives 0.5 to 0.8 (measured between the first frames of
// any two clips), even where thin lines make the pixel count of the difference small.
double block_difference(const std::uint8_t* a, const std::uint8_t* b)
{
    long moved = 0;
    long ink = 0;
    for (int by = 0; by < CANVAS_HEIGHT / 8; ++by) {
        for (int bx = 0; bx < CLIP_ROW_BYTES; ++bx) {
            int count_a = 0;
            int count_b = 0;
            for (int row = by * 8; row < by * 8 + 8; ++row) {
                count_a += __builtin_popcount(a[row * CLIP_ROW_BYTES + bx]);
                count_b += __builtin_popcount(b[row * CLIP_ROW_BYTES + bx]);
            }
            moved += std::abs(count_a - count_b);
            ink += count_a + count_b;
        }
    }
    return static_cast<double>(moved) / static_cast<double>(std::max(ink, 1L));
}

TEST(Clips, RecordsPointAtFramesOfTheRightCount)
{
    long total = 0;
    for (int c = 0; c < CLIP_COUNT; ++c) {
        SCOPED_TRACE(c);
        const Clip& clip = clips()[c];
        EXPECT_EQ(clip.frame_count, ClipFrameCounts[c]);
        EXPECT_EQ(clip.frames, clip_file(c).data());
        EXPECT_EQ(clip.position, 0.0f);
        EXPECT_EQ(clip_file(c).size(), static_cast<std::size_t>(clip.frame_count) * CLIP_FRAME_BYTES);
        total += static_cast<long>(clip_file(c).size());
    }
    EXPECT_EQ(total, 4584000);
}

// The clip player shows frames in ping-pong order and cross-fades each step into the next, so neighbours in
// that order must differ by a small motion, not by a new picture, and no frame may be empty or all white.
TEST(Clips, FramesChangeLittleFromStepToStepInPlayOrder)
{
    constexpr int PIXELS = CANVAS_WIDTH * CANVAS_HEIGHT;
    for (int c = 0; c < CLIP_COUNT; ++c) {
        const int n = clips()[c].frame_count;
        const std::uint8_t* frames = clips()[c].frames;
        for (int m = 0; m < n; ++m) {
            const int a = play_order_frame(m, n);
            const int b = play_order_frame((m + 1) % n, n);
            SCOPED_TRACE(testing::Message() << "clip " << c << ", frames " << a << " and " << b);
            const int lit = lit_pixels(frames + a * CLIP_FRAME_BYTES);
            EXPECT_GT(lit, PIXELS / 100);
            EXPECT_LT(lit, PIXELS * 95 / 100);
            const std::uint8_t* frame_a = frames + a * CLIP_FRAME_BYTES;
            const std::uint8_t* frame_b = frames + b * CLIP_FRAME_BYTES;
            EXPECT_LT(differing_pixels(frame_a, frame_b), PIXELS / 8);
            EXPECT_LT(block_difference(frame_a, frame_b), 0.5);
        }
    }
}

}  // namespace
