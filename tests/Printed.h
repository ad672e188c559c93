#pragma once

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

// What `body` prints on standard output, the engine's contact lines and
// messages included.
template <class Body>
std::string Printed(Body&& body) {
    ::testing::internal::CaptureStdout();
    body();
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
}
