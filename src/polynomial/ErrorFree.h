#pragma once

#include <cstdint>
#include <cstring>

// Error-free transformations and exponent handling in the x87 80-bit format,
// built from additions, multiplications and bit copies only: every x86-64
// processor rounds these alike, where the x87 transcendental instructions
// differ in their last bits between makers.

namespace errorfree {

// An unevaluated sum hi + lo with |lo| at most half an ulp of hi.
struct Pair {
    long double hi;
    long double lo;
};

// a + b = s + e exactly (Knuth), whatever the magnitudes.
inline Pair TwoSum(long double a, long double b) {
    const long double s = a + b;
    const long double bb = s - a;
    const long double e = (a - (s - bb)) + (b - bb);
    return {s, e};
}

// Veltkamp's split of a 64-bit significand into two halves of at most 32
// bits each, so that the product of two halves is exact.
inline void Split(long double a, long double& hi, long double& lo) {
    const long double t = 4294967297.0L * a;  // 2^32 + 1
    hi = t - (t - a);
    lo = a - hi;
}

// a * b = p + e exactly (Dekker), as long as a * 2^33 does not overflow and
// the product's low part is not subnormal.
inline Pair TwoProd(long double a, long double b) {
    const long double p = a * b;
    long double ah, al, bh, bl;
    Split(a, ah, al);
    Split(b, bh, bl);
    const long double e = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
    return {p, e};
}

// The 80-bit layout: 64-bit significand with its explicit leading bit,
// then sign and 15-bit biased exponent.
struct Bits {
    std::uint64_t significand;
    std::uint16_t signExponent;
};

inline Bits ToBits(long double x) {
    Bits b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

inline long double FromBits(Bits b) {
    long double x = 0;
    std::memcpy(&x, &b, sizeof b);
    return x;
}

constexpr int kBias = 16383;

// 2^k for -16382 <= k <= 16383, built from its bits (no fscale).
inline long double PowerOfTwo(int k) {
    return FromBits({std::uint64_t{1} << 63, static_cast<std::uint16_t>(k + kBias)});
}

// For finite x > 0: m in [1, 2) and k with x = m * 2^k, both exact.
inline long double Decompose(long double x, int& k) {
    int shift = 0;
    if ((ToBits(x).signExponent & 0x7fff) == 0) {
        x = x * 0x1p64L;  // subnormal: exact, and now normal
        shift = 64;
    }
    Bits b = ToBits(x);
    k = (b.signExponent & 0x7fff) - kBias - shift;
    b.signExponent = kBias;
    return FromBits(b);
}

// x * 2^k, exact unless the result overflows or is subnormal. Steps of at
// most 2^16000 keep every intermediate normal, so a subnormal result is
// rounded once.
inline long double Scale(long double x, int k) {
    while (k > 16000) {
        x = x * PowerOfTwo(16000);
        k -= 16000;
    }
    while (k < -16000) {
        x = x * PowerOfTwo(-16000);
        k += 16000;
    }
    return x * PowerOfTwo(k);
}

}  // namespace errorfree
