// The fixed references to the embedded content (the bytes themselves are linked in by embed.S).
#include "assets/assets.h"

#include <cstddef>

extern "C" {
// The module's symbols are writable, unlike the others, because module_image hands out a mutable
// pointer for the loader to convert patterns in place. module_file spans the same bytes, so once
// those patterns are converted it no longer shows the file as it was built.
extern std::uint8_t vesperine_module_begin[], vesperine_module_end[];
extern const std::uint8_t vesperine_texture_begin[], vesperine_texture_end[];
extern const std::uint8_t vesperine_strip_begin[], vesperine_strip_end[];
// Each use declares the begin and end symbols of one clip. For example, VESPERINE_CLIP(3) declares
// vesperine_clip3_begin and vesperine_clip3_end. The ten uses match CLIP_COUNT.
#define VESPERINE_CLIP(n) extern const std::uint8_t vesperine_clip##n##_begin[], vesperine_clip##n##_end[]
VESPERINE_CLIP(0);
VESPERINE_CLIP(1);
VESPERINE_CLIP(2);
VESPERINE_CLIP(3);
VESPERINE_CLIP(4);
VESPERINE_CLIP(5);
VESPERINE_CLIP(6);
VESPERINE_CLIP(7);
VESPERINE_CLIP(8);
VESPERINE_CLIP(9);
#undef VESPERINE_CLIP
}

namespace {

// The pixel accessors step past this many leading bytes of each TGA image. The file accessors keep
// them.
constexpr std::size_t TGA_HEADER_BYTES = 18;

// The whole linked extent of one clip's file, read only by clip_file. ClipTable keeps just the
// start and takes its frame count from ClipFrameCounts, not from these bounds.
struct ClipBytes {
    const std::uint8_t* begin;
    const std::uint8_t* end;
};
const ClipBytes ClipFiles[CLIP_COUNT] = {
    {vesperine_clip0_begin, vesperine_clip0_end}, {vesperine_clip1_begin, vesperine_clip1_end},
    {vesperine_clip2_begin, vesperine_clip2_end}, {vesperine_clip3_begin, vesperine_clip3_end},
    {vesperine_clip4_begin, vesperine_clip4_end}, {vesperine_clip5_begin, vesperine_clip5_end},
    {vesperine_clip6_begin, vesperine_clip6_end}, {vesperine_clip7_begin, vesperine_clip7_end},
    {vesperine_clip8_begin, vesperine_clip8_end}, {vesperine_clip9_begin, vesperine_clip9_end},
};

// Every clip starts at position 0. The array is mutable because the clip player advances position
// and the show resets it; clips() hands out this array itself.
Clip ClipTable[CLIP_COUNT] = {
    {0.0f, vesperine_clip0_begin, ClipFrameCounts[0]}, {0.0f, vesperine_clip1_begin, ClipFrameCounts[1]},
    {0.0f, vesperine_clip2_begin, ClipFrameCounts[2]}, {0.0f, vesperine_clip3_begin, ClipFrameCounts[3]},
    {0.0f, vesperine_clip4_begin, ClipFrameCounts[4]}, {0.0f, vesperine_clip5_begin, ClipFrameCounts[5]},
    {0.0f, vesperine_clip6_begin, ClipFrameCounts[6]}, {0.0f, vesperine_clip7_begin, ClipFrameCounts[7]},
    {0.0f, vesperine_clip8_begin, ClipFrameCounts[8]}, {0.0f, vesperine_clip9_begin, ClipFrameCounts[9]},
};

// The length is end minus begin, so symbols that coincide give an empty span.
std::span<const std::uint8_t> bytes(const std::uint8_t* begin, const std::uint8_t* end)
{
    return {begin, static_cast<std::size_t>(end - begin)};
}

}  // namespace

std::uint8_t* module_image()
{
    return vesperine_module_begin;
}
Clip* clips()
{
    return ClipTable;
}
const std::uint8_t* picture_strip_pixels()
{
    return vesperine_strip_begin + TGA_HEADER_BYTES;
}
const std::uint8_t* lens_texture_pixels()
{
    return vesperine_texture_begin + TGA_HEADER_BYTES;
}

std::span<const std::uint8_t> module_file()
{
    return bytes(vesperine_module_begin, vesperine_module_end);
}
std::span<const std::uint8_t> picture_strip_file()
{
    return bytes(vesperine_strip_begin, vesperine_strip_end);
}
std::span<const std::uint8_t> lens_texture_file()
{
    return bytes(vesperine_texture_begin, vesperine_texture_end);
}
// clip goes straight into ClipFiles as an index, so it must lie in 0..CLIP_COUNT-1.
std::span<const std::uint8_t> clip_file(int clip)
{
    return bytes(ClipFiles[clip].begin, ClipFiles[clip].end);
}
