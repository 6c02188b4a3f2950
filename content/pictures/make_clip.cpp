// Generates one film clip: paints its frames, dithers them to one bit and writes them back to back.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "assets/assets.h"
#include "content/pictures/clips.h"
#include "content/pictures/image_files.h"

namespace {

// Pairs the subject text printed by the usage list with the painter that draws that clip.
struct ClipRecipe {
    const char* subject;
    PaintFrame paint;
};
// Indexed by clip number, so the entries must stay in the same order as the clip numbers in
// clips.h and ClipFrameCounts.
const ClipRecipe ClipRecipes[CLIP_COUNT] = {
    {"a dancer in a spotlight", paint_dancer}, {"a turning torus", paint_torus},
    {"an eye that blinks", paint_eye},         {"gulls in flight", paint_birds},
    {"a pendulum clock", paint_clock},         {"a boat on the swell", paint_sea},
    {"a city at night", paint_city},           {"a flower opening", paint_flower},
    {"a tunnel of frames", paint_tunnel},      {"a spiral of stars", paint_stars},
};
// Each dithered frame must fill exactly one clip-frame slot, so a reader can find frame f at f *
// CLIP_FRAME_BYTES.
static_assert(FRAME_BYTES == CLIP_FRAME_BYTES);

void print_usage(FILE* to)
{
    std::fprintf(to,
                 "usage: make_clip CLIP OUTPUT.bin\n"
                 "Writes clip CLIP (0..9) as one-bit 320 x 200 frames back to back, 8000 bytes each.\n");
    for (int c = 0; c < CLIP_COUNT; ++c) {
        std::fprintf(to, "  %d  %-24s %d frames\n", c, ClipRecipes[c].subject, ClipFrameCounts[c]);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        print_usage(stdout);
        return 0;
    }
    char* end = nullptr;
    // With argc != 3 strtol is skipped and end stays null, but the argc test below short-circuits
    // before end is read; "3x" or "" fail the end checks.
    const long clip = argc == 3 ? std::strtol(argv[1], &end, 10) : -1;
    if (argc != 3 || end == argv[1] || *end != 0 || clip < 0 || clip >= CLIP_COUNT) {
        print_usage(stderr);
        return 2;
    }
    const int frame_count = ClipFrameCounts[clip];
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(frame_count) * FRAME_BYTES);
    Raster raster(FRAME_WIDTH, FRAME_HEIGHT);
    for (int f = 0; f < frame_count; ++f) {
        // Painters expect a cleared raster, so each frame starts from black.
        raster.fill(0.0f);
        ClipRecipes[clip].paint(raster, f, frame_count);
        const Frame frame = dither_frame(raster);
        // Frames are stored in frame order; the player's ping-pong order is applied later.
        bytes.insert(bytes.end(), frame.begin(), frame.end());
    }
    return write_file("make_clip", argv[2], bytes) ? 0 : 1;
}
