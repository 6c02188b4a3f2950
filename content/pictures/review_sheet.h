// Review sheets: grey images that pictures and frame numbers are pasted into, for people to look at.
#pragma once

#include <cstdint>
#include <vector>

// A sheet of width x height grey pixels, row 0 first.
struct Sheet {
    int width;
    int height;
    std::vector<std::uint8_t> pixels;
    Sheet(int w, int h, std::uint8_t ground)
        : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, ground)
    {
    }
    void set(int x, int y, std::uint8_t v) { pixels[static_cast<std::size_t>(y) * width + x] = v; }
};

// Writes a non-negative number in light grey digits of a 3 x 5 pixel font, each pixel scale x scale, with its
// top-left corner at (x, y); a digit takes 4 x scale columns.
void draw_number(Sheet& sheet, int x, int y, int number, int scale);
