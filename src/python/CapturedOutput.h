#pragma once

#include <cstdio>
#include <string>

// The engine writes its contact lines to the C standard output. While a
// CapturedOutput lives, those writes are kept in `text` and, when `echo` is
// set, passed on to the real standard output as well; the real stream is put
// back on destruction. The process has one standard output, so only one may
// live at a time (the bindings hold a lock around every Step).
class CapturedOutput {
public:
    CapturedOutput(std::string& text, bool echo);
    ~CapturedOutput();
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;

    // False when the stream could not be made; nothing is captured then.
    bool Ok() const { return stream_ != nullptr; }

private:
    static long Write(void* cookie, const char* data, std::size_t size);

    std::string& text_;
    bool echo_;
    std::FILE* saved_;
    std::FILE* stream_;
    char buffer_[1 << 14];
};
