// Every argument the show can give our sine, cosine and power, at each call site: what the site keeps of our
// result (the integer, float or table entry) is what it kept of the C library's, so the show is the one it
// was. The sites' arithmetic is written out as in the code it names.
//
// The arguments are functions of the show clock (20 ms units) and of constants. The song ends at show clock
// 8724 (the 4362nd frame); every clock up to 2^17, 15 times as far, is checked, for a show whose sound stops
// and whose clock runs on. The keys change which sites run and with what constants, never an argument's
// clock: F1 steps the zoom through its three settings (zoom 250 or 245, angle 0 or 1), all checked here; F2
// and F4 switch the blur and the roll on, whose arguments are checked at every clock, and the roll's
// distance from its mark is any clock from 0 up. The other keys reach no maths.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>

#include "maths/maths.h"
#include "tests/maths/reference.h"

#ifdef __GLIBC__

namespace {

constexpr std::int32_t LAST_CLOCK = 1 << 17;

struct Maths {
    double (*sin)(double);
    double (*cos)(double);
    double (*pow)(double, double);
};

double c_sin(double x)
{
    return std::sin(x);
}
double c_cos(double x)
{
    return std::cos(x);
}
double c_pow(double x, double y)
{
    return std::pow(x, y);
}

const Maths OURS = {maths_sin, maths_cos, maths_pow};
const Maths C_LIBRARY = {c_sin, c_cos, c_pow};

// --- the call sites, each with what it keeps

// show/frame.cpp: the blur's radius.
std::int64_t blur_radius(const Maths& m, std::int32_t clock)
{
    return static_cast<std::int32_t>(m.sin(clock * 0.03) * 25 + 25 + 10);
}

// effects/lens.cpp, scroll_offset: the swing up and down.
std::int64_t lens_swing(const Maths& m, std::int32_t clock)
{
    return static_cast<std::int32_t>(100.0 + 100.0 * m.sin(0.01 * static_cast<double>(clock)));
}

// effects/dust.cpp: the scratch's column (one scratch, i = 0, or none) and the speck's position.
std::int32_t wrap_mul(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}
std::int32_t wrap_add(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
std::int64_t scratch_column(const Maths& m, std::int32_t t)
{
    const std::int32_t i = 0;
    const double column = 0.1 * i + static_cast<double>(wrap_add(wrap_mul(i, wrap_add(t, 160)), 320)) +
                          320.0 * m.sin(0.05 * t + 2.0 * i);
    return static_cast<std::int64_t>(column);
}
std::int64_t speck_position(const Maths& m, std::int32_t t)
{
    const std::int32_t base = wrap_add(wrap_mul(13, wrap_mul(t, t)), 1000);
    return static_cast<std::int64_t>(base + 500.0 * m.sin(static_cast<double>(t)));
}

// show/frame.cpp: the roll's accelerating position, d clock units after its mark.
float roll_distance(const Maths& m, std::int32_t d)
{
    return static_cast<float>(m.pow(static_cast<double>(d), 1.7));
}

// effects/lens.cpp, build_lens_warp: the wobble tables.
float row_wobble(const Maths& m, std::int32_t y)
{
    return static_cast<float>(0.1 * m.cos(0.01 * y));
}
float column_wobble(const Maths& m, std::int32_t x)
{
    return static_cast<float>(0.05 * m.sin(0.1 * x));
}

// effects/zoomer.cpp, rotozoom: the four steps of the rotated grid, for zoom_feedback's settings.
std::int64_t zoom_steps(const Maths& m, std::int32_t setting)
{
    constexpr double HALF_DEGREE = 0.008726646259971648;
    const std::int32_t zoom = setting / 2;
    const std::int32_t angle = setting % 2;
    const double theta = (2.0 * angle) * HALF_DEGREE;
    const double sin_theta = m.sin(theta);
    const double cos_theta = m.cos(theta);
    const auto du = static_cast<std::int64_t>(-static_cast<double>(zoom) * sin_theta);
    const auto dv = static_cast<std::int64_t>(static_cast<double>(zoom) * cos_theta);
    const auto eu = static_cast<std::int64_t>(static_cast<double>(zoom) * cos_theta);
    const auto ev = static_cast<std::int64_t>(static_cast<double>(zoom) * sin_theta);
    return ((du * 1000 + dv) * 1000 + eu) * 1000 + ev;
}

// --- the check

struct Site {
    const char* name;
    std::function<std::int64_t(const Maths&, std::int32_t)> kept;  // what the site keeps, as bits
    std::function<double(std::int32_t)> argument;                  // the maths function's argument
    std::function<double(const Maths&, std::int32_t)> result;      // the maths function's result
    std::function<double(std::int32_t)> reference;                 // the correctly rounded result
    std::int32_t first;
    std::int32_t last;
};

std::int64_t float_bits(float f)
{
    return std::bit_cast<std::int32_t>(f);
}

TEST(CallSites, WhatEachSiteKeepsOfOurResultIsWhatItKeptOfTheCLibrarys)
{
    const Site sites[] = {
        {"blur radius, sin(clock * 0.03)", blur_radius, [](std::int32_t c) { return c * 0.03; },
         [](const Maths& m, std::int32_t c) { return m.sin(c * 0.03); },
         [](std::int32_t c) { return reference_sin(c * 0.03); }, 0, LAST_CLOCK},
        {"lens swing, sin(0.01 clock)", lens_swing, [](std::int32_t c) { return 0.01 * c; },
         [](const Maths& m, std::int32_t c) { return m.sin(0.01 * c); },
         [](std::int32_t c) { return reference_sin(0.01 * c); }, 0, LAST_CLOCK},
        {"scratch column, sin(0.05 clock)", scratch_column, [](std::int32_t c) { return 0.05 * c + 2.0 * 0; },
         [](const Maths& m, std::int32_t c) { return m.sin(0.05 * c + 2.0 * 0); },
         [](std::int32_t c) { return reference_sin(0.05 * c + 2.0 * 0); }, 0, LAST_CLOCK},
        {"speck position, sin(clock)", speck_position, [](std::int32_t c) { return static_cast<double>(c); },
         [](const Maths& m, std::int32_t c) { return m.sin(c); },
         [](std::int32_t c) { return reference_sin(c); }, 0, LAST_CLOCK},
        {"roll, pow(d, 1.7)", [](const Maths& m, std::int32_t d) { return float_bits(roll_distance(m, d)); },
         [](std::int32_t d) { return static_cast<double>(d); },
         [](const Maths& m, std::int32_t d) { return m.pow(d, 1.7); },
         [](std::int32_t d) { return reference_pow(d, 1.7); }, 0, LAST_CLOCK},
        {"lens rows, cos(0.01 y)",
         [](const Maths& m, std::int32_t y) { return float_bits(row_wobble(m, y)); },
         [](std::int32_t y) { return 0.01 * y; },
         [](const Maths& m, std::int32_t y) { return m.cos(0.01 * y); },
         [](std::int32_t y) { return reference_cos(0.01 * y); }, 0, 199},
        {"lens columns, sin(0.1 x)",
         [](const Maths& m, std::int32_t x) { return float_bits(column_wobble(m, x)); },
         [](std::int32_t x) { return 0.1 * x; },
         [](const Maths& m, std::int32_t x) { return m.sin(0.1 * x); },
         [](std::int32_t x) { return reference_sin(0.1 * x); }, 0, 319},
        // setting = 2 zoom + angle; the sine here, the cosine below.
        {"zoom, sin(2 angle pi/360)", zoom_steps,
         [](std::int32_t s) { return (2.0 * (s % 2)) * 0.008726646259971648; },
         [](const Maths& m, std::int32_t s) { return m.sin((2.0 * (s % 2)) * 0.008726646259971648); },
         [](std::int32_t s) { return reference_sin((2.0 * (s % 2)) * 0.008726646259971648); }, 490, 501},
        {"zoom, cos(2 angle pi/360)", zoom_steps,
         [](std::int32_t s) { return (2.0 * (s % 2)) * 0.008726646259971648; },
         [](const Maths& m, std::int32_t s) { return m.cos((2.0 * (s % 2)) * 0.008726646259971648); },
         [](std::int32_t s) { return reference_cos((2.0 * (s % 2)) * 0.008726646259971648); }, 490, 501},
    };
    std::ostringstream report;
    for (const Site& site : sites) {
        int differing = 0;
        int kept_differently = 0;
        int wrongly_rounded = 0;
        for (std::int32_t n = site.first; n <= site.last; ++n) {
            const double ours = site.result(OURS, n);
            const double theirs = site.result(C_LIBRARY, n);
            if (!same_double(ours, site.reference(n))) {
                ++wrongly_rounded;
                ADD_FAILURE() << site.name << " at " << n << ": ours is not the correctly rounded result";
            }
            const bool kept_same = site.kept(OURS, n) == site.kept(C_LIBRARY, n);
            if (!kept_same) {
                ++kept_differently;
                ADD_FAILURE() << site.name << " at " << n << ": kept " << site.kept(OURS, n)
                              << ", with the C library's " << site.kept(C_LIBRARY, n);
            }
            if (!same_double(ours, theirs)) {
                ++differing;
                report << "  " << site.name << " at " << n << std::hexfloat << ": argument "
                       << site.argument(n) << ", ours " << ours << ", C library " << theirs
                       << std::defaultfloat << " (" << ulps_between(ours, theirs) << " ulp), kept "
                       << site.kept(OURS, n) << " by both\n";
            }
        }
        std::cout << site.name << ", " << site.first << ".." << site.last << ": " << differing
                  << " results differ from the C library's, " << kept_differently << " kept differently, "
                  << wrongly_rounded << " not correctly rounded\n";
    }
    std::cout << "Where the doubles differ:\n" << report.str();
}

}  // namespace

#endif
