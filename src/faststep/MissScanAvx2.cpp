// The scan four slots at a time. This file alone is compiled with AVX2
// (src/CMakeLists.txt); ScanMisses calls it only on processors that have it.

#include <immintrin.h>

#include "faststep/MissScanLanes.h"

namespace {

struct Avx2 {
    static constexpr int kWidth = 4;
    using V = __m256d;
    using M = __m256d;  // all ones in a lane that holds
    static V Set(double x) { return _mm256_set1_pd(x); }
    static V Load(const double* p) { return _mm256_loadu_pd(p); }
    static V Add(V x, V y) { return _mm256_add_pd(x, y); }
    static V Sub(V x, V y) { return _mm256_sub_pd(x, y); }
    static V Mul(V x, V y) { return _mm256_mul_pd(x, y); }
    static V Abs(V x) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), x); }
    static V Negate(V x) { return _mm256_xor_pd(x, _mm256_set1_pd(-0.0)); }
    static M Less(V x, V y) { return _mm256_cmp_pd(x, y, _CMP_LT_OQ); }
    static M Equal(V x, V y) { return _mm256_cmp_pd(x, y, _CMP_EQ_OQ); }
    static M And(M x, M y) { return _mm256_and_pd(x, y); }
    static M Or(M x, M y) { return _mm256_or_pd(x, y); }
    static std::uint64_t Bits(M x) { return static_cast<std::uint64_t>(_mm256_movemask_pd(x)); }
};

}  // namespace

namespace missscan {

int ScanAvx2(const Key& k, const Arrays& a, int n, std::uint64_t* missed) { return Scan<Avx2>(k, a, 0, n, missed); }

}  // namespace missscan
