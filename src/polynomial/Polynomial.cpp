#include "polynomial/Polynomial.h"

#include <algorithm>
#include <cmath>

#include "polynomial/ExtMath.h"

namespace {

// sqrt(3)/2 rounded to extended precision.
constexpr long double kHalfSqrt3 = 0.86602540378443864676L;

// Cosine and sine of the double nearest to pi/6, for the cubic with R == 0,
// where atan(sqrt|D| / |R|) would be atan(inf) = pi/2.
constexpr long double kCosPi6 = 0.86602540378443867546L;
constexpr long double kSinPi6 = 0.49999999999999995026L;

// Above this the cubic's discriminant is taken as positive (one real root).
constexpr long double kCubicDiscEps = 0x1p-63L;

// Below -this the resolvent's constant term, -q^2/64, counts as clearly
// non-zero; for a smaller q, |a| and |k| must differ by at least this much.
constexpr long double kQuarticQEps = 0x1p-50L;

// The resolvent z^3 + e1*z^2 + e2*z + e3 with e3 < 0 always has a positive
// root, but when its roots are spread far apart the closed form can lose
// the small ones to rounding (a positive root comes out as 0, or inside a
// complex pair). The large real root stays accurate, and the other two are
// the roots of z^2 - sigma*z + pi with sigma = -e1 - r0 and pi = -e3/r0
// (Vieta), pi < 0 for r0 < 0: their positive one, without cancellation.
// Returns fallback when there is no negative real root to start from.
long double PositiveResolventRoot(long double e1, long double e3, const long double* re,
                                  const long double* im, long double fallback) {
    long double r0 = 0;
    for (int i = 0; i < 3; ++i) {
        if (im[i] == 0 && fabsl(re[i]) > fabsl(r0)) r0 = re[i];
    }
    if (!(r0 < 0)) return fallback;
    const long double sigma = -e1 - r0;
    const long double pi = -e3 / r0;
    const long double d = sqrtl(sigma * sigma - 4 * pi);
    return sigma >= 0 ? (sigma + d) * 0.5L : (2 * pi) / (sigma - d);
}

}  // namespace

int SolvePolynomial(const long double* c, int n, long double* re, long double* im) {
    if (n < 1 || n > 4) return 0;
    for (int k = 0; k < n; ++k) {
        re[k] = 0;
        im[k] = 0;
    }
    long double L[5] = {0, 0, 0, 0, 0};
    for (int k = 0; k <= n; ++k) L[k] = c[k];

    // Roots at zero: a negligible constant term is dropped with its root.
    // A NaN makes the comparison false and stops the loop.
    int m = n;
    while (fabsl(L[m]) <= 1e-30 * fabsl(L[m - 1])) {
        --m;
        if (m == 0) return 0;
    }

    // Leading zeros lower the degree.
    while (L[0] == 0) {
        for (int k = 0; k < m; ++k) L[k] = L[k + 1];
        --m;
        if (m == 0) return 0;
    }

    if (L[0] != 1) {
        for (int k = 1; k <= m; ++k) L[k] = L[k] / L[0];
        L[0] = 1;
    }

    switch (m) {
        case 4: SolveQuartic(L, re, im); break;
        case 3: SolveCubic(L, re, im); break;
        case 2: SolveQuadratic(L, re, im); break;
        default:
            re[0] = -L[1] / L[0];
            im[0] = 0;
            break;
    }
    return m;
}

void SolveQuadratic(const long double* c, long double* re, long double* im) {
    const long double b = c[1];
    const long double k = c[2];
    const long double disc = b * b - 4.0L * k;
    if (disc >= 0) {
        // Plain formula for both roots: the callers rely on these exact
        // values, so no rearrangement against cancellation.
        const long double s = sqrtl(disc);
        re[0] = (-b - s) * 0.5L;
        re[1] = (s - b) * 0.5L;
        im[0] = 0;
        im[1] = 0;
    } else {
        re[0] = -b * 0.5L;
        re[1] = -b * 0.5L;
        const long double s = sqrtl(-disc) * 0.5L;
        im[0] = s;
        im[1] = -s;
    }
}

void ReverseCoefficients(long double* c, int n) {
    for (int k = 0; k <= n / 2; ++k) std::swap(c[k], c[n - k]);
    if (c[0] != 0) {
        // c[0] is divided last so every other entry sees the unchanged leader.
        for (int k = n; k >= 0; --k) c[k] = c[k] / c[0];
    }
}

void InvertRoots(int n, long double* re, long double* im) {
    for (int k = 0; k < n; ++k) {
        const long double m = re[k] * re[k] + im[k] * im[k];
        if (m != 0) {
            re[k] = re[k] / m;
            im[k] = -im[k] / m;
        }
    }
}

void SolveCubic(long double* c, long double* re, long double* im) {
    // Scale x = s*y so that the constant term has magnitude 1. The cube
    // roots are taken with the double nearest 1/3 as exponent, and with our
    // own functions: the library's differ between processor makers.
    const long double s = ExtPowNearThird(fabsl(c[3]));
    for (int i = 1; i <= 3; ++i) c[i] = c[i] / ExtPowInt(s, i);

    // A dominant positive linear term: solve for the reciprocals instead.
    bool inverted = false;
    if (fabsl(c[2]) > fabsl(c[3]) && c[2] > 0) {
        ReverseCoefficients(c, 3);
        inverted = true;
    }

    const long double a = c[1];
    const long double b = c[2];
    const long double k = c[3];
    const long double a3 = a / 3;
    const long double R = (6 * a * a * a - 27 * a * b + 81 * k) / 162;
    const long double Q = (a * a - 3 * b) / 9;
    // D equals R*R - Q*Q*Q but is evaluated from its own numerator; the
    // branch below depends on its last bits, so the form is fixed.
    const long double t = 2 * a * a * a - 9 * a * b + 27 * k;
    const long double D = t * t / 2916 - Q * Q * Q;

    if (D > kCubicDiscEps) {
        // One real root and a complex pair (Cardano).
        long double A = ExtPowNearThird(sqrtl(D) + fabsl(R));
        if (R > 0) A = -A;
        const long double B = Q / A;
        re[0] = (A + B) - a3;
        im[0] = 0;
        re[1] = -(A + B) * 0.5L - a3;
        re[2] = re[1];
        im[1] = (A - B) * kHalfSqrt3;
        im[2] = -im[1];
    } else {
        // Three real roots (trigonometric method). The angle comes from an
        // arctangent, which stays accurate where an arccosine of R/sqrt(Q^3)
        // near +-1 would not; the sign of R travels in w.
        long double cosPhi;
        long double sinPhi;
        if (R == 0) {
            cosPhi = kCosPi6;
            sinPhi = kSinPi6;
        } else {
            const long double theta = ExtAtan(sqrtl(fabsl(D)) / fabsl(R));
            const long double phi = theta / 3;
            cosPhi = ExtCos(phi);
            sinPhi = ExtSin(phi);
        }
        const long double w = R < 0 ? 2 * sqrtl(fabsl(Q)) : -2 * sqrtl(fabsl(Q));
        const long double X = w * cosPhi;
        const long double Y = sinPhi * (-kHalfSqrt3) * w - X * 0.5L;
        re[0] = Y - a3;
        re[1] = -((Y + X) + a3);
        re[2] = X - a3;
        im[0] = 0;
        im[1] = 0;
        im[2] = 0;
    }

    if (inverted) InvertRoots(3, re, im);
    for (int i = 0; i < 3; ++i) {
        re[i] = re[i] * s;
        im[i] = im[i] * s;
    }
}

void SolveQuartic(long double* c, long double* re, long double* im) {
    // Scale x = s*y so that the constant term has magnitude 1.
    const long double s = ExtPowQuarter(fabsl(c[4]));
    for (int i = 1; i <= 4; ++i) c[i] = c[i] / ExtPowInt(s, i);

    // A cubic term larger than the linear one: solve for the reciprocals.
    bool inverted = false;
    if (fabsl(c[1]) > fabsl(c[3])) {
        ReverseCoefficients(c, 4);
        inverted = true;
    }

    const long double a = c[1];
    const long double b = c[2];
    const long double k = c[3];
    const long double d = c[4];
    // Powers as left-to-right products.
    const long double aSq = a * a;
    const long double aCube = aSq * a;
    const long double aPow4 = aCube * a;

    // Depressed quartic y^4 + p*y^2 + q*y + r with x = y - a/4.
    const long double p = b - 0.375L * aSq;
    const long double q = 0.125L * aCube + k - 0.5L * a * b;
    const long double r = aSq * b / 16 + d - (3.0L / 256) * aPow4 - (a / 4) * k;
    const long double a4 = a / 4;

    // Resolvent cubic z^3 + e1*z^2 + e2*z + e3; e3 = -q^2/64 is exactly 0
    // when q is, which selects the biquadratic path below.
    const long double e1 = 0.5L * b - 0.1875L * aSq;
    const long double e2 = (0.1875L * aPow4 + (b * b - aSq * b) - 4 * d + a * k) / 16;
    const long double e3 = -(q * q) / 64;

    const long double delta = fabsl(fabsl(a) - fabsl(k));
    const bool general =
        fabsl(e2) < fabsl(e3) * 1e20 &&
        (e3 < -kQuarticQEps || (delta >= kQuarticQEps && fabsl(e2) < 1e-5 && e3 < 0));

    long double u;
    long double v;
    if (general) {
        long double rc[4] = {1, e1, e2, e3};
        SolveCubic(rc, re, im);  // re/im as scratch, overwritten below
        long double z = 1e100;
        bool found = false;
        for (int i = 0; i < 3; ++i) {
            if (im[i] == 0 && re[i] > 0 && re[i] < z) {
                z = re[i];
                found = true;
            }
        }
        if (!found) z = PositiveResolventRoot(e1, e3, re, im, z);
        const long double Z = 4 * z;
        u = sqrtl(Z);
        if (q * (p + Z) < 0) u = -u;
        v = ((p + Z) + q / u) * 0.5L;
    } else if (e2 < 0) {
        // q negligible: y^4 + p*y^2 + r = (y^2 + u*y + v)(y^2 - u*y + v)
        // with v^2 = r.
        v = sqrtl(fabsl(r));
        const long double X = (v + v) - p;
        u = X > 0 ? sqrtl(X) : 0;
    } else {
        // q negligible, real factorisation in y^2: the root of
        // v^2 - p*v + r = 0 of larger magnitude.
        u = 0;
        v = e1 > 0 ? e1 + 2 * sqrtl(fabsl(e2)) : e1 - 2 * sqrtl(fabsl(e2));
    }

    if (fabsl(v) > 1e-8) {
        const long double f1[3] = {1, u, r / v};
        SolveQuadratic(f1, re, im);
        const long double f2[3] = {1, -u, v};
        SolveQuadratic(f2, re + 2, im + 2);
        for (int i = 0; i < 4; ++i) re[i] = re[i] - a4;
    } else {
        // v vanishing leaves no usable factorisation: a fourfold root.
        for (int i = 0; i < 4; ++i) {
            re[i] = -a4;
            im[i] = 0;
        }
    }

    if (inverted) InvertRoots(4, re, im);
    for (int i = 0; i < 4; ++i) {
        re[i] = re[i] * s;
        im[i] = im[i] * s;
    }
}

QuarticRoots::QuarticRoots(const long double c[5]) : re{0, 0, 0, 0}, im{0, 0, 0, 0}, count(0) {
    count = SolvePolynomial(c, 4, re, im);
}

QuarticRoots::QuarticRoots(long double c0, long double c1, long double c2, long double c3,
                           long double c4)
    : re{0, 0, 0, 0}, im{0, 0, 0, 0}, count(0) {
    const long double c[5] = {c0, c1, c2, c3, c4};
    count = SolvePolynomial(c, 4, re, im);
}

std::vector<double> RealRoots(const QuarticRoots& roots) {
    std::vector<double> out;
    for (int k = 0; k < roots.count; ++k) {
        if (roots.im[k] == 0) out.push_back(static_cast<double>(roots.re[k]));
    }
    std::sort(out.begin(), out.end());
    return out;
}
