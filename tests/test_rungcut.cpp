// The reduction against brute force: the labelling must be the smallest minimiser at every vertex.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <string>
#include <vector>

#include "code/debug/except.h"
#include "code/maxflow/rungcut.h"
#include "code/maxflow/thread_policy.h"
#include "tests/test_util.h"

namespace {

// The per-node arc counts of the sizing pass equal the pairwise arcs of the filled network, node by node:
// every arc but the chain arcs (CHAIN_CAP from a node to the next, none back).
void expect_node_arcs(tgraph& g, const datastruct::mgraph& G, const pair_tables& f2, int K) {
    std::vector<int> counted(g.get_node_num(), 0), actual(g.get_node_num(), 0);
    chain_size(G, f2, K, counted.data());
    tgraph::arc* a = g.get_first_arc();
    for (int k = 0; k < g.get_arc_num(); ++k, a = g.get_next_arc(a)) {
        int i, j;
        g.get_arc_ends(a, i, j);
        const bool up = j == i + 1 && g.get_rcap(a) == CHAIN_CAP && g.get_rcap(a->sister) == 0;
        const bool down = j == i - 1 && g.get_rcap(a) == 0 && g.get_rcap(a->sister) == CHAIN_CAP;
        if (!up && !down) ++actual[i];
    }
    EXPECT_EQ(counted, actual);
}

struct Problem {
    int K = 1, nV = 0;
    std::vector<int> E;  // 2 x nE, column-major
    std::vector<int> f1; // K x nV
    std::vector<int> f2; // K x K x nE
    int nE() const { return static_cast<int>(E.size() / 2); }
};

// The labelling, or the text of the refusal.
struct Solution {
    std::vector<int> x;
    std::string error;
};

Solution solve_with(Problem& p, flow_engine engine) {
    dynamic::DataSet<int, 2> E(kvec::intn<2>(2, p.nE()), p.E.data());
    dynamic::DataSet<int, 2> f1(kvec::intn<2>(p.K, p.nV), p.f1.data());
    dynamic::DataSet<int, 3> f2(kvec::intn<3>(p.K, p.K, p.nE()), p.f2.data());
    Solution s;
    try {
        intf x = rungcut(E, f1, pair_tables::stack(f2), engine);
        s.x.assign(x.begin(), x.end());
    } catch (const std::exception& e) {
        s.error = e.what();
    }
    return s;
}

// Solves with both engines, which must agree on the labelling or on the refusal, and with the engine the
// reduction picks by default; throws the refusal.
std::vector<int> solve(Problem& p) {
    const Solution a = solve_with(p, flow_engine::two_tree), b = solve_with(p, flow_engine::breadth_first);
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.error, b.error);
    const Solution c = solve_with(p, flow_engine::automatic);
    EXPECT_EQ(a.x, c.x);
    if (!a.error.empty()) throw debug_exception(a.error);
    return a.x;
}

std::string solve_error(Problem& p) {
    try {
        solve(p);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

long long energy(const Problem& p, const std::vector<int>& x) {
    long long s = 0;
    for (int v = 0; v < p.nV; ++v)
        s += p.f1[x[v] + p.K * v];
    for (int e = 0; e < p.nE(); ++e)
        s += p.f2[x[p.E[2 * e]] + p.K * (x[p.E[2 * e + 1]] + p.K * e)];
    return s;
}

// Enumerates every labelling; returns the component-wise minimum of all minimisers.
std::vector<int> brute_lower_cut(const Problem& p) {
    std::vector<int> x(p.nV, 0), best(p.nV, p.K);
    long long emin = LLONG_MAX;
    while (true) {
        const long long en = energy(p, x);
        if (en < emin) {
            emin = en;
            best = x;
        } else if (en == emin) {
            for (int v = 0; v < p.nV; ++v)
                best[v] = std::min(best[v], x[v]);
        }
        int v = 0;
        while (v < p.nV && ++x[v] == p.K)
            x[v++] = 0;
        if (v == p.nV) break;
    }
    return best;
}

// A submodular table: modular row and column parts plus integrated non-positive second differences.
void random_table(std::mt19937& rng, int K, int* F, int scale) {
    std::uniform_int_distribution<int> small(0, scale), pick(0, 2);
    std::vector<int> c(K * K, 0), row(K), col(K);
    for (int a = 0; a < K; ++a)
        row[a] = small(rng), col[a] = small(rng);
    for (int i = 1; i < K; ++i)
        for (int j = 1; j < K; ++j)
            c[i + K * j] = pick(rng) == 0 ? -small(rng) : 0;
    for (int a = 0; a < K; ++a)
        for (int b = 0; b < K; ++b) {
            int s = row[a] + col[b];
            for (int i = 1; i <= a; ++i)
                for (int j = 1; j <= b; ++j)
                    s += c[i + K * j];
            F[a + K * b] = s;
        }
}

Problem random_problem(std::mt19937& rng) {
    Problem p;
    p.K = std::uniform_int_distribution<int>(1, 4)(rng);
    const int maxV = p.K <= 2 ? 7 : (p.K == 3 ? 5 : 4);
    p.nV = std::uniform_int_distribution<int>(0, maxV)(rng);
    const int nE = p.nV == 0 ? 0 : std::uniform_int_distribution<int>(0, 7)(rng);
    const int scale = std::uniform_int_distribution<int>(1, 4)(rng); // small ranges: many ties
    std::uniform_int_distribution<int> vert(0, std::max(p.nV - 1, 0)), un(0, scale);
    for (int e = 0; e < nE; ++e) {
        const int s = vert(rng);
        // Loops, parallel and opposite edges all occur.
        const int t = std::uniform_int_distribution<int>(0, 5)(rng) == 0 ? s : vert(rng);
        p.E.push_back(s);
        p.E.push_back(t);
    }
    p.f1.resize(p.K * p.nV);
    for (int& q : p.f1)
        q = un(rng);
    p.f2.resize(p.K * p.K * nE);
    for (int e = 0; e < nE; ++e)
        random_table(rng, p.K, p.f2.data() + p.K * p.K * e, scale);
    return p;
}

TEST(Rungcut, SmallestMinimiserMatchesBruteForce) {
    std::mt19937 rng(12345);
    for (int round = 0; round < 4000; ++round) {
        Problem p = random_problem(rng);
        const std::vector<int> want = brute_lower_cut(p);
        ASSERT_EQ(solve(p), want) << "round " << round << " K=" << p.K << " nV=" << p.nV << " nE=" << p.nE();
    }
}

TEST(Rungcut, LoopsAreSolvedExactly) {
    // A loop only sees its table's diagonal: the labelling must minimise f2(x, x) + f1(x).
    std::mt19937 rng(7);
    for (int round = 0; round < 500; ++round) {
        Problem p;
        p.K = 4;
        p.nV = 3;
        p.f1.resize(12);
        for (int& q : p.f1)
            q = std::uniform_int_distribution<int>(0, 3)(rng);
        for (int e = 0; e < 4; ++e) {
            const int v = e % 3;
            p.E.push_back(v);
            p.E.push_back(v);
        }
        p.f2.resize(16 * 4);
        for (int e = 0; e < 4; ++e)
            random_table(rng, 4, p.f2.data() + 16 * e, 3);
        ASSERT_EQ(solve(p), brute_lower_cut(p)) << round;
    }
}

TEST(Rungcut, EdgeCases) {
    Problem k1; // K = 1: no network at all, every label 0
    k1.nV = 3;
    k1.f1 = {5, -2, 7};
    k1.E = {0, 1, 1, 2};
    k1.f2 = {3, 4};
    EXPECT_EQ(solve(k1), std::vector<int>({0, 0, 0}));

    Problem empty; // nV = 0
    empty.K = 3;
    EXPECT_TRUE(solve(empty).empty());

    Problem unary; // nE = 0: the smallest minimiser of each column
    unary.K = 3;
    unary.nV = 2;
    unary.f1 = {3, 1, 1, 0, 4, 0};
    EXPECT_EQ(solve(unary), std::vector<int>({1, 0}));
}

// No labels: a vertex cannot be labelled, which is refused before any network is made; without
// vertices the labelling is empty.
TEST(Rungcut, NoLabels) {
    struct Case {
        int nV;
        std::vector<int> E;
        const char* error;
    } cases[] = {
        {2, {}, "invalid label count 0: f1 must have at least one row, one cost per label"},
        {3, {0, 1, 1, 2}, "invalid label count 0: f1 must have at least one row, one cost per label"},
        {0, {}, ""},
    };
    for (const Case& c : cases) {
        Problem p;
        p.K = 0;
        p.nV = c.nV;
        p.E = c.E;
        const long long used = dynamic::block_allocator::global.bytes_in_use();
        EXPECT_EQ(solve_error(p), c.error) << c.nV;
        EXPECT_EQ(dynamic::block_allocator::global.bytes_in_use(), used);
    }
}

TEST(Rungcut, NonSubmodularTableNamesTheEdgeAndNodes) {
    Problem k2;
    k2.K = 2;
    k2.nV = 2;
    k2.f1 = {0, 0, 0, 0};
    k2.E = {0, 1};
    k2.f2 = {0, 0, 0, 1};
    EXPECT_EQ(solve_error(k2), "negative capacity at edge 0=(0,1)");

    // K = 3, edge (1, 0): the first positive second difference in loop order is at (i, j) = (2, 1),
    // between node u(1, 2) = 3 and node u(0, 1) = 0.
    Problem k3;
    k3.K = 3;
    k3.nV = 2;
    k3.f1.assign(6, 0);
    k3.E = {1, 0};
    k3.f2.assign(9, 0);
    k3.f2[2 + 3 * 1] = 1; // f2(2, 1): c(2,1) = 1 > 0, c(1,1) = 0
    EXPECT_EQ(solve_error(k3), "negative capacity at edge 0=(3,0)");
}

// The network is created for exactly the arc pairs the construction adds, so filling never grows it;
// tables that are sums of a row and a column term add no pairwise arcs.
TEST(Rungcut, NetworkIsFilledWithoutGrowing) {
    std::mt19937 rng(99);
    for (int round = 0; round < 300; ++round) {
        Problem p = random_problem(rng);
        datastruct::mgraph G;
        testutil::edge_list_mgraph(p.nV, p.E, G);
        dynamic::DataSet<int, 2> f1(kvec::intn<2>(p.K, p.nV), p.f1.data());
        dynamic::DataSet<int, 3> f2(kvec::intn<3>(p.K, p.K, p.nE()), p.f2.data());
        const chain_network_size n = chain_size(G, f2, p.K);
        EXPECT_LE(n.arc_pairs, chain_size(p.nV, p.nE(), p.K).arc_pairs);
        tgraph g(n.nodes, n.arc_pairs, err_func);
        g.add_node(n.nodes);
        tgraph::arc* first = g.get_first_arc();
        fill_network(g, G, f1, f2);
        EXPECT_EQ(g.get_first_arc(), first);
        EXPECT_EQ(g.get_arc_num(), 2 * n.arc_pairs); // the count is exact
        expect_node_arcs(g, G, pair_tables::stack(f2), p.K);
    }

    Problem modular; // f2(a, b) = g(a) + h(b): only the chain arcs
    modular.K = 4;
    modular.nV = 3;
    modular.f1.assign(12, 1);
    modular.E = {0, 1, 1, 2};
    for (int e = 0; e < 2; ++e)
        for (int b = 0; b < 4; ++b)
            for (int a = 0; a < 4; ++a)
                modular.f2.push_back(a * a - 3 * b + e);
    datastruct::mgraph G;
    G._nV = 3;
    G.E.resize(2, kvec::intn<2>(0, 0));
    G.E[0] = kvec::intn<2>(0, 1);
    G.E[1] = kvec::intn<2>(1, 2);
    G.edge_index();
    dynamic::DataSet<int, 2> f1(kvec::intn<2>(4, 3), modular.f1.data());
    dynamic::DataSet<int, 3> f2(kvec::intn<3>(4, 4, 2), modular.f2.data());
    tgraph g(9, 0, err_func);
    g.add_node(9);
    fill_network(g, G, f1, f2);
    EXPECT_EQ(g.get_arc_num(), 2 * (3 * 2)); // K-2 = 2 chain arcs per vertex
    EXPECT_EQ(solve(modular), brute_lower_cut(modular));

    // A loop's diagonal difference of -2^32 wraps to 0 and is not counted, so it must not be taken off
    // either: the ordinary edge's pair keeps its place in the count.
    datastruct::mgraph L;
    L._nV = 2;
    L.E.resize(2, kvec::intn<2>(0, 0));
    L.E[1] = kvec::intn<2>(0, 1);
    L.edge_index();
    std::vector<int> t = {INT_MIN, 0, 0, INT_MIN, 0, 1, 1, 0};
    dynamic::DataSet<int, 3> lf2(kvec::intn<3>(2, 2, 2), t.data());
    EXPECT_EQ(chain_size(L, lf2, 2).arc_pairs, 1);
}

// Beyond the network's 32-bit arithmetic the reduction refuses, naming the limit, rather than returning
// a wrong labelling.
TEST(Rungcut, LimitsAreRefusedNotMisSolved) {
    Problem pair; // second difference of -2^32: its arc pair cannot hold it
    pair.K = 2;
    pair.nV = 2;
    pair.f1.assign(4, 0);
    pair.E = {0, 1};
    pair.f2 = {0, INT_MAX, INT_MAX, 0};
    EXPECT_NE(solve_error(pair).find("cost too large at edge 0"), std::string::npos);

    Problem term; // unary difference of 2^31 doubled
    term.K = 2;
    term.nV = 1;
    term.f1 = {INT_MIN, INT_MAX};
    EXPECT_NE(solve_error(term).find("cost too large at vertex 0"), std::string::npos);

    Problem chain; // cutting the chain is cheaper than any labelling
    chain.K = 3;
    chain.nV = 1;
    chain.f1 = {0, 600000000, 0};
    EXPECT_NE(solve_error(chain).find("crosses the label chain of vertex 0"), std::string::npos);

    EXPECT_THROW(chain_size(100000, 0, 30000), debug_exception);
    EXPECT_THROW(chain_size(10, 100000, 200), debug_exception);
    EXPECT_NO_THROW(chain_size(1 << 20, 1 << 21, 2));

    Problem big; // large but valid costs stay exact
    big.K = 2;
    big.nV = 2;
    big.f1 = {0, 400000000, 300000000, 0};
    big.E = {0, 1};
    big.f2 = {0, 250000000, 250000000, 0};
    EXPECT_EQ(solve(big), brute_lower_cut(big));
}

// A shared table: its pairs are counted once and added for every edge of weight not 0, so the network is
// again filled without growing, and the labelling is that of the stack of scaled tables.
TEST(Rungcut, SharedTableIsSizedExactlyAndSolvesAsItsStack) {
    std::mt19937 rng(31);
    for (int round = 0; round < 300; ++round) {
        Problem p = random_problem(rng);
        const int K = p.K, nE = p.nE();
        std::vector<int> T(K * K), w(nE);
        random_table(rng, K, T.data(), 3);
        for (int& x : w)
            x = std::uniform_int_distribution<int>(0, 3)(rng);
        for (int e = 0; e < nE; ++e)
            for (int k = 0; k < K * K; ++k)
                p.f2[k + K * K * e] = w[e] * T[k];
        datastruct::mgraph G;
        testutil::edge_list_mgraph(p.nV, p.E, G);
        dynamic::DataSet<int, 2> f1(kvec::intn<2>(K, p.nV), p.f1.data());
        const pair_tables shared = pair_tables::shared(T.data(), K, w.data());
        const chain_network_size n = chain_size(G, shared, K);
        tgraph g(n.nodes, n.arc_pairs, err_func);
        g.add_node(n.nodes);
        tgraph::arc* first = g.get_first_arc();
        fill_network(g, G, f1, shared);
        EXPECT_EQ(g.get_first_arc(), first);
        EXPECT_EQ(g.get_arc_num(), 2 * n.arc_pairs) << round;
        expect_node_arcs(g, G, shared, K);
        intf x = rungcut(G, f1, shared);
        ASSERT_EQ(std::vector<int>(x.begin(), x.end()), solve(p)) << round;
    }
}

TEST(RungcutThreads, BinaryProblemsLargeEnoughToSplitGiveTheTwoTreeLabelling) {
    // Two labels on a network large enough to split are solved in blocks by the breadth-first engine (a
    // stack on one thread excepted): grids and random graphs, a shared table with weights and a stack,
    // weak and strong priors (many ties with small costs), against the two-tree engine on one thread.
    std::mt19937 rng(2024);
    for (int round = 0; round < 6; ++round) {
        const int side = round % 2 ? 380 : 400, nV = side * side;
        ASSERT_GE(nV, 2 * parallel::BLOCK_NODES);
        std::vector<int> E;
        if (round < 4) {
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x) {
                    const int v = x + side * y;
                    if (x + 1 < side) E.insert(E.end(), {v, v + 1});
                    if (y + 1 < side) E.insert(E.end(), {v, v + side});
                }
        } else {
            std::uniform_int_distribution<int> vert(0, nV - 1);
            for (int e = 0; e < 2 * nV; ++e)
                E.insert(E.end(), {vert(rng), vert(rng)});
        }
        const int nE = static_cast<int>(E.size() / 2), strength = round % 3 == 0 ? 1 : 8;
        std::vector<int> f1(2 * nV), T = {0, 1, 1, 0}, w(nE), f2;
        for (int& c : f1)
            c = std::uniform_int_distribution<int>(0, 6)(rng);
        for (int& c : w)
            c = std::uniform_int_distribution<int>(0, strength)(rng);
        dynamic::DataSet<int, 2> DE(kvec::intn<2>(2, nE), E.data()), D1(kvec::intn<2>(2, nV), f1.data());
        const bool stack = round % 2;
        if (stack) {
            f2.resize(4 * static_cast<size_t>(nE));
            for (int e = 0; e < nE; ++e)
                random_table(rng, 2, f2.data() + 4 * e, strength);
        }
        dynamic::DataSet<int, 3> D2(kvec::intn<3>(2, 2, nE), f2.data());
        const pair_tables f = stack ? pair_tables::stack(D2) : pair_tables::shared(T.data(), 2, w.data());
        const intf want = rungcut(DE, D1, f, flow_engine::two_tree, solve_path::automatic, 1);
        for (int threads : {1, 2, 3, 8, 15}) {
            ASSERT_EQ(choose_engine(2, nV, threads, stack),
                      threads > 1 || !stack ? flow_engine::breadth_first : flow_engine::two_tree);
            const intf x = rungcut(DE, D1, f, flow_engine::automatic, solve_path::automatic, threads);
            ASSERT_TRUE(std::equal(want.begin(), want.end(), x.begin())) << round << " threads " << threads;
        }
    }
    // Below the size that splits, the two-tree engine.
    EXPECT_EQ(choose_engine(2, parallel::NETWORK_MIN_NODES - 1, 8), flow_engine::two_tree);
    EXPECT_EQ(choose_engine(2, 2 * parallel::BLOCK_NODES - 1, 1), flow_engine::two_tree);
    EXPECT_EQ(choose_engine(2, 2 * parallel::BLOCK_NODES, 1), flow_engine::breadth_first);
    EXPECT_EQ(choose_engine(2, 2 * parallel::BLOCK_NODES, 1, true), flow_engine::two_tree);
    EXPECT_EQ(choose_engine(3, 0, 1), flow_engine::breadth_first);
}

TEST(Rungcut, NetworkSplitsFollowTheThreadRule) {
    using parallel::network_split;
    const int B = parallel::BLOCK_NODES;
    struct Case {
        long long nodes;
        int threads, chain;
        long long arcs;
        int want_threads, want_blocks;
    } cases[] = {
        {2LL * B - 1, 1, 1, 0, 1, 1},           // below two blocks: one piece
        {2LL * B, 1, 1, 4LL * 2 * B, 1, 2},     // sparse, one thread: blocks
        {10LL * B, 1, 63, 0, 1, 5},             // at least 2048 chains a block
        {10LL * B, 1, 1, 17LL * 10 * B, 1, 1},  // dense, one thread: one piece
        {10LL * B, 8, 1, 17LL * 10 * B, 8, 16}, // dense, threads: two blocks per thread
        {B, 8, 1, 0, 2, 2},                     // none below half a block
        {B - 1, 8, 1, 0, 1, 1},                 // too small for threads
        {100LL * B, 15, 1, 0, 15, 100},         // more blocks than threads
    };
    for (const Case& c : cases) {
        const parallel::split s = network_split(c.nodes, c.threads, c.chain, c.arcs);
        EXPECT_EQ(s.threads, c.want_threads) << c.nodes << " " << c.threads;
        EXPECT_EQ(s.blocks, c.want_blocks) << c.nodes << " " << c.threads;
    }
}

} // namespace
