#pragma once
// Wall-clock seconds for the benchmark's timings.

#include <chrono>

namespace bench {

inline double now_s() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace bench
