#include "step/ContactLine.h"

#include <charconv>
#include <clocale>
#include <cstdio>
#include <cstring>

namespace {

// Room for the line of n pairs: the count, the time, two slots per pair
// (ten digits each) and the words between.
constexpr std::size_t Room(std::size_t n) { return 64 + 26 * n; }

char* Put(char* out, const char* text) {
    const std::size_t length = std::strlen(text);
    std::memcpy(out, text, length);
    return out + length;
}

// Writes the line at `out`, which has Room(list.size()); returns its end.
char* WriteContactLine(char* out, const std::vector<PairEntry*>& list, double t) {
    char* const end = out + Room(list.size());
    out = std::to_chars(out, end, static_cast<int>(list.size())).ptr;
    out = Put(out, " collisions at time ");
    // Scientific with six decimals is "%le" to the byte, NaN and infinities too.
    out = std::to_chars(out, end, t, std::chars_format::scientific, 6).ptr;
    out = Put(out, " betweem ");  // sic: the fixed wording (ContactLine.h)
    for (const PairEntry* entry : list) {
        *out++ = '(';
        out = std::to_chars(out, end, static_cast<unsigned>(entry->i)).ptr;
        *out++ = ',';
        out = std::to_chars(out, end, static_cast<unsigned>(entry->j)).ptr;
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

void PrintContactLine(const std::vector<PairEntry*>& list, double t) {
    if (std::strcmp(std::localeconv()->decimal_point, ".") != 0) {
        std::printf("%d collisions at time %le betweem ", static_cast<int>(list.size()), t);
        for (const PairEntry* entry : list) {
            std::printf("(%u,%u) ", static_cast<unsigned>(entry->i), static_cast<unsigned>(entry->j));
        }
        std::printf("\n");
        return;
    }
    char small[Room(4)];  // most passes have one or two contacts
    std::string large;
    char* line = small;
    if (list.size() > 4) {
        large.resize(Room(list.size()));
        line = large.data();
    }
    std::fwrite(line, 1, WriteContactLine(line, list, t) - line, stdout);
}
