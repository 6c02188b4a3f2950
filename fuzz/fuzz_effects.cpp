// Fuzz target: the effects with arbitrary arguments, in sequences of up to MAX_OPS calls on shared canvases.
//
// Input: one byte that patterns the canvases, then operations, each an opcode byte (modulo EFFECT_OP_COUNT)
// and its arguments (fuzz_input.h reads them, little-endian):
//   clip      i32 frame_count, u8 frame fill, f32 position, f32 speed, u8 flip, i32 ms, i32 mode
//   picture   i32 x, i32 y, i32 picture, i32 clock
//   blur      u16 source bytes, u16 destination bytes, i32 source column, source row, destination column,
//             destination row, width, height, stride, radius
//   rotozoom  i32 column zoom, i32 row zoom, i32 angle
//   glow      i32 block, i32 gain, i32 offset (gain and offset taken as not negative)
//   dust      i32 clock (taken as not negative)
//   roll      f32 position (a negative or non-finite one taken as its magnitude or 0)
//   lens      i32 clock (taken as not negative), i32 threshold
//   zoom      u8 clear first (low bit), i32 zoom, i32 angle: the feedback zoomer on canvas A
// Beyond the sanitizers, each call is checked against what its header promises: a refused call writes
// nothing, the overlay only sets bits, the glow never darkens, the blur writes its rectangle alone and
// matches the window sum worked out directly.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "assets/assets.h"
#include "common/random.h"
#include "effects/blur.h"
#include "effects/canvas.h"
#include "effects/clip.h"
#include "effects/dust.h"
#include "effects/effect_tables.h"
#include "effects/glow.h"
#include "effects/lens.h"
#include "effects/picture.h"
#include "effects/roll.h"
#include "effects/zoomer.h"
#include "fuzz/fuzz_input.h"

namespace {

constexpr int MAX_OPS = 16;
constexpr std::int32_t MAX_CLIP_FRAMES = 80;  // the longest clip of the show
constexpr std::int64_t MAX_REFERENCE_WORK = 1 << 21;

struct Canvases {
    Canvas a{};
    Canvas b{};
};
Canvases canvases;

void require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz_effects: %s\n", what);
        std::abort();
    }
}

// An exact-size heap buffer, so that AddressSanitizer sees any access past either end.
std::unique_ptr<std::uint8_t[]> make_buffer(std::size_t size, std::uint8_t fill)
{
    auto buffer = std::make_unique<std::uint8_t[]>(size);
    for (std::size_t i = 0; i < size; ++i) {
        buffer[i] = static_cast<std::uint8_t>(fill * (i + 1) + (i >> 8));
    }
    return buffer;
}

void run_clip(FuzzInput& in)
{
    std::int32_t frame_count = in.take_i32();
    if (frame_count > MAX_CLIP_FRAMES) {
        frame_count = 1 + frame_count % MAX_CLIP_FRAMES;
    }
    const std::uint8_t fill = in.take_u8();
    const float position = in.take_float();
    const float speed = in.take_float();
    const bool flip = (in.take_u8() & 1) != 0;
    const std::int32_t ms = in.take_i32();
    const std::int32_t mode = in.take_i32();

    // A refused clip gets a one-byte frame buffer: any frame read would overrun it.
    const std::size_t bytes = frame_count >= 1 ? std::size_t(frame_count) * CLIP_FRAME_BYTES : 1;
    const auto frames = make_buffer(bytes, fill);
    Clip clip{position, frames.get(), frame_count};
    set_clip_speed(speed);
    if (flip) {
        flip_clip_direction();
    }
    const Canvas before = canvases.a;
    draw_clip(canvases.a, clip, ms, mode);
    if (frame_count < 1) {
        require(canvases.a == before, "draw_clip changed the canvas for a clip with no frames");
        require(std::bit_cast<std::uint32_t>(clip.position) == std::bit_cast<std::uint32_t>(position),
                "draw_clip moved a clip with no frames");
    } else {
        require(std::isfinite(clip.position) && clip.position >= 0.0f, "draw_clip left a negative position");
    }
}

void run_picture(FuzzInput& in)
{
    const std::int32_t x = in.take_i32();
    const std::int32_t y = in.take_i32();
    const std::int32_t picture = in.take_i32();
    const std::int32_t clock = in.take_i32();
    const Canvas before = canvases.a;
    draw_picture(canvases.a, x, y, picture, clock);
    for (int i = 0; i < CANVAS_SIZE; ++i) {
        require((canvases.a[i] & before[i]) == before[i], "draw_picture cleared a bit");
    }
    if (picture < 0 || picture >= PICTURE_COUNT) {
        require(canvases.a == before, "draw_picture drew a picture that does not exist");
    }
}

// The blur of one column worked out by its definition: out[y] is the sum of in[k] / r over the window.
void check_blur(const std::uint8_t* source, const std::uint8_t* destination, std::int64_t source_column,
                std::int64_t source_row, std::int64_t destination_column, std::int64_t destination_row,
                std::int64_t width, std::int64_t height, std::int64_t stride, std::int64_t radius)
{
    const std::int64_t h = radius >> 1;
    for (std::int64_t c = 0; c < width; ++c) {
        for (std::int64_t y = 0; y < height; ++y) {
            std::int64_t sum = 0;
            const std::int64_t first = std::max<std::int64_t>(0, y + h - radius + 1);
            const std::int64_t last = std::min<std::int64_t>(height - 1, y + h);
            for (std::int64_t k = first; k <= last; ++k) {
                sum += source[(source_row + k) * stride + source_column + c] / radius;
            }
            require(destination[(destination_row + y) * stride + destination_column + c] == sum,
                    "blur_vertical differs from the window sum");
        }
    }
}

void run_blur(FuzzInput& in)
{
    const std::size_t source_bytes = in.take_u16();
    const std::size_t destination_bytes = in.take_u16();
    const std::int32_t source_column = in.take_i32();
    const std::int32_t source_row = in.take_i32();
    const std::int32_t destination_column = in.take_i32();
    const std::int32_t destination_row = in.take_i32();
    const std::int32_t width = in.take_i32();
    const std::int32_t height = in.take_i32();
    const std::int32_t stride = in.take_i32();
    const std::int32_t radius = in.take_i32();

    const auto source = make_buffer(source_bytes, 0x5D);
    const auto destination = make_buffer(destination_bytes, 0xA3);
    const std::vector<std::uint8_t> before(destination.get(), destination.get() + destination_bytes);
    const bool done =
        blur_vertical({source.get(), source_bytes}, {destination.get(), destination_bytes}, source_column,
                      source_row, destination_column, destination_row, width, height, stride, radius);
    if (!done) {
        require(std::equal(before.begin(), before.end(), destination.get()), "a refused blur_vertical wrote");
        return;
    }
    require(radius >= 1 && radius <= BLUR_MAX_RADIUS && radius <= height, "blur_vertical took a bad radius");
    if (stride <= 0) {
        require(std::equal(before.begin(), before.end(), destination.get()),
                "blur_vertical wrote with a stride that is not positive");
        return;
    }
    // Accepted: everything outside the destination rectangle is as it was.
    for (std::size_t i = 0; i < destination_bytes; ++i) {
        const auto row = static_cast<std::int64_t>(i) / stride - destination_row;
        const auto column = static_cast<std::int64_t>(i) % stride - destination_column;
        const bool inside = row >= 0 && row < height && column >= 0 && column < width;
        if (!inside) {
            require(destination[i] == before[i], "blur_vertical wrote outside its rectangle");
        }
    }
    if (std::int64_t{width} * height * radius <= MAX_REFERENCE_WORK) {
        check_blur(source.get(), destination.get(), source_column, source_row, destination_column,
                   destination_row, width, height, stride, radius);
    }
}

void run_rotozoom(FuzzInput& in)
{
    const std::int32_t column_zoom = in.take_i32();
    const std::int32_t row_zoom = in.take_i32();
    const std::int32_t angle = in.take_i32();
    rotozoom(canvases.b, canvases.a, column_zoom, row_zoom, angle);
}

void run_glow(FuzzInput& in)
{
    const std::int32_t block = in.take_i32();
    const std::int32_t gain = in.take_i32() & 0x7FFFFFFF;
    const std::int32_t offset = in.take_i32() & 0x7FFFFFFF;
    const Canvas before = canvases.a;
    mosaic_glow(canvases.a, block, gain, offset);
    for (int i = 0; i < CANVAS_SIZE; ++i) {
        require(canvases.a[i] >= before[i], "mosaic_glow darkened a pixel");
    }
    if (block <= 0 || CANVAS_WIDTH % block != 0) {
        require(canvases.a == before, "mosaic_glow changed the canvas for a block that does not divide 320");
    }
}

void run_roll(FuzzInput& in)
{
    float position = std::fabs(in.take_float());
    if (!std::isfinite(position)) {
        position = 0.0f;
    }
    picture_roll(canvases.b, canvases.a, position);
}

void build_tables_once()
{
    static const bool built = [] {
        build_effect_tables();
        return true;
    }();
    (void)built;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    build_tables_once();
    // Each input starts from the same state, so that a finding replays alone.
    reset_clip_player();
    clear_feedback();
    seed_random(1);
    FuzzInput in(data, size);
    const std::uint8_t pattern = in.take_u8();
    for (int i = 0; i < CANVAS_SIZE; ++i) {
        canvases.a[i] = static_cast<std::uint8_t>(pattern * i + (i >> 9));
        canvases.b[i] = static_cast<std::uint8_t>(pattern ^ i);
    }
    for (int op = 0; op < MAX_OPS && !in.empty(); ++op) {
        switch (in.take_u8() % EFFECT_OP_COUNT) {
            case OP_CLIP:
                run_clip(in);
                break;
            case OP_PICTURE:
                run_picture(in);
                break;
            case OP_BLUR:
                run_blur(in);
                break;
            case OP_ROTOZOOM:
                run_rotozoom(in);
                break;
            case OP_GLOW:
                run_glow(in);
                break;
            case OP_DUST:
                dust_and_scratches(canvases.a, in.take_i32() & 0x7FFFFFFF);
                break;
            case OP_ROLL:
                run_roll(in);
                break;
            case OP_ZOOM_FEEDBACK: {
                if ((in.take_u8() & 1) != 0) {
                    clear_feedback();
                }
                const std::int32_t zoom = in.take_i32();
                zoom_feedback(canvases.a, zoom, in.take_i32());
                break;
            }
            case OP_LENS: {
                const std::int32_t clock = in.take_i32() & 0x7FFFFFFF;
                draw_lens(canvases.a, clock, in.take_i32());
                break;
            }
            default:
                break;
        }
    }
    return 0;
}
