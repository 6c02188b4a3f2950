// The slow route of maths.h alone, for the tests: every result that is not a special case computed in fixed
// point to 2^-310, the route the functions take for the rare argument whose double-double value is too near a
// midpoint between two doubles. The same results as maths_sin, maths_cos and maths_pow, a few microseconds a
// call.
#pragma once

double maths_sin_slow(double x);
double maths_cos_slow(double x);
double maths_pow_slow(double x, double y);
