// Step's contact line is written without printf, and must still be printf's
// to the byte: the log of a run is compared byte for byte.

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include <locale.h>

#if defined(__SANITIZE_ADDRESS__)
#define ARENA_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ARENA_LEAK_CHECKED 1
#endif
#endif
#ifdef ARENA_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

#include <gtest/gtest.h>

#include "Printed.h"
#include "step/ContactLine.h"

namespace {

std::string WithPrintf(const std::vector<PairEntry*>& list, double t) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%d collisions at time %le betweem ", static_cast<int>(list.size()), t);
    std::string line = buffer;
    for (const PairEntry* entry : list) {
        std::snprintf(buffer, sizeof buffer, "(%u,%u) ", static_cast<unsigned>(entry->i),
                      static_cast<unsigned>(entry->j));
        line += buffer;
    }
    return line + "\n";
}

TEST(ContactLineTest, WritesWhatPrintfWrites) {
    std::mt19937_64 random(17);
    std::vector<PairEntry> entries(40);
    const double specials[] = {0.0, -0.0, NAN, -NAN, INFINITY, -INFINITY, 5e-324, 2.2250738585072014e-308,
                               1.7976931348623157e308, 9.9999995e-3, 9.99999949e-3, 1.5e-02, 0.25, 1.0 / 60};
    for (int k = 0; k < 200000; ++k) {
        double t;
        if (k < static_cast<int>(std::size(specials))) {
            t = specials[k];
        } else if (k % 2 == 0) {
            const std::uint64_t bits = random();  // any double, NaNs with payloads too
            std::memcpy(&t, &bits, sizeof t);
        } else {
            t = std::ldexp(static_cast<double>(random() >> 11), -53 - static_cast<int>(random() % 12));
        }
        std::vector<PairEntry*> list;
        for (std::size_t n = random() % (k % 50 == 0 ? 40 : 3); list.size() < n;) {
            PairEntry& entry = entries[list.size()];
            entry.i = static_cast<std::int32_t>(random());  // negative ones print as %u does
            entry.j = static_cast<std::int32_t>(random() % 2000);
            list.push_back(&entry);
        }
        ASSERT_EQ(ContactLine(list, t), WithPrintf(list, t)) << "case " << k;
    }
}

// Times a step prints are mostly written by a short way of their own: the
// values where it must round as printf does are the halves between two
// seven-digit results, their neighbours, and the edges of each decade.
TEST(ContactLineTest, TimesNearHalvesAndDecadesRoundAsPrintf) {
    std::mt19937_64 random(29);
    const std::vector<PairEntry*> none;
    for (int exponent = -22; exponent <= 22; ++exponent) {
        for (int k = 0; k < 400; ++k) {
            char text[40];
            const unsigned long long digits = 10000000 + random() % 90000000;
            const bool half = k % 4 != 3;
            std::snprintf(text, sizeof text, "%llue%d", (half ? digits / 10 * 10 + 5 : digits), exponent - 7);
            const double near = std::strtod(text, nullptr);
            for (const double t : {near, std::nextafter(near, 0.0), std::nextafter(near, INFINITY), -near,
                                   std::pow(10.0, exponent), std::nextafter(std::pow(10.0, exponent), 0.0)}) {
                ASSERT_EQ(ContactLine(none, t), WithPrintf(none, t)) << text;
            }
        }
    }
}

TEST(ContactLineTest, PrintsTheLineToStandardOutput) {
    PairEntry a, b;
    a.i = 12, a.j = 3, b.i = 40, b.j = 7;
    const std::vector<PairEntry*> list{&a, &b};
    EXPECT_EQ(Printed([&] { PrintContactLine(list, 0.015743451); }), "2 collisions at time 1.574345e-02 betweem (12,3) (40,7) \n");

    // A longer list than the line's buffer on the stack holds.
    std::vector<PairEntry> many(7);
    std::vector<PairEntry*> longList;
    for (int k = 0; k < 7; ++k) {
        many[k].i = 2000000000 + k;
        many[k].j = -1;
        longList.push_back(&many[k]);
    }
    EXPECT_EQ(Printed([&] { PrintContactLine(longList, -NAN); }), WithPrintf(longList, -NAN));

    // A message due right after the line follows it, short line or long,
    // and one longer than the room kept for it too.
    const char* warning = "Too many collisions to handle.\n";
    EXPECT_EQ(Printed([&] { PrintContactLine(list, 0.015743451, warning); }),
              "2 collisions at time 1.574345e-02 betweem (12,3) (40,7) \nToo many collisions to handle.\n");
    EXPECT_EQ(Printed([&] { PrintContactLine(longList, 2.5, warning); }), WithPrintf(longList, 2.5) + warning);
    const std::string longWarning(100, 'w');
    EXPECT_EQ(Printed([&] { PrintContactLine(list, 2.5, longWarning.c_str()); }), WithPrintf(list, 2.5) + longWarning);
}

// A locale whose decimal point is a comma, named "comma" in a new folder
// that LOCPATH must name; empty when it cannot be made. localedef (libc-bin,
// in every Debian) compiles it from a charmap and a source written here, so
// that no locales package is needed.
std::string CommaLocaleFolder() {
    std::string folder = ::testing::TempDir() + "contact_line_test_XXXXXX";
    if (mkdtemp(folder.data()) == nullptr) return "";
    {
        std::ofstream charmap(folder + "/charmap");
        charmap << "<code_set_name> ARENA-ASCII\n<mb_cur_max> 1\n<escape_char> /\nCHARMAP\n";
        for (int code = 0; code < 128; ++code) {
            char line[32];
            std::snprintf(line, sizeof line, "<U%04X> /x%02x\n", code, code);
            charmap << line;
        }
        charmap << "END CHARMAP\n";
        std::ofstream source(folder + "/source");
        source << "LC_NUMERIC\ndecimal_point \"<U002C>\"\nthousands_sep \"\"\ngrouping -1\nEND LC_NUMERIC\n";
    }
    // -c: the categories left out are only warned about.
    const std::string command = "localedef -c -f '" + folder + "/charmap' -i '" + folder + "/source' '" + folder +
                                "/comma' >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    if (!std::filesystem::exists(folder + "/comma/LC_NUMERIC")) {
        std::filesystem::remove_all(folder);
        return "";
    }
    (void)status;  // non-zero for the warnings
    return folder;
}

// glibc keeps what it allocates to load a locale from LOCPATH for good: not
// a leak of ours for the leak checker to report.
struct LocaleLoading {
#ifdef ARENA_LEAK_CHECKED
    LocaleLoading() { __lsan_disable(); }
    ~LocaleLoading() { __lsan_enable(); }
#endif
};

// Under a locale whose decimal point is not ".", the line is printf's own,
// comma and all: for the thread's locale (uselocale) and the global one.
TEST(ContactLineTest, PrintsThroughPrintfUnderACommaLocale) {
    const std::string folder = CommaLocaleFolder();
    if (folder.empty()) GTEST_SKIP() << "localedef could not make a locale";
    ::setenv("LOCPATH", folder.c_str(), 1);
    const locale_t comma = [] {
        [[maybe_unused]] const LocaleLoading loading;
        return ::newlocale(LC_NUMERIC_MASK, "comma", static_cast<locale_t>(0));
    }();
    ::unsetenv("LOCPATH");
    ASSERT_NE(comma, static_cast<locale_t>(0));

    PairEntry a, b;
    a.i = 12, a.j = 3, b.i = -1, b.j = 1999;
    const std::vector<PairEntry*> list{&a, &b};
    const std::vector<PairEntry*> many(9, &b);
    const auto printsAsPrintf = [&](const char* expected) {
        EXPECT_EQ(WithPrintf(list, 0.015743451), expected);
        const double times[] = {0.015743451, -2.5e-7, 1e30, 4.0000005, -NAN, INFINITY};
        for (const double t : times) {
            EXPECT_EQ(Printed([&] { PrintContactLine(list, t); }), WithPrintf(list, t)) << t;
            EXPECT_EQ(Printed([&] { PrintContactLine(many, t); }), WithPrintf(many, t)) << t;
            EXPECT_EQ(Printed([&] { PrintContactLine(list, t, "!\n"); }), WithPrintf(list, t) + "!\n") << t;
        }
    };
    const locale_t previous = ::uselocale(comma);
    printsAsPrintf("2 collisions at time 1,574345e-02 betweem (12,3) (4294967295,1999) \n");
    ::uselocale(previous);

    const std::string global = std::setlocale(LC_NUMERIC, nullptr);
    ::setenv("LOCPATH", folder.c_str(), 1);
    const char* set = [] {
        [[maybe_unused]] const LocaleLoading loading;
        return std::setlocale(LC_NUMERIC, "comma");
    }();
    ::unsetenv("LOCPATH");
    if (set != nullptr) {
        printsAsPrintf("2 collisions at time 1,574345e-02 betweem (12,3) (4294967295,1999) \n");
        std::setlocale(LC_NUMERIC, global.c_str());
    } else {
        ADD_FAILURE() << "setlocale could not load the locale newlocale loaded";
    }
    printsAsPrintf("2 collisions at time 1.574345e-02 betweem (12,3) (4294967295,1999) \n");

    ::freelocale(comma);
    std::filesystem::remove_all(folder);
}

}  // namespace
