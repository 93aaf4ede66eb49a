// Sizing, filling and reading the breadth-first engine's label-chain network on several threads: with the
// size rule off (node_share 0: every thread on any network), random small problems (multi-edges, loops,
// isolated vertices, edges of weight 0; shared tables, offset priors and stacks; dense, offset and column
// unary terms; costs from small to beyond the network's ranges) must give on 2 to 8 threads exactly the
// network of one thread (every node's arcs in order with heads, capacities and sisters, the chain links,
// the terminal capacities and the flow value) or the same refusal, and the same labelling or the same
// refusal when it is read. The suite's name holds "Threads": scripts/test.sh runs it under ThreadSanitizer
// as well.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <string>
#include <vector>

#include "code/debug/interrupt.h"
#include "code/maxflow/rungcut.h"
#include "tests/test_util.h"

namespace {

// A random problem in plain arrays, with the views the network is built from.
struct Case {
    int K = 2, nV = 0;
    std::vector<int> E, w;
    // Unary terms: dense f1 (K x nV); offsets D (2K - 1), y, s; columns F (K x M), idx.
    int unary_form = 0, M = 0;
    std::vector<int> f1, D, y, s, F, idx;
    // Pairwise terms: 0 a shared table T (K x K), 1 an offset prior p (2K - 1), 2 a stack (K x K x nE).
    int pair_form = 0;
    std::vector<int> T, p, stack;

    int nE() const { return static_cast<int>(E.size() / 2); }
    unary_terms unary() const {
        if (unary_form == 1)
            return unary_terms::by_offset(D.data(), K, y.data(), s.empty() ? nullptr : s.data(), nV);
        if (unary_form == 2) return unary_terms::by_column(F.data(), K, M, idx.data(), nV);
        return unary_terms(dynamic::DataSet<int, 2>(kvec::intn<2>(K, nV), const_cast<int*>(f1.data())));
    }
    // The views refer to the case's arrays.
    pair_tables pairs() {
        if (pair_form == 0) return pair_tables::shared(T.data(), K, w.data());
        if (pair_form == 1) return pair_tables::by_offset(p.data(), K, w.data());
        return pair_tables::stack(dynamic::DataSet<int, 3>(kvec::intn<3>(K, K, nE()), stack.data()));
    }
};

class Generator {
public:
    explicit Generator(unsigned seed) : rng(seed) {}
    int uniform(int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); }

    // Costs of magnitude about `scale`; `big` picks the ranges: 0 small, 1 unary weights near the
    // terminal range (the bound fails, the checks may pass or refuse), 2 weights or tables beyond the arc
    // range, 3 edge weights that take the boundary terms near the terminal range.
    Case make() {
        Case c;
        c.K = uniform(2, 6);
        const int K = c.K;
        c.nV = uniform(1, 40);
        const int big = uniform(0, 6) < 4 ? 0 : uniform(1, 3);
        const int used = uniform(1, c.nV); // vertices above are isolated
        const int nE = uniform(0, 90);
        for (int e = 0; e < nE; ++e) {
            int a = uniform(0, used - 1), b = uniform(0, 6) == 0 ? a : uniform(0, used - 1);
            if (uniform(0, 3) == 0 && e > 0) a = c.E[2 * (e - 1)], b = c.E[2 * (e - 1) + 1]; // a multi-edge
            c.E.push_back(a), c.E.push_back(b);
            int w = uniform(0, 4) == 0 ? 0 : uniform(1, 9);
            if (big == 2 && uniform(0, 8) == 0) w = uniform(1 << 27, INT_MAX);
            if (big == 3) w = uniform(1 << 24, 1 << 28);
            c.w.push_back(w);
        }
        const int uscale = big == 1 ? 600000000 : 30;
        c.unary_form = uniform(0, 2);
        if (c.unary_form == 0) {
            c.f1 = values(K * c.nV, uscale);
        } else if (c.unary_form == 1) {
            c.D = values(2 * K - 1, big == 1 ? 200000000 : 20);
            for (int v = 0; v < c.nV; ++v)
                c.y.push_back(uniform(0, K - 1)), c.s.push_back(uniform(0, 3));
            if (uniform(0, 1)) c.s.clear();
        } else {
            c.M = uniform(1, 4);
            c.F = values(K * c.M, uscale);
            for (int v = 0; v < c.nV; ++v)
                c.idx.push_back(uniform(0, c.M - 1));
        }
        c.pair_form = uniform(0, 4) == 0 ? 2 : uniform(0, 1);
        const int pscale = big == 2 && uniform(0, 1) ? 400000000 : 6;
        if (c.pair_form == 0) {
            // Mostly submodular: a convex function of a - b plus row and column terms; sometimes any.
            const std::vector<int> f = convex(2 * K - 1, pscale);
            const std::vector<int> r = values(K, pscale), q = values(K, pscale);
            const bool any = uniform(0, 7) == 0;
            for (int b = 0; b < K; ++b)
                for (int a = 0; a < K; ++a)
                    c.T.push_back(any ? uniform(-pscale, pscale) : f[a - b + K - 1] + r[a] + q[b]);
        } else if (c.pair_form == 1) {
            c.p = uniform(0, 7) == 0 ? values(2 * K - 1, pscale) : convex(2 * K - 1, pscale);
        } else {
            const int bad = uniform(0, 7) == 0 ? uniform(0, nE) : -1; // an edge with any table
            for (int e = 0; e < nE; ++e) {
                const std::vector<int> f = convex(2 * K - 1, pscale);
                const int r = uniform(-2, 2), any = e == bad;
                for (int b = 0; b < K; ++b)
                    for (int a = 0; a < K; ++a)
                        c.stack.push_back(any ? uniform(-pscale, pscale) : f[a - b + K - 1] + r * (a + b));
            }
        }
        return c;
    }

private:
    std::vector<int> values(int n, int scale) {
        std::vector<int> v(static_cast<std::size_t>(n));
        for (int& x : v)
            x = uniform(-scale, scale);
        return v;
    }
    // A convex sequence: non-decreasing steps from a random start, each at most `scale`.
    std::vector<int> convex(int n, int scale) {
        std::vector<int> steps(static_cast<std::size_t>(n > 1 ? n - 1 : 0));
        for (int& d : steps)
            d = uniform(-scale, scale);
        std::sort(steps.begin(), steps.end());
        std::vector<int> v(static_cast<std::size_t>(n));
        long long x = uniform(-scale, scale);
        for (int k = 0; k < n; ++k) {
            v[k] = static_cast<int>(std::max<long long>(INT_MIN / 2, std::min<long long>(INT_MAX / 2, x)));
            if (k + 1 < n) x += steps[k];
        }
        return v;
    }
    std::mt19937 rng;
};

// A network built for a case on `threads` threads, with what its building and solving gave.
struct Built {
    std::string error; // of sizing or filling, or empty
    chain_network_size size{0, 0};
    long long flow = 0;
    std::string read_error;
    std::vector<int> x;
};

Built build(Case& c, int threads, BfsGraph& g) {
    Built b;
    datastruct::mgraph G;
    testutil::edge_list_mgraph(c.nV, c.E, G);
    const unary_terms f1 = c.unary();
    const pair_tables f2 = c.pairs();
    b.error = testutil::message_of([&] {
        g.reset(c.nV * (c.K - 1), threads);
        b.size = chain_size(G, f2, c.K, g.arc_counts(), 0, threads, 0);
        g.allocate(threads);
        fill_network(g, G, f1, f2, 0, threads, 0);
    });
    return b;
}

void solve(Case& c, int threads, BfsGraph& g, Built& b) {
    b.flow = g.maxflow();
    b.read_error = testutil::message_of([&] {
        const intf x = read_labelling(g, c.nV, c.K, threads, 0);
        b.x.assign(x.begin(), x.end());
    });
}

// Every record of the two networks is the same.
void expect_same_network(const BfsGraph& a, const BfsGraph& b, const std::string& where) {
    ASSERT_EQ(a.get_node_num(), b.get_node_num()) << where;
    ASSERT_EQ(a.get_arc_num(), b.get_arc_num()) << where;
    const int n = a.get_node_num();
    for (int i = 0; i <= n; ++i)
        ASSERT_EQ(a.first_arc(i), b.first_arc(i)) << where << ", node " << i;
    for (int k = 0; k < a.get_arc_num(); ++k) {
        ASSERT_EQ(a.get_head(k), b.get_head(k)) << where << ", arc " << k;
        ASSERT_EQ(a.get_rcap(k), b.get_rcap(k)) << where << ", arc " << k;
        ASSERT_EQ(a.get_sister(k), b.get_sister(k)) << where << ", arc " << k;
    }
    for (int i = 0; i < n; ++i) {
        ASSERT_EQ(a.get_trcap(i), b.get_trcap(i)) << where << ", node " << i;
        ASSERT_EQ(a.has_chain(i), b.has_chain(i)) << where << ", node " << i;
        if (a.has_chain(i)) {
            ASSERT_EQ(a.get_chain_up(i), b.get_chain_up(i)) << where << ", node " << i;
            ASSERT_EQ(a.get_chain_down(i), b.get_chain_down(i)) << where << ", node " << i;
        }
    }
}

TEST(ParallelFillThreads, RandomNetworksEqualOneThreadsNetwork) {
    Generator gen(20240611);
    int refusals = 0, built = 0, read_refusals = 0;
    for (int round = 0; round < 400; ++round) {
        Case c = gen.make();
        BfsGraph one(err_func);
        Built want = build(c, 1, one);
        if (want.error.empty()) solve(c, 1, one, want), ++built;
        refusals += !want.error.empty();
        read_refusals += !want.read_error.empty();
        for (int threads = 2; threads <= 8; threads += (round % 3) + 1) {
            const std::string where =
                "round " + std::to_string(round) + ", " + std::to_string(threads) + " threads";
            BfsGraph g(err_func);
            Built got = build(c, threads, g);
            ASSERT_EQ(got.error, want.error) << where;
            if (!want.error.empty()) continue;
            EXPECT_EQ(got.size.nodes, want.size.nodes) << where;
            EXPECT_EQ(got.size.arc_pairs, want.size.arc_pairs) << where;
            // Before the solve, the network as one thread filled it; after, the same flow and labelling.
            BfsGraph ref(err_func);
            build(c, 1, ref);
            expect_same_network(ref, g, where);
            if (HasFatalFailure()) return; // another network may not even be solvable
            solve(c, threads, g, got);
            EXPECT_EQ(got.flow, want.flow) << where;
            EXPECT_EQ(got.read_error, want.read_error) << where;
            EXPECT_EQ(got.x, want.x) << where;
        }
    }
    // The generator reaches both outcomes.
    EXPECT_GT(built, 100);
    EXPECT_GT(refusals, 10);
    (void)read_refusals;
}

// The ranks of an edge end are 8 bits wide up to 255 earlier edges of a kind at its vertex, 16 bits up to
// 65535, and the network is filled on one thread beyond: stars of edges whose first end is one vertex
// (with a few loops, edges of weight 0 and edges that end there) cross each width.
TEST(ParallelFillThreads, ManyEdgesAtOneVertex) {
    for (int edges : {255, 256, 600, 65535, 65536, 65600}) {
        Case c;
        c.K = 3, c.nV = 50;
        std::mt19937 rng(edges);
        for (int e = 0; e < edges + 30; ++e) {
            const int other = static_cast<int>(rng() % 50);
            if (e < edges)
                c.E.push_back(7), c.E.push_back(other == 7 ? 8 : other);
            else
                c.E.push_back(e % 3 ? other : 7), c.E.push_back(7);
            c.w.push_back(e < edges ? 1 + static_cast<int>(rng() % 3) : static_cast<int>(rng() % 3));
        }
        for (int k = 0; k < c.K * c.nV; ++k)
            c.f1.push_back(static_cast<int>(rng() % 41) - 20);
        c.T = {0, 1, 3, 1, 0, 1, 3, 1, 0};
        BfsGraph one(err_func), many(err_func);
        const Built a = build(c, 1, one), b = build(c, 4, many);
        ASSERT_EQ(a.error, "") << edges;
        ASSERT_EQ(b.error, "") << edges;
        expect_same_network(one, many, std::to_string(edges) + " edges");
    }
}

// A refusal of the read names the lowest vertex whose chain the cut crosses, on any thread count: networks
// without chain links whose levels take random sides.
TEST(ParallelFillThreads, ReadRefusalNamesLowestVertex) {
    std::mt19937 rng(77);
    for (int round = 0; round < 200; ++round) {
        const int K = 2 + static_cast<int>(rng() % 5), nV = 1 + static_cast<int>(rng() % 60);
        const int n = nV * (K - 1);
        std::vector<long long> term(static_cast<std::size_t>(n));
        // Mostly prefixes; a few vertices (or none) with a gap.
        for (int v = 0; v < nV; ++v) {
            const int label = static_cast<int>(rng() % K);
            const bool gap = rng() % 40 == 0;
            for (int i = 1; i < K; ++i)
                term[v * (K - 1) + i - 1] = (i <= label) != (gap && i == 1) ? -1 : 1;
        }
        BfsGraph g(err_func);
        g.build(n, 0, nullptr, nullptr, nullptr, nullptr, term.data());
        g.maxflow();
        std::vector<int> want_x;
        const std::string want = testutil::message_of([&] {
            const intf x = read_labelling(g, nV, K);
            want_x.assign(x.begin(), x.end());
        });
        for (int threads = 2; threads <= 8; ++threads) {
            std::vector<int> got_x;
            const std::string got = testutil::message_of([&] {
                const intf x = read_labelling(g, nV, K, threads, 0);
                got_x.assign(x.begin(), x.end());
            });
            EXPECT_EQ(got, want) << "round " << round << ", " << threads << " threads";
            EXPECT_EQ(got_x, want_x) << "round " << round << ", " << threads << " threads";
        }
    }
}

int query_calls = 0;
bool interrupts_from_second_call() { return ++query_calls >= 2; }

// An interrupt seen while the passes run on the threads (after the calling thread's first check) ends
// them with debug::interrupted, raised on the calling thread.
TEST(ParallelFillThreads, InterruptStopsThePasses) {
    Case c;
    c.K = 4, c.nV = 100 * 100;
    for (int v = 0; v + 1 < c.nV; ++v) {
        c.E.push_back(v), c.E.push_back(v + 1), c.w.push_back(1);
        if (v + 100 < c.nV) c.E.push_back(v), c.E.push_back(v + 100), c.w.push_back(2);
    }
    c.f1.assign(static_cast<std::size_t>(c.K) * c.nV, 0);
    c.p = {9, 4, 1, 0, 1, 4, 9};
    c.pair_form = 1;
    datastruct::mgraph G;
    testutil::edge_list_mgraph(c.nV, c.E, G);
    const unary_terms f1 = c.unary();
    const pair_tables f2 = c.pairs();
    BfsGraph g(err_func);
    g.reset(c.nV * (c.K - 1));
    {
        query_calls = 0;
        debug::scoped_interrupt_query q(interrupts_from_second_call);
        EXPECT_THROW(chain_size(G, f2, c.K, g.arc_counts(), 0, 4, 0), debug::interrupted);
    }
    g.reset(c.nV * (c.K - 1));
    chain_size(G, f2, c.K, g.arc_counts(), 0, 4, 0);
    g.allocate();
    query_calls = 0;
    debug::scoped_interrupt_query q(interrupts_from_second_call);
    EXPECT_THROW(fill_network(g, G, f1, f2, 0, 4, 0), debug::interrupted);
}

// End to end above the size threshold: a grid with a shared table and with an offset prior gives the
// labelling of one thread on 2 and 8 threads.
TEST(ParallelFillThreads, GridCallsAboveThresholdGiveOneThreadsLabelling) {
    const int side = 190, K = 5, nV = side * side;
    std::mt19937 rng(3);
    std::vector<int> E, w, f1(static_cast<std::size_t>(K) * nV);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const int v = y * side + x;
            if (x + 1 < side)
                E.push_back(v), E.push_back(v + 1), w.push_back(1 + static_cast<int>(rng() % 6));
            if (y + 1 < side)
                E.push_back(v), E.push_back(v + side), w.push_back(1 + static_cast<int>(rng() % 6));
        }
    for (int& q : f1)
        q = static_cast<int>(rng() % 60);
    std::vector<int> T(K * K), p(2 * K - 1);
    for (int b = 0; b < K; ++b)
        for (int a = 0; a < K; ++a)
            T[a + K * b] = 4 * std::abs(a - b) + (a - b) * (a - b);
    for (int d = -(K - 1); d < K; ++d)
        p[d + K - 1] = 2 * d * d;
    ASSERT_GE(nV * (K - 1), 2 * parallel::BUILD_NODE_SHARE);
    datastruct::mgraph G;
    testutil::edge_list_mgraph(nV, E, G);
    for (int form = 0; form < 2; ++form) {
        const pair_tables f2 = form == 0 ? pair_tables::shared(T.data(), K, w.data())
                                         : pair_tables::by_offset(p.data(), K, w.data());
        // The networks of the default threshold first, then the calls.
        BfsGraph one(err_func), many(err_func);
        for (BfsGraph* g : {&one, &many}) {
            const int threads = g == &one ? 1 : 8;
            g->reset(nV * (K - 1));
            chain_size(G, f2, K, g->arc_counts(), 0, threads);
            g->allocate();
            fill_network(*g, G, dynamic::DataSet<int, 2>(kvec::intn<2>(K, nV), f1.data()), f2, 0, threads);
        }
        expect_same_network(one, many, "form " + std::to_string(form));
        if (HasFatalFailure()) return;
        std::vector<int> want;
        for (int threads : {1, 2, 8}) {
            dynamic::DataSet<int, 2> Ed(kvec::intn<2>(2, static_cast<int>(E.size() / 2)), E.data());
            dynamic::DataSet<int, 2> F(kvec::intn<2>(K, nV), f1.data());
            const intf x = rungcut(Ed, F, f2, flow_engine::breadth_first, solve_path::chain_network, threads);
            std::vector<int> got(x.begin(), x.end());
            if (threads == 1)
                want = got;
            else
                EXPECT_EQ(got, want) << "form " << form << ", " << threads << " threads";
        }
    }
}

} // namespace
