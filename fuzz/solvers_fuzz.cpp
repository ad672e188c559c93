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
#include "SolverTolerance.h"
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

// Each real root must be a near-zero within SolverTolerance (see there).
// Low terms dropped as roots at zero add exactly their own value at x.
void CheckResiduals(const std::vector<LD>& c, int n, const LD* re, const LD* im, int count) {
    const Reduced reduced = Reduce(c, n);
    const int deg = reduced.Degree();
    if (deg < 1) return;
    const LD M = ScaledSize(&c[reduced.lead], deg);
    if (!(M <= kModerateScale)) return;
    if (deg == 4) {
        LD monic[5];
        for (int i = 0; i <= 4; ++i) monic[i] = c[reduced.lead + i] / c[reduced.lead];
        if (WideResolvent(monic)) return;
    }
    const LD tolerance = SolverTolerance(deg, M);

    const Quad R = RootBound(&c[reduced.lead], deg);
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
        Quad allowed = Quad(tolerance) * S;
        if (deg == 4) allowed += NeglectedLinearTerm(&c[reduced.lead], M, re[k]);
        const LD ratio = excess > 0 ? LD(excess / allowed) : 0;
        ReportMargin("residual", double(ratio));
        FUZZ_CHECK(ratio <= 1, "real root %d = %La: |p(x)| = %Lg, %Lg times the tolerance (M %Lg, S %Lg)", k, re[k],
                   LD(Abs(value)), ratio, M, LD(S));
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
