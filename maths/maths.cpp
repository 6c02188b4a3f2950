// Sine, cosine and power in double-double arithmetic: each value is carried as an unevaluated sum hi + lo of
// two doubles, about 106 bits, by the error-free transformations (Knuth's two-sum, Dekker's split and
// product, which need no fused multiply-add), and rounded to one double at the end.
//
// sin and cos reduce the argument by pi/2: below 2^20 by pi/2 in five parts of 32 bits (Cody and Waite),
// above with 2/pi held as 1536 bits in integers (the product of the argument's 53-bit significand and the
// bits of 2/pi that matter is exact); then they sum Taylor series. pow is exp(y log x): log by the series of
// atanh((m - 1) / (m + 1)), exp by ln 2 reduction and its Taylor series.
//
// A rounding test follows: when the double-double value, with its error bound, may lie on either side of a
// midpoint between two doubles, the same series are summed again in fixed point with 320 bits after the point
// (integers only), and that value is rounded. The test lets about one random argument in 2^40 through.
#include "maths/maths.h"

#include <cfloat>
#include <cstdint>
#include <cstring>
#include <limits>

#include "maths/maths_slow.h"

// The error-free transformations need each operation rounded once, to double: no x87 extended precision.
#if !defined(FLT_EVAL_METHOD) || FLT_EVAL_METHOD != 0
#error "maths.cpp needs double arithmetic evaluated in double (FLT_EVAL_METHOD 0)"
#endif

namespace {

// --- doubles by their bits
// --------------------------------------------------------------------------------------------

constexpr std::uint64_t SIGN_BIT = 0x8000000000000000u;
constexpr std::uint64_t EXPONENT_MASK = 0x7FF0000000000000u;
constexpr std::uint64_t FRACTION_MASK = 0x000FFFFFFFFFFFFFu;
constexpr int EXPONENT_BIAS = 1023;

std::uint64_t bits_of(double x)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);  // std::bit_cast, which the web build's C++ library lacks
    return bits;
}

double double_of(std::uint64_t bits)
{
    double x = 0.0;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

// 2^k for -1022 <= k <= 1023.
double power_of_two(int k)
{
    return double_of(static_cast<std::uint64_t>(k + EXPONENT_BIAS) << 52);
}

// The biased exponent field: 0 for zeros and subnormals, 2047 for infinities and NaN.
int exponent_field(double x)
{
    return static_cast<int>((bits_of(x) & EXPONENT_MASK) >> 52);
}

double magnitude(double x)
{
    return double_of(bits_of(x) & ~SIGN_BIT);
}

bool is_nan(double x)
{
    return (bits_of(x) & ~SIGN_BIT) > EXPONENT_MASK;
}

bool is_infinite(double x)
{
    return (bits_of(x) & ~SIGN_BIT) == EXPONENT_MASK;
}

bool is_negative(double x)
{
    return (bits_of(x) & SIGN_BIT) != 0;
}

constexpr double INFINITY_VALUE = std::numeric_limits<double>::infinity();
constexpr double NAN_VALUE = std::numeric_limits<double>::quiet_NaN();

// --- double-double arithmetic
// -----------------------------------------------------------------------------------------

struct Dd {
    double hi;
    double lo;  // |lo| <= half an ulp of hi once normalised
};

// a + b = s + e exactly, for any a and b (Knuth).
Dd two_sum(double a, double b)
{
    const double s = a + b;
    const double b_part = s - a;
    const double a_part = s - b_part;
    return {s, (a - a_part) + (b - b_part)};
}

// a + b = s + e exactly, for |a| >= |b| or a = 0 (Dekker).
Dd fast_two_sum(double a, double b)
{
    const double s = a + b;
    return {s, b - (s - a)};
}

// a = hi + lo with each half of 26 bits or fewer (Dekker's split by 2^27 + 1); |a| < 2^996.
Dd split(double a)
{
    const double t = 134217729.0 * a;
    const double hi = t - (t - a);
    return {hi, a - hi};
}

// a x b = p + e exactly (Dekker), barring overflow and underflow.
Dd two_product(double a, double b)
{
    const double p = a * b;
    const Dd as = split(a);
    const Dd bs = split(b);
    return {p, ((as.hi * bs.hi - p) + as.hi * bs.lo + as.lo * bs.hi) + as.lo * bs.lo};
}

// x + y, relative error below 2^-104 (the accurate sum: both halves summed exactly, then renormalised).
Dd add(Dd x, Dd y)
{
    Dd s = two_sum(x.hi, y.hi);
    const Dd t = two_sum(x.lo, y.lo);
    s = fast_two_sum(s.hi, s.lo + t.hi);
    return fast_two_sum(s.hi, s.lo + t.lo);
}

Dd negate(Dd x)
{
    return {-x.hi, -x.lo};
}

Dd subtract(Dd x, Dd y)
{
    return add(x, negate(y));
}

// x y, relative error below 2^-102.
Dd multiply(Dd x, Dd y)
{
    const Dd p = two_product(x.hi, y.hi);
    return fast_two_sum(p.hi, p.lo + (x.hi * y.lo + x.lo * y.hi));
}

Dd multiply(Dd x, double y)
{
    const Dd p = two_product(x.hi, y);
    return fast_two_sum(p.hi, p.lo + x.lo * y);
}

// x / y, three quotient digits; relative error below 2^-103.
Dd divide(Dd x, Dd y)
{
    const double q1 = x.hi / y.hi;
    Dd r = subtract(x, multiply(y, q1));
    const double q2 = r.hi / y.hi;
    r = subtract(r, multiply(y, q2));
    const double q3 = r.hi / y.hi;
    return add(fast_two_sum(q1, q2), Dd{q3, 0.0});
}

// c[0] + z (c[1] + z (c[2] + ...)), by Horner's rule: the terms from index `exact_terms` on, which add less
// than 2^-54 of the series' value, in plain double; the others in double-double.
template <int N>
Dd horner(const Dd (&c)[N], Dd z, int exact_terms)
{
    double tail = c[N - 1].hi;
    for (int i = N - 2; i >= exact_terms; --i) {
        tail = c[i].hi + tail * z.hi;
    }
    Dd sum = {tail, 0.0};
    for (int i = exact_terms - 1; i >= 0; --i) {
        sum = add(c[i], multiply(sum, z));
    }
    return sum;
}

// --- constants, from a 2000-bit evaluation; each the nearest double to what the parts before it leave
// ---------

constexpr Dd HALF_PI = {0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54};
constexpr double LN2_PARTS[3] = {0x1.62e42fefa39efp-1, 0x1.abc9e3b39803fp-56, 0x1.7b57a079a1934p-111};
constexpr double INVERSE_LN2 = 0x1.71547652b82fep+0;

// The bits of 2/pi after the binary point, 32 at a time, most significant first.
constexpr int TWO_OVER_PI_WORDS = 48;
constexpr std::uint32_t TWO_OVER_PI[TWO_OVER_PI_WORDS] = {
    0xA2F9836E, 0x4E441529, 0xFC2757D1, 0xF534DDC0, 0xDB629599, 0x3C439041, 0xFE5163AB, 0xDEBBC561,
    0xB7246E3A, 0x424DD2E0, 0x06492EEA, 0x09D1921C, 0xFE1DEB1C, 0xB129A73E, 0xE88235F5, 0x2EBB4484,
    0xE99C7026, 0xB45F7E41, 0x3991D639, 0x835339F4, 0x9C845F8B, 0xBDF9283B, 0x1FF897FF, 0xDE05980F,
    0xEF2F118B, 0x5A0A6D1F, 0x6D367ECF, 0x27CB09B7, 0x4F463F66, 0x9E5FEA2D, 0x7527BAC7, 0xEBE5F17B,
    0x3D0739F7, 0x8A5292EA, 0x6BFB5FB1, 0x1F8D5D08, 0x56033046, 0xFC7B6BAB, 0xF0CFBC20, 0x9AF4361D,
    0xA9E39161, 0x5EE61B08, 0x6599855F, 0x14A06840, 0x8DFFD880, 0x4D732731, 0x06061556, 0xCA73A8C9,
};

// sin r = r + r^3 S(r^2): S's coefficients -1/3!, 1/5!, ... -1/27!, 1/29!. For |r| <= pi/4 the first term
// left out, r^31/31!, is below 2^-120 of r.
constexpr Dd SINE_SERIES[] = {
    {-0x1.5555555555555p-3, -0x1.5555555555555p-57},   {0x1.1111111111111p-7, 0x1.1111111111111p-63},
    {-0x1.a01a01a01a01ap-13, -0x1.a01a01a01a01ap-73},  {0x1.71de3a556c734p-19, -0x1.c154f8ddc6cp-73},
    {-0x1.ae64567f544e4p-26, 0x1.c062e06d1f209p-80},   {0x1.6124613a86d09p-33, 0x1.f28e0cc748ebep-87},
    {-0x1.ae7f3e733b81fp-41, -0x1.1d8656b0ee8cbp-97},  {0x1.952c77030ad4ap-49, 0x1.ac981465ddc6cp-103},
    {-0x1.2f49b46814157p-57, -0x1.2650f61dbdcb4p-112}, {0x1.71b8ef6dcf572p-66, -0x1.d043ae40c4647p-120},
    {-0x1.761b41316381ap-75, 0x1.3423c7d91404fp-130},  {0x1.3f3ccdd165fa9p-84, -0x1.58ddadf344487p-139},
    {-0x1.d1ab1c2dccea3p-94, -0x1.054d0c78aea14p-149}, {0x1.259f98b4358adp-103, 0x1.eaf8c39dd9bc5p-157},
};

// cos r = 1 + r^2 C(r^2): C's coefficients -1/2!, 1/4!, ... 1/28!, -1/30!.
constexpr Dd COSINE_SERIES[] = {
    {-0x1p-1, 0.0},
    {0x1.5555555555555p-5, 0x1.5555555555555p-59},
    {-0x1.6c16c16c16c17p-10, 0x1.f49f49f49f49fp-65},
    {0x1.a01a01a01a01ap-16, 0x1.a01a01a01a01ap-76},
    {-0x1.27e4fb7789f5cp-22, -0x1.cbbc05b4fa99ap-76},
    {0x1.1eed8eff8d898p-29, -0x1.2aec959e14c06p-83},
    {-0x1.93974a8c07c9dp-37, -0x1.05d6f8a2efd1fp-92},
    {0x1.ae7f3e733b81fp-45, 0x1.1d8656b0ee8cbp-101},
    {-0x1.6827863b97d97p-53, -0x1.eec01221a8b0bp-107},
    {0x1.e542ba4020225p-62, 0x1.ea72b4afe3c2fp-120},
    {-0x1.0ce396db7f853p-70, 0x1.aebcdbd20331cp-124},
    {0x1.f2cf01972f578p-80, -0x1.9ada5fcc1ab14p-135},
    {-0x1.88e85fc6a4e5ap-89, 0x1.71c37ebd1654p-143},
    {0x1.0a18a2635085dp-98, 0x1.b9e2e28e1aa54p-153},
    {-0x1.3932c5047d60ep-108, -0x1.832b7b530a627p-162},
};

// exp r = 1 + r (1 + r (1/2! + r (1/3! + ... r/24!))): for |r| <= 0.35 the first term left out, r^25/25!, is
// below 2^-120.
constexpr Dd EXP_SERIES[] = {
    {1.0, 0.0},
    {1.0, 0.0},
    {0x1p-1, 0.0},
    {0x1.5555555555555p-3, 0x1.5555555555555p-57},
    {0x1.5555555555555p-5, 0x1.5555555555555p-59},
    {0x1.1111111111111p-7, 0x1.1111111111111p-63},
    {0x1.6c16c16c16c17p-10, -0x1.f49f49f49f49fp-65},
    {0x1.a01a01a01a01ap-13, 0x1.a01a01a01a01ap-73},
    {0x1.a01a01a01a01ap-16, 0x1.a01a01a01a01ap-76},
    {0x1.71de3a556c734p-19, -0x1.c154f8ddc6cp-73},
    {0x1.27e4fb7789f5cp-22, 0x1.cbbc05b4fa99ap-76},
    {0x1.ae64567f544e4p-26, -0x1.c062e06d1f209p-80},
    {0x1.1eed8eff8d898p-29, -0x1.2aec959e14c06p-83},
    {0x1.6124613a86d09p-33, 0x1.f28e0cc748ebep-87},
    {0x1.93974a8c07c9dp-37, 0x1.05d6f8a2efd1fp-92},
    {0x1.ae7f3e733b81fp-41, 0x1.1d8656b0ee8cbp-97},
    {0x1.ae7f3e733b81fp-45, 0x1.1d8656b0ee8cbp-101},
    {0x1.952c77030ad4ap-49, 0x1.ac981465ddc6cp-103},
    {0x1.6827863b97d97p-53, 0x1.eec01221a8b0bp-107},
    {0x1.2f49b46814157p-57, 0x1.2650f61dbdcb4p-112},
    {0x1.e542ba4020225p-62, 0x1.ea72b4afe3c2fp-120},
    {0x1.71b8ef6dcf572p-66, -0x1.d043ae40c4647p-120},
    {0x1.0ce396db7f853p-70, -0x1.aebcdbd20331cp-124},
    {0x1.761b41316381ap-75, -0x1.3423c7d91404fp-130},
    {0x1.f2cf01972f578p-80, -0x1.9ada5fcc1ab14p-135},
};

// log m = 2 atanh s = s (2 + s^2 (2/3 + s^2 (2/5 + ...))) for s = (m - 1) / (m + 1); for m in
// [sqrt(1/2), sqrt(2)], |s| <= 0.172 and the first term left out, 2 s^43 / 43, is below 2^-107 of 2 s.
constexpr Dd ATANH_SERIES[] = {
    {2.0, 0.0},
    {0x1.5555555555555p-1, 0x1.5555555555555p-55},
    {0x1.999999999999ap-2, -0x1.999999999999ap-56},
    {0x1.2492492492492p-2, 0x1.2492492492492p-56},
    {0x1.c71c71c71c71cp-3, 0x1.c71c71c71c71cp-57},
    {0x1.745d1745d1746p-3, -0x1.745d1745d1746p-58},
    {0x1.3b13b13b13b14p-3, -0x1.3b13b13b13b14p-57},
    {0x1.1111111111111p-3, 0x1.1111111111111p-59},
    {0x1.e1e1e1e1e1e1ep-4, 0x1.e1e1e1e1e1e1ep-60},
    {0x1.af286bca1af28p-4, 0x1.af286bca1af28p-58},
    {0x1.8618618618618p-4, 0x1.8618618618618p-58},
    {0x1.642c8590b2164p-4, 0x1.642c8590b2164p-59},
    {0x1.47ae147ae147bp-4, -0x1.eb851eb851eb8p-60},
    {0x1.2f684bda12f68p-4, 0x1.2f684bda12f68p-58},
    {0x1.1a7b9611a7b96p-4, 0x1.1a7b9611a7b96p-60},
    {0x1.0842108421084p-4, 0x1.0842108421084p-59},
    {0x1.f07c1f07c1f08p-5, -0x1.f07c1f07c1f08p-60},
    {0x1.d41d41d41d41dp-5, 0x1.075075075075p-59},
    {0x1.bacf914c1badp-5, -0x1.bacf914c1badp-59},
    {0x1.a41a41a41a41ap-5, 0x1.069069069069p-59},
    {0x1.8f9c18f9c18fap-5, -0x1.f3831f3831f38p-60},
};

// --- fixed point, for the rare argument whose double-double value is too near a midpoint
// --------------------

// sign x (limbs as an integer) x 2^-320: 320 bits after the point and 96 before it. Every operation truncates
// below 2^-320, so that a sum of a hundred operations is still good to 2^-312.
constexpr int FRACTION_LIMBS = 10;
constexpr int FRACTION_BITS = 32 * FRACTION_LIMBS;
constexpr int LIMBS = FRACTION_LIMBS + 3;

struct Fixed {
    std::uint32_t limbs[LIMBS] = {};  // little-endian
    bool negative = false;
};

constexpr Fixed LN2_FIXED = {{0x6DEBAC98, 0xE7B87620, 0x8BAAFA2B, 0x8A0D175B, 0x7298B62D, 0x40F34326,
                              0x03F2F6AF, 0xC9E3B398, 0xD1CF79AB, 0xB17217F7, 0, 0, 0}};
constexpr Fixed HALF_PI_FIXED = {{0x1C6809BB, 0xA29410F3, 0x76273644, 0x04177D4C, 0x14CF98E8, 0x52049C11,
                                  0x01B839A2, 0x898CC517, 0x42D18469, 0x921FB544, 1, 0, 0}};

bool is_zero(const Fixed& a)
{
    for (const std::uint32_t limb : a.limbs) {
        if (limb != 0) {
            return false;
        }
    }
    return true;
}

// |a| <=> |b|: -1, 0 or 1.
int compare_magnitudes(const Fixed& a, const Fixed& b)
{
    for (int i = LIMBS - 1; i >= 0; --i) {
        if (a.limbs[i] != b.limbs[i]) {
            return a.limbs[i] < b.limbs[i] ? -1 : 1;
        }
    }
    return 0;
}

Fixed add(const Fixed& a, const Fixed& b)
{
    Fixed sum;
    if (a.negative == b.negative) {
        std::uint64_t carry = 0;
        for (int i = 0; i < LIMBS; ++i) {
            carry += static_cast<std::uint64_t>(a.limbs[i]) + b.limbs[i];
            sum.limbs[i] = static_cast<std::uint32_t>(carry);
            carry >>= 32;
        }
        sum.negative = a.negative;
        return sum;
    }
    // Opposite signs: the smaller magnitude from the larger, with the larger's sign.
    const bool a_larger = compare_magnitudes(a, b) >= 0;
    const Fixed& large = a_larger ? a : b;
    const Fixed& small = a_larger ? b : a;
    std::int64_t borrow = 0;
    for (int i = 0; i < LIMBS; ++i) {
        std::int64_t difference = static_cast<std::int64_t>(large.limbs[i]) - small.limbs[i] - borrow;
        borrow = difference < 0 ? 1 : 0;
        difference += borrow << 32;
        sum.limbs[i] = static_cast<std::uint32_t>(difference);
    }
    sum.negative = large.negative && !is_zero(sum);
    return sum;
}

Fixed negate(Fixed a)
{
    a.negative = !a.negative && !is_zero(a);
    return a;
}

Fixed subtract(const Fixed& a, const Fixed& b)
{
    return add(a, negate(b));
}

// a b, truncated below 2^-320; the product must fit 96 bits before the point.
Fixed multiply(const Fixed& a, const Fixed& b)
{
    std::uint32_t product[2 * LIMBS] = {};
    for (int i = 0; i < LIMBS; ++i) {
        std::uint64_t carry = 0;
        for (int j = 0; j < LIMBS; ++j) {
            carry += static_cast<std::uint64_t>(a.limbs[i]) * b.limbs[j] + product[i + j];
            product[i + j] = static_cast<std::uint32_t>(carry);
            carry >>= 32;
        }
        product[i + LIMBS] = static_cast<std::uint32_t>(carry);
    }
    Fixed result;
    for (int i = 0; i < LIMBS; ++i) {
        result.limbs[i] = product[i + FRACTION_LIMBS];
    }
    result.negative = (a.negative != b.negative) && !is_zero(result);
    return result;
}

Fixed multiply(Fixed a, std::uint32_t factor)
{
    std::uint64_t carry = 0;
    for (std::uint32_t& limb : a.limbs) {
        carry += static_cast<std::uint64_t>(limb) * factor;
        limb = static_cast<std::uint32_t>(carry);
        carry >>= 32;
    }
    return a;
}

Fixed divide(Fixed a, std::uint32_t divisor)
{
    std::uint64_t remainder = 0;
    for (int i = LIMBS - 1; i >= 0; --i) {
        remainder = (remainder << 32) | a.limbs[i];
        a.limbs[i] = static_cast<std::uint32_t>(remainder / divisor);
        remainder %= divisor;
    }
    a.negative = a.negative && !is_zero(a);
    return a;
}

// a 2^shift, truncated below 2^-320.
Fixed shifted(const Fixed& a, int shift)
{
    Fixed result;
    result.negative = a.negative;
    for (int i = 0; i < 32 * LIMBS; ++i) {
        const int from = i - shift;
        if (from >= 0 && from < 32 * LIMBS && ((a.limbs[from / 32] >> (from % 32)) & 1u) != 0) {
            result.limbs[i / 32] |= 1u << (i % 32);
        }
    }
    result.negative = result.negative && !is_zero(result);
    return result;
}

// An integer below 2^64, exactly.
Fixed fixed_from_integer(std::uint64_t n, bool negative)
{
    Fixed result;
    result.limbs[FRACTION_LIMBS] = static_cast<std::uint32_t>(n);
    result.limbs[FRACTION_LIMBS + 1] = static_cast<std::uint32_t>(n >> 32);
    result.negative = negative && n != 0;
    return result;
}

// A finite double below 2^96, exactly down to 2^-320.
Fixed fixed_from_double(double x)
{
    const int field = exponent_field(x);
    if (field == 0) {
        return {};  // zero or subnormal: below 2^-1022, nothing of it is left
    }
    const std::uint64_t significand = (bits_of(x) & FRACTION_MASK) | (std::uint64_t{1} << 52);
    return shifted(fixed_from_integer(significand, is_negative(x)), field - EXPONENT_BIAS - 52);
}

Fixed fixed_from(Dd x)
{
    return add(fixed_from_double(x.hi), fixed_from_double(x.lo));
}

// The double nearest |a| 2^k, for a != 0; subnormal results rounded once. An |a| within 2^-180 of its own
// size from a midpoint counts as that midpoint, and rounds to even: the fixed-point value carries an error
// far smaller, and no argument of sin or cos comes that near a midpoint without reaching it.
double round_fixed(const Fixed& a, int k)
{
    int top = 32 * LIMBS - 1;
    auto bit = [&a](int index) { return index < 0 ? 0u : (a.limbs[index / 32] >> (index % 32)) & 1u; };
    while (top > 0 && bit(top) == 0) {
        --top;
    }
    const int exponent = top - FRACTION_BITS + k;
    // The bits kept: 53, fewer below 2^-1022, none for a value below half the smallest subnormal.
    int kept = exponent >= -1022 ? 53 : exponent + 1075;
    if (kept < 0) {
        return 0.0;
    }
    const int cut = top - kept + 1;  // the lowest bit kept
    std::uint64_t q = 0;
    for (int i = top; i >= cut; --i) {
        q = (q << 1) | bit(i);
    }
    // Near the midpoint, from above or below, every bit after the round bit down to the tolerance is the
    // round bit's opposite: that counts as the midpoint itself, which rounds to even.
    const unsigned round_bit = bit(cut - 1);
    bool near_midpoint = true;
    for (int i = cut - 2; i >= top - 180; --i) {
        if (bit(i) == round_bit) {
            near_midpoint = false;
            break;
        }
    }
    if (near_midpoint) {
        q += q & 1u;
    } else if (round_bit == 1) {
        ++q;
    }
    const auto value = static_cast<double>(q);  // q <= 2^53: exact
    const int scale = cut - FRACTION_BITS + k;
    const int half = scale / 2;
    return value * power_of_two(half) * power_of_two(scale - half);
}

// exp r for |r| <= 0.36 by its Taylor series, to 2^-310.
Fixed exp_fixed(const Fixed& r)
{
    Fixed sum = fixed_from_integer(1, false);
    Fixed term = sum;
    for (std::uint32_t n = 1; !is_zero(term); ++n) {
        term = divide(multiply(term, r), n);
        sum = add(sum, term);
    }
    return sum;
}

// --- rounding
// --------------------------------------------------------------------------------------------------------

// Whether v, normalised and within relative_error |v| of the exact value, surely rounds to v.hi: the exact
// value cannot be past the midpoint between v.hi and either neighbour. False for a subnormal v.hi.
bool rounds_safely(Dd v, double relative_error)
{
    const double size = magnitude(v.hi);
    if (exponent_field(size) == 0) {
        return false;
    }
    const double lo = is_negative(v.hi) ? -v.lo : v.lo;  // toward the larger magnitude when positive
    const double gap_up = double_of(bits_of(size) + 1) - size;
    const double gap_down = size - double_of(bits_of(size) - 1);
    const double error = size * relative_error;
    return lo + error < 0.5 * gap_up && lo - error > -0.5 * gap_down;
}

// The error bounds the rounding test allows for: several times what the error analysis gives, 2^-100 for sin
// and cos, and (|z| + 1) 2^-100 for exp z in pow, |z| below 746.
constexpr double TRIG_ERROR = 0x1p-92;
constexpr double POWER_ERROR = 0x1p-82;

// --- sine and cosine
// --------------------------------------------------------------------------------------------------

struct Reduced {
    Dd r;  // x - k pi/2, |r| <= pi/4 (a hair more where x is within an ulp of an odd multiple of pi/4)
    unsigned quadrant;  // k mod 4
    bool by_half_pi;    // false for |x| <= pi/4, where r is |x|
    Fixed fraction;     // x 2/pi - k, to 2^-320 (when by_half_pi)
};

// Bit `index` of the little-endian array of 32-bit words; 0 outside it.
unsigned bit_at(const std::uint32_t* words, int count, int index)
{
    if (index < 0 || index >= 32 * count) {
        return 0;
    }
    return (words[index / 32] >> (index % 32)) & 1u;
}

// The 53 bits [low, low + 53) of the array, as an integer.
std::uint64_t bits_from(const std::uint32_t* words, int count, int low)
{
    std::uint64_t value = 0;
    for (int i = 52; i >= 0; --i) {
        value = (value << 1) | bit_at(words, count, low + i);
    }
    return value;
}

// |x| = m 2^e reduced by pi/2 for a finite |x| >= pi/4. x 2/pi = m 2^e B, B the bits of 2/pi: bits of B worth
// 2^-i with i <= e - 2 only add multiples of 4 and are left out; the 12 words after them give the product
// exactly to 351 bits or more after the point, and those past the window change it by less than 2^-290. No
// double lies closer than 2^-62 to a multiple of pi/2 in units of pi/2, so the remainder keeps more than 220
// bits.
Reduced reduce_by_half_pi(double x)
{
    constexpr int WINDOW = 12;
    const std::uint64_t bits = bits_of(x) & ~SIGN_BIT;
    const int field = static_cast<int>(bits >> 52);
    const std::uint64_t m = (bits & FRACTION_MASK) | (std::uint64_t{1} << 52);  // x >= pi/4 is normal
    const int e = field - EXPONENT_BIAS - 52;
    const int skip = e >= 2 ? (e - 2) / 32 : 0;  // whole words of B left out
    static_assert(976 / 32 + WINDOW <= TWO_OVER_PI_WORDS, "the table covers the largest double");

    // product = m x the window of B, little-endian words: m in a 21-bit and a 32-bit part, so that each
    // partial product fits 64 bits.
    constexpr int PRODUCT_WORDS = WINDOW + 2;
    std::uint32_t product[PRODUCT_WORDS] = {};
    const std::uint64_t m_parts[2] = {m & 0xFFFFFFFFu, m >> 32};
    for (int part = 0; part < 2; ++part) {
        std::uint64_t carry = 0;
        for (int i = 0; i < WINDOW; ++i) {
            const std::uint64_t word = TWO_OVER_PI[skip + WINDOW - 1 - i];
            const std::uint64_t sum = m_parts[part] * word + product[i + part] + carry;
            product[i + part] = static_cast<std::uint32_t>(sum);
            carry = sum >> 32;
        }
        for (int i = WINDOW + part; carry != 0 && i < PRODUCT_WORDS; ++i) {
            const std::uint64_t sum = product[i] + carry;
            product[i] = static_cast<std::uint32_t>(sum);
            carry = sum >> 32;
        }
    }
    // x 2/pi (mod 4) = product 2^-point: the integer part's two low bits, and the fraction below them.
    const int point = 32 * (skip + WINDOW) - e;
    unsigned quadrant = bit_at(product, PRODUCT_WORDS, point) + 2 * bit_at(product, PRODUCT_WORDS, point + 1);

    // The fraction to the nearest integer: at or above one half, take it from the next integer instead.
    const bool round_up = bit_at(product, PRODUCT_WORDS, point - 1) != 0;
    if (round_up) {
        quadrant = (quadrant + 1) & 3u;
        // Two's complement of the fraction (the bits below point) is 1 - fraction.
        std::uint64_t carry = 1;
        for (std::uint32_t& word : product) {
            const std::uint64_t sum = static_cast<std::uint64_t>(~word) + carry;
            word = static_cast<std::uint32_t>(sum);
            carry = sum >> 32;
        }
    }
    // Only the fraction's bits stay.
    for (int i = point; i < 32 * PRODUCT_WORDS; ++i) {
        product[i / 32] &= ~(1u << (i % 32));
    }
    Reduced reduced{};
    reduced.quadrant = quadrant;
    reduced.by_half_pi = true;
    for (int i = 0; i < FRACTION_BITS; ++i) {
        if (bit_at(product, PRODUCT_WORDS, point - FRACTION_BITS + i) != 0) {
            reduced.fraction.limbs[i / 32] |= 1u << (i % 32);
        }
    }
    reduced.fraction.negative = round_up;

    int top = point - 1;
    while (top >= 0 && bit_at(product, PRODUCT_WORDS, top) == 0) {
        --top;
    }
    // The fraction to 106 bits: the 53 from its leading one, and the next 53.
    const auto high = static_cast<double>(bits_from(product, PRODUCT_WORDS, top - 52));
    const auto low = static_cast<double>(bits_from(product, PRODUCT_WORDS, top - 105));
    const Dd fraction =
        fast_two_sum(high * power_of_two(top - 52 - point), low * power_of_two(top - 105 - point));
    const Dd r = multiply(fraction, HALF_PI);
    reduced.r = round_up ? negate(r) : r;
    return reduced;
}

// pi/2 in parts of 32 bits or fewer, so that k times each is exact for k < 2^21; what they leave out is below
// 2^-177.
constexpr double HALF_PI_PARTS[5] = {0x1.921fb544p+0, 0x1.0b4611a6p-34, 0x1.3198a2ep-69, 0x1.b839a252p-104,
                                     0x1.27044534p-142};
constexpr double TWO_OVER_PI_DOUBLE = 0x1.45f306dc9c883p-1;
constexpr double QUICK_REDUCTION_LIMIT = 0x1p20;

// |x| reduced by pi/2 for pi/4 < |x| < 2^20 (Cody and Waite's way, in double-double): x - k P1 exactly, then
// each further part; the error is below 2^-104 |r| + 2^-155, which the caller's rounding test allows for.
Reduced reduce_quickly(double size)
{
    const double k = (size * TWO_OVER_PI_DOUBLE + 0x1.8p52) - 0x1.8p52;  // the nearest integer, below 2^20
    Dd r = two_sum(size, -(k * HALF_PI_PARTS[0]));
    for (int i = 1; i < 5; ++i) {
        r = add(r, Dd{-(k * HALF_PI_PARTS[i]), 0.0});
    }
    return {r, static_cast<unsigned>(static_cast<std::int64_t>(k)) & 3u, false, {}};
}

// sin r and cos r for |r| <= pi/4 + a hair, relative error below 2^-100.
Dd sine_of_reduced(Dd r)
{
    const Dd r2 = multiply(r, r);
    return add(r, multiply(multiply(r, r2), horner(SINE_SERIES, r2, 8)));
}

Dd cosine_of_reduced(Dd r)
{
    const Dd r2 = multiply(r, r);
    return add(Dd{1.0, 0.0}, multiply(r2, horner(COSINE_SERIES, r2, 8)));
}

// sin r (or cos r) = r (1) - r^3/3! (- r^2/2!) + ... in fixed point, to 2^-310.
Fixed sine_or_cosine_fixed(const Fixed& r, bool cosine)
{
    const Fixed r2 = multiply(r, r);
    Fixed term = cosine ? fixed_from_integer(1, false) : r;
    Fixed sum = term;
    for (std::uint32_t n = cosine ? 1 : 2; !is_zero(term); n += 2) {
        term = negate(divide(multiply(term, r2), n * (n + 1)));
        sum = add(sum, term);
    }
    return sum;
}

// sin |x| (want_cosine false) or cos |x|; slow_only skips the double-double route, for the tests.
double sine_or_cosine(double x, bool want_cosine, bool slow_only)
{
    const double size = magnitude(x);
    const bool small = size <= 0x1.921fb54442d18p-1;  // pi/4 rounded down: no reduction
    const bool quick = !small && size < QUICK_REDUCTION_LIMIT;
    Reduced reduced = small   ? Reduced{{size, 0.0}, 0, false, {}}
                      : quick ? reduce_quickly(size)
                              : reduce_by_half_pi(size);
    // cos t = sin(t + pi/2): cosine is sine a quadrant on.
    const unsigned quadrant = (reduced.quadrant + (want_cosine ? 1u : 0u)) & 3u;
    const bool cosine = (quadrant & 1u) != 0;
    const bool negative = (quadrant & 2u) != 0;
    const Dd value = cosine ? cosine_of_reduced(reduced.r) : sine_of_reduced(reduced.r);
    // The quick reduction's absolute error, relative to r: large only for an r so small that the test fails.
    const double reduction_error = quick ? 0x1p-155 / magnitude(reduced.r.hi) : 0.0;
    if (!slow_only && rounds_safely(value, TRIG_ERROR + reduction_error)) {
        return negative ? -value.hi : value.hi;
    }
    // Too near a midpoint for the double-double: again in fixed point, from the exact reduction.
    if (quick) {
        reduced = reduce_by_half_pi(size);
    }
    const Fixed r = reduced.by_half_pi ? multiply(reduced.fraction, HALF_PI_FIXED) : fixed_from_double(size);
    const Fixed exact = sine_or_cosine_fixed(r, cosine);
    const double rounded = round_fixed(exact, 0);
    return negative != exact.negative ? -rounded : rounded;
}

// --- pow
// ---------------------------------------------------------------------------------------------------------------

// x = m 2^k, m in [sqrt(1/2), sqrt(2)), for a finite x > 0.
double split_exponent(double x, int* k)
{
    int scale = 0;
    if (exponent_field(x) == 0) {  // subnormal: make it normal
        x *= 0x1p54;
        scale = -54;
    }
    *k = exponent_field(x) - EXPONENT_BIAS + scale;
    double m = double_of((bits_of(x) & FRACTION_MASK) | (static_cast<std::uint64_t>(EXPONENT_BIAS) << 52));
    if (m > 0x1.6a09e667f3bcdp+0) {
        m *= 0.5;
        ++*k;
    }
    return m;
}

// log m for m in [sqrt(1/2), sqrt(2)), relative error below 2^-102.
Dd log_of_reduced(double m)
{
    // m - 1 is exact (Sterbenz); m + 1 needs a bit more than a double.
    const Dd s = divide(Dd{m - 1.0, 0.0}, two_sum(m, 1.0));
    return multiply(s, horner(ATANH_SERIES, multiply(s, s), 10));
}

// k ln 2 for |k| < 2^11, error below 2^-104 of it: k ln2[0] and k ln2[1] exact, k ln2[2] below 2^-100.
Dd multiple_of_ln2(double k)
{
    return add(add(two_product(k, LN2_PARTS[0]), two_product(k, LN2_PARTS[1])), Dd{k * LN2_PARTS[2], 0.0});
}

// x^y in fixed point for x > 0 and y finite, when the double-double result is too near a midpoint or below
// 2^-1022; log_m approximates log m, and k is the multiple of ln 2 to take out of y log x.
double power_exactly(double y, double m, int kx, Dd log_m, double k)
{
    // log m: two Newton steps L + m exp(-L) - 1 from 2^-100, each squaring the error, to 2^-310.
    const Fixed m_fixed = fixed_from_double(m);
    Fixed log = fixed_from(log_m);
    for (int step = 0; step < 2; ++step) {
        log = add(log, subtract(multiply(m_fixed, exp_fixed(negate(log))), fixed_from_integer(1, false)));
    }
    log = add(log, kx < 0 ? negate(multiply(LN2_FIXED, static_cast<std::uint32_t>(-kx)))
                          : multiply(LN2_FIXED, static_cast<std::uint32_t>(kx)));
    // z = y log x: y = my 2^ey exactly, my < 2^53 in two parts.
    const std::uint64_t my = (bits_of(y) & FRACTION_MASK) | (std::uint64_t{1} << 52);
    const int ey = exponent_field(y) - EXPONENT_BIAS - 52;  // y is normal: |y log x| >= 2^-1074 otherwise
    Fixed z = add(shifted(multiply(log, static_cast<std::uint32_t>(my >> 32)), 32),
                  multiply(log, static_cast<std::uint32_t>(my & 0xFFFFFFFFu)));
    z = shifted(z, ey);
    if (is_negative(y)) {
        z = negate(z);
    }
    // exp z = 2^k exp(z - k ln 2).
    const auto k_size = static_cast<std::uint32_t>(magnitude(k));
    const Fixed k_ln2 = k < 0 ? negate(multiply(LN2_FIXED, k_size)) : multiply(LN2_FIXED, k_size);
    const Fixed value = exp_fixed(subtract(z, k_ln2));
    return round_fixed(value, static_cast<int>(k));
}

// True when y is an integer; odd set when it is an odd one.
bool is_integer(double y, bool* odd)
{
    const int e = exponent_field(y) - EXPONENT_BIAS;
    *odd = false;
    if (e < 0) {
        return y == 0.0;
    }
    if (e >= 53) {
        return true;  // every double of 2^53 or more is an even integer
    }
    const int fraction_bits = 52 - e;
    const std::uint64_t significand = (bits_of(y) & FRACTION_MASK) | (std::uint64_t{1} << 52);
    if ((significand & ((std::uint64_t{1} << fraction_bits) - 1)) != 0) {
        return false;
    }
    *odd = ((significand >> fraction_bits) & 1u) != 0;
    return true;
}

// pow for x > 0 finite and y finite, neither 0 nor 1; slow_only skips the double-double route but for
// overflow and underflow, for the tests.
double positive_power(double x, double y, bool slow_only)
{
    if (magnitude(y) >= 0x1p64) {
        // |y log x| >= 2^64 2^-53 for every x other than 1: far past overflow or underflow.
        return (x > 1.0) == (y > 0.0) ? INFINITY_VALUE : 0.0;
    }
    if (exponent_field(y) == 0) {
        return 1.0;  // |y log x| < 2^-1022 745: x^y rounds to 1
    }
    int kx = 0;
    const double m = split_exponent(x, &kx);
    const Dd log_m = log_of_reduced(m);
    const Dd z = multiply(add(multiple_of_ln2(kx), log_m), y);
    // Past overflow, or below half the smallest subnormal.
    if (z.hi > 710.0) {
        return INFINITY_VALUE;
    }
    if (z.hi < -746.0) {
        return 0.0;
    }
    // z = k ln 2 + r, |r| <= 0.35.
    const double k = (z.hi * INVERSE_LN2 + 0x1.8p52) - 0x1.8p52;  // the nearest integer
    const Dd r = subtract(z, multiple_of_ln2(k));
    const Dd value = horner(EXP_SERIES, r, 14);
    const int exponent = exponent_field(value.hi) - EXPONENT_BIAS + static_cast<int>(k);
    if (!slow_only && exponent >= -1022 && rounds_safely(value, POWER_ERROR)) {
        // value.hi is the result's significand; the scaling is exact, or overflows to infinity as it should.
        const int half = static_cast<int>(k) / 2;
        return value.hi * power_of_two(half) * power_of_two(static_cast<int>(k) - half);
    }
    return power_exactly(y, m, kx, log_m, k);
}

double sine(double x, bool slow_only)
{
    if (exponent_field(x) == 2047) {
        return x - x;  // NaN for infinities, NaN stays NaN
    }
    if (magnitude(x) < 0x1p-26) {
        return x;  // sin x = x (1 - x^2/6 ...) rounds to x
    }
    const double s = sine_or_cosine(x, false, slow_only);
    return is_negative(x) ? -s : s;
}

double cosine(double x, bool slow_only)
{
    if (exponent_field(x) == 2047) {
        return x - x;
    }
    if (magnitude(x) < 0x1p-27) {
        return 1.0;  // cos x = 1 - x^2/2 ... rounds to 1
    }
    return sine_or_cosine(x, true, slow_only);
}

double power(double x, double y, bool slow_only)
{
    // The special cases, as C's pow.
    if (y == 0.0 || x == 1.0) {
        return 1.0;
    }
    if (is_nan(x) || is_nan(y)) {
        return x + y;
    }
    if (y == 1.0) {
        return x;
    }
    bool odd = false;
    const bool integer = is_integer(y, &odd);
    if (is_infinite(y)) {
        if (x == -1.0) {
            return 1.0;
        }
        return (magnitude(x) < 1.0) == (y > 0.0) ? 0.0 : INFINITY_VALUE;
    }
    if (x == 0.0 || is_infinite(x)) {
        // x^y for y > 0 is 0 for x = 0 and infinity for x = infinity; y < 0 the other way round. The sign is
        // x's for an odd integer y.
        const double size = (x == 0.0) == (y > 0.0) ? 0.0 : INFINITY_VALUE;
        return odd && is_negative(x) ? -size : size;
    }
    if (x < 0.0) {
        if (!integer) {
            return NAN_VALUE;
        }
        if (x == -1.0) {
            return odd ? -1.0 : 1.0;
        }
        const double size = positive_power(-x, y, slow_only);
        return odd ? -size : size;
    }
    return positive_power(x, y, slow_only);
}

}  // namespace

double maths_sin(double x)
{
    return sine(x, false);
}

double maths_cos(double x)
{
    return cosine(x, false);
}

double maths_pow(double x, double y)
{
    return power(x, y, false);
}

double maths_sin_slow(double x)
{
    return sine(x, true);
}

double maths_cos_slow(double x)
{
    return cosine(x, true);
}

double maths_pow_slow(double x, double y)
{
    return power(x, y, true);
}
