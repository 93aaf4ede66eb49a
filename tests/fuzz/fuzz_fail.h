#pragma once
// Reports a broken expectation of a fuzz target and aborts, so that libFuzzer keeps the input.
// The target names itself with FUZZ_TARGET_NAME before including this header.

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] [[maybe_unused]] void fail(const char* fmt, ...) {
    std::fprintf(stderr, "\n%s: ", FUZZ_TARGET_NAME);
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(stderr, fmt, ap);
    va_end(ap);
    std::fprintf(stderr, "\n");
    std::abort();
}

} // namespace
