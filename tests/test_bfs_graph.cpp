// The breadth-first excess engine against an independent Edmonds-Karp max-flow and against the two-tree
// engine: flow values, the sink side (residual reachability of the sink), the engine's own residual
// network, building, repeated solves and memory failure.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <functional>
#include <memory>
#include <queue>
#include <random>
#include <string>
#include <vector>

#include "code/debug/except.h"
#include "code/maxflow/bfs_graph.h"
#include "code/maxflow/rungcut.h"
#include "code/maxflow/thread_policy.h"
#include "tests/test_util.h"

namespace {

// A network in plain integers: arc pairs and the terminal weights given to add_tweights, in call order.
struct Net {
    int n = 0;
    std::vector<int> from, to, cap, rev;
    std::vector<char> chain; // per pair when not empty: built as the chain link of node to = from + 1
    bool is_chain(size_t k) const { return k < chain.size() && chain[k]; }
    struct Weight {
        int i;
        long long src, snk;
    };
    std::vector<Weight> weights;
};

// Maximum flow from s = n to t = n + 1 on an explicit residual graph (BFS augmenting paths), the flow
// constant of the terminal weights, and the set of nodes that reach t in the final residual graph.
struct Reference {
    long long value = 0; // constant plus pushed flow
    std::vector<char> to_sink;
};

Reference reference(const Net& g) {
    struct E {
        int to;
        long long cap;
        int rev;
    };
    const int s = g.n, t = g.n + 1;
    std::vector<std::vector<E>> adj(g.n + 2);
    auto add = [&](int u, int v, long long c, long long rc) {
        adj[u].push_back({v, c, static_cast<int>(adj[v].size())});
        adj[v].push_back({u, rc, static_cast<int>(adj[u].size()) - 1});
    };
    Reference r;
    // The terminal rule: per node the net capacity accumulates and the common part is flow at once.
    std::vector<long long> tr(g.n, 0);
    for (const Net::Weight& w : g.weights) {
        long long cs = w.src, cd = w.snk;
        if (tr[w.i] > 0)
            cs += tr[w.i];
        else
            cd -= tr[w.i];
        r.value += std::min(cs, cd);
        tr[w.i] = cs - cd;
    }
    for (int i = 0; i < g.n; ++i) {
        if (tr[i] > 0) add(s, i, tr[i], 0);
        if (tr[i] < 0) add(i, t, -tr[i], 0);
    }
    for (size_t k = 0; k < g.from.size(); ++k)
        if (g.from[k] != g.to[k]) add(g.from[k], g.to[k], g.cap[k], g.rev[k]);
    for (;;) {
        std::vector<std::pair<int, int>> prev(g.n + 2, {-1, -1});
        std::queue<int> q;
        q.push(s);
        prev[s] = {s, -1};
        while (!q.empty() && prev[t].first < 0) {
            const int u = q.front();
            q.pop();
            for (int k = 0; k < static_cast<int>(adj[u].size()); ++k)
                if (adj[u][k].cap > 0 && prev[adj[u][k].to].first < 0) {
                    prev[adj[u][k].to] = {u, k};
                    q.push(adj[u][k].to);
                }
        }
        if (prev[t].first < 0) break;
        long long b = LLONG_MAX;
        for (int v = t; v != s; v = prev[v].first)
            b = std::min(b, adj[prev[v].first][prev[v].second].cap);
        for (int v = t; v != s; v = prev[v].first) {
            E& e = adj[prev[v].first][prev[v].second];
            e.cap -= b;
            adj[v][e.rev].cap += b;
        }
        r.value += b;
    }
    r.to_sink.assign(g.n + 2, 0);
    std::vector<int> stack{t};
    r.to_sink[t] = 1;
    while (!stack.empty()) {
        const int v = stack.back();
        stack.pop_back();
        for (const E& e : adj[v])
            if (!r.to_sink[e.to] && adj[e.to][e.rev].cap > 0) {
                r.to_sink[e.to] = 1;
                stack.push_back(e.to);
            }
    }
    return r;
}

void build(BfsGraph& g, const Net& net) {
    g.reset(net.n);
    for (size_t k = 0; k < net.from.size(); ++k)
        if (!net.is_chain(k)) {
            g.count_arcs(net.from[k]);
            g.count_arcs(net.to[k]);
        }
    g.allocate();
    for (size_t k = 0; k < net.from.size(); ++k)
        if (net.is_chain(k))
            g.add_chain(net.to[k], net.cap[k], net.rev[k]);
        else
            g.add_edge(net.from[k], net.to[k], net.cap[k], net.rev[k]);
    for (const Net::Weight& w : net.weights)
        g.add_tweights(w.i, w.src, w.snk);
}

// What a solved engine must satisfy on its own residual network: every pair keeps its capacity sum with
// non-negative residuals; each node's excess is its net terminal capacity plus its inflow; no node with
// excess reaches one with a deficit; and the sink side is exactly the set that reaches a deficit.
::testing::AssertionResult residual_consistent(const BfsGraph& g, const Net& net) {
    const int n = net.n;
    std::vector<long long> tr(n, 0);
    for (const Net::Weight& w : net.weights) {
        long long cs = w.src, cd = w.snk;
        if (tr[w.i] > 0)
            cs += tr[w.i];
        else
            cd -= tr[w.i];
        tr[w.i] = cs - cd;
    }
    std::vector<long long> in(n, 0);
    for (int i = 0; i < n; ++i)
        for (int a = g.first_arc(i); a < g.first_arc(i + 1); ++a) {
            const int b = g.get_sister(a);
            const int j = g.get_head(a);
            if (g.get_sister(b) != a || g.get_head(b) != i || b < g.first_arc(j) || b >= g.first_arc(j + 1))
                return ::testing::AssertionFailure() << "arc " << a << " and its sister do not match";
            if (g.get_rcap(a) < 0) return ::testing::AssertionFailure() << "arc " << a << " negative";
        }
    // Capacity sums and inflows, pair by pair in the order of building: node i's arcs were written in
    // the order of its pairs.
    std::vector<int> next(n);
    for (int i = 0; i < n; ++i)
        next[i] = g.first_arc(i);
    for (size_t k = 0; k < net.from.size(); ++k) {
        const int i = net.from[k], j = net.to[k];
        long long ra, rb;
        if (net.is_chain(k)) {
            if (!g.has_chain(j)) return ::testing::AssertionFailure() << "chain link " << k << " missing";
            ra = g.get_chain_up(j);
            rb = g.get_chain_down(j);
            if (ra < 0 || rb < 0) return ::testing::AssertionFailure() << "chain link " << k << " negative";
        } else {
            const int a = next[i]++;
            const int b = next[j]++;
            if (g.get_sister(a) != b) return ::testing::AssertionFailure() << "pair " << k << " not in place";
            ra = g.get_rcap(a);
            rb = g.get_rcap(b);
        }
        if (ra + rb != static_cast<long long>(net.cap[k]) + net.rev[k])
            return ::testing::AssertionFailure() << "pair " << k << " lost capacity";
        const long long f = net.cap[k] - ra; // flow i -> j
        in[j] += f;
        in[i] -= f;
    }
    for (int i = 0; i < n; ++i)
        if (g.get_trcap(i) != tr[i] + in[i])
            return ::testing::AssertionFailure()
                   << "node " << i << ": excess " << g.get_trcap(i) << ", expected " << tr[i] + in[i];
    std::vector<char> reach(n, 0);
    std::vector<int> stack;
    for (int i = 0; i < n; ++i)
        if (g.get_trcap(i) < 0) reach[i] = 1, stack.push_back(i);
    while (!stack.empty()) {
        const int v = stack.back();
        stack.pop_back();
        for (int a = g.first_arc(v); a < g.first_arc(v + 1); ++a) {
            const int u = g.get_head(a);
            if (!reach[u] && g.get_rcap(g.get_sister(a)) > 0) reach[u] = 1, stack.push_back(u);
        }
        if (g.has_chain(v) && !reach[v - 1] && g.get_chain_up(v) > 0)
            reach[v - 1] = 1, stack.push_back(v - 1);
        if (v + 1 < n && g.has_chain(v + 1) && !reach[v + 1] && g.get_chain_down(v + 1) > 0)
            reach[v + 1] = 1, stack.push_back(v + 1);
    }
    for (int i = 0; i < n; ++i) {
        if (reach[i] && g.get_trcap(i) > 0)
            return ::testing::AssertionFailure() << "node " << i << " with excess reaches a deficit";
        if (static_cast<bool>(reach[i]) != g.is_sink_side(i))
            return ::testing::AssertionFailure() << "node " << i << ": sink side " << g.is_sink_side(i)
                                                 << ", reaches a deficit " << int(reach[i]);
    }
    return ::testing::AssertionSuccess();
}

// Solves with maxflow() unless a solve is given (a parallel one).
::testing::AssertionResult matches_reference(const Net& net, const std::string& what,
                                             const std::function<long long(BfsGraph&)>& solve = nullptr) {
    BfsGraph g;
    build(g, net);
    const Reference r = reference(net);
    const long long got = solve ? solve(g) : g.maxflow();
    if (got != r.value)
        return ::testing::AssertionFailure() << what << ": flow " << got << ", reference " << r.value;
    for (int i = 0; i < net.n; ++i)
        if (g.is_sink_side(i) != static_cast<bool>(r.to_sink[i]))
            return ::testing::AssertionFailure() << what << ": node " << i << " sink side "
                                                 << g.is_sink_side(i) << ", reference " << int(r.to_sink[i]);
    ::testing::AssertionResult own = residual_consistent(g, net);
    if (!own) return ::testing::AssertionFailure() << what << ": " << own.message();
    // A second solve pushes nothing more and keeps the cut.
    if (g.maxflow() != got) return ::testing::AssertionFailure() << what << ": second solve changed the flow";
    for (int i = 0; i < net.n; ++i)
        if (g.is_sink_side(i) != static_cast<bool>(r.to_sink[i]))
            return ::testing::AssertionFailure() << what << ": second solve moved node " << i;
    return ::testing::AssertionSuccess();
}

// Random networks of a given character: capacity range, how often arcs are zero, one-way, parallel or
// loops, terminal magnitudes, several weights per node.
struct Shape {
    int max_n, max_pairs;
    long long arc_max, term_max;
    int weights_per_node;
    int chain_percent = 0; // chance that node i joins node i - 1 by a chain link
};

Net random_net(std::mt19937& rng, const Shape& sh) {
    Net g;
    g.n = std::uniform_int_distribution<int>(1, sh.max_n)(rng);
    const int m = std::uniform_int_distribution<int>(0, sh.max_pairs)(rng);
    std::uniform_int_distribution<int> node(0, g.n - 1), pick(0, 9);
    std::uniform_int_distribution<long long> cap(0, sh.arc_max), term(0, sh.term_max);
    for (int k = 0; k < m; ++k) {
        int i = node(rng), j = node(rng);
        const int kind = pick(rng);
        if (kind == 0) j = i;                                                 // loop
        if (kind == 1 && !g.from.empty()) i = g.from.back(), j = g.to.back(); // parallel
        long long c = cap(rng), r = cap(rng);
        if (kind == 2) r = 0;
        if (kind == 3) c = 0;
        if (kind == 4) c = r = 0;
        if (c + r > INT_MAX) r = INT_MAX - c; // a pair's capacities add up within int
        g.from.push_back(i);
        g.to.push_back(j);
        g.cap.push_back(static_cast<int>(c));
        g.rev.push_back(static_cast<int>(r));
    }
    if (sh.chain_percent) {
        // Chain links of every size, also none and one-way ones, mixed with the arcs in building order.
        g.chain.assign(g.from.size(), 0);
        for (int i = 1; i < g.n; ++i) {
            if (std::uniform_int_distribution<int>(0, 99)(rng) >= sh.chain_percent) continue;
            long long c = cap(rng), r = pick(rng) < 6 ? 0 : cap(rng);
            if (pick(rng) == 0) c = 0;
            if (c + r > INT_MAX) r = INT_MAX - c;
            const size_t at = std::uniform_int_distribution<size_t>(0, g.from.size())(rng);
            g.from.insert(g.from.begin() + at, i - 1);
            g.to.insert(g.to.begin() + at, i);
            g.cap.insert(g.cap.begin() + at, static_cast<int>(c));
            g.rev.insert(g.rev.begin() + at, static_cast<int>(r));
            g.chain.insert(g.chain.begin() + at, 1);
        }
    }
    for (int i = 0; i < g.n; ++i) {
        const int w = std::uniform_int_distribution<int>(0, sh.weights_per_node)(rng);
        for (int k = 0; k < w; ++k) {
            const long long a = term(rng), b = term(rng);
            switch (pick(rng) % 4) {
            case 0:
                g.weights.push_back({i, a, 0});
                break;
            case 1:
                g.weights.push_back({i, 0, b});
                break;
            case 2:
                g.weights.push_back({i, a, b});
                break;
            default:
                g.weights.push_back({i, -a, 0});
                break; // a negative source capacity acts as a sink
            }
        }
    }
    return g;
}

} // namespace

namespace {

const Shape SHAPES[] = {
    {6, 12, 3, 3, 1},                  // tiny capacities: many ties
    {12, 40, 10, 10, 2},               // dense, parallel arcs
    {30, 80, 100, 60, 1},              // sparse and larger
    {10, 30, INT_MAX, INT_MAX, 3},     // near the limits: excesses far beyond int
    {20, 60, INT_MAX / 2, 1000, 1},    // strong arcs, weak terminals
    {20, 60, 5, INT_MAX, 2},           // weak arcs, strong terminals
    {40, 200, 2, 1, 1},                // unit terminals, long paths
    {12, 30, 10, 10, 2, 60},           // chain links among arcs
    {30, 40, 100, 60, 1, 90},          // long chains, few arcs
    {10, 20, INT_MAX, INT_MAX, 3, 50}, // chain links near the limits
};

} // namespace

TEST(BfsGraph, RandomNetworksMatchEdmondsKarp) {
    std::mt19937 rng(20261221);
    for (int s = 0; s < static_cast<int>(sizeof SHAPES / sizeof SHAPES[0]); ++s)
        for (int round = 0; round < 3000; ++round) {
            const Net net = random_net(rng, SHAPES[s]);
            ASSERT_TRUE(
                matches_reference(net, "shape " + std::to_string(s) + " round " + std::to_string(round)));
        }
}

TEST(BfsGraph, GridsWithLongPathsMatchEdmondsKarp) {
    // Strong pairwise arcs over weak noisy terminals: the cut is a long boundary and paths are long.
    std::mt19937 rng(7);
    for (int round = 0; round < 60; ++round) {
        const int w = std::uniform_int_distribution<int>(2, 14)(rng),
                  h = std::uniform_int_distribution<int>(2, 14)(rng);
        Net g;
        g.n = w * h;
        std::uniform_int_distribution<int> arc(20, 60), term(-12, 12);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int p = y * w + x;
                g.weights.push_back({p, term(rng) + (x < w / 2 ? 3 : -3), 0});
                if (x + 1 < w)
                    g.from.push_back(p), g.to.push_back(p + 1), g.cap.push_back(arc(rng)),
                        g.rev.push_back(arc(rng));
                if (y + 1 < h)
                    g.from.push_back(p), g.to.push_back(p + w), g.cap.push_back(arc(rng)),
                        g.rev.push_back(arc(rng));
            }
        ASSERT_TRUE(matches_reference(g, "grid round " + std::to_string(round)));
    }
}

TEST(BfsGraph, SmallCases) {
    struct Case {
        const char* name;
        Net net;
        long long flow;
        std::vector<bool> sink;
    };
    std::vector<Case> cases;
    {
        Net g;
        cases.push_back({"no nodes", g, 0, {}});
    }
    {
        Net g;
        g.n = 3;
        g.weights = {{0, 5, 0}, {1, 0, 4}, {2, 7, 7}};
        cases.push_back({"no arcs: only the common parts flow", g, 7, {false, true, false}});
    }
    {
        Net g;
        g.n = 2;
        g.weights = {{0, 5, 0}, {1, 0, 3}};
        g.from = {0}, g.to = {1}, g.cap = {4}, g.rev = {0};
        cases.push_back({"the sink link saturates; node 1 is no longer sink side", g, 3, {false, false}});
    }
    {
        Net g;
        g.n = 2;
        g.weights = {{0, 5, 0}, {1, 0, 3}};
        g.from = {0}, g.to = {1}, g.cap = {2}, g.rev = {0};
        cases.push_back({"the arc saturates", g, 2, {false, true}});
    }
    {
        Net g;
        g.n = 2;
        g.weights = {{0, 5, 0}, {1, 0, 3}};
        g.from = {1}, g.to = {0}, g.cap = {9}, g.rev = {0};
        cases.push_back({"the arc points the wrong way", g, 0, {false, true}});
    }
    {
        Net g;
        g.n = 3;
        g.weights = {{0, INT_MAX, 0}, {1, INT_MAX, 0}, {2, 0, INT_MAX}, {2, 0, INT_MAX}, {2, 0, INT_MAX}};
        g.from = {0, 1}, g.to = {2, 2}, g.cap = {INT_MAX, INT_MAX}, g.rev = {0, 0};
        cases.push_back({"an excess beyond int", g, 2LL * INT_MAX, {false, false, true}});
    }
    {
        Net g;
        g.n = 2;
        g.weights = {{0, 1, 0}, {1, 0, 1}};
        g.from = {0, 0}, g.to = {0, 1}, g.cap = {5, 0}, g.rev = {5, 0};
        cases.push_back({"a loop and a zero pair carry nothing", g, 0, {false, true}});
    }
    {
        Net g;
        g.n = 4;
        g.weights = {{0, 10, 0}, {3, 0, 10}};
        g.from = {0, 1, 2, 0}, g.to = {1, 2, 3, 2}, g.cap = {4, 3, 10, 2}, g.rev = {0, 0, 0, 0};
        cases.push_back({"two paths; a free node on the source side", g, 5, {false, false, true, true}});
    }
    {
        // Excess below deficits along chain links: the first link carries 4 of the 10, the second 3; node
        // 3's excess has no deficit above it.
        Net g;
        g.n = 4;
        g.weights = {{0, 10, 0}, {1, 0, 1}, {2, 0, 9}, {3, 6, 0}};
        g.from = {0, 1, 2}, g.to = {1, 2, 3}, g.cap = {4, 3, 8}, g.rev = {0, 0, 0}, g.chain = {1, 1, 1};
        cases.push_back({"chain links carry excess up to the deficits", g, 4, {false, false, true, false}});
    }
    {
        Net g;
        g.n = 3;
        g.weights = {{0, 7, 0}, {1, 2, 0}, {2, 0, 20}};
        g.from = {0, 1, 0}, g.to = {1, 2, 2}, g.cap = {7, 5, 3}, g.rev = {2, 0, 0}, g.chain = {1, 1, 0};
        cases.push_back({"a chain of links and an arc around it", g, 8, {false, false, true}});
    }
    for (const Case& c : cases) {
        BfsGraph g;
        build(g, c.net);
        EXPECT_EQ(g.maxflow(), c.flow) << c.name;
        for (int i = 0; i < c.net.n; ++i)
            EXPECT_EQ(g.is_sink_side(i), c.sink[i]) << c.name << ", node " << i;
        EXPECT_TRUE(matches_reference(c.net, c.name));
    }
}

TEST(BfsGraph, TerminalWeightsAccumulateAndBuildReplacesTheNetwork) {
    BfsGraph g;
    g.reset(2);
    g.add_tweights(0, 5, 2);
    EXPECT_EQ(g.get_trcap(0), 3);
    g.add_tweights(0, 0, 10);
    EXPECT_EQ(g.get_trcap(0), -7);
    g.add_tweights(0, -(1LL << 40), 0);
    EXPECT_EQ(g.get_trcap(0), -7 - (1LL << 40));
    g.allocate();
    // A negative source capacity counts its negative part as flow, as the two-tree engine does.
    EXPECT_EQ(g.maxflow(), 5 - (1LL << 40));

    const int from[] = {0, 1}, to[] = {1, 2}, cap[] = {3, 8}, rev[] = {1, 0};
    const long long term[] = {6, 0, -5};
    g.build(3, 2, from, to, cap, rev, term);
    EXPECT_EQ(g.get_node_num(), 3);
    EXPECT_EQ(g.get_arc_num(), 4);
    EXPECT_EQ(g.maxflow(), 3);
    const int iterm[] = {6, 0, -5};
    g.build(3, 2, from, to, cap, rev, iterm);
    EXPECT_EQ(g.maxflow(), 3);
    EXPECT_FALSE(g.is_sink_side(0));
    EXPECT_TRUE(g.is_sink_side(1));
    EXPECT_TRUE(g.is_sink_side(2));
    EXPECT_GT(g.memory_bytes(), 0u);
}

namespace {

// A random label problem with submodular tables (L1, quadratic or random), in the reduction's form.
struct Problem {
    int K = 2, nV = 0;
    std::vector<int> E, f1, f2;
    int nE() const { return static_cast<int>(E.size() / 2); }
};

Problem random_problem(std::mt19937& rng, int side, int K, int kind) {
    Problem p;
    p.K = K;
    p.nV = side * side;
    std::uniform_int_distribution<int> data(0, 40), w(0, 12), pick(0, 3);
    p.f1.resize(static_cast<size_t>(K) * p.nV);
    for (int& q : p.f1)
        q = data(rng);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const int v = y * side + x;
            if (x + 1 < side) p.E.push_back(v), p.E.push_back(v + 1);
            if (y + 1 < side) p.E.push_back(v), p.E.push_back(v + side);
        }
    p.f2.resize(static_cast<size_t>(K) * K * p.nE());
    for (int e = 0; e < p.nE(); ++e) {
        int* F = p.f2.data() + static_cast<size_t>(K) * K * e;
        const int lambda = w(rng);
        std::vector<int> c(K * K, 0), row(K), col(K);
        for (int a = 0; a < K; ++a)
            row[a] = data(rng), col[a] = data(rng);
        for (int i = 1; i < K; ++i)
            for (int j = 1; j < K; ++j)
                c[i + K * j] = pick(rng) == 0 ? -w(rng) : 0;
        for (int a = 0; a < K; ++a)
            for (int b = 0; b < K; ++b) {
                const int d = std::abs(a - b);
                if (kind == 0) {
                    F[a + K * b] = lambda * d;
                } else if (kind == 1) {
                    F[a + K * b] = lambda * d * d;
                } else {
                    int s = 0;
                    for (int i = 1; i <= a; ++i)
                        for (int j = 1; j <= b; ++j)
                            s += c[i + K * j];
                    F[a + K * b] = s + row[a] + col[b];
                }
            }
    }
    return p;
}

// The label-chain network the reduction fills for p, as pairs and terminal weights, with its chain arcs
// as chain links; old receives the two-tree network it was read from.
Net chain_net(Problem& p, std::unique_ptr<tgraph>& old) {
    datastruct::mgraph G;
    testutil::edge_list_mgraph(p.nV, p.E, G);
    dynamic::DataSet<int, 2> f1(kvec::intn<2>(p.K, p.nV), p.f1.data());
    dynamic::DataSet<int, 3> f2(kvec::intn<3>(p.K, p.K, p.nE()), p.f2.data());
    const chain_network_size sz = chain_size(G, f2, p.K);
    old.reset(new tgraph(sz.nodes, sz.arc_pairs, err_func));
    old->add_node(sz.nodes);
    fill_network(*old, G, f1, f2);

    // The filled network's arc pairs and terminal capacities, before the old engine solves it.
    Net net;
    net.n = old->get_node_num();
    tgraph::arc* a = old->get_first_arc();
    for (int k = 0; k < old->get_arc_num(); k += 2) {
        int i, j;
        old->get_arc_ends(a, i, j);
        net.from.push_back(i);
        net.to.push_back(j);
        net.cap.push_back(old->get_rcap(a));
        a = old->get_next_arc(a);
        net.rev.push_back(old->get_rcap(a));
        a = old->get_next_arc(a);
    }
    for (int i = 0; i < net.n; ++i)
        if (old->get_trcap(i)) net.weights.push_back({i, old->get_trcap(i), 0});
    // The chain arcs become chain links, as the reduction builds them.
    net.chain.resize(net.from.size());
    for (size_t k = 0; k < net.from.size(); ++k)
        net.chain[k] = net.to[k] == net.from[k] + 1 && net.cap[k] == CHAIN_CAP && net.rev[k] == 0;
    return net;
}

} // namespace

TEST(BfsGraph, LabelChainNetworksMatchTheTwoTreeEngine) {
    std::mt19937 rng(99);
    for (int round = 0; round < 120; ++round) {
        const int side = std::uniform_int_distribution<int>(1, 9)(rng);
        const int K = std::uniform_int_distribution<int>(2, 9)(rng);
        const int kind = round % 3;
        Problem p = random_problem(rng, side, K, kind);
        std::unique_ptr<tgraph> holder;
        const Net net = chain_net(p, holder);
        tgraph& old = *holder;
        BfsGraph g(err_func);
        build(g, net);
        const long long want = old.maxflow();
        // The old engine counted the common terminal parts while filling; the copy starts without them.
        const long long got = g.maxflow();
        const Reference r = reference(net);
        ASSERT_EQ(got, r.value) << "round " << round;
        tgraph copy(net.n, static_cast<int>(net.from.size()), err_func);
        copy.add_node(net.n);
        for (size_t k = 0; k < net.from.size(); ++k)
            copy.add_edge(net.from[k], net.to[k], net.cap[k], net.rev[k]);
        for (const Net::Weight& w : net.weights)
            copy.add_tweights(w.i, static_cast<int>(w.src), 0);
        ASSERT_EQ(got, copy.maxflow()) << "round " << round;
        (void)want;
        for (int i = 0; i < net.n; ++i)
            ASSERT_EQ(g.is_sink_side(i), old.what_segment(i, SOURCE) == SINK)
                << "round " << round << " node " << i;
        ASSERT_TRUE(residual_consistent(g, net)) << "round " << round;
    }
}

#if defined(__SANITIZE_ADDRESS__)
#define RUNGCUT_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RUNGCUT_UNDER_ASAN 1
#endif
#endif

#ifndef RUNGCUT_UNDER_ASAN
namespace {

void throw_error(char* msg) { throw debug_exception(msg); }
void print_error(char* msg) { std::fprintf(stderr, "error callback: %s\n", msg); }


// Builds a network too large for an address-space limit of 1 GB above what the process maps now.
void build_under_limit(void (*err)(char*), bool nodes) {
    rlimit old;
    getrlimit(RLIMIT_AS, &old);
    rlimit lim = old;
    lim.rlim_cur = static_cast<rlim_t>(testutil::vm_size() + (1LL << 30));
    setrlimit(RLIMIT_AS, &lim);
    BfsGraph g(err);
    try {
        if (nodes) {
            g.reset(2000000000);
        } else {
            g.reset(4);
            g.count_arcs(0, 1000000000);
            g.count_arcs(1, 1000000000);
            g.allocate();
        }
    } catch (...) {
        setrlimit(RLIMIT_AS, &old);
        throw;
    }
    setrlimit(RLIMIT_AS, &old);
}

} // namespace
#endif

TEST(BfsGraph, MemoryFailureReachesTheCallbackAndReleases) {
#ifdef RUNGCUT_UNDER_ASAN
    GTEST_SKIP() << "the address sanitizer ends the process on an allocation this large";
#else
    for (bool nodes : {true, false}) {
        try {
            build_under_limit(throw_error, nodes);
            ADD_FAILURE() << "the allocation was granted";
        } catch (const debug_exception& e) {
            EXPECT_STREQ(e.what(), "Not enough memory!");
        }
    }
    // The engine works again afterwards.
    BfsGraph g(throw_error);
    const int from[] = {0}, to[] = {1}, cap[] = {4}, rev[] = {0};
    const long long term[] = {5, -3};
    g.build(2, 1, from, to, cap, rev, term);
    EXPECT_EQ(g.maxflow(), 3);
#endif
}

TEST(BfsGraphDeathTest, MemoryFailureWithoutThrowingEndsTheProcess) {
#ifdef RUNGCUT_UNDER_ASAN
    GTEST_SKIP() << "the address sanitizer ends the process on an allocation this large";
#else
    EXPECT_EXIT(build_under_limit(print_error, true), ::testing::ExitedWithCode(1),
                "error callback: Not enough memory!");
    EXPECT_EXIT(build_under_limit(nullptr, false), ::testing::ExitedWithCode(1), "^$");
#endif
}

// ---------------------------------------------------------------------------------------------------------
// The parallel solve: any threads and any blocks give the flow value and the sink side of one thread.

namespace {

// Bounds of `blocks` blocks of n nodes at sorted random cut points: empty blocks, cuts through chains and
// through the neighbourhoods of nodes included.
std::vector<int> random_bounds(std::mt19937& rng, int n, int blocks) {
    std::vector<int> b(static_cast<size_t>(blocks) + 1);
    std::uniform_int_distribution<int> at(0, n);
    for (int& x : b)
        x = at(rng);
    std::sort(b.begin(), b.end());
    b.front() = 0;
    b.back() = n;
    return b;
}

std::function<long long(BfsGraph&)> solve_in_blocks(int threads, const std::vector<int>& bounds) {
    return [threads, bounds](BfsGraph& g) {
        return g.maxflow(threads, bounds.data(), static_cast<int>(bounds.size()) - 1);
    };
}

} // namespace

TEST(BfsGraphThreads, RandomNetworksOnRandomBlocksMatchEdmondsKarp) {
    std::mt19937 rng(5150);
    std::uniform_int_distribution<int> blocks(1, 12), threads(1, 4);
    for (int s = 0; s < static_cast<int>(sizeof SHAPES / sizeof SHAPES[0]); ++s)
        for (int round = 0; round < 400; ++round) {
            const Net net = random_net(rng, SHAPES[s]);
            const int t = threads(rng);
            const std::vector<int> b = random_bounds(rng, net.n, blocks(rng));
            ASSERT_TRUE(matches_reference(net,
                                          "shape " + std::to_string(s) + " round " + std::to_string(round) +
                                              " threads " + std::to_string(t) + " blocks " +
                                              std::to_string(b.size() - 1),
                                          solve_in_blocks(t, b)));
        }
}

TEST(BfsGraphThreads, LabelChainNetworksGiveTheCutOfOneThread) {
    // Bands of whole vertices (the automatic layout), equal node ranges that cut chains, and random cuts;
    // networks large enough that every block holds work.
    std::mt19937 rng(4242);
    for (int round = 0; round < 8; ++round) {
        const int side = std::uniform_int_distribution<int>(6, 32)(rng);
        const int K = std::uniform_int_distribution<int>(3, 9)(rng);
        Problem p = random_problem(rng, side, K, round % 3);
        std::unique_ptr<tgraph> holder;
        const Net net = chain_net(p, holder);
        BfsGraph one(err_func);
        build(one, net);
        const long long want = one.maxflow();
        for (int threads : {1, 2, 3, 8})
            for (int blocks : {2, 3, 5, 16})
                for (int layout = 0; layout < 3; ++layout) {
                    std::vector<int> b(static_cast<size_t>(blocks) + 1);
                    for (int k = 0; k <= blocks; ++k)
                        b[k] = layout == 0 ? (p.nV * k / blocks) * (K - 1) : net.n * k / blocks;
                    if (layout == 2) b = random_bounds(rng, net.n, blocks);
                    BfsGraph g(err_func);
                    build(g, net);
                    const std::string what = "round " + std::to_string(round) + " threads " +
                                             std::to_string(threads) + " blocks " + std::to_string(blocks) +
                                             " layout " + std::to_string(layout);
                    ASSERT_EQ(solve_in_blocks(threads, b)(g), want) << what;
                    for (int i = 0; i < net.n; ++i)
                        ASSERT_EQ(g.is_sink_side(i), one.is_sink_side(i)) << what << " node " << i;
                    ASSERT_TRUE(residual_consistent(g, net)) << what;
                }
    }
}

TEST(BfsGraphThreads, AutomaticSplitAboveTheThreshold) {
    // A label-chain network just above the size from which the automatic split uses threads, and one
    // below it.
    std::mt19937 rng(77);
    for (int side : {20, 80}) {
        Problem p = random_problem(rng, side, 12, 0);
        std::unique_ptr<tgraph> holder;
        const Net net = chain_net(p, holder);
        ASSERT_EQ(net.n >= parallel::NETWORK_MIN_NODES, side == 80);
        BfsGraph one(err_func), many(err_func);
        build(one, net);
        build(many, net);
        ASSERT_EQ(many.maxflow(4), one.maxflow()) << side;
        for (int i = 0; i < net.n; ++i)
            ASSERT_EQ(many.is_sink_side(i), one.is_sink_side(i)) << side << " node " << i;
        EXPECT_EQ(many.maxflow(4), one.maxflow()) << side;
    }
}
