// The additive feedback generator: r[i] = r[i - 31] + r[i - 3] (mod 2^32), each result r[i] >> 1. The 31
// words are seeded by the minimal standard generator (16807 x mod 2^31 - 1, by Schrage's method so that it
// stays in 32 bits) and the first 310 results are thrown away, as glibc's srandom does.
#include "common/random.h"

#include <array>

namespace {

constexpr int STATE_WORDS = 31;  // glibc's TYPE_3 degree
constexpr int TAP_DISTANCE = 3;  // glibc's TYPE_3 separation
constexpr int WARM_UP_DRAWS = 10 * STATE_WORDS;

struct RandomState {
    std::array<std::uint32_t, STATE_WORDS> words{};
    int front = TAP_DISTANCE;  // the word that receives the sum (glibc's fptr)
    int rear = 0;              // the word added to it (glibc's rptr)
    bool seeded = false;
};

RandomState state;

std::int32_t step()
{
    state.words[state.front] += state.words[state.rear];
    const std::uint32_t result = state.words[state.front] >> 1;
    state.front = (state.front + 1) % STATE_WORDS;
    state.rear = (state.rear + 1) % STATE_WORDS;
    return static_cast<std::int32_t>(result);
}

}  // namespace

void seed_random(std::uint32_t seed)
{
    // glibc keeps the seed in a signed 32-bit word; Schrage's step with the signed quotient and remainder
    // (both truncated toward zero) then gives the same words for seeds of 2^31 and above.
    auto word = static_cast<std::int32_t>(seed == 0 ? 1 : seed);
    state.words[0] = static_cast<std::uint32_t>(word);
    for (int i = 1; i < STATE_WORDS; ++i) {
        const std::int64_t hi = word / 127773;
        const std::int64_t lo = word % 127773;
        std::int64_t next = 16807 * lo - 2836 * hi;
        if (next < 0) {
            next += 2147483647;
        }
        word = static_cast<std::int32_t>(next);
        state.words[i] = static_cast<std::uint32_t>(word);
    }
    state.front = TAP_DISTANCE;
    state.rear = 0;
    state.seeded = true;
    for (int i = 0; i < WARM_UP_DRAWS; ++i) {
        step();
    }
}

std::int32_t draw_random()
{
    if (!state.seeded) {
        seed_random(1);
    }
    return step();
}
