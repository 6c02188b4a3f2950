// The grey palette and the doubling of a canvas onto surface lines, with dimmed odd lines and black bands.
#include "show/presenter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

std::uint32_t pixel_at(const std::vector<std::uint8_t>& pixels, int pitch, int x, int y)
{
    std::uint32_t value;
    std::memcpy(&value, pixels.data() + static_cast<std::size_t>(y) * pitch + x * 4, sizeof value);
    return value;
}

// The expectations fit gain * i - offset, clamped to 0..255 and repeated in three bytes. For
// example, 2*5 - 10 = 0, 2*6 - 10 = 2, 2*132 - 10 = 254, and 2*133 - 10 = 256, which clamps to
// 255.
TEST(Presenter, GreyPaletteClampsGainAndOffset)
{
    build_grey_palette(2, 10);
    const Palette& p = grey_palette();
    EXPECT_EQ(p[0], 0u);
    EXPECT_EQ(p[5], 0u);
    EXPECT_EQ(p[6], 2u * 0x010101u);
    EXPECT_EQ(p[132], 254u * 0x010101u);
    for (int i = 133; i < 256; ++i) {
        EXPECT_EQ(p[i], 255u * 0x010101u) << i;
    }
    // Gain 1 and offset 0 must give the plain ramp, with entry i equal to i in each of the three
    // low bytes.
    build_grey_palette(1, 0);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(grey_palette()[i], static_cast<std::uint32_t>(i) * 0x010101u) << i;
    }
}

// The canvas lands on lines 40..439 of a surface whose rows may be longer than 640 pixels; bands and the
// bytes past column 639 keep whatever they held.
class DrawCanvasLines : public testing::TestWithParam<int> {};

TEST_P(DrawCanvasLines, DoublesPixelsAndDimsOddLines)
{
    // The pitch is the byte length of one surface row, so it can be longer than the 640 pixels
    // drawn.
    const int pitch = GetParam();
    build_grey_palette(1, 0);
    // A value-initialised canvas is all zeros, so every pixel not set below draws palette entry 0,
    // black.
    Canvas canvas{};
    canvas[0] = 255;                         // row 0, column 0
    canvas[1] = 1;                           // row 0, column 1
    canvas[5 * CANVAS_WIDTH + 100] = 0x81;   // row 5, column 100
    canvas[199 * CANVAS_WIDTH + 319] = 200;  // row 199, column 319
    const std::uint8_t guard = 0xA5;
    // Every surface byte starts as the guard, so any byte the draw should leave alone can be
    // checked afterwards.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(pitch) * SCREEN_HEIGHT, guard);

    draw_canvas_lines(canvas, pixels.data(), pitch);

    struct Expect {
        int x, y;
        std::uint32_t value;
    };
    const Expect expected[] = {
        {0, 40, 0x00FFFFFF},
        {1, 40, 0x00FFFFFF},
        {0, 41, 0x007F7F7F},
        {1, 41, 0x007F7F7F},
        {2, 40, 0x00010101},
        {3, 40, 0x00010101},
        {2, 41, 0},
        {3, 41, 0},
        {4, 40, 0},
        {4, 41, 0},
        {200, 50, 0x00818181},
        {201, 50, 0x00818181},
        {200, 51, 0x00404040},
        {201, 51, 0x00404040},
        {638, 438, 0x00C8C8C8},
        {639, 438, 0x00C8C8C8},
        {638, 439, 0x00646464},
        {639, 439, 0x00646464},
    };
    for (const Expect& e : expected) {
        EXPECT_EQ(pixel_at(pixels, pitch, e.x, e.y), e.value) << "pixel " << e.x << "," << e.y;
    }
    // Band lines must keep every byte. Canvas lines must keep the bytes from SCREEN_PITCH up to
    // the row's pitch.
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        const bool band = y < 40 || y >= 440;
        const int first_untouched = band ? 0 : SCREEN_PITCH;
        for (int b = first_untouched; b < pitch; ++b) {
            ASSERT_EQ(pixels[static_cast<std::size_t>(y) * pitch + b], guard)
                << "line " << y << " byte " << b;
        }
    }
}

// The pitches are a packed row, one pixel more, a large round pitch, and 2562. Because 2562 is not
// a multiple of 4, every other row starts on a 2-byte boundary.
INSTANTIATE_TEST_SUITE_P(Pitches, DrawCanvasLines,
                         testing::Values(SCREEN_PITCH, SCREEN_PITCH + 4, 4096, 2562));

// Every pixel of a canvas holding every value, against the palette looked up one pixel at a time, by every
// path this machine has: the show's own palette and others, at a packed pitch and at one that leaves rows
// unaligned.
TEST(DrawCanvasLines, EveryPixelIsItsPaletteColourDoubledAndDimmed)
{
    const struct {
        PresentPath path;
        std::int32_t gain, offset;
    } palettes[] = {{PresentPath::lookup, 1, 0},
                    {PresentPath::vector, 1, 0},
                    {PresentPath::wide, 1, 0},
                    {PresentPath::wide, 2, 10},
                    {PresentPath::wide, 1, 1}};
    for (const auto& palette : palettes) {
        // set_present_path returns the path it actually selected. When that differs from the one
        // asked for, this machine lacks the path and the case is skipped.
        if (set_present_path(palette.path) != palette.path) {
            continue;  // not on this machine
        }
        build_grey_palette(palette.gain, palette.offset);
        Canvas canvas{};
        // A linear congruential sequence fills the canvas with pseudo-random bytes taken from the
        // seed's upper bits.
        std::uint32_t seed = 12345;
        for (std::uint8_t& value : canvas) {
            seed = seed * 1103515245u + 12345u;
            value = static_cast<std::uint8_t>(seed >> 23);
        }
        // Writing every value v at index 7v makes sure each of the 256 palette entries is drawn at
        // least once, whatever the random fill gave.
        for (int v = 0; v < 256; ++v) {
            canvas[static_cast<std::size_t>(v) * 7] = static_cast<std::uint8_t>(v);
        }
        // Pitch 2563 is odd, so most rows start at a byte address that is not 4-aligned.
        for (const int pitch : {SCREEN_PITCH, 2563}) {
            std::vector<std::uint8_t> pixels(static_cast<std::size_t>(pitch) * SCREEN_HEIGHT, 0xA5);
            draw_canvas_lines(canvas, pixels.data(), pitch);
            for (int r = 0; r < CANVAS_HEIGHT; ++r) {
                for (int x = 0; x < SCREEN_WIDTH; ++x) {
                    // The reference colour is looked up directly from canvas column x / 2, because
                    // each canvas pixel covers two surface columns.
                    const std::uint32_t colour = grey_palette()[canvas[r * CANVAS_WIDTH + x / 2]];
                    ASSERT_EQ(pixel_at(pixels, pitch, x, 40 + 2 * r), colour)
                        << "path " << static_cast<int>(palette.path) << " gain " << palette.gain << " pitch "
                        << pitch << " pixel " << x << "," << 40 + 2 * r;
                    ASSERT_EQ(pixel_at(pixels, pitch, x, 41 + 2 * r), dimmed_pixel(colour))
                        << "path " << static_cast<int>(palette.path) << " gain " << palette.gain << " pitch "
                        << pitch << " pixel " << x << "," << 41 + 2 * r;
                }
            }
            for (int y = 0; y < SCREEN_HEIGHT; ++y) {
                const int first_untouched = y < 40 || y >= 440 ? 0 : SCREEN_PITCH;
                for (int b = first_untouched; b < pitch; ++b) {
                    ASSERT_EQ(pixels[static_cast<std::size_t>(y) * pitch + b], 0xA5)
                        << "path " << static_cast<int>(palette.path) << " line " << y << " byte " << b;
                }
            }
        }
    }
    // The path and the palette are shared settings that outlive this test, so the wide path and
    // the identity palette are put back.
    set_present_path(PresentPath::wide);
    build_grey_palette(1, 0);
}

}  // namespace
