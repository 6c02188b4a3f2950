// The vector operations of the mixer's vector path, one set per instruction set: SSSE3 on x86-64 (chosen at
// run time: SSE2 alone has no byte shuffle), NEON on 64-bit ARM, SIMD128 in WebAssembly. Private to
// sound/mixer.cpp. Every operation is exact integer arithmetic: the same bits on every set.
#pragma once

#include <cstdint>

#if defined(__x86_64__)
#include <tmmintrin.h>
#define MIX_SIMD 1
// The functions that use the operations carry this, so that x86-64 builds stay plain SSE2 elsewhere.
#define MIX_SIMD_TARGET __attribute__((target("ssse3")))
#elif defined(__aarch64__)
#include <arm_neon.h>
#define MIX_SIMD 1
#define MIX_SIMD_TARGET
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#define MIX_SIMD 1
#define MIX_SIMD_TARGET
#else
#define MIX_SIMD 0
#endif

#if MIX_SIMD

namespace mix_simd {

// Sixteen bytes: a window of sample data, sixteen offsets into it, or sixteen 0 / -1 masks.
#if defined(__x86_64__)
using Bytes = __m128i;
using Words = __m128i;  // four 32-bit lanes
#elif defined(__aarch64__)
using Bytes = int8x16_t;
using Words = uint32x4_t;
#else
using Bytes = v128_t;
using Words = v128_t;
#endif

// A fraction threshold as the compare of carries() wants it: unsigned compares, which SSE lacks, become
// signed ones of values with the top bit flipped.
constexpr std::uint32_t threshold_lane(std::uint32_t threshold)
{
#if defined(__x86_64__)
    return threshold ^ 0x80000000u;
#else
    return threshold;
#endif
}

// 16 bytes from p, which need no alignment.
MIX_SIMD_TARGET inline Bytes load_bytes(const void* p)
{
#if defined(__x86_64__)
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
#elif defined(__aarch64__)
    return vld1q_s8(static_cast<const std::int8_t*>(p));
#else
    return wasm_v128_load(p);
#endif
}

// Four threshold lanes from p.
MIX_SIMD_TARGET inline Words load_words(const std::uint32_t* p)
{
#if defined(__x86_64__)
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
#elif defined(__aarch64__)
    return vld1q_u32(p);
#else
    return wasm_v128_load(p);
#endif
}

// Byte k is -1 where fraction exceeds threshold lane k (unsigned), else 0.
MIX_SIMD_TARGET inline Bytes carries(std::uint32_t fraction, Words t0, Words t1, Words t2, Words t3)
{
#if defined(__x86_64__)
    const __m128i f = _mm_set1_epi32(static_cast<std::int32_t>(fraction ^ 0x80000000u));
    const __m128i low = _mm_packs_epi32(_mm_cmpgt_epi32(f, t0), _mm_cmpgt_epi32(f, t1));
    const __m128i high = _mm_packs_epi32(_mm_cmpgt_epi32(f, t2), _mm_cmpgt_epi32(f, t3));
    return _mm_packs_epi16(low, high);
#elif defined(__aarch64__)
    const uint32x4_t f = vdupq_n_u32(fraction);
    const uint16x8_t low = vcombine_u16(vmovn_u32(vcgtq_u32(f, t0)), vmovn_u32(vcgtq_u32(f, t1)));
    const uint16x8_t high = vcombine_u16(vmovn_u32(vcgtq_u32(f, t2)), vmovn_u32(vcgtq_u32(f, t3)));
    return vreinterpretq_s8_u8(vcombine_u8(vmovn_u16(low), vmovn_u16(high)));
#else
    const v128_t f = wasm_i32x4_splat(static_cast<std::int32_t>(fraction));
    const v128_t low = wasm_i16x8_narrow_i32x4(wasm_u32x4_gt(f, t0), wasm_u32x4_gt(f, t1));
    const v128_t high = wasm_i16x8_narrow_i32x4(wasm_u32x4_gt(f, t2), wasm_u32x4_gt(f, t3));
    return wasm_i8x16_narrow_i16x8(low, high);
#endif
}

// a - b, and a + a byte added to every lane, bytewise.
MIX_SIMD_TARGET inline Bytes subtract_bytes(Bytes a, Bytes b)
{
#if defined(__x86_64__)
    return _mm_sub_epi8(a, b);
#elif defined(__aarch64__)
    return vsubq_s8(a, b);
#else
    return wasm_i8x16_sub(a, b);
#endif
}

MIX_SIMD_TARGET inline Bytes add_to_bytes(Bytes a, std::uint32_t value)
{
#if defined(__x86_64__)
    return _mm_add_epi8(a, _mm_set1_epi8(static_cast<char>(value)));
#elif defined(__aarch64__)
    return vaddq_s8(a, vdupq_n_s8(static_cast<std::int8_t>(value)));
#else
    return wasm_i8x16_add(a, wasm_i8x16_splat(static_cast<std::int8_t>(value)));
#endif
}

// Byte k is window[offsets[k]]; every offset lies in 0..15.
MIX_SIMD_TARGET inline Bytes gather(Bytes window, Bytes offsets)
{
#if defined(__x86_64__)
    return _mm_shuffle_epi8(window, offsets);
#elif defined(__aarch64__)
    return vqtbl1q_s8(window, vreinterpretq_u8_s8(offsets));
#else
    return wasm_i8x16_swizzle(window, offsets);
#endif
}

// Sixteen 32-bit sums, in four vectors of four.
struct Sums {
#if defined(__x86_64__)
    __m128i q[4];
#elif defined(__aarch64__)
    int32x4_t q[4];
#else
    v128_t q[4];
#endif
};

// The gains of a pair of tracks, each within 16 bits, as pair_products wants them.
struct PairGains {
#if defined(__x86_64__)
    __m128i words;  // gain_a, gain_b, gain_a, gain_b ...
#elif defined(__aarch64__)
    std::int16_t a;
    std::int16_t b;
#else
    v128_t a;
    v128_t b;
#endif
};

MIX_SIMD_TARGET inline PairGains pair_gains(std::int32_t gain_a, std::int32_t gain_b)
{
#if defined(__x86_64__)
    return {_mm_set1_epi32(static_cast<std::int32_t>((static_cast<std::uint32_t>(gain_b) << 16) |
                                                     (static_cast<std::uint32_t>(gain_a) & 0xffffu)))};
#elif defined(__aarch64__)
    return {static_cast<std::int16_t>(gain_a), static_cast<std::int16_t>(gain_b)};
#else
    return {wasm_i16x8_splat(static_cast<std::int16_t>(gain_a)),
            wasm_i16x8_splat(static_cast<std::int16_t>(gain_b))};
#endif
}

// a[k] x gain_a + b[k] x gain_b for k in 0..15: the bytes signed, each product and sum in 32 bits as the
// scalar loop makes them.
MIX_SIMD_TARGET inline Sums pair_products(Bytes a, Bytes b, const PairGains& gains)
{
    Sums s;
#if defined(__x86_64__)
    // Pairs (a[k], b[k]) as two 16-bit words, multiplied and added by one multiply-add each.
    const __m128i low = _mm_unpacklo_epi8(a, b);
    const __m128i high = _mm_unpackhi_epi8(a, b);
    // A byte paired with itself is a word whose arithmetic shift by 8 is the byte sign-extended.
    s.q[0] = _mm_madd_epi16(_mm_srai_epi16(_mm_unpacklo_epi8(low, low), 8), gains.words);
    s.q[1] = _mm_madd_epi16(_mm_srai_epi16(_mm_unpackhi_epi8(low, low), 8), gains.words);
    s.q[2] = _mm_madd_epi16(_mm_srai_epi16(_mm_unpacklo_epi8(high, high), 8), gains.words);
    s.q[3] = _mm_madd_epi16(_mm_srai_epi16(_mm_unpackhi_epi8(high, high), 8), gains.words);
#elif defined(__aarch64__)
    const int16x8_t a_low = vmovl_s8(vget_low_s8(a));
    const int16x8_t a_high = vmovl_high_s8(a);
    const int16x8_t b_low = vmovl_s8(vget_low_s8(b));
    const int16x8_t b_high = vmovl_high_s8(b);
    const std::int16_t ga = gains.a;
    const std::int16_t gb = gains.b;
    s.q[0] = vmlal_n_s16(vmull_n_s16(vget_low_s16(a_low), ga), vget_low_s16(b_low), gb);
    s.q[1] = vmlal_high_n_s16(vmull_high_n_s16(a_low, ga), b_low, gb);
    s.q[2] = vmlal_n_s16(vmull_n_s16(vget_low_s16(a_high), ga), vget_low_s16(b_high), gb);
    s.q[3] = vmlal_high_n_s16(vmull_high_n_s16(a_high, ga), b_high, gb);
#else
    const v128_t ga = gains.a;
    const v128_t gb = gains.b;
    const v128_t a_low = wasm_i16x8_extend_low_i8x16(a);
    const v128_t a_high = wasm_i16x8_extend_high_i8x16(a);
    const v128_t b_low = wasm_i16x8_extend_low_i8x16(b);
    const v128_t b_high = wasm_i16x8_extend_high_i8x16(b);
    s.q[0] = wasm_i32x4_add(wasm_i32x4_extmul_low_i16x8(a_low, ga), wasm_i32x4_extmul_low_i16x8(b_low, gb));
    s.q[1] = wasm_i32x4_add(wasm_i32x4_extmul_high_i16x8(a_low, ga), wasm_i32x4_extmul_high_i16x8(b_low, gb));
    s.q[2] = wasm_i32x4_add(wasm_i32x4_extmul_low_i16x8(a_high, ga), wasm_i32x4_extmul_low_i16x8(b_high, gb));
    s.q[3] =
        wasm_i32x4_add(wasm_i32x4_extmul_high_i16x8(a_high, ga), wasm_i32x4_extmul_high_i16x8(b_high, gb));
#endif
    return s;
}

// a[k] x gain for k in 0..15, the gain within 16 bits.
MIX_SIMD_TARGET inline Sums products(Bytes a, std::int32_t gain)
{
    Sums s;
#if defined(__x86_64__)
    // Each byte sign-extended into the low word of a 32-bit lane, the high word 0, times (gain, 0).
    const __m128i gains =
        _mm_set1_epi32(static_cast<std::int32_t>(static_cast<std::uint32_t>(gain) & 0xffffu));
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = _mm_srai_epi16(_mm_unpacklo_epi8(a, a), 8);
    const __m128i high = _mm_srai_epi16(_mm_unpackhi_epi8(a, a), 8);
    s.q[0] = _mm_madd_epi16(_mm_unpacklo_epi16(low, zero), gains);
    s.q[1] = _mm_madd_epi16(_mm_unpackhi_epi16(low, zero), gains);
    s.q[2] = _mm_madd_epi16(_mm_unpacklo_epi16(high, zero), gains);
    s.q[3] = _mm_madd_epi16(_mm_unpackhi_epi16(high, zero), gains);
#elif defined(__aarch64__)
    const int16x8_t low = vmovl_s8(vget_low_s8(a));
    const int16x8_t high = vmovl_high_s8(a);
    const auto g = static_cast<std::int16_t>(gain);
    s.q[0] = vmull_n_s16(vget_low_s16(low), g);
    s.q[1] = vmull_high_n_s16(low, g);
    s.q[2] = vmull_n_s16(vget_low_s16(high), g);
    s.q[3] = vmull_high_n_s16(high, g);
#else
    const v128_t g = wasm_i16x8_splat(static_cast<std::int16_t>(gain));
    const v128_t low = wasm_i16x8_extend_low_i8x16(a);
    const v128_t high = wasm_i16x8_extend_high_i8x16(a);
    s.q[0] = wasm_i32x4_extmul_low_i16x8(low, g);
    s.q[1] = wasm_i32x4_extmul_high_i16x8(low, g);
    s.q[2] = wasm_i32x4_extmul_low_i16x8(high, g);
    s.q[3] = wasm_i32x4_extmul_high_i16x8(high, g);
#endif
    return s;
}

// a + b, lane by lane, wrapping as 32-bit integers do.
MIX_SIMD_TARGET inline Sums add_sums(const Sums& a, const Sums& b)
{
    Sums s;
    // Unrolled, so that the sums stay in registers.
#pragma GCC unroll 4
    for (int q = 0; q < 4; ++q) {
#if defined(__x86_64__)
        s.q[q] = _mm_add_epi32(a.q[q], b.q[q]);
#elif defined(__aarch64__)
        s.q[q] = vaddq_s32(a.q[q], b.q[q]);
#else
        s.q[q] = wasm_i32x4_add(a.q[q], b.q[q]);
#endif
    }
    return s;
}

// sums[0..15] = s, or sums[0..15] + s unless FIRST.
template <bool FIRST>
MIX_SIMD_TARGET inline void store_sums(Sums s, std::int32_t* sums)
{
#pragma GCC unroll 4
    for (int q = 0; q < 4; ++q) {
#if defined(__x86_64__)
        __m128i* const at = reinterpret_cast<__m128i*>(sums + 4 * q);
        _mm_storeu_si128(at, FIRST ? s.q[q] : _mm_add_epi32(s.q[q], _mm_loadu_si128(at)));
#elif defined(__aarch64__)
        vst1q_s32(sums + 4 * q, FIRST ? s.q[q] : vaddq_s32(s.q[q], vld1q_s32(sums + 4 * q)));
#else
        wasm_v128_store(sums + 4 * q, FIRST ? s.q[q] : wasm_i32x4_add(s.q[q], wasm_v128_load(sums + 4 * q)));
#endif
    }
}

#if defined(__x86_64__)
// (x x first + y x second) >> 8, first + second = 256, for lanes whose 16-bit words hold x and y in halves
// (see pan_four).
inline __m128i pan_side(__m128i high, __m128i low, std::int32_t first, std::int32_t second)
{
    const __m128i shares = _mm_set1_epi32(static_cast<std::int32_t>(
        (static_cast<std::uint32_t>(second) << 16) | static_cast<std::uint32_t>(first)));
    const __m128i bias = _mm_set1_epi32(32768 * (1 << 8));
    const __m128i sum = _mm_add_epi32(_mm_slli_epi32(_mm_madd_epi16(high, shares), 16),
                                      _mm_add_epi32(_mm_madd_epi16(low, shares), bias));
    return _mm_srai_epi32(sum, 8);
}
#endif

// Four frames of a stereo mix from the sums of the two sides: out[2k] = (left[k] x near + right[k] x far) >>
// 8 and out[2k + 1] = (right[k] x near + left[k] x far) >> 8, each clipped to 16 bits, for k in 0..3; near +
// far = 256. Products and sums in 32 bits, wrapping, as the scalar loop makes them.
inline void pan_four(const std::int32_t* left, const std::int32_t* right, std::int32_t near, std::int32_t far,
                     std::int16_t* out)
{
#if defined(__x86_64__)
    // x * near + y * far as multiply-adds of 16-bit halves: with x = 65536 x_high + x_low (x_low from 0 to
    // 65535, taken less 32768 as a signed word) it is 65536 (x_high near + y_high far) + (x_low' near +
    // y_low' far) + 32768 x 256.
    const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(left));
    const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(right));
    const __m128i low_mask = _mm_set1_epi32(0xffff);
    const __m128i low = _mm_xor_si128(_mm_or_si128(_mm_and_si128(l, low_mask), _mm_slli_epi32(r, 16)),
                                      _mm_set1_epi32(static_cast<std::int32_t>(0x80008000u)));
    const __m128i high = _mm_or_si128(_mm_srli_epi32(l, 16), _mm_andnot_si128(low_mask, r));
    const __m128i out_left = pan_side(high, low, near, far);
    const __m128i out_right = pan_side(high, low, far, near);
    _mm_storeu_si128(
        reinterpret_cast<__m128i*>(out),
        _mm_packs_epi32(_mm_unpacklo_epi32(out_left, out_right), _mm_unpackhi_epi32(out_left, out_right)));
#elif defined(__aarch64__)
    const int32x4_t l = vld1q_s32(left);
    const int32x4_t r = vld1q_s32(right);
    int16x4x2_t frames;
    frames.val[0] = vqmovn_s32(vshrq_n_s32(vmlaq_n_s32(vmulq_n_s32(l, near), r, far), 8));
    frames.val[1] = vqmovn_s32(vshrq_n_s32(vmlaq_n_s32(vmulq_n_s32(r, near), l, far), 8));
    vst2_s16(out, frames);
#else
    const v128_t l = wasm_v128_load(left);
    const v128_t r = wasm_v128_load(right);
    const v128_t n = wasm_i32x4_splat(near);
    const v128_t f = wasm_i32x4_splat(far);
    const v128_t out_left = wasm_i32x4_shr(wasm_i32x4_add(wasm_i32x4_mul(l, n), wasm_i32x4_mul(r, f)), 8);
    const v128_t out_right = wasm_i32x4_shr(wasm_i32x4_add(wasm_i32x4_mul(r, n), wasm_i32x4_mul(l, f)), 8);
    wasm_v128_store(out, wasm_i16x8_narrow_i32x4(wasm_i32x4_shuffle(out_left, out_right, 0, 4, 1, 5),
                                                 wasm_i32x4_shuffle(out_left, out_right, 2, 6, 3, 7)));
#endif
}

// out[k] = sums[k] clipped to 16 bits, for k in 0..7.
MIX_SIMD_TARGET inline void clip_eight(const std::int32_t* sums, std::int16_t* out)
{
#if defined(__x86_64__)
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + 4));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packs_epi32(low, high));
#elif defined(__aarch64__)
    vst1q_s16(out, vcombine_s16(vqmovn_s32(vld1q_s32(sums)), vqmovn_s32(vld1q_s32(sums + 4))));
#else
    wasm_v128_store(out, wasm_i16x8_narrow_i32x4(wasm_v128_load(sums), wasm_v128_load(sums + 4)));
#endif
}

}  // namespace mix_simd

#endif

// The wide path's operations: AVX2 on x86-64 (chosen at run time), two blocks of a track in one 32-byte
// register, the first in the low 16 bytes and the next in the high 16, each worked on as the operations above
// work on one. (The Windows build assembles every aligned vector move as an unaligned one: its compiler does
// not align the stack for 32-byte registers that it spills.)
#if defined(__x86_64__)
#include <immintrin.h>
#define MIX_WIDE 1
#define MIX_WIDE_TARGET __attribute__((target("avx2")))
#else
#define MIX_WIDE 0
#endif

#if MIX_WIDE

namespace mix_wide {

// The same 16 bytes in both halves.
MIX_WIDE_TARGET inline __m256i load_twice(const void* p)
{
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(static_cast<const __m128i*>(p)));
}

// 16 bytes from low in the low half, 16 from high in the high half; neither needs alignment.
MIX_WIDE_TARGET inline __m256i load_halves(const void* low, const void* high)
{
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(static_cast<const __m128i*>(low))),
                                   _mm_loadu_si128(static_cast<const __m128i*>(high)), 1);
}

// As mix_simd::carries, per half: byte k of a half is -1 where that half's fraction (in each of its four
// lanes, biased as threshold_lane biases) exceeds threshold lane k.
MIX_WIDE_TARGET inline __m256i carries(__m256i fractions, __m256i t0, __m256i t1, __m256i t2, __m256i t3)
{
    const __m256i low =
        _mm256_packs_epi32(_mm256_cmpgt_epi32(fractions, t0), _mm256_cmpgt_epi32(fractions, t1));
    const __m256i high =
        _mm256_packs_epi32(_mm256_cmpgt_epi32(fractions, t2), _mm256_cmpgt_epi32(fractions, t3));
    return _mm256_packs_epi16(low, high);
}

// Thirty-two 32-bit sums of two blocks: lanes 4q..4q+3 of the first block in the low half of q[q], of the
// next in its high half.
struct Sums {
    __m256i q[4];
};

// As mix_simd::pair_gains and pair_products, per half.
MIX_WIDE_TARGET inline __m256i pair_gains(std::int32_t gain_a, std::int32_t gain_b)
{
    return _mm256_set1_epi32(static_cast<std::int32_t>((static_cast<std::uint32_t>(gain_b) << 16) |
                                                       (static_cast<std::uint32_t>(gain_a) & 0xffffu)));
}

MIX_WIDE_TARGET inline Sums pair_products(__m256i a, __m256i b, __m256i gains)
{
    const __m256i low = _mm256_unpacklo_epi8(a, b);
    const __m256i high = _mm256_unpackhi_epi8(a, b);
    Sums s;
    s.q[0] = _mm256_madd_epi16(_mm256_srai_epi16(_mm256_unpacklo_epi8(low, low), 8), gains);
    s.q[1] = _mm256_madd_epi16(_mm256_srai_epi16(_mm256_unpackhi_epi8(low, low), 8), gains);
    s.q[2] = _mm256_madd_epi16(_mm256_srai_epi16(_mm256_unpacklo_epi8(high, high), 8), gains);
    s.q[3] = _mm256_madd_epi16(_mm256_srai_epi16(_mm256_unpackhi_epi8(high, high), 8), gains);
    return s;
}

// As mix_simd::products, per half.
MIX_WIDE_TARGET inline Sums products(__m256i a, std::int32_t gain)
{
    const __m256i gains =
        _mm256_set1_epi32(static_cast<std::int32_t>(static_cast<std::uint32_t>(gain) & 0xffffu));
    const __m256i zero = _mm256_setzero_si256();
    const __m256i low = _mm256_srai_epi16(_mm256_unpacklo_epi8(a, a), 8);
    const __m256i high = _mm256_srai_epi16(_mm256_unpackhi_epi8(a, a), 8);
    Sums s;
    s.q[0] = _mm256_madd_epi16(_mm256_unpacklo_epi16(low, zero), gains);
    s.q[1] = _mm256_madd_epi16(_mm256_unpackhi_epi16(low, zero), gains);
    s.q[2] = _mm256_madd_epi16(_mm256_unpacklo_epi16(high, zero), gains);
    s.q[3] = _mm256_madd_epi16(_mm256_unpackhi_epi16(high, zero), gains);
    return s;
}

MIX_WIDE_TARGET inline Sums add_sums(const Sums& a, const Sums& b)
{
    Sums s;
#pragma GCC unroll 4
    for (int q = 0; q < 4; ++q) {
        s.q[q] = _mm256_add_epi32(a.q[q], b.q[q]);
    }
    return s;
}

// sums[0..31] = s in the order of the samples, or sums[0..31] + s unless FIRST.
template <bool FIRST>
MIX_WIDE_TARGET inline void store_sums(const Sums& s, std::int32_t* sums)
{
    const __m256i in_order[4] = {
        _mm256_permute2x128_si256(s.q[0], s.q[1], 0x20), _mm256_permute2x128_si256(s.q[2], s.q[3], 0x20),
        _mm256_permute2x128_si256(s.q[0], s.q[1], 0x31), _mm256_permute2x128_si256(s.q[2], s.q[3], 0x31)};
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) {
        __m256i* const at = reinterpret_cast<__m256i*>(sums + 8 * k);
        _mm256_storeu_si256(at, FIRST ? in_order[k] : _mm256_add_epi32(in_order[k], _mm256_loadu_si256(at)));
    }
}

// Eight frames of a stereo mix, as pan_four makes four. With near + far = 256, x near + y far is (x - y) near
// + 256 y, and y near + x far is 256 x - (x - y) near, in 32-bit arithmetic that wraps: one multiply for both
// sides, with the very bits of the scalar loop's products and sums.
MIX_WIDE_TARGET inline void pan_eight(const std::int32_t* left, const std::int32_t* right, std::int32_t near,
                                      std::int16_t* out)
{
    const __m256i l = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(left));
    const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(right));
    const __m256i shared = _mm256_mullo_epi32(_mm256_sub_epi32(l, r), _mm256_set1_epi32(near));
    const __m256i out_left = _mm256_srai_epi32(_mm256_add_epi32(shared, _mm256_slli_epi32(r, 8)), 8);
    const __m256i out_right = _mm256_srai_epi32(_mm256_sub_epi32(_mm256_slli_epi32(l, 8), shared), 8);
    // Each 128-bit half interleaves and packs its own four frames, which leaves all eight in order.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                        _mm256_packs_epi32(_mm256_unpacklo_epi32(out_left, out_right),
                                           _mm256_unpackhi_epi32(out_left, out_right)));
}

}  // namespace mix_wide

#endif
