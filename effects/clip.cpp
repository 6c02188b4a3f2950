// Clip player: one-bit frames in ping-pong order, cross-faded by the fraction of a float position.
#include "effects/clip.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace {

constexpr std::uint8_t CLIP_LIT = 254;           // a lit pixel before fading; two fades of it never pass 254
constexpr double MS_TO_POSITION = 0.025;         // 25 position units per second at speed 1.0
constexpr double WRAP_STEPS_PER_FRAME = 1000.0;  // a negative position moves up by 1000 x frame_count steps
constexpr int PIXELS_PER_BYTE = 8;
static_assert(CLIP_FRAME_BYTES * PIXELS_PER_BYTE == CANVAS_SIZE);

// BitExpandTable[b][k]: CLIP_LIT when bit k of b is set (bit 0 is the leftmost pixel of the byte), else 0.
using BitExpandTable = std::array<std::array<std::uint8_t, PIXELS_PER_BYTE>, 256>;
constexpr BitExpandTable build_bit_expand_table()
{
    BitExpandTable table{};
    for (int b = 0; b < 256; ++b) {
        for (int k = 0; k < PIXELS_PER_BYTE; ++k) {
            table[b][k] = (b >> k) & 1 ? CLIP_LIT : 0;
        }
    }
    return table;
}
constexpr BitExpandTable BitExpand = build_bit_expand_table();

using FadeWeights = std::array<std::uint8_t, 256>;

struct ClipPlayer {
    ClipState state;
    std::int32_t last_ms = 0;  // the argument of the previous draw_clip, whichever clip it drew
    FadeWeights fade_out{};    // entry i = trunc(i * (1 - w)), rebuilt on every call
    FadeWeights fade_in{};     // entry i = trunc(i * w)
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

void build_fade_weights(float w)
{
    const double fade_out = 1.0 - static_cast<double>(w);
    const double fade_in = static_cast<double>(w);
    for (int i = 0; i < 256; ++i) {
        player.fade_out[i] = static_cast<std::uint8_t>(static_cast<double>(i) * fade_out);
        player.fade_in[i] = static_cast<std::uint8_t>(static_cast<double>(i) * fade_in);
    }
}

template <bool ADD>
void blend_frames(Canvas& canvas, const std::uint8_t* frame_a, const std::uint8_t* frame_b)
{
    const FadeWeights& fade_out = player.fade_out;
    const FadeWeights& fade_in = player.fade_in;
    for (int i = 0; i < CLIP_FRAME_BYTES; ++i) {
        const auto& a = BitExpand[frame_a[i]];
        const auto& b = BitExpand[frame_b[i]];
        std::uint8_t* out = canvas.data() + i * PIXELS_PER_BYTE;
        for (int k = 0; k < PIXELS_PER_BYTE; ++k) {
            const int value = fade_out[a[k]] + fade_in[b[k]];
            if constexpr (ADD) {
                out[k] = static_cast<std::uint8_t>(std::min(255, out[k] + value));
            } else {
                out[k] = static_cast<std::uint8_t>(value);
            }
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

    build_fade_weights(static_cast<float>(static_cast<double>(p) - low));

    const std::uint8_t* a = clip.frames + static_cast<std::ptrdiff_t>(frame_a) * CLIP_FRAME_BYTES;
    const std::uint8_t* b = clip.frames + static_cast<std::ptrdiff_t>(frame_b) * CLIP_FRAME_BYTES;
    if (mode == 0) {
        blend_frames<true>(canvas, a, b);
    } else {
        blend_frames<false>(canvas, a, b);
    }
}
