#pragma once

#include <cstdint>
#include <limits>
#include <vector>

// Roots, and the branch decisions that order them, are reproducible to the
// bit only in the x87 80-bit format. Here rather than in the solvers' source,
// so that a user compiled with another long double (-mlong-double-64 or
// -128), who would pass the solvers arrays of another layout, is stopped at
// compile time.
static_assert(std::numeric_limits<long double>::digits == 64,
              "the root solvers need the 80-bit extended format");

// Closed-form roots of real polynomials of degree 1 to 4 in x87 extended
// precision. Coefficients are highest power first: c[0]*x^n + ... + c[n].
// Root k is re[k] + i*im[k]; a root is real exactly when im[k] == 0, and
// complex roots come as adjacent conjugate pairs.

// Drops roots at zero and leading zeros, makes the polynomial monic and
// solves it. Returns the reduced degree (0 to 4); c is not changed.
int SolvePolynomial(const long double* c, int n, long double* re, long double* im);

// Monic quadratic; reads c[1] and c[2] only. Smaller real root first.
void SolveQuadratic(const long double* c, long double* re, long double* im);

// Monic cubic with c[3] != 0. Overwrites c.
void SolveCubic(long double* c, long double* re, long double* im);

// Monic quartic with c[4] != 0. Overwrites c. Roots are not sorted.
void SolveQuartic(long double* c, long double* re, long double* im);

// In place: reverses c[0..n] and makes it monic when the new c[0] is not 0,
// so the roots become the reciprocals of the old ones.
void ReverseCoefficients(long double* c, int n);

// In place: each non-zero root becomes its complex reciprocal.
void InvertRoots(int n, long double* re, long double* im);

// The roots of one quartic c0*x^4 + c1*x^3 + c2*x^2 + c3*x + c4.
struct QuarticRoots {
    long double re[4];
    long double im[4];
    std::int32_t count;  // entries from count on hold 0

    explicit QuarticRoots(const long double c[5]);
    QuarticRoots(long double c0, long double c1, long double c2, long double c3, long double c4);
};

// The real roots as doubles, ascending.
std::vector<double> RealRoots(const QuarticRoots& roots);
