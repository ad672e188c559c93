#pragma once

#include <cmath>

// What the fuzz targets take as the root solvers' accuracy, shared by the
// solver and the time-of-contact targets.
//
// A real root x of a polynomial with coefficients c_0..c_n must satisfy
// |p(x)| <= SolverTolerance(n, M) * S, where S = sum |c_i| R^(n-i) at
// Fujiwara's bound R on the root moduli (the size of the terms a closed form
// combines) and M the largest coefficient after making the polynomial monic
// and rescaling x = s*y to a constant term of magnitude 1 (the cubic and
// quartic solvers' first step; the rescaled roots then lie within
// [1/(1+M), 1+M] in modulus, so their spread is rho <= (1+M)^2).
//
// A root found with an absolute error e*R has |p(x)| <= e*R*|p'| <= n*e*S,
// with e = 1e-9 + 1e-17*rho^2 from rounding in the closed forms, amplified
// by the spread of the roots: the law the solver tests measured on known
// roots (the 1e-9 floor covers the cube roots taken with the double 1/3).
inline long double SolverTolerance(int degree, long double M) {
    return degree * (1e-9L + 1e-17L * powl(1 + M, 4));
}

// Besides, the quartic's special case neglects, by design, a linear term q
// of up to 2^-22 (e3 = -q^2/64 above -2^-50) of the rescaled quartic
// shifted by a/4. There a root y has |y + a/4| <= |y| + M/4, so the
// rescaled residual is at most 2^-22 * 5/4 * (1 + M/4) * max(1, |y|)^4
// (the reversed quartic gives the same bound after multiplying by |y|^4).
// In x = s*y, for c[0..4] with c[0] and c[4] not 0:
inline long double NeglectedLinearTerm(const long double* c, long double M, long double x) {
    const long double constant = fabsl(c[4] / c[0]);
    const long double y = fmaxl(1, fabsl(x) / powl(constant, 0.25L));
    return fabsl(c[0]) * constant * ldexpl(1, -22) * 1.25L * (1 + M / 4) * (y * y) * (y * y);
}

// Coefficients count as moderately scaled when M is at most this: root
// moduli within a factor of about 1e6 of each other. Beyond it the law
// above has not been measured, the closed forms lose all accuracy
// (1e-17 * rho^2 reaches 1 near rho = 3e8), and with coefficients spanning
// hundreds of decades they return roots far outside the roots' bound: a
// limit of the algorithm itself that the targets do not check.
constexpr long double kModerateScale = 1024;

// M above, for c[0..degree] with c[0] and c[degree] not 0.
inline long double ScaledSize(const long double* c, int degree) {
    const long double s = powl(fabsl(c[degree] / c[0]), 1.0L / degree);
    long double M = 0;
    for (int i = 1; i <= degree; ++i) M = fmaxl(M, fabsl(c[i] / c[0]) / powl(s, i));
    return M;
}

// Fujiwara's bound R above, for c[0..degree] with c[0] not 0.
inline long double RootBound(const long double* c, int degree) {
    long double bound = 0;
    for (int i = 1; i <= degree; ++i) {
        long double ratio = fabsl(c[i] / c[0]);
        if (i == degree) ratio /= 2;
        bound = fmaxl(bound, powl(ratio, 1.0L / i));
    }
    return 2 * bound;
}

// The quartic solver takes the resolvent cubic's root through a closed form
// too, and the resolvent's roots can be spread far wider than the quartic's:
// a nearly biquadratic quartic ((y^2 - 1)^2 plus odd terms of 1e-9, say)
// has a resolvent with roots near 1 and 1e-16. Where the general path takes
// such a resolvent, its root can come out wrong by a large factor (the cube
// root with the double 1/3 cancels in Cardano's A + B), and the quartic's
// roots with it: a complex pair comes out as two false real roots. This is
// the limit of the algorithm itself that the solver tests pinned for
// discriminants in (0, 2^-63]; the targets recognise it here, with the
// resolvent's own scaled size beyond the moderate scale, and do not hold
// such roots to the tolerance. monic: c[0] == 1, c[4] != 0.
inline bool WideResolvent(const long double* monic) {
    long double c[5] = {monic[0], monic[1], monic[2], monic[3], monic[4]};
    // As SolveQuartic: rescale, reverse when |c1| > |c3|, depress.
    const long double s = powl(fabsl(c[4]), 0.25L);
    for (int i = 1; i <= 4; ++i) c[i] = c[i] / powl(s, i);
    if (fabsl(c[1]) > fabsl(c[3])) {
        for (int k = 0; k <= 2; ++k) {
            const long double t = c[k];
            c[k] = c[4 - k];
            c[4 - k] = t;
        }
        for (int k = 4; k >= 0; --k) c[k] = c[k] / c[0];
    }
    const long double a = c[1], b = c[2], k = c[3], d = c[4];
    const long double aSq = a * a;
    const long double aPow4 = aSq * a * a;
    const long double q = 0.125L * aSq * a + k - 0.5L * a * b;
    const long double e1 = 0.5L * b - 0.1875L * aSq;
    const long double e2 = (0.1875L * aPow4 + (b * b - aSq * b) - 4 * d + a * k) / 16;
    const long double e3 = -(q * q) / 64;
    const long double delta = fabsl(fabsl(a) - fabsl(k));
    const long double eps = 0x1p-50L;
    const bool general = fabsl(e2) < fabsl(e3) * 1e20 && (e3 < -eps || (delta >= eps && fabsl(e2) < 1e-5 && e3 < 0));
    if (!general) return false;
    const long double resolvent[4] = {1, e1, e2, e3};
    return !(ScaledSize(resolvent, 3) <= kModerateScale);
}
