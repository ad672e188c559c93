// QuarticRoots + RealRoots against GSL's general solver (companion matrix,
// QR iteration) on the same 10,000 time-of-contact quartics, with an
// accuracy report against a __float128 reference printed before the timings.
// Then the powers, arctangent, sine and cosine the solvers call: ours
// (polynomial/ExtMath.h) against glibc's powl, atanl, sinl and cosl.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>
#include <gsl/gsl_errno.h>
#include <gsl/gsl_poly.h>
#include <quadmath.h>

#include "polynomial/ExtMath.h"
#include "polynomial/Polynomial.h"

namespace {

using Quad = __float128;

constexpr int kCount = 10000;

enum Kind { kFourReal = 0, kTwoReal = 1, kNoReal = 2, kKinds = 3 };
const char* const kKindNames[kKinds] = {"four real roots", "two real roots", "no real root"};

struct Input {
    double c[5];                 // monic, highest power first
    long double ext[5];          // the same values, for our solver
    double gsl[5];               // lowest power first, for GSL
    std::vector<Quad> reference; // real roots, ascending
    double worstCondition;       // largest relative condition number of a real root
    Kind kind;
};

std::vector<Input> inputs;                 // all kinds interleaved
std::vector<int> byKind[kKinds];           // indices into inputs

Quad Abs(Quad x) { return fabsq(x); }

Quad Eval(const Quad* c, int n, Quad x) {
    Quad v = c[0];
    for (int i = 1; i <= n; ++i) v = v * x + c[i];
    return v;
}

// Real roots of c[0] x^n + ... + c[n] (c[0] != 0), ascending: the roots of
// the derivative split the line into monotonic pieces; each piece with a
// sign change holds one root, found by Newton iteration kept inside the
// bracket (bisection when a step would leave it) until the bracket stops
// shrinking. Roots of even multiplicity are not found; such polynomials are
// not drawn (see Generate).
void RealRootsQuad(const Quad* c, int n, std::vector<Quad>& out) {
    out.clear();
    if (n == 1) {
        out.push_back(-c[1] / c[0]);
        return;
    }
    Quad d[5];
    for (int i = 0; i < n; ++i) d[i] = c[i] * (n - i);
    std::vector<Quad> crit;
    RealRootsQuad(d, n - 1, crit);

    Quad bound = 0;
    for (int i = 1; i <= n; ++i) bound = std::max(bound, Abs(c[i] / c[0]));
    bound += 1;  // Cauchy's bound: every root lies inside
    std::vector<Quad> points{-bound};
    for (Quad x : crit)
        if (x > -bound && x < bound) points.push_back(x);
    points.push_back(bound);

    for (size_t i = 0; i + 1 < points.size(); ++i) {
        Quad lo = points[i], hi = points[i + 1];
        Quad flo = Eval(c, n, lo), fhi = Eval(c, n, hi);
        if (flo == 0) {
            if (out.empty() || out.back() != lo) out.push_back(lo);
            continue;
        }
        if ((flo < 0) == (fhi < 0)) continue;
        Quad x = (lo + hi) / 2;
        for (int iter = 0; iter < 400; ++iter) {
            const Quad fx = Eval(c, n, x);
            if (fx == 0) {
                lo = hi = x;
                break;
            }
            if ((fx < 0) == (flo < 0)) lo = x; else hi = x;
            const Quad slope = Eval(d, n - 1, x);
            Quad next = slope != 0 ? x - fx / slope : lo;
            if (!(next > lo && next < hi)) next = (lo + hi) / 2;
            if (next == x || next == lo || next == hi) break;
            x = next;
        }
        out.push_back(x);
    }
}

// Time-of-contact quartic of two circles, formed as the engine forms it:
// |dp + dv t + da t^2/2|^2 = (r1 + r2 + 1)^2, divided by |da|^2/4. The
// coefficients are rounded to doubles so that both solvers get exactly the
// same polynomial.
void Coefficients(std::mt19937_64& gen, double c[5]) {
    auto uniform = [&gen](double lo, double hi) {
        return lo + (hi - lo) * static_cast<double>(gen() >> 11) * 0x1p-53;
    };
    const double radii[2] = {10, 50};
    const double r1 = radii[gen() & 1], r2 = radii[gen() & 1];
    const double dpx = uniform(-1024, 1024), dpy = uniform(-768, 768);
    const double dvx = uniform(-600, 600), dvy = uniform(-600, 600);
    const double dax = uniform(-800, 800), day = uniform(-800, 800);
    using Ext = long double;
    const Ext accsq = Ext(dax * dax + day * day) * Ext(0.25);
    const Ext contact = (Ext(r1) + 1) + Ext(r2);
    c[0] = 1;
    c[1] = static_cast<double>(Ext(dvx * dax + dvy * day) / accsq);
    c[2] = static_cast<double>((Ext(dpx * dax + dpy * day) + Ext(dvx * dvx + dvy * dvy)) / accsq);
    c[3] = static_cast<double>(Ext(2) * Ext(dpx * dvx + dpy * dvy) / accsq);
    c[4] = static_cast<double>((Ext(dpx * dpx + dpy * dpy) - contact * contact) / accsq);
}

void Generate() {
    std::mt19937_64 gen(424242);
    const int perKind[kKinds] = {kCount / 3 + 1, kCount / 3, kCount / 3};
    std::vector<Input> pools[kKinds];
    while (pools[0].size() < size_t(perKind[0]) || pools[1].size() < size_t(perKind[1]) ||
           pools[2].size() < size_t(perKind[2])) {
        Input in;
        Coefficients(gen, in.c);
        Quad q[5];
        for (int i = 0; i < 5; ++i) {
            in.ext[i] = in.c[i];
            in.gsl[i] = in.c[4 - i];
            q[i] = in.c[i];
        }
        RealRootsQuad(q, 4, in.reference);
        const size_t n = in.reference.size();
        if (n != 0 && n != 2 && n != 4) continue;  // a touching (double) root
        in.kind = n == 4 ? kFourReal : n == 2 ? kTwoReal : kNoReal;
        if (pools[in.kind].size() >= size_t(perKind[in.kind])) continue;
        // Relative condition number of each real root:
        // sum |c_i| |r|^(4-i) / (|r| |p'(r)|).
        Quad d[4];
        for (int i = 0; i < 4; ++i) d[i] = q[i] * (4 - i);
        in.worstCondition = 0;
        for (Quad r : in.reference) {
            Quad size = 0, power = 1;
            for (int i = 4; i >= 0; --i) {
                size += Abs(q[i]) * power;
                power *= Abs(r);
            }
            const Quad denominator = Abs(r) * Abs(Eval(d, 3, r));
            const double cond = denominator == 0 ? std::numeric_limits<double>::infinity()
                                                 : static_cast<double>(size / denominator);
            in.worstCondition = std::max(in.worstCondition, cond);
        }
        pools[in.kind].push_back(in);
    }
    for (size_t i = 0; inputs.size() < size_t(kCount); ++i)
        for (int k = 0; k < kKinds && inputs.size() < size_t(kCount); ++k)
            if (i < pools[k].size()) {
                byKind[k].push_back(static_cast<int>(inputs.size()));
                inputs.push_back(pools[k][i]);
            }
}

std::vector<double> GslRealRoots(const Input& in, gsl_poly_complex_workspace* w) {
    double z[8];
    std::vector<double> real;
    if (gsl_poly_complex_solve(in.gsl, 5, w, z) != GSL_SUCCESS) return real;
    for (int k = 0; k < 4; ++k)
        if (z[2 * k + 1] == 0) real.push_back(z[2 * k]);
    std::sort(real.begin(), real.end());
    return real;
}

// Errors of one solver's real roots: for each reference root, the relative
// distance to the nearest reported real root (infinite if none), grouped
// by set; and the number of quartics whose count of real roots is wrong.
enum Set { kAll, kWell, kSetFourReal, kSetTwoReal, kSets };
const char* const kSetNames[kSets] = {"all", "well-conditioned", "four real roots", "two real roots"};

struct Errors {
    std::vector<double> errors[kSets];
    int countWrong[kSets] = {0, 0, 0, 0};
};

// A relative change eps of the coefficients moves no real root by more than
// about 100 eps (relative).
constexpr double kWellConditioned = 100;

void Collect(const Input& in, const std::vector<double>& roots, Errors& e) {
    bool member[kSets] = {true, in.worstCondition <= kWellConditioned, in.kind == kFourReal,
                          in.kind == kTwoReal};
    for (int s = 0; s < kSets; ++s)
        if (member[s] && roots.size() != in.reference.size()) ++e.countWrong[s];
    for (Quad r : in.reference) {
        double best = std::numeric_limits<double>::infinity();
        for (double x : roots) best = std::min(best, static_cast<double>(Abs(Quad(x) - r) / Abs(r)));
        for (int s = 0; s < kSets; ++s)
            if (member[s]) e.errors[s].push_back(best);
    }
}

double Median(std::vector<double> v) {
    if (v.empty()) return std::nan("");
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

double Worst(const std::vector<double>& v) {
    return v.empty() ? std::nan("") : *std::max_element(v.begin(), v.end());
}

void AccuracyReport() {
    Errors ours, gsl;
    gsl_poly_complex_workspace* w = gsl_poly_complex_workspace_alloc(5);
    for (const Input& in : inputs) {
        Collect(in, RealRoots(QuarticRoots(in.ext)), ours);
        Collect(in, GslRealRoots(in, w), gsl);
    }
    gsl_poly_complex_workspace_free(w);
    int well = 0;
    for (const Input& in : inputs) well += in.worstCondition <= kWellConditioned;

    std::printf("Accuracy of the real roots: relative error against a __float128 reference\n");
    std::printf("%d quartics: %zu with %s, %zu with %s, %zu with %s; %zu real roots.\n", kCount,
                byKind[0].size(), kKindNames[0], byKind[1].size(), kKindNames[1],
                byKind[2].size(), kKindNames[2], ours.errors[kAll].size());
    std::printf("Well-conditioned: every real root's relative condition number <= %.0f (%d quartics).\n\n",
                kWellConditioned, well);
    std::printf("%-18s %8s %-7s %11s %11s %11s\n", "set", "roots", "solver", "median", "worst",
                "count wrong");
    for (int s = 0; s < kSets; ++s) {
        const Errors* solvers[2] = {&ours, &gsl};
        const char* names[2] = {"ours", "GSL"};
        for (int k = 0; k < 2; ++k)
            std::printf("%-18s %8zu %-7s %11.3e %11.3e %11d\n", kSetNames[s],
                        solvers[k]->errors[s].size(), names[k], Median(solvers[k]->errors[s]),
                        Worst(solvers[k]->errors[s]), solvers[k]->countWrong[s]);
    }
    std::printf("\n");
    std::fflush(stdout);
}

// range(0): -1 for the mixed set, otherwise a Kind.
const std::vector<int>& Selection(int64_t kind) {
    static std::vector<int> mixed;
    if (mixed.empty())
        for (int i = 0; i < kCount; ++i) mixed.push_back(i);
    return kind < 0 ? mixed : byKind[kind];
}

void SetLabel(benchmark::State& state) {
    state.SetLabel(state.range(0) < 0 ? "mixed" : kKindNames[state.range(0)]);
}

void BM_Ours(benchmark::State& state) {
    const std::vector<int>& sel = Selection(state.range(0));
    size_t i = 0;
    for (auto _ : state) {
        const QuarticRoots roots(inputs[sel[i]].ext);
        std::vector<double> real = RealRoots(roots);
        benchmark::DoNotOptimize(real.data());
        benchmark::ClobberMemory();
        if (++i == sel.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
    SetLabel(state);
}

void BM_Gsl(benchmark::State& state) {
    const std::vector<int>& sel = Selection(state.range(0));
    gsl_poly_complex_workspace* w = gsl_poly_complex_workspace_alloc(5);
    size_t i = 0;
    for (auto _ : state) {
        std::vector<double> real = GslRealRoots(inputs[sel[i]], w);
        benchmark::DoNotOptimize(real.data());
        benchmark::ClobberMemory();
        if (++i == sel.size()) i = 0;
    }
    gsl_poly_complex_workspace_free(w);
    state.SetItemsProcessed(state.iterations());
    SetLabel(state);
}

BENCHMARK(BM_Ours)->Arg(-1)->Arg(kFourReal)->Arg(kTwoReal)->Arg(kNoReal);
BENCHMARK(BM_Gsl)->Arg(-1)->Arg(kFourReal)->Arg(kTwoReal)->Arg(kNoReal);

// Arguments from the ranges the solvers meet: coefficients of every
// magnitude for the powers, sqrt|D|/|R| for the arctangent, the angle
// atan(...)/3 in [0, pi/6] for sine and cosine. 4096 each, in a ring.
enum MathArgs { kMagnitudes, kRatios, kAngles };

const std::vector<long double>& MathArguments(MathArgs kind) {
    static std::vector<long double> sets[3];
    std::vector<long double>& v = sets[kind];
    if (v.empty()) {
        std::mt19937_64 gen(42);
        std::uniform_real_distribution<double> exponent(-30, 30);
        std::uniform_real_distribution<double> unit(0, 1);
        for (int i = 0; i < 4096; ++i) {
            switch (kind) {
                case kMagnitudes: v.push_back(std::pow(10.0L, exponent(gen))); break;
                case kRatios: v.push_back(std::pow(10.0L, exponent(gen) / 5)); break;
                case kAngles: v.push_back(unit(gen) * 0.52359877559829887308L); break;
            }
        }
    }
    return v;
}

// Calls are independent (throughput, as in the solvers, where several
// results are needed before the next step).
void BM_Math(benchmark::State& state, long double (*fn)(long double), MathArgs kind) {
    const std::vector<long double>& args = MathArguments(kind);
    size_t i = 0;
    long double sum = 0;
    for (auto _ : state) {
        sum += fn(args[i]);
        if (++i == args.size()) i = 0;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}

long double OursNearThird(long double x) { return ExtPowNearThird(x); }
long double GlibcNearThird(long double x) { return powl(x, 0.3333333333333333); }
long double OursQuarter(long double x) { return ExtPowQuarter(x); }
long double GlibcQuarter(long double x) { return powl(x, 0.25L); }
long double OursCube(long double x) { return ExtPowInt(x, 3); }
long double GlibcCube(long double x) { return powl(x, 3); }
long double OursFourth(long double x) { return ExtPowInt(x, 4); }
long double GlibcFourth(long double x) { return powl(x, 4); }
long double OursAtan(long double x) { return ExtAtan(x); }
long double GlibcAtan(long double x) { return atanl(x); }
long double OursSin(long double x) { return ExtSin(x); }
long double GlibcSin(long double x) { return sinl(x); }
long double OursCos(long double x) { return ExtCos(x); }
long double GlibcCos(long double x) { return cosl(x); }

void RegisterMathBenchmarks() {
    struct Case {
        const char* name;
        long double (*fn)(long double);
        MathArgs kind;
    };
    const Case cases[] = {
        {"Math/pow_near_third/ours", OursNearThird, kMagnitudes},
        {"Math/pow_near_third/glibc", GlibcNearThird, kMagnitudes},
        {"Math/pow_quarter/ours", OursQuarter, kMagnitudes},
        {"Math/pow_quarter/glibc", GlibcQuarter, kMagnitudes},
        {"Math/pow_3/ours", OursCube, kMagnitudes},
        {"Math/pow_3/glibc", GlibcCube, kMagnitudes},
        {"Math/pow_4/ours", OursFourth, kMagnitudes},
        {"Math/pow_4/glibc", GlibcFourth, kMagnitudes},
        {"Math/atan/ours", OursAtan, kRatios},
        {"Math/atan/glibc", GlibcAtan, kRatios},
        {"Math/sin/ours", OursSin, kAngles},
        {"Math/sin/glibc", GlibcSin, kAngles},
        {"Math/cos/ours", OursCos, kAngles},
        {"Math/cos/glibc", GlibcCos, kAngles},
    };
    for (const Case& c : cases) benchmark::RegisterBenchmark(c.name, BM_Math, c.fn, c.kind);
}

}  // namespace

int main(int argc, char** argv) {
    gsl_set_error_handler_off();  // a QR failure is counted, not fatal
    Generate();
    AccuracyReport();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RegisterMathBenchmarks();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
