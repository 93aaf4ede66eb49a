// Thread starts that fail: a pool that cannot start a worker runs its tasks on the threads it has, so that
// a call gives its labelling whatever number of its thread starts the system refuses. A test hook refuses
// every start after the n-th, for every n a call reaches, on the level path and on the chain path's
// parallel solve; and in a child process under an address-space limit too tight for every thread's stack,
// a grid that solves on one thread solves on many.

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "code/dynamic/block_allocator.h"
#include "code/maxflow/bfs_graph.h"
#include "code/maxflow/rungcut.h"
#include "code/maxflow/task_pool.h"
#include "code/maxflow/thread_policy.h"
#include "tests/level_problem.h"
#include "tests/test_util.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define RUNGCUT_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define RUNGCUT_UNDER_SANITIZER 1
#endif
#endif

namespace {

using testlevel::Problem;

// Removes the hook at the end of a scope, also when an assertion leaves it.
struct hook_scope {
    explicit hook_scope(int n) { parallel::fail_thread_starts_after(n); }
    ~hook_scope() { parallel::fail_thread_starts_after(-1); }
};

// A side x side 4-connected grid with K labels, convex data terms (k - obs)^2 and one |a - b| table scaled
// per edge: the level path takes it, and so can the chain path.
Problem tv_grid(int side, int K, unsigned seed) {
    Problem p;
    p.nV = side * side, p.K = K, p.shared = true;
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> label(0, K - 1), weight(0, 6);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const int v = x + side * y;
            if (x + 1 < side) p.E.insert(p.E.end(), {v, v + 1});
            if (y + 1 < side) p.E.insert(p.E.end(), {v, v + side});
        }
    for (int v = 0; v < p.nV; ++v) {
        const int obs = label(rng);
        for (int k = 0; k < K; ++k)
            p.f1.push_back((k - obs) * (k - obs));
    }
    for (int a = 0; a < K; ++a)
        for (int b = 0; b < K; ++b)
            p.T.push_back(a > b ? a - b : b - a);
    for (int e = 0; e < p.nE(); ++e)
        p.w.push_back(weight(rng));
    return p;
}

std::vector<int> solve(Problem& p, solve_path path, int threads) {
    dynamic::DataSet<int, 2> E(kvec::intn<2>(2, p.nE()), p.E.data());
    dynamic::DataSet<int, 2> f1(kvec::intn<2>(p.K, p.nV), p.f1.data());
    intf x = rungcut(E, f1, pair_tables::shared(p.T.data(), p.K, p.w.data()), flow_engine::automatic, path,
                     threads);
    return std::vector<int>(x.begin(), x.end());
}

TEST(ThreadStartThreads, APoolRunsEveryTaskOnceOnTheThreadsItCanStart) {
    struct Case {
        int threads, tasks;
    };
    const Case cases[] = {{2, 1}, {2, 7}, {3, 2}, {3, 50}, {8, 5}, {8, 300}};
    for (const Case& c : cases) {
        const int workers = std::min(c.threads, c.tasks) - 1; // the starts a run tries without refusals
        for (int n = 0; n <= workers + 1; ++n) {
            const std::string at = "threads=" + std::to_string(c.threads) +
                                   " tasks=" + std::to_string(c.tasks) + " n=" + std::to_string(n);
            hook_scope hook(n);
            std::vector<std::atomic<int>> runs(c.tasks);
            std::atomic<int> beyond{0};
            parallel::task_pool pool(c.threads);
            ASSERT_NO_THROW(pool.run(c.tasks, [&](int task, int worker) {
                runs[task].fetch_add(1, std::memory_order_relaxed);
                if (worker < 0 || worker > std::min(n, workers))
                    beyond.fetch_add(1, std::memory_order_relaxed);
            })) << at;
            for (int t = 0; t < c.tasks; ++t)
                ASSERT_EQ(runs[t].load(), 1) << at << " task=" << t;
            EXPECT_EQ(beyond.load(), 0) << at << ": a worker number beyond the threads started";
            EXPECT_EQ(parallel::thread_starts(), std::min(n, workers)) << at;
        }
    }
}

TEST(ThreadStartThreads, ATaskExceptionStillReachesTheCallerWhenStartsAreRefused) {
    for (int n : {0, 1, 3}) {
        hook_scope hook(n);
        std::atomic<int> ran{0};
        parallel::task_pool pool(6);
        try {
            pool.run(40, [&](int task, int) {
                ran.fetch_add(1, std::memory_order_relaxed);
                if (task == 9) throw std::runtime_error("task 9");
            });
            ADD_FAILURE() << "n=" << n << ": nothing thrown";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "task 9") << "n=" << n;
        }
        EXPECT_GE(ran.load(), 10) << "n=" << n;
    }
}

TEST(ThreadStartThreads, TheHookCountsOnlyWhileItIsSet) {
    parallel::fail_thread_starts_after(-1);
    parallel::task_pool(4).run(4, [](int, int) {});
    EXPECT_EQ(parallel::thread_starts(), 0);
    {
        hook_scope hook(INT_MAX);
        parallel::task_pool(4).run(4, [](int, int) {});
        parallel::task_pool(3).run(10, [](int, int) {});
        EXPECT_EQ(parallel::thread_starts(), 3 + 2);
    }
    EXPECT_EQ(parallel::thread_starts(), 0);
}

// For every n up to the starts the call makes, with every start after the n-th refused: the labelling of
// one thread, nothing thrown, and no pool memory left.
void expect_every_refusal_solves(Problem& p, solve_path path, int threads) {
    const std::vector<int> want = solve(p, path, 1);
    int starts;
    {
        hook_scope count(INT_MAX);
        ASSERT_EQ(solve(p, path, threads), want);
        starts = parallel::thread_starts();
    }
    ASSERT_GT(starts, 0) << "the call starts no thread";
    for (int n = 0; n <= starts; ++n) {
        hook_scope hook(n);
        std::vector<int> x;
        ASSERT_NO_THROW(x = solve(p, path, threads)) << "n=" << n << " of " << starts;
        ASSERT_EQ(x, want) << "n=" << n << " of " << starts;
        // Until the first refusal the call starts what it starts without one.
        ASSERT_EQ(parallel::thread_starts(), n) << "n=" << n << " of " << starts;
        ASSERT_EQ(dynamic::block_allocator::global.buffer_count(), 0) << "n=" << n;
    }
}

TEST(ThreadStartThreads, TheLevelPathGivesTheOneThreadLabellingWhicheverStartsFail) {
    Problem p = tv_grid(200, 8, 3);
    expect_every_refusal_solves(p, solve_path::level_splitting, 8);
}

TEST(ThreadStartThreads, TheParallelChainSolveGivesTheOneThreadLabellingWhicheverStartsFail) {
    // Four times the size from which the breadth-first solve splits its network into blocks, so that
    // four threads get two blocks each.
    Problem p = tv_grid(200, 8, 5);
    ASSERT_GE(static_cast<long long>(p.nV) * (p.K - 1), 4LL * parallel::NETWORK_MIN_NODES);
    expect_every_refusal_solves(p, solve_path::chain_network, 4);
}

TEST(ThreadStartThreads, TheBinarySolveInBandsGivesTheOneThreadLabellingWhicheverStartsFail) {
    // Two labels on four bands: the breadth-first engine in bands on several threads, the two-tree engine
    // on one.
    Problem p = tv_grid(400, 2, 9);
    ASSERT_GE(p.nV, 4 * parallel::NETWORK_MIN_NODES / 2);
    expect_every_refusal_solves(p, solve_path::automatic, 4);
}


// How a child's call ended, its exit status.
enum child_result { solved, solved_on_fewer_threads, other_labelling, threw, no_child };
const char* const result_name[] = {"solved", "solved on fewer threads", "another labelling", "threw",
                                   "no child"};

// Runs f(out) in a child process, under an address-space limit of room bytes beyond what the child maps
// when forked if room >= 0; f returns a child_result and may fill out, which comes back in *got. What the
// child prints goes to the test's stderr.
template <class F> int in_child(long long room, F f, std::vector<int>* got = nullptr) {
    int fd[2];
    if (pipe(fd) != 0) return no_child;
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fd[0]);
        // Glibc gives each thread that allocates an arena of its own, 64 MB of address space that stays
        // reserved to the end of the process whatever the thread used: the threads would then fail by
        // their arenas, not by their stacks. One arena for all, as MALLOC_ARENA_MAX=1 sets.
        mallopt(M_ARENA_MAX, 1);
        if (room >= 0) {
            rlimit lim;
            getrlimit(RLIMIT_AS, &lim);
            lim.rlim_cur = static_cast<rlim_t>(testutil::vm_size() + room);
            if (setrlimit(RLIMIT_AS, &lim) != 0) _exit(no_child);
        }
        std::vector<int> out;
        const int r = f(out);
        const char* b = reinterpret_cast<const char*>(out.data());
        for (size_t k = 0, n = out.size() * sizeof(int); k < n;) {
            const ssize_t w = write(fd[1], b + k, n - k);
            if (w <= 0) _exit(no_child);
            k += static_cast<size_t>(w);
        }
        std::fflush(nullptr);
        _exit(r);
    }
    close(fd[1]);
    std::vector<char> bytes;
    char buf[1 << 16];
    for (ssize_t n; pid > 0 && (n = read(fd[0], buf, sizeof buf)) > 0;)
        bytes.insert(bytes.end(), buf, buf + n);
    close(fd[0]);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return no_child;
    if (got) {
        got->resize(bytes.size() / sizeof(int));
        std::memcpy(got->data(), bytes.data(), got->size() * sizeof(int));
    }
    return WEXITSTATUS(status);
}

// Solves p in a child with room bytes, counting the threads the call starts against the `starts` of a call
// without the limit.
int solve_in_child(Problem& p, solve_path path, int threads, const std::vector<int>& want, int starts,
                   long long room) {
    return in_child(room, [&](std::vector<int>&) {
        try {
            hook_scope count(INT_MAX);
            if (solve(p, path, threads) != want) return other_labelling;
            return parallel::thread_starts() < starts ? solved_on_fewer_threads : solved;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "with %lld MB of room on %d threads: exception %s\n", room >> 20, threads,
                         e.what());
        }
        return threw;
    });
}

// On a shared cluster, with an address-space limit that leaves a call the room it needs on one thread and
// some to spare, but not enough for the stacks (8 MB each by default) of all the threads it would start at
// once: the call on 16 threads starts fewer and gives the labelling of one thread. The spare room is what
// the threads that started leave mapped after a run (glibc keeps up to 40 MB of their stacks for threads
// started later), and the networks of a round cut on several threads: one per thread, which hold together
// every vertex, where one thread holds those of the largest group (two-tree networks, 176 bytes per
// vertex of a 4-connected grid). Every solve runs in a child, so that this process maps nothing an earlier solve left free
// (heap, cached stacks) for the children to use beyond their limit.
TEST(ThreadStartThreads, UnderAnAddressSpaceLimitAGridThatSolvesOnOneThreadSolvesOnMany) {
#ifdef RUNGCUT_UNDER_SANITIZER
    GTEST_SKIP() << "the sanitizers reserve address space beyond any limit this test could set";
#endif
    rlimit lim;
    ASSERT_EQ(getrlimit(RLIMIT_AS, &lim), 0);
    if (lim.rlim_max != RLIM_INFINITY) GTEST_SKIP() << "the process has an address-space limit already";
    const long long MB = 1LL << 20;
    const int threads = 16;
    struct Case {
        const char* name;
        int side, K;
        solve_path path;
    };
    // Sizes at which a call would start 15 threads at once, 120 MB of stacks: the level path splits its
    // class test and weights into ranges of 16384 vertices, the chain path its network into blocks of at
    // least 32768 nodes.
    const Case cases[] = {{"level path", 512, 16, solve_path::level_splitting},
                          {"chain path", 300, 16, solve_path::chain_network}};
    for (const Case& c : cases) {
        Problem p = tv_grid(c.side, c.K, 9);
        const long long spare = 48 * MB + 176LL * p.nV;
        // Without a limit: the labelling of one thread, then the threads started on `threads`.
        std::vector<int> want;
        const int r = in_child(
            -1,
            [&](std::vector<int>& out) {
                out = solve(p, c.path, 1);
                hook_scope count(INT_MAX);
                if (solve(p, c.path, threads) != out) return other_labelling;
                out.push_back(parallel::thread_starts());
                return solved;
            },
            &want);
        ASSERT_EQ(r, solved) << c.name << ": " << result_name[std::min(r, 4)];
        ASSERT_EQ(want.size(), static_cast<size_t>(p.nV) + 1) << c.name;
        const int starts = want.back();
        want.pop_back();
        ASSERT_GT(starts, threads) << c.name;
        // The least room, to 4 MB, in which the call solves on one thread.
        long long lo = 0, hi = 4 * MB;
        while (solve_in_child(p, c.path, 1, want, 0, hi) == threw && hi < 4096 * MB)
            lo = hi, hi *= 2;
        while (hi - lo > 4 * MB) {
            const long long mid = (lo + hi) / 2;
            (solve_in_child(p, c.path, 1, want, 0, mid) == threw ? lo : hi) = mid;
        }
        const int one = solve_in_child(p, c.path, 1, want, 0, hi);
        ASSERT_EQ(one, solved) << c.name << " with " << (hi >> 20)
                               << " MB of room: " << result_name[std::min(one, 4)];
        const long long room = hi + spare;
        const int many = solve_in_child(p, c.path, threads, want, starts, room);
        EXPECT_EQ(many, solved_on_fewer_threads)
            << c.name << " on " << threads << " threads with " << (room >> 20)
            << " MB of room: " << result_name[std::min(many, 4)];
    }
}

} // namespace
