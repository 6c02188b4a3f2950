// The show's pseudo-random generator: the additive feedback generator of the GNU C library's rand() (its
// TYPE_3 state of 31 words), written out here so that every target, whatever its C library, draws the same
// numbers. Never seeded by the show, it starts as rand() does unseeded: from seed 1.
#pragma once

#include <cstdint>

// The largest number draw_random returns: 2^31 - 1, as glibc's RAND_MAX.
inline constexpr std::int32_t RANDOM_MAX = 2147483647;

// The next number of the sequence, 0 .. RANDOM_MAX: what glibc's rand() returns after the same seed and the
// same number of draws. Main thread (the player's reset and the picture overlay; nothing draws concurrently).
std::int32_t draw_random();

// Restarts the sequence as srand(seed) does (seed 0 counts as 1); for tests and fuzz targets. Main thread.
void seed_random(std::uint32_t seed);
