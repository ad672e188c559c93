#pragma once

#include <cstdio>
#include <cstdlib>

// Set by a target to print the decoded case when a check fails.
inline void (*fuzzDescribeCase)() = nullptr;

// A failed check prints what it saw and aborts, which libFuzzer reports as
// a crash and keeps the input that caused it.
#define FUZZ_CHECK(condition, ...)                                         \
    do {                                                                   \
        if (!(condition)) {                                                \
            std::fprintf(stderr, "check failed: %s\n  ", #condition);      \
            std::fprintf(stderr, __VA_ARGS__);                             \
            std::fprintf(stderr, "\n");                                    \
            if (fuzzDescribeCase != nullptr) fuzzDescribeCase();           \
            std::abort();                                                  \
        }                                                                  \
    } while (0)

// With ARENA_FUZZ_MARGIN set in the environment, prints each new largest
// ratio of an error to its tolerance: how much room a tolerance leaves.
inline void ReportMargin(const char* what, double ratio) {
    static const bool enabled = std::getenv("ARENA_FUZZ_MARGIN") != nullptr;
    static double worst = 0;
    if (enabled && ratio > worst) {
        worst = ratio;
        std::fprintf(stderr, "largest %s / tolerance so far: %.3g\n", what, ratio);
    }
}
