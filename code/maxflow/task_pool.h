#pragma once
// Independent tasks on a few threads. The calling thread takes tasks too; the others are started for one
// run and joined before it returns. Tasks own their output (each writes only its own range) and read
// shared input that stays fixed during the run, so no locks are needed and no result depends on the
// thread count or on which thread ran a task.
//
// Worker threads must not use the block allocator, the log channels or the host's interface; they poll
// interrupts through debug::interrupt_poller, which on a worker reads the flag the calling thread sets.

#include <type_traits>

namespace parallel {

/// Runs batches of tasks on up to a fixed number of threads.
class task_pool {
public:
    /// \brief A pool of `threads` threads, the calling thread included.
    /// \pre threads >= 1.
    explicit task_pool(int threads) : threads(threads) {}

    /// \brief The number of threads, the calling one included; workers are numbered 0 .. size() - 1,
    /// the calling thread being worker 0.
    int size() const { return threads; }

    /// \brief Calls body(task, worker) for every task 0 .. n-1, each once, on min(size(), n) threads;
    /// tasks are taken in increasing order as threads become free.
    /// While it has no task left, the calling thread waits for the workers and polls interrupts meanwhile
    /// (every 10 ms), so that a host interrupt reaches the workers through the flag.
    /// An exception in a task stops the handing out of tasks; once every thread has stopped, the first one
    /// caught is rethrown on the calling thread. A thread that cannot be started throws std::system_error
    /// the same way, after the others have stopped.
    /// \pre body may be called concurrently from several threads for different tasks.
    template <class Body> void run(int n, Body&& body) {
        typedef typename std::remove_reference<Body>::type B;
        run_erased(
            n, [](void* b, int task, int worker) { (*static_cast<B*>(b))(task, worker); }, &body);
    }

private:
    int threads;
    void run_erased(int n, void (*call)(void*, int, int), void* body);
};

} // namespace parallel
