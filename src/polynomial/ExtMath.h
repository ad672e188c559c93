#pragma once

// Powers, arctangent, sine and cosine in x87 extended precision, computed
// from additions, multiplications, divisions and square roots only, so that
// every x86-64 processor returns the same bits (the library's powl, atanl,
// sinl and cosl use x87 instructions whose last bits differ between makers).
// Errors stay below one unit in the last place of the 64-bit significand
// (see tests/ext_math_test.cpp for the measured figures).

// x^n for n = 1 to 4 (other n are not handled). Zeros, infinities, NaN and
// signs as powl(x, n); overflow gives infinity, underflow zero or a
// subnormal.
long double ExtPowInt(long double x, int n);

// x^e with e = 0.3333333333333333, the double nearest 1/3 (not 1/3 itself),
// as powl(x, 0.3333333333333333) means it. NaN for x < 0 (but +infinity
// for -infinity, as powl), +0 for x = +-0, infinity for infinity.
long double ExtPowNearThird(long double x);

// x^(1/4). NaN for x < 0 (but +infinity for -infinity, as powl), +0 for
// x = +-0, infinity for infinity.
long double ExtPowQuarter(long double x);

// The arctangent, on the whole line: +-pi/2 (rounded) at +-infinity, NaN
// for NaN, signed zero kept.
long double ExtAtan(long double x);

// Sine and cosine for |x| <= 2^20 (any argument the solvers make lies in
// [0, pi/6]): the exact argument reduction stops there, so larger
// arguments, infinities and NaN give NaN (glibc gives finite values for
// large finite x). sin keeps a signed zero.
long double ExtSin(long double x);
long double ExtCos(long double x);
