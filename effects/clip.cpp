// Clip player: one-bit frames in ping-pong order, cross-faded by the fraction of a float position.
#include "effects/clip.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

constexpr std::uint8_t CLIP_LIT = 254;           // a lit pixel before fading; two fades of it never pass 254
constexpr double MS_TO_POSITION = 0.025;         // 25 position units per second at speed 1.0
constexpr double WRAP_STEPS_PER_FRAME = 1000.0;  // a negative position moves up by 1000 x frame_count steps
constexpr int PIXELS_PER_BYTE = 8;
static_assert(CLIP_FRAME_BYTES * PIXELS_PER_BYTE == CANVAS_SIZE);

// Eight pixels, those of one frame byte, as one 64-bit word: pixel k in the word's k-th byte in memory.
using PixelWord = std::uint64_t;
static_assert(sizeof(PixelWord) == PIXELS_PER_BYTE);
constexpr PixelWord EVERY_BYTE = 0x0101010101010101u;  // a byte value times this fills all eight pixels
constexpr PixelWord LOW_SEVEN_BITS = 0x7f7f7f7f7f7f7f7fu;
constexpr PixelWord TOP_BITS = 0x8080808080808080u;

// BitMask[b]: 0xff in the pixels whose bit is set in b (bit 0 is the leftmost pixel of the byte), else 0.
using BitMaskTable = std::array<PixelWord, 256>;
constexpr BitMaskTable build_bit_mask_table()
{
    BitMaskTable table{};
    for (int b = 0; b < 256; ++b) {
        std::array<std::uint8_t, PIXELS_PER_BYTE> pixels{};
        for (int k = 0; k < PIXELS_PER_BYTE; ++k) {
            pixels[static_cast<std::size_t>(k)] = (b >> k) & 1 ? 0xff : 0;
        }
        // std::bit_cast, spelled as the compiler builtin behind it: the web build's C++ library lacks it.
        table[static_cast<std::size_t>(b)] = __builtin_bit_cast(PixelWord, pixels);
    }
    return table;
}
constexpr BitMaskTable BitMask = build_bit_mask_table();

// Each byte x + y, or 255 where that passes 255: the sum of the low seven bits, the top bits added without
// carry, and every byte whose top bit carried out set to 255.
constexpr PixelWord add_saturated(PixelWord x, PixelWord y)
{
    const PixelWord sum = ((x & LOW_SEVEN_BITS) + (y & LOW_SEVEN_BITS)) ^ ((x ^ y) & TOP_BITS);
    const PixelWord carried = ((x & y) | ((x | y) & ~sum)) & TOP_BITS;
    return sum | ((carried >> 7) * 0xff);
}

struct ClipPlayer {
    ClipState state;
    std::int32_t last_ms = 0;  // the argument of the previous draw_clip, whichever clip it drew
};
ClipPlayer player;

// Step m of n (0 <= m < n) in ping-pong order: up through the even frames, back down through the odd ones.
std::int64_t ping_pong_frame(std::int64_t m, std::int64_t n)
{
    return 2 * m < n ? 2 * m : 2 * n - 2 * m - 1;
}

// The new position: the advance in double, rounded to float, then moved up by whole cycles while negative.
float advance_position(float position, std::int64_t dt_ms, std::int32_t frame_count)
{
    const ClipState& s = player.state;
    float p = static_cast<float>(
        static_cast<double>(position) +
        ((static_cast<double>(s.speed) * static_cast<double>(dt_ms)) * static_cast<double>(s.direction)) *
            MS_TO_POSITION);
    // Only a non-finite speed or a corrupt record gets here; there is no frame to show for it, so start over.
    if (!std::isfinite(p)) {
        return 0.0f;
    }
    const double cycle = static_cast<double>(frame_count) * WRAP_STEPS_PER_FRAME;
    if (p < 0.0f) {
        p = static_cast<float>(static_cast<double>(p) + cycle);
    }
    // Still negative only after a backward step of more than one cycle. Adding the cycle again until the
    // position is not negative would be exact here (the cycle is a multiple of 8, every float below 2^27 a
    // multiple of its spacing); the remainder gives that same result in one step, and stays finite in time
    // for any magnitude.
    if (p < 0.0f) {
        double r = std::fmod(static_cast<double>(p), cycle);
        p = static_cast<float>(r < 0.0 ? r + cycle : 0.0);
    }
    return p;
}

// A lit pixel of a frame faded by weight, truncated: trunc(254 x weight). An unlit one fades to 0.
std::uint8_t faded_lit(double weight)
{
    return static_cast<std::uint8_t>(static_cast<double>(CLIP_LIT) * weight);
}

// Frame a faded out by 1 - w plus frame b faded in by w, a byte (eight pixels) at a time. The two fades of a
// lit pixel sum to at most 254, so no pixel's sum carries into the next.
template <bool ADD>
void blend_frames(Canvas& canvas, const std::uint8_t* frame_a, const std::uint8_t* frame_b, float w)
{
    const PixelWord lit_a = faded_lit(1.0 - static_cast<double>(w)) * EVERY_BYTE;
    const PixelWord lit_b = faded_lit(static_cast<double>(w)) * EVERY_BYTE;
    for (int i = 0; i < CLIP_FRAME_BYTES; ++i) {
        const PixelWord value = (BitMask[frame_a[i]] & lit_a) + (BitMask[frame_b[i]] & lit_b);
        std::uint8_t* out = canvas.data() + i * PIXELS_PER_BYTE;
        if constexpr (ADD) {
            PixelWord under;
            std::memcpy(&under, out, sizeof under);
            const PixelWord sum = add_saturated(under, value);
            std::memcpy(out, &sum, sizeof sum);
        } else {
            std::memcpy(out, &value, sizeof value);
        }
    }
}

}  // namespace

void set_clip_speed(float speed)
{
    player.state.speed = speed;
}

// Unary minus on a float flips its sign bit and nothing else.
void flip_clip_direction()
{
    player.state.direction = -player.state.direction;
}

void rewind_clip(Clip& clip)
{
    clip.position = 0.0f;
}

const ClipState& clip_state()
{
    return player.state;
}

void reset_clip_player()
{
    player = ClipPlayer{};
}

void draw_clip(Canvas& canvas, Clip& clip, std::int32_t ms, std::int32_t mode)
{
    if (clip.frame_count < 1 || clip.frames == nullptr) {
        return;
    }
    const std::int64_t dt_ms = static_cast<std::int64_t>(ms) - player.last_ms;
    player.last_ms = ms;

    const float p = advance_position(clip.position, dt_ms, clip.frame_count);
    clip.position = p;

    // p is finite and not negative, so the remainders (exact in double) lie in 0 .. n - 1 for any magnitude.
    const double n = clip.frame_count;
    const double low = std::floor(static_cast<double>(p));
    const double high = std::ceil(static_cast<double>(p));
    const auto step_a = static_cast<std::int64_t>(std::fmod(low, n));
    const auto step_b = static_cast<std::int64_t>(std::fmod(high, n));
    const std::int64_t frame_a = ping_pong_frame(step_a, clip.frame_count);
    const std::int64_t frame_b = ping_pong_frame(step_b, clip.frame_count);

    const auto w = static_cast<float>(static_cast<double>(p) - low);
    const std::uint8_t* a = clip.frames + static_cast<std::ptrdiff_t>(frame_a) * CLIP_FRAME_BYTES;
    const std::uint8_t* b = clip.frames + static_cast<std::ptrdiff_t>(frame_b) * CLIP_FRAME_BYTES;
    if (mode == 0) {
        blend_frames<true>(canvas, a, b, w);
    } else {
        blend_frames<false>(canvas, a, b, w);
    }
}
