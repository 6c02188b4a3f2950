// Small helpers shared by the effect tests.
#pragma once

#include <cstdint>
#include <memory>

#include "effects/canvas.h"

// Canvases live on the heap, each in its own block, so that AddressSanitizer sees a write or read past either
// end.
inline std::unique_ptr<Canvas> make_canvas(std::uint8_t value = 0)
{
    auto canvas = std::make_unique<Canvas>();
    canvas->fill(value);
    return canvas;
}

inline std::uint8_t& at(Canvas& canvas, int x, int y)
{
    return canvas[y * CANVAS_WIDTH + x];
}
inline std::uint8_t at(const Canvas& canvas, int x, int y)
{
    return canvas[y * CANVAS_WIDTH + x];
}
