#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <string>

// Collects what the engine prints on standard output. At the first use,
// standard output is moved to an in-memory file for the rest of the run, so
// the fuzzer's own report (standard error) stays readable and each input's
// output can be compared.
class StdoutCapture {
public:
    StdoutCapture() {
        static const int fd = Redirect();
        fd_ = fd;
        std::fflush(stdout);
        if (ftruncate(fd_, 0) != 0 || lseek(fd_, 0, SEEK_SET) != 0) std::perror("capture");
    }

    // Everything printed since construction.
    std::string Text() const {
        std::fflush(stdout);
        std::string text;
        char buffer[4096];
        lseek(fd_, 0, SEEK_SET);
        for (ssize_t n; (n = read(fd_, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
        return text;
    }

private:
    static int Redirect() {
        const int fd = memfd_create("stdout", 0);
        if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) std::perror("capture");
        return STDOUT_FILENO;
    }

    int fd_;
};
