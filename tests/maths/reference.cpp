#include "tests/maths/reference.h"

#include <mpfr.h>

#include <bit>
#include <cstdint>

namespace {

// Precision for the exact values: more than the 53 + 64 bits that decide the hardest cases of sin and cos
// and of pow's arguments here. MPFR's own functions are correctly rounded at any precision; only the
// rounding of that value to a double could be off, by a double rounding, for a value within 2^-300 of a
// midpoint.
constexpr mpfr_prec_t WORKING_BITS = 300;

enum class Function { Sine, Cosine, Power };

double evaluate(Function function, double x, double y)
{
    mpfr_t a;
    mpfr_t b;
    mpfr_t exact;
    mpfr_t rounded;
    mpfr_init2(a, 53);
    mpfr_init2(b, 53);
    mpfr_init2(exact, WORKING_BITS);
    mpfr_init2(rounded, 53);
    mpfr_set_d(a, x, MPFR_RNDN);
    mpfr_set_d(b, y, MPFR_RNDN);
    switch (function) {
        case Function::Sine:
            mpfr_sin(exact, a, MPFR_RNDN);
            break;
        case Function::Cosine:
            mpfr_cos(exact, a, MPFR_RNDN);
            break;
        case Function::Power:
            mpfr_pow(exact, a, b, MPFR_RNDN);
            break;
    }
    // To 53 bits in a double's exponent range: overflow, and subnormals with their fewer bits.
    int direction = mpfr_set(rounded, exact, MPFR_RNDN);
    const mpfr_exp_t old_min = mpfr_get_emin();
    const mpfr_exp_t old_max = mpfr_get_emax();
    mpfr_set_emin(-1073);
    mpfr_set_emax(1024);
    direction = mpfr_check_range(rounded, direction, MPFR_RNDN);
    mpfr_subnormalize(rounded, direction, MPFR_RNDN);
    const double result = mpfr_get_d(rounded, MPFR_RNDN);
    mpfr_set_emin(old_min);
    mpfr_set_emax(old_max);
    mpfr_clear(a);
    mpfr_clear(b);
    mpfr_clear(exact);
    mpfr_clear(rounded);
    return result;
}

}  // namespace

double reference_sin(double x)
{
    return evaluate(Function::Sine, x, 0.0);
}

double reference_cos(double x)
{
    return evaluate(Function::Cosine, x, 0.0);
}

double reference_pow(double x, double y)
{
    return evaluate(Function::Power, x, y);
}

bool same_double(double a, double b)
{
    if (a != a && b != b) {
        return true;
    }
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

long long ulps_between(double a, double b)
{
    const auto ia = static_cast<long long>(std::bit_cast<std::uint64_t>(a) & 0x7FFFFFFFFFFFFFFFu);
    const auto ib = static_cast<long long>(std::bit_cast<std::uint64_t>(b) & 0x7FFFFFFFFFFFFFFFu);
    return ia > ib ? ia - ib : ib - ia;
}
