// The solvers' own powers, arctangent, sine and cosine against MPFR at 256
// bits, with glibc's powl/atanl/sinl/cosl measured on the same arguments:
// ours must be no worse than glibc's and below a fixed bound, in units in the
// last place of the 64-bit significand. Special values must come out as
// glibc's do.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <mpfr.h>

#include "polynomial/ErrorFree.h"
#include "polynomial/ExtMath.h"

namespace {

constexpr double kNearThird = 0.3333333333333333;
constexpr long double kInf = std::numeric_limits<long double>::infinity();
constexpr long double kNaN = std::numeric_limits<long double>::quiet_NaN();
constexpr long double kMax = std::numeric_limits<long double>::max();
constexpr long double kMinNormal = std::numeric_limits<long double>::min();
constexpr long double kDenormMin = std::numeric_limits<long double>::denorm_min();
constexpr long double kPi = 3.14159265358979323851L;
constexpr int kCount = 1000000;

// The truth for one argument, into an MPFR number of 256 bits.
using Truth = std::function<void(mpfr_t out, const mpfr_t in)>;
using Fn = std::function<long double(long double)>;

class Mp {
public:
    Mp() { mpfr_init2(v_, 256); }
    ~Mp() { mpfr_clear(v_); }
    Mp(const Mp&) = delete;
    Mp& operator=(const Mp&) = delete;
    mpfr_ptr get() { return v_; }

private:
    mpfr_t v_;
};

// |got - truth| in units of the last place of truth's 64-bit significand
// (the subnormal spacing at the bottom of the range). Infinite when got is
// not finite but truth is.
double UlpError(long double got, mpfr_srcptr truth, mpfr_ptr scratch) {
    if (!std::isfinite(got)) return std::numeric_limits<double>::infinity();
    if (mpfr_zero_p(truth)) return got == 0 ? 0 : std::numeric_limits<double>::infinity();
    // truth in [2^(e-1), 2^e): an ulp is 2^(e-64), at least 2^-16445.
    long ulpExp = mpfr_get_exp(truth) - 64;
    if (ulpExp < -16445) ulpExp = -16445;
    mpfr_set_ld(scratch, got, MPFR_RNDN);
    mpfr_sub(scratch, scratch, truth, MPFR_RNDN);
    mpfr_abs(scratch, scratch, MPFR_RNDN);
    mpfr_mul_2si(scratch, scratch, -ulpExp, MPFR_RNDN);
    return mpfr_get_d(scratch, MPFR_RNDU);
}

struct Stats {
    double worst = 0;
    double sum = 0;
    long double worstArg = 0;
    long count = 0;
    void Add(double e, long double x) {
        if (e > worst || count == 0) {
            worst = e;
            worstArg = x;
        }
        sum += e;
        ++count;
    }
    double Mean() const { return count ? sum / count : 0; }
};

struct Comparison {
    Stats ours;
    Stats glibc;
};

Comparison Measure(const std::vector<long double>& args, const Fn& ours, const Fn& glibc,
                   const Truth& truth) {
    Mp in, out, scratch;
    Comparison c;
    for (long double x : args) {
        mpfr_set_ld(in.get(), x, MPFR_RNDN);
        truth(out.get(), in.get());
        c.ours.Add(UlpError(ours(x), out.get(), scratch.get()), x);
        c.glibc.Add(UlpError(glibc(x), out.get(), scratch.get()), x);
    }
    return c;
}

constexpr double kCorrectlyRounded = 0.5005;

// Prints one row of the table and checks it: no worse than glibc, and
// below the bound. A correctly rounded result is off by up to half an ulp,
// so against a library that rounds correctly on these arguments (glibc's
// functions differ between processors) a worst error within a thousandth of
// half an ulp counts as a tie.
void Report(const std::string& name, const std::string& range, const Comparison& c,
            double bound) {
    std::printf("%-22s %-26s %8ld  ours worst %.4f mean %.4f   glibc worst %.4f mean %.4f\n",
                name.c_str(), range.c_str(), c.ours.count, c.ours.worst, c.ours.Mean(),
                c.glibc.worst, c.glibc.Mean());
    std::fflush(stdout);
    ::testing::Test::RecordProperty(name + " ours worst ulp", std::to_string(c.ours.worst));
    ::testing::Test::RecordProperty(name + " ours mean ulp", std::to_string(c.ours.Mean()));
    ::testing::Test::RecordProperty(name + " glibc worst ulp", std::to_string(c.glibc.worst));
    ::testing::Test::RecordProperty(name + " glibc mean ulp", std::to_string(c.glibc.Mean()));
    EXPECT_LE(c.ours.worst, std::max(c.glibc.worst, kCorrectlyRounded))
        << name << " on " << range << ": worst at " << static_cast<double>(c.ours.worstArg);
    EXPECT_LT(c.ours.worst, bound) << name << " on " << range << ": worst at "
                                   << static_cast<double>(c.ours.worstArg) << " ("
                                   << std::hexfloat << static_cast<double>(c.ours.worstArg) << ")";
}

// Random significand (every bit random, leading bit set) times 2^k with k
// uniform in [lo, hi]: log-uniform magnitudes that reach every last bit.
class Draw {
public:
    explicit Draw(std::uint64_t seed) : rng_(seed) {}
    long double Magnitude(int lo, int hi) {
        const long double m = errorfree::FromBits(
            {rng_() | (std::uint64_t{1} << 63), static_cast<std::uint16_t>(errorfree::kBias)});
        return errorfree::Scale(m, std::uniform_int_distribution<int>(lo, hi)(rng_));
    }
    long double Uniform(long double lo, long double hi) {
        // 64 random bits over [lo, hi).
        const long double u = static_cast<long double>(rng_()) * 0x1p-64L;
        return lo + (hi - lo) * u;
    }

private:
    std::mt19937_64 rng_;
};

// The edges every power sweep includes: zero's neighbours, the extremes of
// the range, exact powers.
const std::vector<long double> kPowerEdges = {
    kDenormMin, 3 * kDenormMin, kMinNormal * 0.5L, kMinNormal, kMinNormal * 1.5L,
    kMax, kMax * 0.5L, 1, 2, 4, 8, 16, 27, 64, 81, 0x1p-64L, 0x1p60L, 0x1p-16400L,
    0.5L, 0.25L, 0.125L, 1e-30L, 1e30L, 1.0L + 0x1p-63L, 2.0L - 0x1p-63L};

std::vector<long double> PowerArgs(std::uint64_t seed, int lo, int hi) {
    Draw draw(seed);
    std::vector<long double> args;
    for (long double x : kPowerEdges) {
        if (x >= errorfree::Scale(1, lo) && x < errorfree::Scale(2, hi)) args.push_back(x);
    }
    // The solvers' coefficients (about 1e-30..1e30) for most, then the
    // whole given range.
    for (int i = 0; i < kCount * 7 / 10; ++i) args.push_back(draw.Magnitude(-100, 100));
    for (int i = 0; i < kCount * 3 / 10; ++i) args.push_back(draw.Magnitude(lo, hi));
    return args;
}

TEST(ExtMathAccuracy, PowerNearThird) {
    const std::vector<long double> args = PowerArgs(1, -16445, 16383);
    Mp e;
    mpfr_set_d(e.get(), kNearThird, MPFR_RNDN);
    const Comparison c = Measure(
        args, ExtPowNearThird, [](long double x) { return powl(x, kNearThird); },
        [&](mpfr_t out, const mpfr_t in) { mpfr_pow(out, in, e.get(), MPFR_RNDN); });
    Report("x^0.3333333333333333", "1e-30..1e30, 2^-16445..max", c, 0.51);
}

TEST(ExtMathAccuracy, PowerQuarter) {
    const std::vector<long double> args = PowerArgs(2, -16445, 16383);
    const Comparison c = Measure(
        args, ExtPowQuarter, [](long double x) { return powl(x, 0.25L); },
        [](mpfr_t out, const mpfr_t in) { mpfr_rootn_ui(out, in, 4, MPFR_RNDN); });
    Report("x^(1/4)", "1e-30..1e30, 2^-16445..max", c, 0.51);
}

TEST(ExtMathAccuracy, IntegerPowers) {
    // Up to 2^4000 either way x^4 neither overflows nor underflows.
    const std::vector<long double> args = PowerArgs(3, -4000, 4000);
    for (int n = 2; n <= 4; ++n) {
        const Comparison c = Measure(
            args, [n](long double x) { return ExtPowInt(x, n); },
            [n](long double x) { return powl(x, n); },
            [n](mpfr_t out, const mpfr_t in) { mpfr_pow_ui(out, in, n, MPFR_RNDN); });
        Report("x^" + std::to_string(n), "1e-30..1e30, 2^-4000..2^4000", c, 0.51);
    }
}

TEST(ExtMathAccuracy, Atan) {
    Draw draw(4);
    std::vector<long double> args = {0,    kDenormMin, kMinNormal, 0x1p-33L, 1.0L / 32, 1.0L / 16,
                                     0.5L, 1,          2,          16,       0x1p63L,   0x1p64L,
                                     0x1p65L, 1e30L,   kMax};
    // sqrt|D| / |R| meets every magnitude; the reduction's table points and
    // their neighbourhoods get a dense share.
    for (int i = 0; i < kCount / 4; ++i) args.push_back(draw.Uniform(0, 1));
    for (int i = 0; i < kCount / 4; ++i) args.push_back(draw.Uniform(1, 64));
    for (int i = 0; i < kCount * 4 / 10; ++i) args.push_back(draw.Magnitude(-80, 80));
    for (int i = 0; i < kCount / 10; ++i) args.push_back(draw.Magnitude(-16445, 16383));
    const Comparison c = Measure(
        args, ExtAtan, [](long double x) { return atanl(x); },
        [](mpfr_t out, const mpfr_t in) { mpfr_atan(out, in, MPFR_RNDN); });
    Report("atan", "[0, max]", c, 0.51);
}

void MeasureSinCos(const std::vector<long double>& args, const std::string& range, double bound) {
    const Comparison s = Measure(
        args, ExtSin, [](long double x) { return sinl(x); },
        [](mpfr_t out, const mpfr_t in) { mpfr_sin(out, in, MPFR_RNDN); });
    Report("sin", range, s, bound);
    const Comparison c = Measure(
        args, ExtCos, [](long double x) { return cosl(x); },
        [](mpfr_t out, const mpfr_t in) { mpfr_cos(out, in, MPFR_RNDN); });
    Report("cos", range, c, bound);
}

TEST(ExtMathAccuracy, SinCosOnTheSolversRange) {
    Draw draw(5);
    // pi/6 as a long double and as the double the solvers' R == 0 case uses.
    std::vector<long double> args = {0, kDenormMin, kMinNormal, 0x1p-40L, kPi / 6,
                                     static_cast<double>(kPi / 6), 0.5L};
    for (int i = 0; i < kCount; ++i) args.push_back(draw.Uniform(0, kPi / 6));
    MeasureSinCos(args, "[0, pi/6]", 0.51);
}

TEST(ExtMathAccuracy, SinCosWider) {
    Draw draw(6);
    std::vector<long double> args = {kPi / 4, kPi / 2, kPi, -kPi, 3 * kPi / 4, -kPi / 2,
                                     0x1p20L, -0x1p20L, 1e5L};
    for (int i = 0; i < kCount / 5; ++i) args.push_back(draw.Uniform(-kPi, kPi));
    for (int i = 0; i < kCount / 20; ++i) args.push_back(draw.Uniform(-0x1p20L, 0x1p20L));
    MeasureSinCos(args, "[-pi, pi], [-2^20, 2^20]", 0.51);
}

// Special values: NaN, infinities and zeros come out as glibc's (value and
// sign); finite results are checked by the sweeps above.
void ExpectSameSpecial(const char* name, long double x, long double ours, long double glibc) {
    char arg[64];
    std::snprintf(arg, sizeof arg, "%La", x);
    SCOPED_TRACE(std::string(name) + " at " + arg);
    if (std::isnan(glibc)) {
        EXPECT_TRUE(std::isnan(ours)) << ours;
    } else if (std::isinf(glibc) || glibc == 0) {
        EXPECT_EQ(ours, glibc);
        EXPECT_EQ(std::signbit(ours), std::signbit(glibc));
    } else {
        EXPECT_TRUE(std::isfinite(ours) && ours != 0) << ours;
    }
}

TEST(ExtMathSpecial, MatchesGlibc) {
    const std::vector<long double> xs = {0,    -0.0L,       kInf, -kInf, kNaN, -kNaN, -1, -kDenormMin,
                                         kMax, -kMax,       1,    -2,    kDenormMin, 0x1p5000L,
                                         0x1p-5000L};
    for (long double x : xs) {
        ExpectSameSpecial("x^e", x, ExtPowNearThird(x), powl(x, kNearThird));
        ExpectSameSpecial("x^(1/4)", x, ExtPowQuarter(x), powl(x, 0.25L));
        for (int n = 1; n <= 4; ++n) {
            ExpectSameSpecial(("x^" + std::to_string(n)).c_str(), x, ExtPowInt(x, n), powl(x, n));
        }
        ExpectSameSpecial("atan", x, ExtAtan(x), atanl(x));
        if (!(fabsl(x) > 0x1p20L && fabsl(x) < kInf)) {
            ExpectSameSpecial("sin", x, ExtSin(x), sinl(x));
            ExpectSameSpecial("cos", x, ExtCos(x), cosl(x));
        }
    }
}

TEST(ExtMathSpecial, SinCosRefuseWhatTheyCannotReduce) {
    // Past 2^20 the reduction would no longer be exact: NaN rather than a
    // result that looks right.
    for (long double x : {0x1p20L + 1, -0x1p21L, 0x1p5000L, kMax}) {
        EXPECT_TRUE(std::isnan(ExtSin(x))) << static_cast<double>(x);
        EXPECT_TRUE(std::isnan(ExtCos(x))) << static_cast<double>(x);
    }
    EXPECT_FALSE(std::isnan(ExtSin(0x1p20L)));
    EXPECT_FALSE(std::isnan(ExtCos(-0x1p20L)));
}

TEST(ExtMathSpecial, ExactCases) {
    // Exact powers are exact; atan at infinity is pi/2 rounded, as glibc's.
    EXPECT_EQ(ExtPowQuarter(16), 2);
    EXPECT_EQ(ExtPowQuarter(0x1p-16444L), 0x1p-4111L);
    EXPECT_EQ(ExtPowQuarter(81), 3);
    EXPECT_EQ(ExtPowInt(2, 3), 8);
    EXPECT_EQ(ExtPowInt(-3, 3), -27);
    EXPECT_EQ(ExtPowInt(3, 4), 81);
    EXPECT_EQ(ExtPowInt(0x1p-4000L, 4), 0x1p-16000L);
    EXPECT_EQ(ExtPowInt(1.5L, 1), 1.5L);
    EXPECT_EQ(ExtPowNearThird(1), 1);
    // 8^e is not 2: e falls short of 1/3 by 2^-54/3.
    EXPECT_LT(ExtPowNearThird(8), 2);
    EXPECT_EQ(ExtPowNearThird(8), powl(8, kNearThird));
    EXPECT_EQ(ExtAtan(kInf), atanl(kInf));
    EXPECT_EQ(ExtAtan(-kInf), -atanl(kInf));
    EXPECT_EQ(ExtAtan(1), atanl(1));
    EXPECT_EQ(ExtCos(0), 1);
    EXPECT_EQ(ExtSin(kDenormMin), kDenormMin);
    // Past the range x^3 and x^4 overflow to infinity and underflow to 0.
    EXPECT_EQ(ExtPowInt(0x1p6000L, 3), kInf);
    EXPECT_EQ(ExtPowInt(-0x1p6000L, 3), -kInf);
    EXPECT_EQ(ExtPowInt(0x1p-5000L, 4), 0);
    // Into the subnormals, rounded near glibc's.
    EXPECT_EQ(ExtPowInt(0x1p-4100L, 4), 0x1p-16400L);
}

}  // namespace
