#pragma once
// Stopping a long computation at the user's request. The host (the MEX gateway) installs a query for the
// duration of a call; the solve loops poll through interrupt_poller, the sizing and filling passes and the
// energy sum through check_interrupt_at, and a pending interrupt ends the computation with
// debug::interrupted. Without a query
// (the C++ interface) nothing is polled.
//
// Only the thread that installed the query asks the host; worker threads read the flag that it sets once
// the host has reported an interrupt, so the host's interface is never entered from a worker.

#include "code/debug/except.h"

namespace debug {

/// Asks the host whether an interrupt is pending; never throws.
typedef bool (*interrupt_query)();

/// The exception that ends a computation the user interrupted; what() is "interrupted".
class interrupted : public debug_exception {
public:
    interrupted() : debug_exception("interrupted") {}
};

/// \brief Installs q for the calling thread (null removes the query) and clears the flag.
/// \pre No computation is running on any thread.
void set_interrupt_query(interrupt_query q);

/// \brief Whether an interrupt is pending: the installing thread asks the host (and sets the flag when it
/// answers yes), every other thread reads the flag. False without a query.
bool interrupt_pending();

/// \brief Throws interrupted when interrupt_pending().
void check_interrupt();

/// Installs a query for one scope and removes it at the end, also when an exception passes.
class scoped_interrupt_query {
public:
    explicit scoped_interrupt_query(interrupt_query q) { set_interrupt_query(q); }
    ~scoped_interrupt_query() { set_interrupt_query(nullptr); }
    scoped_interrupt_query(const scoped_interrupt_query&) = delete;
    scoped_interrupt_query& operator=(const scoped_interrupt_query&) = delete;
};

/// A countdown for loops: tick() costs a decrement and a branch, and every PERIOD-th tick checks for
/// an interrupt. A period of 4096 units of work (a node grown, an orphan processed, an edge filled)
/// stays far below a millisecond on every network measured.
class interrupt_poller {
public:
    static constexpr unsigned PERIOD = 4096;
    void tick() {
        if (--left == 0) poll();
    }
    /// \brief Counts n units of work at once.
    void tick(unsigned n) {
        if (n >= left) {
            poll();
        } else {
            left -= n;
        }
    }

private:
    unsigned left = PERIOD;
    void poll() {
        left = PERIOD;
        check_interrupt();
    }
};

/// \brief For a pass over items 0, 1, 2, ...: checks for an interrupt at item i when i is a multiple of
/// 1024. Costs a test of i's low bits, and keeps no state in the loop.
inline void check_interrupt_at(long long i) {
    if ((i & 1023) == 0) check_interrupt();
}

} // namespace debug
