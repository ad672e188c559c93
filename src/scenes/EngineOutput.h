#pragma once

#include <cstdint>
#include <cstdio>

// The engine writes its contact lines with printf. While an EngineOutput
// lives, those writes go through a stream of its own: passed on to the real
// standard output (keep = true) or dropped. On destruction the real standard
// output is restored, after a line break if the engine left a line open
// ("Correcting overlap." has none), so that what is printed next starts on a
// line of its own.
class EngineOutput {
public:
    explicit EngineOutput(bool keep);
    ~EngineOutput();
    EngineOutput(const EngineOutput&) = delete;
    EngineOutput& operator=(const EngineOutput&) = delete;

    // Flushes and reports the bytes the engine wrote so far, kept or not.
    std::uint64_t Bytes();

private:
    static long Write(void* cookie, const char* data, std::size_t size);

    bool keep_;
    std::FILE* saved_;
    std::FILE* stream_;
    std::uint64_t bytes_ = 0;
    char last_ = '\n';
    char buffer_[1 << 16];
};
