// Test helper: the correctly rounded double of sin, cos and pow, from MPFR at 300 bits, subnormals and
// overflow as a double has them.
#pragma once

double reference_sin(double x);
double reference_cos(double x);
double reference_pow(double x, double y);

// True when a and b are the same double, bit for bit (any two NaN count as the same).
bool same_double(double a, double b);

// How many doubles lie between a and b (units in the last place), for finite a and b of the same sign.
long long ulps_between(double a, double b);
