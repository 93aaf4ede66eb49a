#pragma once
// Independent tasks on a few threads. The calling thread takes tasks too; the others are started for one
// run and joined before it returns. Tasks own their output (each writes only its own range) and read
// shared input that stays fixed during the run, so no locks are needed and no result depends on the
// thread count or on which thread ran a task.
//
// A run never fails because a thread cannot be started (an address-space limit leaves no room for its
// stack, the system's thread limit is reached): it goes on with the threads it has, at least the calling
// one. Tasks are taken as threads become free, so every task still runs, once; callers must not assume that
// a task runs on a given worker or that every worker number up to size() - 1 takes a task. The threads that
// do start still take address space the tasks' allocations may then lack: a stack each (8 MB by default;
// glibc keeps up to 40 MB of them mapped after they end) and, with glibc, a malloc arena of 64 MB for each
// thread allocating at the same time, reserved to the end of the process.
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
    /// the calling thread being worker 0. A bound: a run may have fewer (see run).
    int size() const { return threads; }

    /// \brief Calls body(task, worker) for every task 0 .. n-1, each once, on up to min(size(), n)
    /// threads; tasks are taken in increasing order as threads become free.
    /// Threads are started one after another for the run; once one cannot be started (std::system_error,
    /// or std::bad_alloc for its state), no more are tried and the tasks run on those started and the
    /// calling thread: worker numbers stay below size() but some may take no task. The run does not
    /// report it, and its results are those of a run on every thread.
    /// While it has no task left, the calling thread waits for the workers and polls interrupts meanwhile
    /// (every 10 ms), so that a host interrupt reaches the workers through the flag.
    /// An exception in a task stops the handing out of tasks; once every thread has stopped, the first one
    /// caught is rethrown on the calling thread.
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

/// \brief Test hook: of the thread starts of task_pool tried from now on, in any pool and on any thread,
/// every one after the n-th fails as the system's refusal does (std::system_error with
/// errc::resource_unavailable_try_again); n < 0 removes the hook. Either way thread_starts() restarts at 0.
/// Cost: without the hook, one relaxed atomic read per thread start; nothing where no thread is started.
/// \pre No run is in progress on any thread.
void fail_thread_starts_after(int n);

/// \brief The threads that task_pool started since fail_thread_starts_after set the hook; 0 while no hook
/// is set, as starts are counted only with one. With n = INT_MAX the hook refuses nothing and just counts,
/// so that a start the system refuses shows as one missing from the count of an unlimited call.
int thread_starts();

} // namespace parallel
