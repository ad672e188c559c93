#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Reads the fuzzer's bytes front to back. Past the end every read gives
// zero bytes, so every input decodes to something and short inputs stay
// meaningful to the mutator.
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool Empty() const { return pos_ >= size_; }

    std::uint8_t U8() {
        return pos_ < size_ ? data_[pos_++] : 0;
    }

    std::uint16_t U16() {
        const std::uint16_t lo = U8();
        return static_cast<std::uint16_t>(lo | (U8() << 8));
    }

    // Any bit pattern: NaNs, infinities and subnormals included.
    double RawDouble() {
        std::uint64_t bits = 0;
        for (int k = 0; k < 8; ++k) bits |= static_cast<std::uint64_t>(U8()) << (8 * k);
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

    // A finite double of any size, with small whole numbers (equal values,
    // exact zeros) easy to reach, since the degenerate cases live there.
    // A selector byte picks the form:
    //   0-3   raw bits, a NaN or infinity folded into a finite number;
    //   4-5   a small whole number, -128 to 127;
    //   6-7   m * 2^e with m a 16-bit signed integer and e in -64 .. 63.
    double Finite() {
        switch (U8() & 7) {
            case 4:
            case 5: return static_cast<std::int8_t>(U8());
            case 6:
            case 7: return Scaled(64);
            default: {
                const double raw = RawDouble();
                // Clearing the top exponent bit leaves a finite number near 1.
                return std::isfinite(raw) ? raw : Fold(raw);
            }
        }
    }

    // Like Finite(), with every value at most about 2^(maxExp + 15) in
    // magnitude: for the checks that need products of several values to
    // stay far from overflow.
    double Bounded(int maxExp) {
        switch (U8() & 3) {
            case 0: return static_cast<std::int8_t>(U8());
            case 1: {
                const double raw = RawDouble();
                if (!std::isfinite(raw)) return Fold(raw);
                int e = 0;
                const double m = std::frexp(raw, &e);
                return std::ldexp(m, e > maxExp ? maxExp : (e < -maxExp ? -maxExp : e));
            }
            default: return Scaled(maxExp);
        }
    }

private:
    double Scaled(int maxExp) {
        const int m = static_cast<std::int16_t>(U16());
        const int e = static_cast<int>(U8() % (2 * maxExp)) - maxExp;
        return std::ldexp(static_cast<double>(m), e);
    }

    static double Fold(double raw) {
        std::uint64_t bits;
        std::memcpy(&bits, &raw, sizeof bits);
        bits &= ~(std::uint64_t{1} << 62);
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};
