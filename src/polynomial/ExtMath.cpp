#include "polynomial/ExtMath.h"

#include <cmath>
#include <limits>

#include "polynomial/ErrorFree.h"

using errorfree::Decompose;
using errorfree::Pair;
using errorfree::PowerOfTwo;
using errorfree::Scale;
using errorfree::TwoProd;
using errorfree::TwoSum;

namespace {

constexpr long double kInf = std::numeric_limits<long double>::infinity();
constexpr long double kNaN = std::numeric_limits<long double>::quiet_NaN();

// Constants as hi + lo pairs, from MPFR at 512 bits.
constexpr Pair kHalfPi = {0xc.90fdaa22168c235p-3L, -0xe.ce675d1fc8f8cbbp-69L};
constexpr Pair kSixth = {0xa.aaaaaaaaaaaaaabp-6L, -0xa.aaaaaaaaaaaaaabp-71L};
constexpr Pair kTwentyFourth = {0xa.aaaaaaaaaaaaaabp-8L, -0xa.aaaaaaaaaaaaaabp-73L};
constexpr long double kLn2 = 0xb.17217f7d1cf79acp-4L;
constexpr long double kTwoOverPi = 0xa.2f9836e4e44152ap-4L;

// 1/3 - 0.3333333333333333 = 2^-54 / 3: how far the double exponent falls
// short of a true cube root.
constexpr long double kThirdShortfall = 0xa.aaaaaaaaaaaaaabp-59L;

// pi/2 in three pieces for Cody-Waite reduction: the first two have 43-bit
// significands, so n * piece is exact for |n| < 2^21, which covers |x| <= 2^20.
constexpr long double kHalfPi1 = 0xc.90fdaa2216p-3L;
constexpr long double kHalfPi2 = 0x8.c234c4c662p-47L;
constexpr long double kHalfPi3 = 0x8.b80dc1cd129024ep-91L;
constexpr long double kReducible = 0x1p20L;

// atan(k/16) and pi/2 - atan(k/16), k = 0..16.
constexpr Pair kAtanTable[17] = {
    {0x0p+0L, 0x0p+0L},
    {0xf.faaddb967ef4e37p-8L, -0xd.361b48fc747cabbp-74L},
    {0xf.eadd4d5617b6e33p-7L, -0xd.da19d8305ddc422p-73L},
    {0xb.dcbda5e72d81134p-6L, 0xf.6169f103938e90fp-71L},
    {0xf.adbafc96406eb15p-6L, 0xd.b8f3debef442fcbp-71L},
    {0x9.b13b9b83f5e5e6ap-5L, -0xe.9512d9cb614336p-71L},
    {0xb.7b0ca0f26f78474p-5L, -0xe.ab9bdba460376fap-70L},
    {0xd.327761e611fe5b6p-5L, 0x8.4f92bd2003ce26dp-70L},
    {0xe.d63382b0dda7b45p-5L, 0xd.fc88bd978751a07p-70L},
    {0x8.32bf4a6d9867e2ap-4L, 0x9.6d41396c34a2b82p-69L},
    {0x8.f005d5ef7f59f9bp-4L, 0xb.906bc2ccb886e8fp-69L},
    {0x9.a2f80e671bdda2p-4L, 0x8.44df1c4409fe77ap-69L},
    {0xa.4bc7d1934f70924p-4L, 0xc.d43f9522bed64f7p-71L},
    {0xa.eac4c38b4d8c08p-4L, 0xa.392f179f290385p-71L},
    {0xb.8053e2bc2319e74p-4L, -0xd.3496ab7bd6eef0bp-70L},
    {0xc.0ce85b8ac526641p-4L, -0xe.c453a7722da0bb6p-69L},
    {0xc.90fdaa22168c235p-4L, -0xe.ce675d1fc8f8cbbp-70L},
};
constexpr Pair kAtanComplementTable[17] = {
    {0xc.90fdaa22168c235p-3L, -0xe.ce675d1fc8f8cbbp-69L},
    {0xc.11283b4562947c3p-3L, 0xe.6d25f4a06aac66ap-71L},
    {0xb.924fd54cb510b52p-3L, -0xc.f862dfce618d83dp-68L},
    {0xb.1565f56530dc00ep-3L, 0xd.593e269f5223901p-69L},
    {0xa.9b464a8f4e7e4d2p-3L, 0xb.86b75660f3ecea4p-70L},
    {0xa.24aec3411912a9ap-3L, 0xa.6b6eaca987ac00ep-68L},
    {0x9.b23a81e57aae118p-3L, -0xe.f132de9b31ba27dp-70L},
    {0x9.445fd1a8920c8c7p-3L, 0xd.09cf4450352020ep-69L},
    {0x8.db70c975df22363p-3L, 0xd.19aa220a39af321p-68L},
    {0x8.779e04eb4a5832p-3L, -0xc.1dd44b45fecdc1fp-68L},
    {0x8.18fabf2a56df267p-3L, 0xb.4259c026fd0096bp-70L},
    {0xf.7f0345dd113aa49p-4L, 0x8.ecb9869c2d08bcbp-69L},
    {0xe.d63382b0dda7b45p-4L, 0xd.fc88bd978751a07p-69L},
    {0xe.373690b8df8c3e9p-4L, 0xe.a34cdcf86cc6531p-69L},
    {0xd.a1a7718809fe5f6p-4L, -0x8.341c0761dd81536p-69L},
    {0xd.1512f8b967f1e29p-4L, -0xa.13b5ad9b5810507p-77L},
    {0xc.90fdaa22168c235p-4L, -0xe.ce675d1fc8f8cbbp-70L},
};

// Floor modulo, for exponents of either sign.
int FloorMod(int k, int n) { return ((k % n) + n) % n; }

// ln f for f in [1, 2) to about 1e-8: only the small correction from the
// double exponent to 1/3 needs it, and there its error is scaled by 2^-54.
long double RoughLog(long double f) {
    const long double t = (f - 1) / (f + 1);
    const long double z = t * t;
    const long double p =
        1 + z * (1.0L / 3 + z * (1.0L / 5 + z * (1.0L / 7 + z * (1.0L / 9 + z * (1.0L / 11 + z / 13)))));
    return 2 * t * p;
}

// atan(t) - t for |t| <= 1/32: the Taylor series to t^13 leaves a relative
// error below 2^-74.
long double AtanTail(long double t) {
    const long double z = t * t;
    const long double p =
        -1.0L / 3 + z * (1.0L / 5 + z * (-1.0L / 7 + z * (1.0L / 9 + z * (-1.0L / 11 + z * (1.0L / 13)))));
    return t * z * p;
}

// sin(rh + rl) for |rh| <= pi/4 (a little more at the reduction's edge) and
// |rl| <= ulp(rh): r - r^3/6 + r^5/120 in pairs, the rest (relatively below
// 2^-14) in plain arithmetic.
long double SinKernel(long double rh, long double rl) {
    const Pair sq = TwoProd(rh, rh);
    const Pair cube = TwoProd(sq.hi, rh);
    const long double cubeLo = cube.lo + sq.lo * rh;
    const Pair c6 = TwoProd(cube.hi, kSixth.hi);
    const long double c6Lo = c6.lo + cube.hi * kSixth.lo + cubeLo * kSixth.hi;
    // r^5/120 = (r^3/6) * r^2 / 20, the quotient's remainder kept.
    const Pair c6sq = TwoProd(c6.hi, sq.hi);
    const long double fifth = c6sq.hi / 20;
    const Pair back = TwoProd(fifth, 20);
    const long double fifthLo =
        (((c6sq.hi - back.hi) - back.lo) + c6sq.lo + c6.hi * sq.lo + c6Lo * sq.hi) / 20;
    const Pair s = TwoSum(rh, -c6.hi);
    const Pair t = TwoSum(s.hi, fifth);
    const long double z = sq.hi;
    // -r^7/7! + ... - r^19/19! + r^21/21!: truncation below 2^-72.
    const long double tail =
        rh * z * z * z *
        (-1.0L / 5040 +
         z * (1.0L / 362880 +
              z * (-1.0L / 39916800 +
                   z * (1.0L / 6227020800 +
                        z * (-1.0L / 1307674368000 +
                             z * (1.0L / 355687428096000 +
                                  z * (-1.0L / 121645100408832000 +
                                       z * (1.0L / 51090942171709440000.0L))))))));
    // The first-order effect of rl: rl * cos(rh).
    const long double lo = ((t.lo + s.lo) - c6Lo) + ((fifthLo + rl * (1 - z * 0.5L)) + tail);
    return t.hi + lo;
}

// cos(rh + rl), same conditions: 1 - r^2/2 + r^4/24 in pairs, the rest in
// plain arithmetic.
long double CosKernel(long double rh, long double rl) {
    const Pair sq = TwoProd(rh, rh);
    const long double z = sq.hi;
    const Pair s = TwoSum(1, -(sq.hi * 0.5L));
    // The rest of r^2/2: the product's low part and the first-order effect
    // of rl, rl * sin(rh).
    const long double halfSqLo = sq.lo * 0.5L + rl * rh * (1 - z * kSixth.hi);
    const Pair fourth = TwoProd(sq.hi, sq.hi);
    const long double fourthLo = fourth.lo + 2 * sq.hi * sq.lo;
    const Pair c24 = TwoProd(fourth.hi, kTwentyFourth.hi);
    const long double c24Lo = c24.lo + fourth.hi * kTwentyFourth.lo + fourthLo * kTwentyFourth.hi;
    const Pair t = TwoSum(s.hi, c24.hi);
    // -r^6/6! + ... + r^22/22!: truncation below 2^-75.
    const long double tail =
        z * z * z *
        (-1.0L / 720 +
         z * (1.0L / 40320 +
              z * (-1.0L / 3628800 +
                   z * (1.0L / 479001600 +
                        z * (-1.0L / 87178291200 +
                             z * (1.0L / 20922789888000 +
                                  z * (-1.0L / 6402373705728000 +
                                       z * (1.0L / 2432902008176640000.0L +
                                            z * (-1.0L / 1124000727777607680000.0L)))))))));
    const long double lo = ((t.lo + s.lo) - halfSqLo) + (c24Lo + tail);
    return t.hi + lo;
}

// x = n*pi/2 + (rh + rl) with |rh| <= pi/4 (about), for |x| <= 2^20.
int Reduce(long double x, long double& rh, long double& rl) {
    if (fabsl(x) <= 0.78539816339744830961L) {
        rh = x;
        rl = 0;
        return 0;
    }
    const long double q = x * kTwoOverPi;
    const long long n = static_cast<long long>(q < 0 ? q - 0.5L : q + 0.5L);
    const long double fn = static_cast<long double>(n);
    // Exact: fn * kHalfPi1 fits 64 bits and lies within a factor 2 of x.
    const long double r1 = x - fn * kHalfPi1;
    const Pair r2 = TwoSum(r1, -(fn * kHalfPi2));
    const Pair r = TwoSum(r2.hi, r2.lo - fn * kHalfPi3);
    rh = r.hi;
    rl = r.lo;
    return static_cast<int>(n & 3);
}

}  // namespace

long double ExtPowInt(long double x, int n) {
    if (n == 1) return x;
    if (n == 2) return x * x;  // one rounding already
    // Zeros, infinities and NaN: the plain product has the right value and
    // sign.
    const long double a = fabsl(x);
    if (!(a > 0 && a < kInf)) return n == 3 ? x * x * x : x * x * x * x;
    int k = 0;
    const long double m = Decompose(a, k);
    // m^n in [1, 16) as a pair, rounded once: exact splitting needs m away
    // from overflow and underflow, hence the scaling by 2^k afterwards.
    const Pair sq = TwoProd(m, m);
    long double p;
    if (n == 3) {
        const Pair c = TwoProd(sq.hi, m);
        p = c.hi + (c.lo + sq.lo * m);
    } else {
        const Pair f = TwoProd(sq.hi, sq.hi);
        p = f.hi + (f.lo + 2 * sq.hi * sq.lo);
    }
    p = Scale(p, n * k);
    return (x < 0 && n == 3) ? -p : p;
}

namespace {

// What powl gives for a root's special arguments: NaN, negatives, zeros and
// infinities. True, with that result, for those.
bool RootOfSpecial(long double x, long double& result) {
    if (x != x) {
        result = x + x;
    } else if (x == -kInf) {
        result = kInf;  // as powl: (-inf)^y = +inf for y > 0 not an odd integer
    } else if (x < 0) {
        result = kNaN;
    } else if (x == 0) {
        result = 0;
    } else if (x == kInf) {
        result = x;
    } else {
        return false;
    }
    return true;
}

}  // namespace

long double ExtPowQuarter(long double x) {
    long double special;
    if (RootOfSpecial(x, special)) return special;
    // x = m * 2^(4j) with m in [1, 16): the root of m is scaled exactly.
    int k = 0;
    long double m = Decompose(x, k);
    const int r = FloorMod(k, 4);
    m = m * PowerOfTwo(r);
    k -= r;
    const long double y = sqrtl(sqrtl(m));
    // Two roundings leave up to 3/4 ulp; one Newton step on y^4 - m, whose
    // residual is computed exactly, brings it to just over 1/2.
    const Pair sq = TwoProd(y, y);
    const Pair f = TwoProd(sq.hi, sq.hi);
    const long double residual = (f.hi - m) + (f.lo + 2 * sq.hi * sq.lo);
    const long double root = y - residual / (4 * sq.hi * y);
    return Scale(root, k / 4);
}

long double ExtPowNearThird(long double x) {
    long double special;
    if (RootOfSpecial(x, special)) return special;
    int e = 0;
    const long double f = Decompose(x, e);
    // x = m * 2^(3j) with m in [1, 8).
    const int r = FloorMod(e, 3);
    const long double m = f * PowerOfTwo(r);
    const int k = e - r;

    // Cube root of m: a cubic fit (error 1.3%), two Halley steps (cubic
    // convergence, below 2^-55), then one Newton step with the residual
    // y^3 - m computed exactly, kept as y + c.
    long double y = 0.716734641860441L + m * (0.32883645446314835L + m * (-0.03402605365290508L + m * 0.001627495338033107L));
    for (int i = 0; i < 2; ++i) {
        const long double y3 = y * y * y;
        y = y * (y3 + 2 * m) / (2 * y3 + m);
    }
    const Pair sq = TwoProd(y, y);
    const Pair cube = TwoProd(sq.hi, y);
    const long double residual = (cube.hi - m) + (cube.lo + sq.lo * y);
    const long double c = -residual / (3 * sq.hi);

    // x^e = x^(1/3) * exp(-d ln x) with d = 1/3 - e: d ln x is below 2^-42
    // in magnitude, so 1 - d ln x + (d ln x)^2/2 is exact to far below an ulp
    // and ln x needs only about 8 digits.
    const long double dl = kThirdShortfall * (e * kLn2 + RoughLog(f));
    const long double factor = -dl + dl * dl * 0.5L;
    const long double root = y + (c + y * factor);
    return Scale(root, k / 3);
}

long double ExtAtan(long double x) {
    if (x != x) return x + x;
    const long double a = fabsl(x);
    long double result;
    if (a > 0x1p64L) {
        // atan(a) = pi/2 - 1/a, the next term 1/(3a^3) far below an ulp.
        result = kHalfPi.hi + (kHalfPi.lo - 1 / a);
    } else {
        // y = a or y = 1/a (as a pair) in [0, 1], then y = c + ... with
        // c = k/16 nearest: atan(y) = atan(c) + atan(t), with
        // t = (y - c) / (1 + y c) in [-1/32, 1/32].
        const bool inverted = a > 1;
        long double yh = a;
        long double yl = 0;
        if (inverted) {
            yh = 1 / a;
            const Pair p = TwoProd(yh, a);
            yl = ((1 - p.hi) - p.lo) / a;
        }
        const int k = static_cast<int>(yh * 16 + 0.5L);
        long double th = yh;
        long double tl = yl;
        if (k != 0) {
            const long double c = k * 0.0625L;
            // Exact: y lies within a factor 2 of c.
            const long double num = yh - c;
            const Pair yc = TwoProd(yh, c);
            const Pair den = TwoSum(1, yc.hi);
            const long double denLo = den.lo + yc.lo + yl * c;
            th = num / den.hi;
            const Pair q = TwoProd(th, den.hi);
            tl = (((num - q.hi) - q.lo) + yl - th * denLo) / den.hi;
        }
        const long double tail = AtanTail(th);
        if (inverted) {
            const Pair& base = kAtanComplementTable[k];
            const Pair s = TwoSum(base.hi, -th);
            result = s.hi + (s.lo + (base.lo - (tl + tail)));
        } else {
            const Pair& base = kAtanTable[k];
            const Pair s = TwoSum(base.hi, th);
            result = s.hi + (s.lo + (base.lo + (tl + tail)));
        }
    }
    return std::signbit(x) ? -result : result;  // atan(-0) = -0
}

long double ExtSin(long double x) {
    if (!(fabsl(x) <= kReducible)) return kNaN;
    if (x == 0) return x;  // keeps the sign of zero
    long double rh, rl;
    switch (Reduce(x, rh, rl)) {
        case 0: return SinKernel(rh, rl);
        case 1: return CosKernel(rh, rl);
        case 2: return -SinKernel(rh, rl);
        default: return -CosKernel(rh, rl);
    }
}

long double ExtCos(long double x) {
    if (!(fabsl(x) <= kReducible)) return kNaN;
    long double rh, rl;
    switch (Reduce(x, rh, rl)) {
        case 0: return CosKernel(rh, rl);
        case 1: return -SinKernel(rh, rl);
        case 2: return -CosKernel(rh, rl);
        default: return SinKernel(rh, rl);
    }
}
