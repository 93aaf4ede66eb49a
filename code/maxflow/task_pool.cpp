/*
 * Hands out task indices from one atomic counter to the calling thread and up to T - 1 started
 * threads, then waits for those with a timed wait. The mutex guards the finished count and the
 * first exception, while the counter and the stop flag are atomics read without it. This shared
 * state lives on the caller's stack, so started threads must be joined before the function leaves.
 */
#include "code/maxflow/task_pool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "code/debug/interrupt.h"

namespace parallel {

void task_pool::run_erased(int n, void (*call)(void*, int, int), void* body) {
    const int T = std::min(threads, n);
    // A single task or thread runs inline, so an exception leaves directly from the loop; n = 0
    // calls nothing.
    if (T <= 1) {
        for (int k = 0; k < n; ++k)
            call(body, k, 0);
        return;
    }

    std::atomic<int> next{0};
    std::atomic<bool> stop{false};
    std::mutex m;
    std::condition_variable done;
    int finished = 0;
    std::exception_ptr first;

    auto work = [&](int worker) {
        while (!stop.load(std::memory_order_relaxed)) {
            // Relaxed order suffices: fetch_add alone gives each index to one thread, and the join
            // makes the tasks' output visible to the caller.
            const int k = next.fetch_add(1, std::memory_order_relaxed);
            if (k >= n) break;
            try {
                call(body, k, worker);
            } catch (...) {
                std::lock_guard<std::mutex> lock(m);
                if (!first) first = std::current_exception();
                stop.store(true, std::memory_order_relaxed);
            }
        }
    };

    std::vector<std::thread> started;
    // Reserved before any thread exists, so a failed allocation here leaves nothing to join.
    started.reserve(static_cast<std::size_t>(T - 1));
    try {
        for (int w = 1; w < T; ++w)
            started.emplace_back([&, w] {
                work(w);
                std::lock_guard<std::mutex> lock(m);
                ++finished;
                done.notify_one();
            });
    } catch (...) {
        std::lock_guard<std::mutex> lock(m);
        if (!first) first = std::current_exception();
        stop.store(true, std::memory_order_relaxed);
    }
    work(0);

    // Never a blocking join: the workers learn of an interrupt only through the flag that this thread's
    // polls set.
    {
        std::unique_lock<std::mutex> lock(m);
        // Counts the threads really started, not T - 1; after a failed start the wait would
        // otherwise never end.
        const int workers = static_cast<int>(started.size());
        while (finished < workers) {
            if (done.wait_for(lock, std::chrono::milliseconds(10)) == std::cv_status::timeout) {
                lock.unlock();
                debug::interrupt_pending();
                lock.lock();
            }
        }
    }
    for (std::thread& t : started)
        t.join();
    if (first) std::rethrow_exception(first);
    // An interrupt seen while waiting ends the computation even when every task had finished.
    debug::check_interrupt();
}

} // namespace parallel
