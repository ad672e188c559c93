// Root solvers on raw coefficients: SolvePolynomial of degree 1 to 4 (and a
// few degrees outside that range), QuarticRoots and RealRoots.
//
// Input: one byte for the degree, then the coefficients, highest power
// first, each a raw double (NaN and infinity included) or one of the finite
// forms of Bytes::Finite().

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Bytes.h"
#include "Check.h"
#include "polynomial/Polynomial.h"

namespace {

using LD = long double;
using Quad = __float128;  // 113-bit significand: evaluates p(x) almost exactly

int DecodeDegree(std::uint8_t b) {
    // Mostly 1 to 4; one input in eight asks for a degree the solver refuses.
    static const int kRefused[] = {-1, 0, 5};
    return (b & 0x70) == 0x70 ? kRefused[b % 3] : 1 + (b & 3);
}

LD DecodeCoefficient(Bytes& in) {
    return (in.U8() & 3) == 0 ? in.RawDouble() : in.Finite();
}

bool SameOrBothNaN(LD a, LD b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// The 80-bit value only: a long double's other six bytes are padding.
bool SameBits(const LD* a, const LD* b, int count) {
    for (int k = 0; k < count; ++k) {
        if (std::memcmp(&a[k], &b[k], 10) != 0) return false;
    }
    return true;
}

Quad Abs(Quad x) { return x < 0 ? -x : x; }

// The polynomial SolvePolynomial solves: c[lead..last], after the roots at
// zero (a constant term at most 1e-30 of the next one) and the leading zeros.
struct Reduced {
    int lead = 0;
    int last = 0;
    int Degree() const { return last - lead; }
};

Reduced Reduce(const std::vector<LD>& c, int n) {
    Reduced r;
    r.last = n;
    while (r.last > 0 && fabsl(c[r.last]) <= 1e-30L * fabsl(c[r.last - 1])) --r.last;
    while (r.lead < r.last && c[r.lead] == 0) ++r.lead;
    return r;
}

// Largest coefficient M of the reduced polynomial made monic and rescaled,
// x = s*y, to a constant term of magnitude 1, as the cubic and quartic
// solvers do first. The rescaled roots then lie within [1/(1+M), 1+M] in
// modulus, so M bounds how far apart the roots are: rho <= (1+M)^2.
LD ScaledSize(const std::vector<LD>& c, const Reduced& r) {
    const int deg = r.Degree();
    const LD s = powl(fabsl(c[r.last] / c[r.lead]), 1.0L / deg);
    LD M = 0;
    for (int i = 1; i <= deg; ++i) M = fmaxl(M, fabsl(c[r.lead + i] / c[r.lead]) / powl(s, i));
    return M;
}

// Fujiwara's bound on the root moduli of the reduced polynomial.
Quad RootBound(const std::vector<LD>& c, const Reduced& r) {
    LD bound = 0;
    for (int i = 1; i <= r.Degree(); ++i) {
        LD ratio = fabsl(c[r.lead + i] / c[r.lead]);
        if (i == r.Degree()) ratio /= 2;
        bound = fmaxl(bound, powl(ratio, 1.0L / i));
    }
    return 2 * Quad(bound);
}

// Coefficients count as moderately scaled when M is at most this: root
// moduli within a factor of about 1e6 of each other. Beyond it the closed
// forms lose all accuracy (1e-17 * rho^2 reaches 1 near rho = 3e8), and
// with coefficients spanning hundreds of decades they return roots far
// outside the roots' bound: a limit of the written algorithm, not checked.
constexpr LD kModerate = 1024;

// Each real root x must be a near-zero: |p(x)| <= tol * S, where S is the
// sum of |c_i| R^(n-i) at Fujiwara's bound R on the root moduli, the size
// of the terms a closed form combines. A root found with absolute error
// e*R, e relative to the largest root, has |p(x)| <= e*R*|p'| <= n*e*S.
// e has two sources:
// - rounding in the closed forms, amplified by the spread of the roots:
//   1e-9 + 1e-17*rho^2, the law the solver tests measured on known roots
//   (the 1e-9 floor covers the cube roots taken with the double 1/3), with
//   rho <= (1+M)^2;
// - the quartic's special case neglects a linear term q of up to 2^-22
//   (after rescaling and the shift by a/4, so |y| <= (1+M)*5/4), by design.
// Low terms dropped as roots at zero add exactly their own value at x.
void CheckResiduals(const std::vector<LD>& c, int n, const LD* re, const LD* im, int count) {
    const Reduced reduced = Reduce(c, n);
    const int deg = reduced.Degree();
    if (deg < 1) return;
    const LD M = ScaledSize(c, reduced);
    if (!(M <= kModerate)) return;
    LD tolerance = deg * (1e-9L + 1e-17L * powl(1 + M, 4));
    if (deg == 4) tolerance += ldexpl(1, -22) * (1 + M);

    const Quad R = RootBound(c, reduced);
    Quad S = 0;
    for (int i = 0; i <= n; ++i) S = S * R + Abs(Quad(c[i]));
    for (int k = 0; k < count; ++k) {
        if (im[k] != 0) continue;
        const Quad x = re[k];
        Quad value = 0;
        Quad dropped = 0;
        for (int i = 0; i <= n; ++i) value = value * x + Quad(c[i]);
        for (int i = reduced.last + 1; i <= n; ++i) dropped = dropped * Abs(x) + Abs(Quad(c[i]));
        const Quad excess = Abs(value) - dropped;
        const LD ratio = excess > 0 ? LD(excess / S) / tolerance : 0;
        ReportMargin("residual", double(ratio));
        FUZZ_CHECK(ratio <= 1, "real root %d = %La: |p(x)| = %Lg, %Lg times the tolerance %Lg * S (M %Lg, S %Lg)", k,
                   re[k], LD(Abs(value)), ratio, tolerance, M, LD(S));
    }
}

void CheckRoots(const std::vector<LD>& c, int n, const LD* re, const LD* im, int count) {
    FUZZ_CHECK(count >= 0 && count <= n, "degree %d, count %d", n, count);
    for (int k = count; k < n; ++k) {
        FUZZ_CHECK(re[k] == 0 && im[k] == 0, "entry %d beyond count %d is (%La, %La)", k, count, re[k], im[k]);
    }
    bool finite = true;
    for (int i = 0; i <= n; ++i) finite = finite && std::isfinite(c[i]);
    // Finite coefficients stay far from the extended range's limits: no
    // root may come out as NaN.
    for (int k = 0; finite && k < count; ++k) {
        FUZZ_CHECK(!std::isnan(re[k]) && !std::isnan(im[k]), "finite coefficients gave root %d (%La, %La)", k,
                   re[k], im[k]);
    }
    // Complex roots come as adjacent conjugate pairs. A NaN imaginary part
    // (from NaN or infinite coefficients) is neither real nor complex.
    for (int k = 0; k < count; ++k) {
        if (im[k] == 0 || std::isnan(im[k])) continue;
        FUZZ_CHECK(k + 1 < count && SameOrBothNaN(re[k + 1], re[k]) && SameOrBothNaN(im[k + 1], -im[k]),
                   "root %d (%La, %La) has no conjugate after it", k, re[k], im[k]);
        ++k;
    }
    if (finite) CheckResiduals(c, n, re, im, count);
}

// The same polynomial padded with leading zeros to a quartic: QuarticRoots
// must give the same roots to the bit, and RealRoots its real ones, ascending.
void CheckQuarticRoots(const std::vector<LD>& c, int n, const LD* re, const LD* im, int count) {
    LD padded[5] = {0, 0, 0, 0, 0};
    std::copy(c.begin(), c.end(), padded + (4 - n));
    const QuarticRoots roots(padded);
    const QuarticRoots five(padded[0], padded[1], padded[2], padded[3], padded[4]);
    FUZZ_CHECK(roots.count == five.count && SameBits(roots.re, five.re, 4) && SameBits(roots.im, five.im, 4),
               "the two QuarticRoots constructors differ");
    FUZZ_CHECK(roots.count == count, "QuarticRoots count %d, SolvePolynomial %d", roots.count, count);
    FUZZ_CHECK(SameBits(roots.re, re, count) && SameBits(roots.im, im, count),
               "QuarticRoots and SolvePolynomial disagree");

    std::vector<double> expected;
    for (int k = 0; k < count; ++k) {
        if (im[k] == 0) expected.push_back(static_cast<double>(re[k]));
    }
    const std::vector<double> real = RealRoots(roots);
    FUZZ_CHECK(real.size() == expected.size(), "RealRoots gave %zu of %zu real roots", real.size(), expected.size());
    // A NaN compares with nothing, so only the numbers must be in order.
    double previous = -INFINITY;
    for (double x : real) {
        if (std::isnan(x)) continue;
        FUZZ_CHECK(x >= previous, "RealRoots not ascending: %a after %a", x, previous);
        previous = x;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes in(data, size);
    const int n = DecodeDegree(in.U8());
    // Exact-size buffers: the sanitizer sees any access beyond them.
    std::vector<LD> c(n >= 0 ? n + 1 : 1);
    for (LD& value : c) value = DecodeCoefficient(in);
    const std::vector<LD> before = c;
    std::vector<LD> re(n > 0 ? n : 0, LD(7));
    std::vector<LD> im(n > 0 ? n : 0, LD(7));

    const int count = SolvePolynomial(c.data(), n, re.data(), im.data());
    FUZZ_CHECK(SameBits(c.data(), before.data(), static_cast<int>(c.size())), "the coefficients changed");
    if (n < 1 || n > 4) {
        FUZZ_CHECK(count == 0, "degree %d gave %d roots", n, count);
        for (std::size_t k = 0; k < re.size(); ++k) {
            FUZZ_CHECK(re[k] == 7 && im[k] == 7, "degree %d wrote root %zu", n, k);
        }
        return 0;
    }
    CheckRoots(c, n, re.data(), im.data(), count);
    CheckQuarticRoots(c, n, re.data(), im.data(), count);
    return 0;
}
