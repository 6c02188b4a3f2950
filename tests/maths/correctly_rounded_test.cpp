// Our sine, cosine and power are the correctly rounded doubles: a million random arguments of each against
// MPFR, and a hundred thousand through the slow route alone, which only the rare hard argument takes; hard
// cases, powers whose exact value is a double or a midpoint, and the special arguments of C's functions.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <sstream>
#include <string>

#include "maths/maths.h"
#include "maths/maths_slow.h"
#include "tests/maths/reference.h"

namespace {

constexpr int ARGUMENTS = 1000000;
constexpr int SHOWN = 20;  // mismatches listed in full

// Counts and lists the arguments where ours is not the reference.
class Mismatches {
public:
    void check(const char* name, double x, double y, double ours, double reference)
    {
        if (same_double(ours, reference)) {
            return;
        }
        if (++count_ <= SHOWN) {
            list_ << "  " << name << std::hexfloat << "(" << x << ", " << y << ") = " << ours
                  << ", correctly rounded " << reference << std::defaultfloat << " ("
                  << ulps_between(ours, reference) << " ulp)\n";
        }
    }
    int count() const { return count_; }
    std::string list() const { return list_.str(); }

private:
    int count_ = 0;
    std::ostringstream list_;
};

// A double with random bits, any finite value: every exponent equally likely.
double random_finite(std::mt19937_64& random)
{
    for (;;) {
        const auto x = std::bit_cast<double>(random());
        if (std::isfinite(x)) {
            return x;
        }
    }
}

double random_unit(std::mt19937_64& random)
{
    return static_cast<double>(random() >> 11) * 0x1p-53;  // [0, 1), 53 random bits
}

TEST(CorrectlyRounded, SineAndCosineOfAMillionRandomArguments)
{
    std::mt19937_64 random(20261213);
    Mismatches sine;
    Mismatches cosine;
    for (int i = 0; i < ARGUMENTS; ++i) {
        // Half over every finite double, half over the show's scale: |x| < 2^17, many periods.
        const double x = i % 2 == 0 ? random_finite(random) : (random_unit(random) * 2.0 - 1.0) * 0x1p17;
        sine.check("sin", x, 0.0, maths_sin(x), reference_sin(x));
        cosine.check("cos", x, 0.0, maths_cos(x), reference_cos(x));
    }
    EXPECT_EQ(sine.count(), 0) << sine.list();
    EXPECT_EQ(cosine.count(), 0) << cosine.list();
}

TEST(CorrectlyRounded, PowerOfAMillionRandomArguments)
{
    std::mt19937_64 random(17);
    Mismatches power;
    for (int i = 0; i < ARGUMENTS; ++i) {
        double x = 0.0;
        double y = 0.0;
        switch (i % 4) {
            case 0:
            case 1: {
                // x of any exponent; y such that x^y = 2^t, |t| <= 1100: every result from zero past the
                // subnormals to past the largest double.
                x = std::abs(random_finite(random));
                const double log2_x = std::log2(x);
                y = log2_x == 0.0 ? random_unit(random) : (random_unit(random) * 2.0 - 1.0) * 1100.0 / log2_x;
                break;
            }
            case 2:
                // The show's scale: x < 2^17, y in (-4, 4).
                x = random_unit(random) * 0x1p17;
                y = (random_unit(random) * 2.0 - 1.0) * 4.0;
                break;
            default:
                // Negative x and an integer y.
                x = -random_unit(random) * 100.0;
                y = std::floor((random_unit(random) * 2.0 - 1.0) * 150.0);
                break;
        }
        power.check("pow", x, y, maths_pow(x, y), reference_pow(x, y));
    }
    EXPECT_EQ(power.count(), 0) << power.list();
}

// The fixed-point route, which the functions take only for an argument whose double-double value is too
// near a midpoint: too rare for random arguments to reach it, so checked on its own.
TEST(CorrectlyRounded, TheSlowRouteOnAHundredThousandRandomArguments)
{
    constexpr int SLOW_ARGUMENTS = 100000;
    std::mt19937_64 random(1213);
    Mismatches mismatches;
    for (int i = 0; i < SLOW_ARGUMENTS; ++i) {
        const double x = i % 2 == 0 ? random_finite(random) : (random_unit(random) * 2.0 - 1.0) * 0x1p17;
        mismatches.check("sin_slow", x, 0.0, maths_sin_slow(x), reference_sin(x));
        mismatches.check("cos_slow", x, 0.0, maths_cos_slow(x), reference_cos(x));
        const double base = std::abs(random_finite(random));
        const double log2_base = std::log2(base);
        const double exponent =
            log2_base == 0.0 ? random_unit(random) : (random_unit(random) * 2.0 - 1.0) * 1100.0 / log2_base;
        mismatches.check("pow_slow", base, exponent, maths_pow_slow(base, exponent),
                         reference_pow(base, exponent));
    }
    EXPECT_EQ(mismatches.count(), 0) << mismatches.list();
}

// Arguments whose exact result lies within 2^-100 of a midpoint, beyond what the double-double can settle.
TEST(CorrectlyRounded, HardCasesNearAMidpoint)
{
    struct Case {
        double x;
        double y;
    };
    // (1 - 2^-53)^1.5 = 1 - 3 2^-54 + 3 2^-109 ...: 2^-107 above the midpoint between 1 - 2^-53 and
    // 1 - 2^-52. The C library's pow gets it right; a double-double alone does not.
    const Case powers[] = {{0x1.fffffffffffffp-1, 1.5},
                           {0x1.0000000000001p+0, 1.5},
                           {0x1.fffffffffffffp-1, -0.5},
                           {0x1.0000000000001p+0, 2.5},
                           {0x1.fffffffffffffp-1, 3.0}};
    for (const Case& c : powers) {
        EXPECT_TRUE(same_double(maths_pow(c.x, c.y), reference_pow(c.x, c.y)))
            << std::hexfloat << c.x << " ^ " << c.y << ": " << maths_pow(c.x, c.y) << ", correctly rounded "
            << reference_pow(c.x, c.y);
    }
}

// Results that are doubles or midpoints between two: the double-double cannot tell which side of a midpoint
// they are on, the fixed point finds them on it, and rounds them to even.
TEST(CorrectlyRounded, PowersWithExactResults)
{
    struct Case {
        double x;
        double y;
    };
    const Case cases[] = {
        {134217727.0, 2.0},             // (2^27 - 1)^2: 54 bits, a midpoint
        {262143.0, 3.0},                // (2^18 - 1)^3: a midpoint
        {-262143.0, 3.0},               // and negative
        {5.0, 23.0},                    // 5^23: 54 bits, a midpoint
        {10.0, 22.0},                   // 1e22, a double
        {3.0, 33.0},                    // a double
        {0x1.8p-500, 2.0},              // small
        {0x1.fffffffffffffp+511, 2.0},  // just below overflow after rounding
        {0x1p-537, 2.0},                // subnormal result, exact
        {1.5, 64.0},
        {2.0, 1023.0},
        {2.0, -1074.0},  // the smallest subnormal
        {2.0, -1075.0},  // half of it: a tie, rounds to zero
        {0.5, 1074.5},
        {4.0, 0.5},
        {9.0, 1.5},
        {68718952449.0, 1.5},  // (2^18 - 1)^3 again, from its square: a midpoint
        {1e300, -1.0},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(same_double(maths_pow(c.x, c.y), reference_pow(c.x, c.y)))
            << std::hexfloat << c.x << " ^ " << c.y << ": " << maths_pow(c.x, c.y) << ", correctly rounded "
            << reference_pow(c.x, c.y);
    }
}

// Zeros, infinities, NaN, and the edges of overflow and underflow: what C's functions give (C99 Annex F),
// which is what glibc gives.
TEST(CorrectlyRounded, SpecialArgumentsAsCsFunctions)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double max = std::numeric_limits<double>::max();
    const double tiny = std::numeric_limits<double>::denorm_min();
    for (const double x :
         {0.0, -0.0, inf, -inf, nan, tiny, -tiny, 0x1p-1022, 0x1p-27, 0x1.8p-27, 1.0, max, -max}) {
        EXPECT_TRUE(same_double(maths_sin(x), std::sin(x))) << std::hexfloat << "sin " << x;
        EXPECT_TRUE(same_double(maths_cos(x), std::cos(x))) << std::hexfloat << "cos " << x;
        if (!std::isnan(x)) {
            EXPECT_EQ(std::signbit(maths_sin(x)), std::signbit(std::sin(x))) << "sin " << x;
        }
    }
    const double values[] = {
        0.0,     -0.0,         inf,           -inf,          nan,    1.0,   -1.0,   0.5,    -0.5,  2.0,
        -2.0,    3.0,          -3.0,          1.5,           -1.5,   tiny,  -tiny,  max,    -max,  0x1p64,
        -0x1p64, 0x1p53 + 2.0, 1.0 + 0x1p-52, 1.0 - 0x1p-53, 709.78, 710.0, -745.1, -746.0, 1e-300};
    for (const double x : values) {
        for (const double y : values) {
            const double ours = maths_pow(x, y);
            const double exact = reference_pow(x, y);
            EXPECT_TRUE(same_double(ours, exact)) << std::hexfloat << "pow(" << x << ", " << y
                                                  << ") = " << ours << ", correctly rounded " << exact;
            // Where the result is special, the C library's too; elsewhere it may be off by an ulp (it is for
            // pow(1 - 2^-53, -1) and pow(1 - 2^-53, 0.5)). The sign of a NaN means nothing.
            if (std::isnan(exact) || std::isinf(exact) || exact == 0.0 || exact == 1.0) {
                const double theirs = std::pow(x, y);
                EXPECT_TRUE(same_double(ours, theirs) &&
                            (std::isnan(ours) || std::signbit(ours) == std::signbit(theirs)))
                    << std::hexfloat << "pow(" << x << ", " << y << ") = " << ours << ", C library "
                    << theirs;
            }
        }
    }
}

}  // namespace
