// The 320 x 200 grey-scale buffer that every effect draws into or filters.
#pragma once

#include <array>
#include <cstdint>

constexpr int CANVAS_WIDTH = 320;
constexpr int CANVAS_HEIGHT = 200;
constexpr int CANVAS_SIZE = CANVAS_WIDTH * CANVAS_HEIGHT;  // 64000 bytes, stride CANVAS_WIDTH

// Row-major 8-bit intensities, 0 black and 255 white.
using Canvas = std::array<std::uint8_t, CANVAS_SIZE>;
