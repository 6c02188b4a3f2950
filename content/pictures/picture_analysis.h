// Measures of what the show's pictures do to a viewer: flashing over large areas of the screen, and how well
// a caption stands out from the ground around its letters. Luminance is the relative luminance of the grey on
// the screen (sRGB), 0 for black and 1 for white.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "effects/canvas.h"

// The relative luminance of a canvas grey level shown as sRGB grey.
double relative_luminance(std::uint8_t grey);

// A rectangle of the canvas, in canvas pixels.
struct CanvasArea {
    const char* name;
    int x;
    int y;
    int width;
    int height;
};

// The areas watched for flashes: the two halves each way and the four quarters of the canvas.
inline constexpr std::array<CanvasArea, 8> FlashAreas = {{
    {"top half", 0, 0, 320, 100},
    {"bottom half", 0, 100, 320, 100},
    {"left half", 0, 0, 160, 200},
    {"right half", 160, 0, 160, 200},
    {"top-left quarter", 0, 0, 160, 100},
    {"top-right quarter", 160, 0, 160, 100},
    {"bottom-left quarter", 0, 100, 160, 100},
    {"bottom-right quarter", 160, 100, 160, 100},
}};

// The mean relative luminance of an area of a canvas.
double area_luminance(std::span<const std::uint8_t, CANVAS_SIZE> canvas, const CanvasArea& area);

// A flash, in the general flash threshold's terms, is a pair of opposing changes in luminance of
// FLASH_CHANGE or more where the darker state is below FLASH_DARK_BELOW; a picture may flash at most
// FLASH_LIMIT_PER_SECOND times in any one second.
inline constexpr double FLASH_CHANGE = 0.1;
inline constexpr double FLASH_DARK_BELOW = 0.8;
inline constexpr int FLASH_LIMIT_PER_SECOND = 3;

// Counts the transitions of one area's luminance, frame by frame. A transition is a change of FLASH_CHANGE or
// more from the last extreme, against the direction of the transition before it, whose darker end lies below
// FLASH_DARK_BELOW; small wobbles on the way do not split it. It is counted at the frame that completes it.
class FlashCounter {
public:
    explicit FlashCounter(int frames_per_second) : frames_per_second_(frames_per_second) {}

    // The luminance of the next frame.
    void add(double luminance);

    // The most transitions that any window of one second holds, and the frame at which the first such window
    // ends. Half the transitions are the flashes.
    int most_transitions_in_a_second() const { return most_; }
    int frame_of_most() const { return frame_of_most_; }
    double most_flashes_per_second() const { return most_ / 2.0; }
    int transitions() const { return static_cast<int>(transition_frames_.size()); }

private:
    int frames_per_second_;
    int frame_ = 0;
    int direction_ = 0;  // +1 after a rise, -1 after a fall, 0 before the first transition
    double low_ = 0.0;   // the extremes since the last transition
    double high_ = 0.0;
    std::vector<int> transition_frames_;
    std::size_t window_start_ = 0;  // first transition inside the one-second window ending now
    int most_ = 0;
    int frame_of_most_ = -1;
};

// The letters of a caption picture and the ground around them, as (column, row) offsets within the picture:
// the letters are the pixels that the lettering covers by half or more, the ring the blank pixels within
// RING_WIDTH pixels (counted as steps in any direction, diagonals too) of any lettering.
struct CaptionMask {
    static constexpr int RING_WIDTH = 3;
    std::vector<std::array<int, 2>> letters;
    std::vector<std::array<int, 2>> ring;
};

// The mask of a caption picture of width x height grey pixels, row 0 first, 0 for blank.
CaptionMask make_caption_mask(std::span<const std::uint8_t> picture, int width, int height);

// The contrast ratio of two luminances, (brighter + 0.05) / (darker + 0.05): 1 to 21.
double contrast_ratio(double a, double b);

// Mean luminance of the letters and of the ring of a caption whose picture's top-left pixel lies at canvas
// column x, row y; `row_of` maps a picture-placed canvas row to the row where it is seen, or -1 where it is
// not seen (the film gate's black gap). Pixels outside the canvas are left out.
struct CaptionLuminance {
    double letters = 0.0;
    double ring = 0.0;
    int letter_pixels = 0;  // pixels seen
    int ring_pixels = 0;
    double contrast() const { return contrast_ratio(letters, ring); }
};
CaptionLuminance caption_luminance(std::span<const std::uint8_t, CANVAS_SIZE> canvas, const CaptionMask& mask,
                                   int x, int y, std::span<const int, CANVAS_HEIGHT> row_of);

// The row map of a canvas seen as it is.
std::array<int, CANVAS_HEIGHT> rows_as_they_are();
// The row map of the picture roll at a position (in picture heights): source row r is seen at the row that
// the roll copies it to, and not at all in the gate's gap (rows 0..8 and 192..199 of the source).
std::array<int, CANVAS_HEIGHT> rows_through_the_roll(float position);
