// The frame presenter: the grey palette and the doubling of a canvas onto 640 x 480 screen pixels. The window
// gets them through show/live/window_presenter.h.
#pragma once

#include <array>
#include <cstdint>

#include "effects/canvas.h"

constexpr int SCREEN_WIDTH = 640;
constexpr int SCREEN_HEIGHT = 480;
constexpr int SCREEN_BYTES_PER_PIXEL = 4;
constexpr int SCREEN_PITCH = SCREEN_WIDTH * SCREEN_BYTES_PER_PIXEL;         // 2560 bytes, rows packed
constexpr int SCREEN_BAND_LINES = (SCREEN_HEIGHT - 2 * CANVAS_HEIGHT) / 2;  // 40 black lines above and below
static_assert(SCREEN_WIDTH == 2 * CANVAS_WIDTH && SCREEN_BAND_LINES == 40);

// 256 surface pixel values, one per intensity, each c * 0x010101 with the top byte 0.
using Palette = std::array<std::uint32_t, 256>;

// A screen pixel of a dimmed line: each colour byte of v halved (the mask drops the bit that the shift moves
// in from the next byte up), the top byte cleared.
constexpr std::uint32_t dimmed_pixel(std::uint32_t v)
{
    return (v >> 1) & 0x7F7F7Fu;
}

// Fills the palette: entry i = clamp(i * gain - offset, 0, 255) * 0x010101. Main thread, once at start-up.
void build_grey_palette(std::int32_t gain, std::int32_t offset);

// The palette as last built (all zero before). Main thread.
const Palette& grey_palette();

// The presenter's ways to the same pixels: the palette looked up a pixel at a time, the reference and the way
// of any palette but the identity; rows doubled in vectors (SSE2 on x86-64, NEON on 64-bit ARM); and rows
// doubled in AVX2 registers, eight pixels a store (x86-64 processors that have it).
enum class PresentPath { lookup, vector, wide };

// Presents by path from now on, or by the widest available below it; returns the path taken. The default is
// the widest available. Tests and benchmarks, main thread.
PresentPath set_present_path(PresentPath path);

// Writes the canvas into 640 x 480 pixels of 32 bits whose rows lie pitch_bytes apart: canvas row r on lines
// 40 + 2r (palette colour, each pixel doubled) and 41 + 2r (the same halved). Lines 0-39 and 440-479 are not
// touched. The capture writes its video frames with this; the window goes through present_canvas. Main
// thread.
void draw_canvas_lines(const Canvas& canvas, std::uint8_t* pixels, int pitch_bytes);
