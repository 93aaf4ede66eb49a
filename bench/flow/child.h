#pragma once
// Runs one measurement in a forked child process, so that every solve starts from the same memory
// state, its peak resident memory can be read on its own, and a solve that runs too long can be
// stopped.

#include <string>

#include "bench/flow/peers.h"

namespace bench {

/// Outcome of one measurement in a child.
struct Sample {
    enum Status { OK = 0, TIMEOUT = 1, FAILED = 2 };
    int status = FAILED;
    Run run;
    double extra[16] = {};   ///< further figures a measurement reports
    long long peak_kb = 0;   ///< peak resident memory above the level at the fork, in KiB
    char message[160] = {0}; ///< what went wrong, for FAILED
};

/// A measurement: fills the sample's run (and extra figures); calls the hook once its graph is built.
typedef void (*measurement)(const void* arg, built_hook hook, Sample& out);

/// \brief Runs m(arg) in a child process. The build may take up to build_cap seconds; the part after
/// the hook up to solve_cap seconds, after which the child is killed and the sample is TIMEOUT.
Sample in_child(measurement m, const void* arg, double solve_cap, double build_cap = 600);

/// \brief Resident memory (VmRSS) and peak resident memory (VmHWM) of this process in KiB.
long long rss_kb();
long long hwm_kb();

} // namespace bench
