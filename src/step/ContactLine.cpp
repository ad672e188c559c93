#include "step/ContactLine.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#if __has_include(<langinfo.h>)
#include <langinfo.h>
#endif

namespace {

// Room for the line of n pairs: the count, the time, two slots per pair
// (ten digits each) and the words between.
constexpr std::size_t Room(std::size_t n) { return 64 + 26 * n; }

char* Put(char* out, const char* text) {
    const std::size_t length = std::strlen(text);
    std::memcpy(out, text, length);
    return out + length;
}

// "00" to "99": two digits for one division.
constexpr char kTwoDigits[201] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

char* PutTwo(char* out, std::uint32_t value) {
    std::memcpy(out, kTwoDigits + 2 * value, 2);
    return out + 2;
}

// The rare values from 10^4 on, out of line: PutUnsigned stays small enough
// to be inlined.
[[gnu::noinline]] char* PutLarge(char* out, char* end, std::uint32_t value) {
    return std::to_chars(out, end, value).ptr;
}

// value as to_chars writes it; the counts and slots of a line, mostly under
// 10^4, without its loop and its count of the digits.
[[gnu::always_inline]] inline char* PutUnsigned(char* out, char* end, std::uint32_t value) {
    if (value < 100) {
        if (value >= 10) return PutTwo(out, value);
        *out = static_cast<char>('0' + value);
        return out + 1;
    }
    if (value < 10000) {
        const std::uint32_t high = value / 100;
        if (high >= 10) {
            out = PutTwo(out, high);
        } else {
            *out++ = static_cast<char>('0' + high);
        }
        return PutTwo(out, value % 100);
    }
    return PutLarge(out, end, value);
}

// Powers of ten up to 10^27 are exact in the 64-bit significand of long double.
constexpr int kExactPowers = 28;
constexpr long double kPowers[kExactPowers] = {
    1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,  1e10L, 1e11L, 1e12L, 1e13L,
    1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L, 1e20L, 1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L};

// |t| * 10^k with one rounding to 64 bits, |k| < kExactPowers.
long double Scaled(double t, int k) {
    const long double magnitude = std::fabs(static_cast<long double>(t));
    return k >= 0 ? magnitude * kPowers[k] : magnitude / kPowers[-k];
}

// t as "%.6e" writes it, for the times a Step prints (a contact line per
// pass: the general conversion costs as much as the rest of a pass). The
// seven digits are |t| scaled to [1e6, 1e7) in extended precision, within
// 6e-13 of exact: only a value too near a half, where rounding could go
// either way, and values outside [1e-20, 1e20] take the general way.
char* WriteTime(char* out, char* end, double t) {
    const auto general = [=] { return std::to_chars(out, end, t, std::chars_format::scientific, 6).ptr; };
    const double magnitude = std::fabs(t);
    if (!(magnitude >= 1e-20 && magnitude <= 1e20)) return general();
    // The decimal exponent without log10: with |t| in [2^b, 2^(b+1)) it is
    // floor(b log10 2) or one more. 1233 / 2^12 gives that floor for |b| < 877
    // (the offset keeps the division off negative numbers, which it would
    // round toward zero); the scaled value tells which of the two.
    std::uint64_t bits;
    std::memcpy(&bits, &magnitude, sizeof bits);
    const int binary = static_cast<int>(bits >> 52) - 1023;  // |t| is normal here
    int exponent = (binary + 4096) * 1233 / 4096 - 1233;
    long double scaled = Scaled(t, 6 - exponent);
    if (scaled >= 1e7L) {
        ++exponent;
        scaled = Scaled(t, 6 - exponent);
    }
    if (!(scaled >= 1e6L && scaled < 1e7L)) return general();
    // In 2^-39ths, below 2^63: one conversion rather than floor and the
    // fraction in extended precision. It drops less than 2^-39 (1.8e-12),
    // and a fraction within 6 of a half (1.1e-11) takes the general way.
    const std::int64_t fixed = static_cast<std::int64_t>(scaled * 0x1p39L);
    const std::int64_t fraction = fixed & ((std::int64_t{1} << 39) - 1);
    constexpr std::int64_t kHalf = std::int64_t{1} << 38;
    if (fraction - kHalf <= 6 && kHalf - fraction <= 6) return general();
    std::uint32_t digits = static_cast<std::uint32_t>(fixed >> 39) + (fraction > kHalf ? 1 : 0);
    if (digits == 10000000) {
        digits = 1000000;
        ++exponent;
    }
    if (std::signbit(t)) *out++ = '-';
    const std::uint32_t decimals = digits % 1000000;
    *out++ = static_cast<char>('0' + digits / 1000000);
    *out++ = '.';
    out = PutTwo(out, decimals / 10000);
    out = PutTwo(out, decimals / 100 % 100);
    out = PutTwo(out, decimals % 100);
    *out++ = 'e';
    *out++ = exponent < 0 ? '-' : '+';
    return PutTwo(out, exponent < 0 ? -exponent : exponent);  // |exponent| <= 20 here
}

// Whether printf's decimal point is ".", which the line is written with.
// nl_langinfo reads the same entry of the same locale (the thread's, else the
// global one) as printf and localeconv, without localeconv's copy of the
// whole structure at every line.
bool PointIsDot() {
#if __has_include(<langinfo.h>)
    const char* const point = nl_langinfo(RADIXCHAR);
#else
    const char* const point = std::localeconv()->decimal_point;
#endif
    return point[0] == '.' && point[1] == '\0';
}

// Writes the line at `out`, which has Room(list.size()); returns its end.
[[gnu::always_inline]] inline char* WriteContactLine(char* out, const std::vector<PairEntry*>& list, double t) {
    char* const end = out + Room(list.size());
    const int count = static_cast<int>(list.size());
    out = count >= 0 ? PutUnsigned(out, end, static_cast<std::uint32_t>(count)) : std::to_chars(out, end, count).ptr;
    out = Put(out, " collisions at time ");
    // Scientific with six decimals is "%le" to the byte, NaN and infinities too.
    out = WriteTime(out, end, t);
    out = Put(out, " betweem ");  // sic: the fixed wording (ContactLine.h)
    for (const PairEntry* entry : list) {
        *out++ = '(';
        out = PutUnsigned(out, end, static_cast<std::uint32_t>(entry->i));
        *out++ = ',';
        out = PutUnsigned(out, end, static_cast<std::uint32_t>(entry->j));
        out = Put(out, ") ");
    }
    *out++ = '\n';
    return out;
}

}  // namespace

ContactObserver contactObserver = nullptr;

std::string ContactLine(const std::vector<PairEntry*>& list, double t) {
    std::string line(Room(list.size()), '\0');
    line.resize(WriteContactLine(line.data(), list, t) - line.data());
    return line;
}

// Out of line, both: what a pass with one or two contacts runs stays short.
namespace {

// What may follow a short line in the same write.
constexpr std::size_t kThenRoom = 64;

// printf's own line, for a locale whose decimal point is not ".".
[[gnu::noinline]] void PrintfContactLine(const std::vector<PairEntry*>& list, double t) {
    std::printf("%d collisions at time %le betweem ", static_cast<int>(list.size()), t);
    for (const PairEntry* entry : list) {
        std::printf("(%u,%u) ", static_cast<unsigned>(entry->i), static_cast<unsigned>(entry->j));
    }
    std::printf("\n");
}

// A line longer than the buffer on the stack holds.
[[gnu::noinline]] void PrintLongContactLine(const std::vector<PairEntry*>& list, double t) {
    const std::string line = ContactLine(list, t);
    std::fwrite(line.data(), 1, line.size(), stdout);
}

}  // namespace

void PrintContactLine(const std::vector<PairEntry*>& list, double t, const char* then) {
    const std::size_t thenLength = then != nullptr ? std::strlen(then) : 0;
    if (!PointIsDot() || list.size() > 4 || thenLength > kThenRoom) {
        if (!PointIsDot()) {
            PrintfContactLine(list, t);
        } else {
            PrintLongContactLine(list, t);
        }
        if (then != nullptr) std::fputs(then, stdout);
        return;
    }
    char line[Room(4) + kThenRoom];  // most passes have one or two contacts
    char* end = WriteContactLine(line, list, t);
    if (thenLength > 0) std::memcpy(end, then, thenLength);  // never from null, even for no bytes
    std::fwrite(line, 1, end + thenLength - line, stdout);
}
