#include "python/CapturedOutput.h"

#include <unistd.h>

#include <cerrno>

CapturedOutput::CapturedOutput(std::string& text, bool echo) : text_(text), echo_(echo), saved_(stdout) {
    std::fflush(stdout);
    cookie_io_functions_t io{};
    io.write = [](void* cookie, const char* data, std::size_t size) -> ssize_t {
        return static_cast<ssize_t>(Write(cookie, data, size));
    };
    stream_ = fopencookie(this, "w", io);
    if (stream_ == nullptr) return;
    std::setvbuf(stream_, buffer_, _IOFBF, sizeof buffer_);
    // glibc's stdout is an assignable variable, and printf writes to it.
    stdout = stream_;
}

CapturedOutput::~CapturedOutput() {
    if (stream_ == nullptr) return;
    std::fclose(stream_);  // flushes through Write
    stdout = saved_;
}

long CapturedOutput::Write(void* cookie, const char* data, std::size_t size) {
    CapturedOutput& self = *static_cast<CapturedOutput*>(cookie);
    self.text_.append(data, size);
    if (!self.echo_) return static_cast<long>(size);
    const int fd = fileno(self.saved_);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;  // the text is kept all the same; a closed terminal stops no Step
        }
        done += static_cast<std::size_t>(n);
    }
    return static_cast<long>(size);
}
