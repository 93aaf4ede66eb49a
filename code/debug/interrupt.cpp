#include "code/debug/interrupt.h"

#include <atomic>

namespace debug {

namespace {

std::atomic<interrupt_query> query{nullptr};
std::atomic<bool> flag{false};
// Set on the thread that installed the query: the only one that asks the host.
thread_local bool asks_host = false;

} // namespace

void set_interrupt_query(interrupt_query q) {
    flag.store(false, std::memory_order_relaxed);
    query.store(q, std::memory_order_release);
    asks_host = q != nullptr;
}

bool interrupt_pending() {
    if (asks_host) {
        const interrupt_query q = query.load(std::memory_order_acquire);
        if (q && q()) flag.store(true, std::memory_order_relaxed);
    }
    return flag.load(std::memory_order_relaxed);
}

void check_interrupt() {
    if (interrupt_pending()) throw interrupted();
}

} // namespace debug
