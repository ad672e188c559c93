/*
 * Turns a list of pair entries and a time into one line of text, returned as a string or written
 * to stdout. Both routes share one appender built on to_chars; only printing under a locale whose
 * decimal point is not "." goes through printf instead.
 */
#include "CollTable/ContactLine.h"

#include <charconv>
#include <clocale>
#include <cstdio>
#include <cstring>

namespace {

template <class Number>
void Append(std::string& line, Number value) {
    // An int needs at most 11 characters, as in -2147483648, so the conversion cannot run out of
    // room and its error code goes unchecked.
    char digits[32];
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
    line.append(digits, end.ptr);
}

void AppendContactLine(std::string& line, const std::vector<PairEntry*>& list, double t) {
    Append(line, static_cast<int>(list.size()));
    line += " collisions at time ";
    // Scientific with six decimals is "%le" to the byte, NaN and infinities too.
    char digits[32];
    const std::to_chars_result end =
        std::to_chars(digits, digits + sizeof digits, t, std::chars_format::scientific, 6);
    line.append(digits, end.ptr);
    line += " betweem ";
    for (const PairEntry* entry : list) {
        line += '(';
        // Unsigned like the %u below: an unset slot of -1 prints as 4294967295 on both routes.
        Append(line, static_cast<unsigned>(entry->i));
        line += ',';
        Append(line, static_cast<unsigned>(entry->j));
        line += ") ";
    }
    line += '\n';
}

}  // namespace

std::string ContactLine(const std::vector<PairEntry*>& list, double t) {
    std::string line;
    AppendContactLine(line, list, t);
    return line;
}

void PrintContactLine(const std::vector<PairEntry*>& list, double t) {
    // to_chars ignores the locale and writes "."; printf follows it, so 1.5 may print as
    // 1,500000e+00.
    if (std::strcmp(std::localeconv()->decimal_point, ".") != 0) {
        std::printf("%d collisions at time %le betweem ", static_cast<int>(list.size()), t);
        for (const PairEntry* entry : list) {
            std::printf("(%u,%u) ", static_cast<unsigned>(entry->i), static_cast<unsigned>(entry->j));
        }
        std::printf("\n");
        return;
    }
    static thread_local std::string line;  // keeps its capacity from pass to pass
    line.clear();
    AppendContactLine(line, list, t);
    std::fwrite(line.data(), 1, line.size(), stdout);
}
