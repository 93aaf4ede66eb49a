#include "code/maxflow/task_pool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "code/debug/interrupt.h"

namespace parallel {

namespace {

// The test hook: the number of starts it lets through, -1 without the hook; the starts tried and the
// threads started since it was set. Relaxed: the hook is set while no run is in progress, and the start of
// a thread orders what it reads after that; the counts are read once the runs have ended.
std::atomic<int> starts_allowed{-1};
std::atomic<int> starts_tried{0};
std::atomic<int> starts_made{0};

template <class F> std::thread start_thread(F&& f) {
    const int allowed = starts_allowed.load(std::memory_order_relaxed);
    if (allowed < 0) return std::thread(std::forward<F>(f));
    if (starts_tried.fetch_add(1, std::memory_order_relaxed) >= allowed)
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    std::thread t(std::forward<F>(f));
    starts_made.fetch_add(1, std::memory_order_relaxed);
    return t;
}

} // namespace

void fail_thread_starts_after(int n) {
    starts_tried.store(0, std::memory_order_relaxed);
    starts_made.store(0, std::memory_order_relaxed);
    starts_allowed.store(n < 0 ? -1 : n, std::memory_order_relaxed);
}

int thread_starts() { return starts_made.load(std::memory_order_relaxed); }

void task_pool::run_erased(int n, void (*call)(void*, int, int), void* body) {
    const int T = std::min(threads, n);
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

    // A thread that cannot be started ends the starting, not the run: the tasks are taken dynamically, so
    // the threads started so far and this one run them all. The system refuses a thread through
    // std::system_error (e.g. no room for its stack under an address-space limit); its state, or the
    // vector's room, may fail to be allocated. The room is reserved first, so that pushing a started thread
    // never allocates and no thread is dropped unjoined.
    std::vector<std::thread> started;
    try {
        started.reserve(static_cast<std::size_t>(T - 1));
        for (int w = 1; w < T; ++w)
            started.push_back(start_thread([&, w] {
                work(w);
                std::lock_guard<std::mutex> lock(m);
                ++finished;
                done.notify_one();
            }));
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    work(0);

    // Never a blocking join: the workers learn of an interrupt only through the flag that this thread's
    // polls set.
    {
        std::unique_lock<std::mutex> lock(m);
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
