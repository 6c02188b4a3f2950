// The software mixer: takes the pending voices over, resamples and sums them into 16-bit mono or stereo
// output.
#pragma once

#include <cstdint>

#include "sound/voice_driver.h"

// Entries of the mix accumulator: the most samples summed in one pass; mix_chunk splits longer requests.
inline constexpr std::int32_t MIX_ACCUMULATOR_SIZE = 20480;

// The mixer's ways to the same samples: the scalar loops, the reference; the vector path, which mixes 16
// output samples of two voices at a time (SSSE3 on x86-64, NEON on 64-bit ARM, SIMD128 in WebAssembly); and
// the wide path, the vector path with two blocks of 16 samples in one register (AVX2 on x86-64).
enum class MixPath { scalar, vector, wide };

// True where this machine runs the vector path (on x86-64, a processor with SSSE3).
bool vector_mix_available();

// Mixes by path from now on (wide where available, else vector where available, else scalar: the default is
// the widest available); returns the path taken. Tests and benchmarks, never while a chunk is mixed.
MixPath set_mix_path(MixPath path);

// Takes the pending voices over, then writes exactly out[0..n-1]: the first channel_count voices, each
// stepped once before every read, scaled by volume and master volume and clipped to 16 bits. n = 0 writes
// nothing but still takes the voices over. Audio thread, never during a VoiceDriver operation.
void mix_chunk(std::int16_t* out, std::int32_t n);

// As mix_chunk, for a stereo mix made from the same voices: takes the pending voices over, then writes the
// sums of the voices whose bit is set in right_voices into right[0..n-1] and of the others into left[0..n-1],
// each voice stepped, scaled and summed exactly as mix_chunk does, but not clipped. Audio thread, or the
// module renderer.
void mix_chunk_sides(std::int32_t* left, std::int32_t* right, std::uint32_t right_voices, std::int32_t n);

// The shares of a stereo mix are in 256ths.
inline constexpr std::int32_t STEREO_SHARE_BITS = 8;

// As mix_chunk_sides, then each side heard on both: writes n frames of a left and a right sample into
// out[0..2n-1], left = (left sum x near_share + right sum x (256 - near_share)) >> 8 and right the other way
// round, each clipped to 16 bits; near_share from 0 to 256. Audio thread, or the module renderer.
void mix_chunk_stereo(std::int16_t* out, std::uint32_t right_voices, std::int32_t near_share, std::int32_t n);

// The per-sample scale of a voice: ((volume x master x 255) >> 7) / 63 in unsigned 32-bit arithmetic, that is
// volume x master x 255 / 8064 truncated (129 for volume 64 under master 64).
constexpr std::int32_t voice_gain(std::int32_t volume, std::int32_t master)
{
    const std::uint32_t scaled =
        static_cast<std::uint32_t>(volume) * static_cast<std::uint32_t>(master) * 255u;
    return static_cast<std::int32_t>((scaled >> 7) / 63u);
}

// A position or an increment as one 64-bit fixed-point number: the integer part in the high word, the
// fraction (units of 2^-32) in the low word. Adding two of them is the add-with-carry of fraction into
// integer part, and the integer part wraps modulo 2^32 as an unsigned 32-bit value would.
constexpr std::uint64_t to_fixed(std::uint32_t whole, std::uint32_t fraction)
{
    return (static_cast<std::uint64_t>(whole) << 32) | fraction;
}

// Adds an increment to a position (the step taken before every read); see to_fixed.
constexpr std::uint64_t advance_position(std::uint64_t position, std::uint64_t increment)
{
    return position + increment;
}

// Steps one voice through n output samples and adds data[pos] x gain to sums[0..n-1]: the looped or the
// one-shot loop as voice.looped says. Whatever the volume. Audio thread (mix_chunk), or tests.
void accumulate_voice(Voice& voice, std::int32_t gain, std::int32_t* sums, std::int32_t n);
