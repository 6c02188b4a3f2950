// The show's embedded content: the module, the ten clips, the caption strip, the smoke texture, the speck
// masks. Everything is data of the executable; nothing is opened at run time.
#pragma once

#include <cstdint>
#include <span>

// The tracker module, whole, in writable memory: the loader converts its patterns in place. At least
// MODULE_IMAGE_PADDING zero bytes follow it, so a sample that loops to the image's end reads 0 past it.
constexpr std::uint32_t MODULE_IMAGE_SIZE = 731764;
constexpr std::uint32_t MODULE_IMAGE_PADDING = 16;
std::uint8_t* module_image();

// One one-bit animation clip. position is in frame steps (advanced by the clip player, reset by the show);
// frames holds frame_count frames of CLIP_FRAME_BYTES back to back.
struct Clip {
    float position;
    const std::uint8_t* frames;
    std::int32_t frame_count;
};
constexpr int CLIP_COUNT = 10;
constexpr int CLIP_ROW_BYTES = 40;                      // 320 pixels, bit 0 the leftmost of its byte
constexpr int CLIP_FRAME_BYTES = CLIP_ROW_BYTES * 200;  // 8000
constexpr std::int32_t ClipFrameCounts[CLIP_COUNT] = {63, 35, 10, 20, 45, 80, 80, 80, 80, 80};

// The ten clip records, indexed 0..CLIP_COUNT-1. Main thread only.
Clip* clips();

// The caption strip: eleven pictures stacked, rows PictureRowTable[p] .. PictureRowTable[p + 1] - 1.
constexpr int PICTURE_STRIP_WIDTH = 207;
constexpr int PICTURE_STRIP_HEIGHT = 337;
constexpr int PICTURE_COUNT = 11;
constexpr std::int32_t PictureRowTable[PICTURE_COUNT + 1] = {0,   33,  60,  88,  124, 148,
                                                             178, 203, 230, 264, 302, 335};
const std::uint8_t* picture_strip_pixels();  // PICTURE_STRIP_WIDTH x PICTURE_STRIP_HEIGHT, row 0 first

// The smoke texture under the lens, values 0..182.
constexpr int LENS_TEXTURE_SIZE = 256;
const std::uint8_t* lens_texture_pixels();  // 256 x 256, row 0 first

// The two 4 x 4 speck shapes of the film dust, rows top to bottom, 1 for a cell of the speck.
constexpr std::uint8_t SpeckMask[2][16] = {
    {0, 1, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1, 0},
    {0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 1, 0, 1, 0, 0, 0},
};

// The content as the files it was built from (TGA images with header and footer, the module before its
// patterns are converted), for tools that write it out.
// module_file() is the image itself: it holds the file as built until pt_load converts its patterns.
std::span<const std::uint8_t> module_file();
std::span<const std::uint8_t> picture_strip_file();
std::span<const std::uint8_t> lens_texture_file();
std::span<const std::uint8_t> clip_file(int clip);
