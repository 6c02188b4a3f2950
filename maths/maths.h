// The show's own sine, cosine and power: the same double on every compiler, C library and processor.
//
// What they promise:
//   - The result is a function of the arguments alone, computed with integers and plain double arithmetic
//     (additions, subtractions, multiplications and divisions, each rounded to nearest as IEEE 754 requires):
//     no long double, no fused multiply-add, no call into the C library. Built with -ffp-contract=off, as the
//     whole project is, every target gives the same bits.
//   - The result is the exact value rounded to the nearest double, ties to even: correctly rounded, as no C
//     library promises. A double-double evaluation (about 106 bits, error below 2^-92 of the value; 2^-82 for
//     pow) decides the rounding, unless the exact value may be too near the midpoint between two doubles;
//     then a fixed-point evaluation to 2^-310 decides it. That one takes an exact value within 2^-180 of a
//     midpoint for the midpoint itself, which is right for the midpoints pow can reach exactly
//     (pow(5, 23), pow(9, 1.5) ...), and wrong only for a non-exact value that near a midpoint: for sin and
//     cos, the exhaustive searches for the hardest cases in double find none nearer than about 2^-120; for
//     pow none is known.
//   - Zeros, infinities, NaN, overflow, underflow and subnormal results are what C's sin, cos and pow give.
// Speed (this machine, -O2): about 220 ns for sin or cos and 550 ns for pow, against the C library's 15; some
// microseconds for the rare argument that takes the fixed-point route. The show calls them a handful of times
// a frame.
#pragma once

// sin(x) for any double x: the argument is reduced by pi/2 in double-double below 2^20, exactly in integers
// with 1536 bits of 2/pi above (and whenever the fixed-point route needs it).
double maths_sin(double x);

// cos(x) for any double x.
double maths_cos(double x);

// pow(x, y) = x^y for any doubles x and y: a negative x with an integer y, zeros and infinities as C's pow.
double maths_pow(double x, double y);
