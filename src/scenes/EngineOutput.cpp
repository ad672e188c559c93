/*
 * Swaps the global stdout for a cookie stream whose buffer drains into Write, which counts the
 * bytes and then forwards or drops them, until the destructor puts the old stream back.
 */
#include "scenes/EngineOutput.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

EngineOutput::EngineOutput(bool keep) : keep_(keep), saved_(stdout) {
    // Write goes straight to the descriptor, so text still buffered in the old stream must leave
    // first or it would print after the engine's.
    std::fflush(stdout);
    cookie_io_functions_t io{};
    io.write = [](void* cookie, const char* data, std::size_t size) -> ssize_t {
        return static_cast<ssize_t>(Write(cookie, data, size));
    };
    stream_ = fopencookie(this, "w", io);
    if (stream_ == nullptr) {
        std::perror("arena-sim: cannot route the engine's output");
        std::exit(1);
    }
    std::setvbuf(stream_, buffer_, _IOFBF, sizeof buffer_);
    // glibc's stdout is an assignable variable, and printf writes to it.
    stdout = stream_;
}

EngineOutput::~EngineOutput() {
    // Comes before last_ is read, since this final flush can still change it.
    std::fclose(stream_);  // flushes through Write
    stdout = saved_;
    if (keep_ && last_ != '\n') std::fputc('\n', stdout);
}

std::uint64_t EngineOutput::Bytes() {
    // Counting happens in Write, so text still in buffer_ would be missed.
    std::fflush(stream_);
    return bytes_;
}

long EngineOutput::Write(void* cookie, const char* data, std::size_t size) {
    EngineOutput& self = *static_cast<EngineOutput*>(cookie);
    if (size == 0) return 0;
    self.bytes_ += size;
    self.last_ = data[size - 1];
    if (!self.keep_) return static_cast<long>(size);
    const int fd = fileno(self.saved_);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return done > 0 ? static_cast<long>(done) : -1;
        }
        done += static_cast<std::size_t>(n);
    }
    return static_cast<long>(size);
}
