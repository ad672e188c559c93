// The scan eight slots at a time. This file alone is compiled with AVX-512
// (src/CMakeLists.txt); ScanMisses calls it only on processors that have it.

#include <immintrin.h>

#include "faststep/MissScanLanes.h"

namespace {

struct Avx512 {
    static constexpr int kWidth = 8;
    using V = __m512d;
    using M = __mmask8;  // bit l set in a lane l that holds
    static V Set(double x) { return _mm512_set1_pd(x); }
    static V Load(const double* p) { return _mm512_loadu_pd(p); }
    static V Add(V x, V y) { return _mm512_add_pd(x, y); }
    static V Sub(V x, V y) { return _mm512_sub_pd(x, y); }
    static V Mul(V x, V y) { return _mm512_mul_pd(x, y); }
    static V Abs(V x) { return _mm512_andnot_pd(_mm512_set1_pd(-0.0), x); }
    static V Negate(V x) { return _mm512_xor_pd(x, _mm512_set1_pd(-0.0)); }
    static M Less(V x, V y) { return _mm512_cmp_pd_mask(x, y, _CMP_LT_OQ); }
    static M Equal(V x, V y) { return _mm512_cmp_pd_mask(x, y, _CMP_EQ_OQ); }
    static M And(M x, M y) { return static_cast<M>(x & y); }
    static M Or(M x, M y) { return static_cast<M>(x | y); }
    static std::uint64_t Bits(M x) { return static_cast<std::uint8_t>(x); }
};

}  // namespace

namespace missscan {

int ScanAvx512(const Key& k, const Arrays& a, int n, std::uint64_t* missed) {
    return Scan<Avx512>(k, a, 0, n, missed);
}

}  // namespace missscan
