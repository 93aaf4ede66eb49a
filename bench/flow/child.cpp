/*
 * Forks a child for each measurement and talks to it over one pipe: the byte 'B' once the build is
 * done, then the finished Sample as raw bytes. The parent waits for the two parts in that order,
 * each under its own time limit, kills a child that overruns or breaks off, and reaps it before
 * returning. Since the Sample crosses as plain memory, it must not hold pointers into the child's
 * heap.
 */
#include "bench/flow/child.h"

#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>

namespace bench {

namespace {

// The name includes its colon, so n + 1 also skips the tab behind it: "VmRSS:", a tab and "1234
// kB" give 1234. A missing file or field gives 0.
long long status_field(const char* name) {
    std::ifstream f("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(name);
    while (std::getline(f, line))
        if (line.compare(0, n, name) == 0) return std::atoll(line.c_str() + n + 1);
    return 0;
}

// Set only in the child after the fork, so the parent's copies keep these values and every new
// child starts from them.
int built_fd = -1;
bool built_sent = false;

void send_built() {
    // A second 'B' would be taken for the first byte of the Sample and shift the rest.
    if (built_sent) return;
    built_sent = true;
    const char b = 'B';
    if (write(built_fd, &b, 1) != 1) _exit(3);
}

// Waits until fd is readable, at most seconds; false on timeout.
bool wait_readable(int fd, double seconds) {
    pollfd p = {fd, POLLIN, 0};
    // poll takes int milliseconds; the cap keeps a huge limit from overflowing the conversion.
    const int ms = seconds * 1000 > 2e9 ? 2000000000 : static_cast<int>(seconds * 1000);
    int r;
    do
        r = poll(&p, 1, ms);
    while (r < 0 && errno == EINTR);
    // A closed pipe also counts as readable; the read that follows then returns 0.
    return r > 0;
}

bool read_all(int fd, void* buf, size_t n) {
    char* p = static_cast<char*>(buf);
    while (n > 0) {
        const ssize_t k = read(fd, p, n);
        if (k <= 0) return false;
        p += k;
        n -= static_cast<size_t>(k);
    }
    return true;
}

} // namespace

long long rss_kb() { return status_field("VmRSS:"); }
long long hwm_kb() { return status_field("VmHWM:"); }

Sample in_child(measurement m, const void* arg, double solve_cap, double build_cap) {
    Sample s;
    int fd[2];
    if (pipe(fd) != 0) {
        std::snprintf(s.message, sizeof s.message, "pipe failed");
        return s;
    }
    std::fflush(stdout);
    // Free heap memory of this process would be inherited resident and reused by the child without
    // showing in its peak; give it back first.
    malloc_trim(0);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fd[0]);
        built_fd = fd[1];
        // Resets the peak to the current level, so the peak read afterwards belongs to this measurement.
        if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
            std::fputs("5", f);
            std::fclose(f);
        }
        const long long base = rss_kb();
        Sample r;
        try {
            m(arg, send_built, r);
            // Covers a measurement that never called the hook, as the parent expects 'B' before
            // the Sample.
            send_built();
            r.status = Sample::OK;
        } catch (const std::exception& e) {
            // A build that throws must still send 'B', or its message would not be read as a
            // Sample.
            send_built();
            r.status = Sample::FAILED;
            std::snprintf(r.message, sizeof r.message, "%s", e.what());
        }
        r.peak_kb = hwm_kb() - base;
        const char* p = reinterpret_cast<const char*>(&r);
        size_t n = sizeof r;
        while (n > 0) {
            const ssize_t k = write(fd[1], p, n);
            if (k <= 0) _exit(2);
            p += k;
            n -= static_cast<size_t>(k);
        }
        _exit(0);
    }
    // With this copy open, the death of the child would never show as end of file.
    close(fd[1]);
    if (pid < 0) {
        close(fd[0]);
        std::snprintf(s.message, sizeof s.message, "fork failed");
        return s;
    }
    char b = 0;
    bool done = wait_readable(fd[0], build_cap) && read(fd[0], &b, 1) == 1 && b == 'B';
    if (done && !wait_readable(fd[0], solve_cap)) {
        kill(pid, SIGKILL);
        s.status = Sample::TIMEOUT;
        done = false;
    } else if (done && !read_all(fd[0], &s, sizeof s)) {
        done = false;
    }
    int st = 0;
    // waitpid blocks, so a child still building past build_cap has to be killed first; that case
    // ends as FAILED, not TIMEOUT.
    if (!done && s.status != Sample::TIMEOUT) kill(pid, SIGKILL);
    waitpid(pid, &st, 0);
    close(fd[0]);
    if (!done && s.status != Sample::TIMEOUT) {
        s.status = Sample::FAILED;
        std::snprintf(s.message, sizeof s.message, "child ended without a result (status %d)", st);
    }
    return s;
}

} // namespace bench
