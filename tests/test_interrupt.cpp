// Interrupts: a query that reports an interrupt at its n-th call ends the reduction with "interrupted"
// at every point where it polls, on every engine and table form, and leaves nothing in the pool; without a
// query nothing is polled; worker threads see the flag and never ask the host, also in the parallel solve.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "code/debug/interrupt.h"
#include "code/dynamic/block_allocator.h"
#include "code/maxflow/rungcut.h"
#include "code/maxflow/thread_policy.h"

namespace {

std::atomic<long long> calls{0};
long long interrupt_at = 0;
std::thread::id asker;

bool nth_call_interrupts() {
    EXPECT_EQ(std::this_thread::get_id(), asker);
    return ++calls >= interrupt_at;
}

// A 48 x 48 grid with K labels, random unary costs and a total-variation table per edge (or one shared
// table): enough work for many polls in every phase. With convex unary costs the level path takes it.
struct Grid {
    int K, nV;
    std::vector<int> E, f1, f2, T, w;
    Grid(int side, int K, bool convex = false) : K(K), nV(side * side), T(K * K) {
        std::mt19937 rng(7);
        std::uniform_int_distribution<int> cost(0, 40), weight(0, 9);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const int v = x + side * y;
                if (x + 1 < side) E.insert(E.end(), {v, v + 1});
                if (y + 1 < side) E.insert(E.end(), {v, v + side});
            }
        for (int v = 0; v < nV; ++v) {
            const int obs = cost(rng) % K;
            for (int k = 0; k < K; ++k)
                f1.push_back(convex ? (k - obs) * (k - obs) : cost(rng));
        }
        for (int a = 0; a < K; ++a)
            for (int b = 0; b < K; ++b)
                T[a + K * b] = 3 * (a > b ? a - b : b - a);
        for (size_t e = 0; e < E.size() / 2; ++e) {
            w.push_back(weight(rng));
            for (int k = 0; k < K * K; ++k)
                f2.push_back(T[k] * w.back());
        }
    }
    int nE() const { return static_cast<int>(E.size() / 2); }
};

// Runs the reduction and the energy sum; returns "interrupted" or the empty text.
std::string run(Grid& p, bool shared, flow_engine engine, solve_path path = solve_path::automatic,
                int threads = 1) {
    dynamic::DataSet<int, 2> E(kvec::intn<2>(2, p.nE()), p.E.data());
    dynamic::DataSet<int, 2> f1(kvec::intn<2>(p.K, p.nV), p.f1.data());
    dynamic::DataSet<int, 3> f2(kvec::intn<3>(p.K, p.K, p.nE()), p.f2.data());
    const pair_tables tables =
        shared ? pair_tables::shared(p.T.data(), p.K, p.w.data()) : pair_tables::stack(f2);
    try {
        intf x = rungcut(E, f1, tables, engine, path, threads);
        labelling_energy(E, f1, tables, x.begin());
    } catch (const debug::interrupted& e) {
        return e.what();
    }
    return "";
}

TEST(Interrupt, EveryPollEndsTheCallCleanly) {
    struct Case {
        int K;
        bool shared;
        flow_engine engine;
    };
    const Case cases[] = {{2, false, flow_engine::two_tree},
                          {2, true, flow_engine::breadth_first},
                          {5, false, flow_engine::breadth_first},
                          {5, true, flow_engine::two_tree},
                          {5, true, flow_engine::breadth_first}};
    asker = std::this_thread::get_id();
    for (const Case& c : cases) {
        Grid p(c.K == 2 ? 128 : 48, c.K);
        debug::scoped_interrupt_query q(nth_call_interrupts);
        // First without an interrupt, to count the polls of the whole call.
        interrupt_at = 1LL << 62;
        calls = 0;
        ASSERT_EQ(run(p, c.shared, c.engine), "");
        const long long polls = calls;
        ASSERT_GT(polls, 10) << "K=" << c.K;
        for (long long n = 1; n <= polls; ++n) {
            debug::set_interrupt_query(nth_call_interrupts);
            interrupt_at = n;
            calls = 0;
            ASSERT_EQ(run(p, c.shared, c.engine), "interrupted") << "K=" << c.K << " n=" << n;
            ASSERT_EQ(dynamic::block_allocator::global.buffer_count(), 0) << "K=" << c.K << " n=" << n;
        }
    }
}

TEST(Interrupt, EveryPollOfTheLevelPathEndsTheCallCleanly) {
    asker = std::this_thread::get_id();
    for (bool shared : {false, true}) {
        Grid p(48, 9, true);
        debug::scoped_interrupt_query q(nth_call_interrupts);
        interrupt_at = 1LL << 62;
        calls = 0;
        ASSERT_EQ(run(p, shared, flow_engine::automatic, solve_path::level_splitting), "");
        const long long polls = calls;
        ASSERT_GT(polls, 10);
        for (long long n = 1; n <= polls; ++n) {
            debug::set_interrupt_query(nth_call_interrupts);
            interrupt_at = n;
            calls = 0;
            ASSERT_EQ(run(p, shared, flow_engine::automatic, solve_path::level_splitting), "interrupted")
                << "n=" << n;
            ASSERT_EQ(dynamic::block_allocator::global.buffer_count(), 0) << "n=" << n;
        }
    }
}

// With workers the count of polls depends on timing: an interrupt at any of them ends the call cleanly, and
// one reported while the calling thread waits reaches the workers. Counts the polls of an uninterrupted call
// on 4 threads, then interrupts it at about `samples` of them spread over the call (every poll would make
// the ThreadSanitizer run long).
void expect_sampled_interrupts(Grid& p, bool shared, flow_engine engine, solve_path path, int samples) {
    debug::scoped_interrupt_query q(nth_call_interrupts);
    interrupt_at = 1LL << 62;
    calls = 0;
    ASSERT_EQ(run(p, shared, engine, path, 4), "");
    const long long polls = calls;
    ASSERT_GT(polls, 10);
    for (long long n = 1; n <= polls + 2; n += std::max(1LL, polls / samples)) {
        debug::set_interrupt_query(nth_call_interrupts);
        interrupt_at = n;
        calls = 0;
        const std::string r = run(p, shared, engine, path, 4);
        if (calls >= n)
            ASSERT_EQ(r, "interrupted") << "n=" << n;
        else
            ASSERT_EQ(r, "") << "n=" << n;
        ASSERT_EQ(dynamic::block_allocator::global.buffer_count(), 0) << "n=" << n;
    }
}

TEST(InterruptThreads, EveryPollOfTheThreadedLevelPathEndsTheCallCleanly) {
    asker = std::this_thread::get_id();
    for (bool shared : {false, true}) {
        Grid p(96, 8, true);
        expect_sampled_interrupts(p, shared, flow_engine::automatic, solve_path::level_splitting, 50);
    }
}

TEST(InterruptThreads, EveryPollOfTheParallelChainSolveEndsTheCallCleanly) {
    // Above the size from which the breadth-first solve splits its network over threads.
    asker = std::this_thread::get_id();
    for (bool shared : {false, true}) {
        Grid p(120, 6);
        ASSERT_GE(p.nV * (p.K - 1), parallel::NETWORK_MIN_NODES);
        expect_sampled_interrupts(p, shared, flow_engine::breadth_first, solve_path::chain_network, 16);
    }
}

TEST(Interrupt, NoQueryNoPolls) {
    Grid p(16, 4);
    calls = 0;
    interrupt_at = 1;
    EXPECT_EQ(run(p, true, flow_engine::automatic), "");
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(debug::interrupt_pending());
}

TEST(InterruptThreads, WorkersReadTheFlagAndNeverAskTheHost) {
    asker = std::this_thread::get_id();
    interrupt_at = 3;
    calls = 0;
    debug::scoped_interrupt_query q(nth_call_interrupts);
    std::atomic<bool> seen{false};
    std::thread worker([&] {
        while (!debug::interrupt_pending())
            std::this_thread::yield();
        seen = true;
        EXPECT_THROW(debug::check_interrupt(), debug::interrupted);
    });
    while (!debug::interrupt_pending()) {
    }
    worker.join();
    EXPECT_TRUE(seen);
    EXPECT_EQ(calls, 3);
}

} // namespace
