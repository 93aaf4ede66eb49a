// Extreme but valid inputs through the gateway: costs near the int32 range, a huge label count on few
// vertices, many vertices with two labels, and extents at the edge of the int range. Each call must give
// the lower-cut labelling or the error of the limit it reaches, never a wrong labelling. References: brute
// force where the labellings can be enumerated, the exact per-vertex minimum without edges, and for two
// labels a 64-bit max-flow of the test's own on the textbook binary construction.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "code/debug/except.h"
#include "code/dynamic/block_allocator.h"
#include "code/maxflow/rungcut.h"
#include "tests/host/mexhost.h"

namespace {

constexpr long long CHAIN_CAP = 536870912;

// A problem in plain numbers, column-major as the gateway takes it.
struct Problem {
    int nV = 0, K = 0, nE = 0;
    std::vector<int> E, f1, f2;

    Problem(int nv, int k, int ne) : nV(nv), K(k), nE(ne), E(2 * static_cast<size_t>(ne)), f1(static_cast<size_t>(k) * nv),
                                    f2(static_cast<size_t>(k) * k * ne) {}
    int s(int e) const { return E[2 * static_cast<size_t>(e)]; }
    int t(int e) const { return E[2 * static_cast<size_t>(e) + 1]; }
    long long q(int k, int v) const { return f1[static_cast<size_t>(K) * v + k]; }
    long long g(int a, int b, int e) const { return f2[a + static_cast<size_t>(K) * (b + static_cast<size_t>(K) * e)]; }
    int& G(int a, int b, int e) { return f2[a + static_cast<size_t>(K) * (b + static_cast<size_t>(K) * e)]; }
    long long energy(const std::vector<int>& x) const {
        long long sum = 0;
        for (int v = 0; v < nV; ++v) sum += q(x[v], v);
        for (int e = 0; e < nE; ++e) sum += g(x[s(e)], x[t(e)], e);
        return sum;
    }
    long long c(int i, int j, int e) const { return g(i, j, e) + g(i - 1, j - 1, e) - g(i - 1, j, e) - g(i, j - 1, e); }
};

// What one call gave.
struct Result {
    std::string error, printed;
    std::vector<int> x;
    bool ok() const { return error.empty(); }
};

Result solve(const Problem& p) {
    mxArray* E = host::int32({2, p.nE}, p.E);
    mxArray* f1 = host::int32({p.K, p.nV}, p.f1);
    mxArray* f2 = host::int32({p.K, p.K, p.nE}, p.f2);
    mxArray* plhs[1] = {nullptr};
    host::take_printed();
    Result r;
    r.error = host::call(1, plhs, {E, f1, f2});
    r.printed = host::take_printed();
    if (r.ok()) {
        EXPECT_TRUE(plhs[0] && mxIsInt32(plhs[0]) && mxGetM(plhs[0]) == static_cast<size_t>(p.nV) && mxGetN(plhs[0]) == 1);
        const int* x = static_cast<const int*>(mxGetData(plhs[0]));
        if (x) r.x.assign(x, x + p.nV);
    } else {
        EXPECT_EQ(plhs[0], nullptr);
    }
    host::destroy(plhs[0]);
    host::destroy(E);
    host::destroy(f1);
    host::destroy(f2);
    return r;
}

bool starts_with(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// The minimiser with the smallest label at every vertex, by enumeration.
std::vector<int> brute_force(const Problem& p) {
    std::vector<int> y(p.nV, 0), lowest;
    long long best = LLONG_MAX;
    for (;;) {
        const long long e = p.energy(y);
        if (e < best) {
            best = e;
            lowest = y;
        } else if (e == best) {
            for (int v = 0; v < p.nV; ++v) lowest[v] = std::min(lowest[v], y[v]);
        }
        int v = 0;
        while (v < p.nV && ++y[v] == p.K) y[v++] = 0;
        if (v == p.nV) return lowest;
    }
}

// The limits a problem may reach, computed apart from the reduction in 64 bits: a second difference beyond
// INT_MAX/2 at some edge, the terminal weights of some node adding up (in magnitude) beyond INT_MAX, and a
// minimum cut that may cross a chain because putting all nodes on either side costs the chain capacity.
struct LimitsReached {
    bool submodular = true;
    std::vector<char> edge_too_large, vertex_too_large;
    bool chain_may_be_cut = false;

    explicit LimitsReached(const Problem& p) : edge_too_large(p.nE, 0), vertex_too_large(p.nV, 0) {
        const int L = p.K - 1;
        std::vector<long long> net(static_cast<size_t>(p.nV) * L, 0), mag(net.size(), 0);
        auto add = [&](int v, int i, long long w) {
            net[static_cast<size_t>(v) * L + i - 1] += w;
            mag[static_cast<size_t>(v) * L + i - 1] += w < 0 ? -w : w;
        };
        for (int e = 0; e < p.nE; ++e)
            for (int i = 1; i < p.K; ++i)
                for (int j = 1; j < p.K; ++j) {
                    const long long c = p.c(i, j, e);
                    if (c > 0) submodular = false;
                    if (-c > INT_MAX / 2) edge_too_large[e] = 1;
                }
        for (int v = 0; v < p.nV; ++v)
            for (int i = 1; i < p.K; ++i) add(v, i, 2 * (p.q(i, v) - p.q(i - 1, v)));
        for (int e = 0; e < p.nE; ++e) {
            for (int i = 1; i < p.K; ++i)
                add(p.s(e), i, p.g(i, L, e) - p.g(i - 1, L, e) + p.g(i, 0, e) - p.g(i - 1, 0, e));
            for (int j = 1; j < p.K; ++j)
                add(p.t(e), j, p.g(L, j, e) - p.g(L, j - 1, e) + p.g(0, j, e) - p.g(0, j - 1, e));
        }
        long long to_source = 0, to_sink = 0;
        for (size_t n = 0; n < net.size(); ++n) {
            if (mag[n] > INT_MAX) vertex_too_large[n / L] = 1;
            (net[n] > 0 ? to_source : to_sink) += net[n] > 0 ? net[n] : -net[n];
        }
        chain_may_be_cut = to_source >= CHAIN_CAP && to_sink >= CHAIN_CAP;
    }

    bool any() const {
        return std::count(edge_too_large.begin(), edge_too_large.end(), 1) > 0 ||
               std::count(vertex_too_large.begin(), vertex_too_large.end(), 1) > 0 || chain_may_be_cut;
    }
};

// A failed solve must name a limit the problem really reaches; a labelling must be the lower cut.
void expect_correct_or_limit(const Problem& p, const Result& r, const std::vector<int>& lower_cut, const char* what) {
    const LimitsReached lim(p);
    if (r.ok()) {
        EXPECT_TRUE(lim.submodular) << what << ": a table that is not submodular was solved";
        EXPECT_EQ(r.x, lower_cut) << what;
        return;
    }
    ASSERT_EQ(r.error, "\nterminated.") << what;
    int id = -1;
    if (sscanf(r.printed.c_str(), "exception negative capacity at edge %i=", &id) == 1) {
        EXPECT_FALSE(lim.submodular) << what << ": " << r.printed;
    } else if (sscanf(r.printed.c_str(), "exception cost too large at edge %i:", &id) == 1) {
        ASSERT_TRUE(id >= 0 && id < p.nE) << r.printed;
        EXPECT_TRUE(lim.edge_too_large[id]) << what << ": " << r.printed;
    } else if (sscanf(r.printed.c_str(), "exception cost too large at vertex %i:", &id) == 1) {
        ASSERT_TRUE(id >= 0 && id < p.nV) << r.printed;
        EXPECT_TRUE(lim.vertex_too_large[id]) << what << ": " << r.printed;
    } else if (starts_with(r.printed, "exception costs too large: the minimum cut crosses the label chain of vertex ")) {
        EXPECT_TRUE(lim.chain_may_be_cut) << what << ": " << r.printed;
    } else {
        ADD_FAILURE() << what << ": unexpected failure " << r.printed;
    }
}

const int EXTREMES[] = {INT_MIN, INT_MIN + 1, INT_MAX, INT_MAX - 1, INT_MAX / 2, -(INT_MAX / 2), 1 << 29,
                        -(1 << 29), (1 << 28) - 1, 1 << 30, -(1 << 30), 0, 1, -1};

int extreme(std::mt19937& rng) {
    switch (rng() % 4) {
    case 0: return EXTREMES[rng() % (sizeof EXTREMES / sizeof EXTREMES[0])];
    case 1: return static_cast<int>(rng());
    case 2: return static_cast<int>(rng() % (1u << 29)) - (1 << 28);
    default: return static_cast<int>(rng() % 2001) - 1000;
    }
}

// A submodular table: boundary row and column of any size, second differences <= 0 of the given size,
// built in 64 bits and kept only when every entry fits an int32.
bool submodular_table(std::mt19937& rng, Problem& p, int e, long long scale) {
    std::vector<long long> f(static_cast<size_t>(p.K) * p.K);
    auto F = [&](int a, int b) -> long long& { return f[a + static_cast<size_t>(p.K) * b]; };
    for (int a = 0; a < p.K; ++a) F(a, 0) = extreme(rng);
    for (int b = 1; b < p.K; ++b) F(0, b) = extreme(rng);
    for (int b = 1; b < p.K; ++b)
        for (int a = 1; a < p.K; ++a)
            F(a, b) = -static_cast<long long>(rng() % (scale + 1)) + F(a - 1, b) + F(a, b - 1) - F(a - 1, b - 1);
    for (long long x : f)
        if (x < INT_MIN || x > INT_MAX) return false;
    for (int b = 0; b < p.K; ++b)
        for (int a = 0; a < p.K; ++a) p.G(a, b, e) = static_cast<int>(F(a, b));
    return true;
}

class Limits : public ::testing::Test {
protected:
    void TearDown() override {
        EXPECT_EQ(dynamic::block_allocator::global.buffer_count(), 0);
        EXPECT_EQ(host::live_arrays(), 0);
    }
};

TEST_F(Limits, CostsNearTheInt32RangeGiveTheLowerCutOrTheLimitsError) {
    std::mt19937 rng(20240611);
    int solved = 0, refused = 0;
    for (int round = 0; round < 2000; ++round) {
        const int K = 2 + static_cast<int>(rng() % 2), nV = 1 + static_cast<int>(rng() % 4),
                  nE = static_cast<int>(rng() % 5);
        Problem p(nV, K, nE == 1 ? 2 : nE);
        for (int& x : p.f1) x = extreme(rng);
        for (int e = 0; e < p.nE; ++e) {
            p.E[2 * e] = static_cast<int>(rng() % nV);
            p.E[2 * e + 1] = static_cast<int>(rng() % nV);
            const long long scale = rng() % 3 == 0 ? (1LL << 31) : rng() % 2 == 0 ? 1000 : (1 << 29);
            while (!submodular_table(rng, p, e, scale)) {
            }
        }
        const Result r = solve(p);
        expect_correct_or_limit(p, r, brute_force(p), "extreme costs");
        (r.ok() ? solved : refused)++;
        if (HasFailure()) {
            ADD_FAILURE() << "round " << round;
            return;
        }
    }
    // Both outcomes must occur, or the cases do not reach the limits.
    EXPECT_GT(solved, 0);
    EXPECT_GT(refused, 0);
}

TEST_F(Limits, LimitsOfSingleCosts) {
    struct Case {
        const char* what;
        std::vector<int> f1;   // 2 x 2
        std::vector<int> f2;   // 2 x 2 x 2, the second table zero
        const char* printed;   // beginning of the exception line, or null for a labelling
        std::vector<int> x;
    };
    const int M = INT_MAX, H = INT_MAX / 2;
    const Case cases[] = {
        {"unary difference of 2^33", {M, INT_MIN, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}, "exception cost too large at vertex 0:", {}},
        {"unary costs at the top of the range", {M, M - 1, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}, nullptr, {1, 0}},
        {"unary costs at the bottom of the range", {INT_MIN, INT_MIN, INT_MIN + 1, INT_MIN}, {0, 0, 0, 0, 0, 0, 0, 0}, nullptr, {0, 1}},
        {"doubled unary difference of 2^31 - 2", {0, (1 << 30) - 1, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}, nullptr, {0, 0}},
        {"doubled unary difference of -2^31", {1 << 30, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}, "exception cost too large at vertex 0:", {}},
        // f2(0,0) + f2(1,1) - f2(0,1) - f2(1,0) = -H is the largest pair the network takes.
        {"second difference -INT_MAX/2", {0, 0, 0, 0}, {0, H, 0, 0, 0, 0, 0, 0}, nullptr, {0, 0}},
        {"second difference -INT_MAX/2 - 1", {0, 0, 0, 0}, {0, H + 1, 0, 0, 0, 0, 0, 0}, "exception cost too large at edge 0:", {}},
        {"second difference +1", {0, 0, 0, 0}, {0, 0, 0, 1, 0, 0, 0, 0}, "exception negative capacity at edge 0=(0,1)", {}},
        {"table entries at both ends of the range", {0, 0, 0, 0}, {INT_MIN, M, M, INT_MIN, 0, 0, 0, 0}, "exception cost too large at edge 0:", {}},
        {"non-submodular extremes", {0, 0, 0, 0}, {M, INT_MIN, INT_MIN, M, 0, 0, 0, 0}, "exception negative capacity at edge 0=(0,1)", {}},
    };
    for (const Case& c : cases) {
        Problem p(2, 2, 2);
        p.f1 = c.f1;
        p.f2 = c.f2;
        p.E = {0, 1, 1, 0};
        const Result r = solve(p);
        if (c.printed) {
            EXPECT_EQ(r.error, "\nterminated.") << c.what;
            EXPECT_TRUE(starts_with(r.printed, c.printed)) << c.what << ": " << r.printed;
        } else {
            EXPECT_TRUE(r.ok()) << c.what << ": " << r.printed;
            EXPECT_EQ(r.x, c.x) << c.what;
            EXPECT_EQ(r.x, brute_force(p)) << c.what;
        }
        expect_correct_or_limit(p, r, brute_force(p), c.what);
    }
}

TEST_F(Limits, HugeLabelCountOnTwoVertices) {
    std::mt19937 rng(7);
    const int K = 300;
    Problem p(2, K, 2);
    p.E = {0, 1, 1, 0};
    for (int& x : p.f1) x = static_cast<int>(rng() % 200001) - 100000;
    // Convex in the label difference plus row and column terms: submodular with every second difference
    // non-zero, so every one of the (K-1)^2 pairs of each edge becomes an arc pair.
    for (int e = 0; e < 2; ++e) {
        std::vector<int> row(K), col(K);
        for (int& x : row) x = static_cast<int>(rng() % 20001) - 10000;
        for (int& x : col) x = static_cast<int>(rng() % 20001) - 10000;
        const long long w = 1 + e;
        for (int b = 0; b < K; ++b)
            for (int a = 0; a < K; ++a) p.G(a, b, e) = static_cast<int>(w * (a - b) * (a - b) + row[a] + col[b]);
    }
    const Result r = solve(p);
    ASSERT_TRUE(r.ok()) << r.printed;
    EXPECT_EQ(r.x, brute_force(p));
}

// Without edges each vertex takes the smallest label of least cost.
void expect_per_vertex_minimum(int K, int nV) {
    std::mt19937 rng(11);
    Problem p(nV, K, 0);
    for (int& x : p.f1) x = static_cast<int>(rng() % 2000001) - 1000000;
    // Ties at the minimum: the smallest label must win.
    p.f1[static_cast<size_t>(K) * 1 + 17] = p.f1[static_cast<size_t>(K) * 1 + K - 5] = -2000000;
    const Result r = solve(p);
    ASSERT_TRUE(r.ok()) << r.printed;
    for (int v = 0; v < nV; ++v) {
        const int* col = p.f1.data() + static_cast<size_t>(K) * v;
        EXPECT_EQ(r.x[v], std::min_element(col, col + K) - col) << "vertex " << v;
    }
    EXPECT_EQ(r.x[1], 17);
}

TEST_F(Limits, HugeLabelCountWithoutEdgesGivesTheSmallestPerVertexMinimum) {
    // The empty K x K x 0 table still has K*K within the int range.
    expect_per_vertex_minimum(46340, 12);
}

TEST_F(Limits, EmptyPairTableWhoseLabelCountSquaredExceedsTheIntRange) {
    expect_per_vertex_minimum(250000, 3);
    mxArray* E = host::numeric(mxINT32_CLASS, {2, 0});
    mxArray* f1 = host::numeric(mxINT32_CLASS, {INT_MAX, 0});
    mxArray* f2 = host::numeric(mxINT32_CLASS, {INT_MAX, INT_MAX, 0});
    mxArray* plhs[1] = {nullptr};
    EXPECT_EQ(host::call(1, plhs, {E, f1, f2}), "Maximal vertex index in E exeeds size of f1");
    host::destroy(E);
    host::destroy(f1);
    host::destroy(f2);
}

// Max-flow of the test's own (Dinic, 64-bit, iterative) for the binary reference.
class Dinic {
public:
    explicit Dinic(int n) : head(n, -1), level(n), it(n) {}
    void add(int u, int v, long long c) {
        link(u, v, c);
        link(v, u, 0);
    }
    long long run(int s, int t) {
        long long total = 0;
        while (bfs(s, t)) {
            it = head;
            for (long long f; (f = augment(s, t)) > 0;) total += f;
        }
        return total;
    }
    // Nodes that still reach t in the residual network.
    std::vector<char> reaching(int t) const {
        std::vector<char> seen(head.size(), 0);
        std::vector<int> stack{t};
        seen[t] = 1;
        while (!stack.empty()) {
            const int v = stack.back();
            stack.pop_back();
            for (int a = head[v]; a >= 0; a = next[a]) {
                const int u = to[a];
                if (!seen[u] && cap[a ^ 1] > 0) {
                    seen[u] = 1;
                    stack.push_back(u);
                }
            }
        }
        return seen;
    }

private:
    std::vector<int> head, next, to, level, it;
    std::vector<long long> cap;

    void link(int u, int v, long long c) {
        next.push_back(head[u]);
        to.push_back(v);
        cap.push_back(c);
        head[u] = static_cast<int>(to.size()) - 1;
    }
    bool bfs(int s, int t) {
        std::fill(level.begin(), level.end(), -1);
        std::vector<int> q{s};
        level[s] = 0;
        for (size_t k = 0; k < q.size(); ++k)
            for (int a = head[q[k]]; a >= 0; a = next[a])
                if (cap[a] > 0 && level[to[a]] < 0) {
                    level[to[a]] = level[q[k]] + 1;
                    q.push_back(to[a]);
                }
        return level[t] >= 0;
    }
    // One augmenting path in the level graph, found without recursion.
    long long augment(int s, int t) {
        std::vector<int> path; // arcs
        int v = s;
        for (;;) {
            if (v == t) {
                long long f = LLONG_MAX;
                for (int a : path) f = std::min(f, cap[a]);
                for (int a : path) {
                    cap[a] -= f;
                    cap[a ^ 1] += f;
                }
                return f;
            }
            int& a = it[v];
            while (a >= 0 && !(cap[a] > 0 && level[to[a]] == level[v] + 1)) a = next[a];
            if (a >= 0) {
                path.push_back(a);
                v = to[a];
                continue;
            }
            if (path.empty()) return 0;
            level[v] = -1; // a dead end for the rest of this phase
            const int back = path.back();
            path.pop_back();
            v = to[back ^ 1];
            it[v] = next[it[v]];
        }
    }
};

// The lower cut of a binary problem: label 1 exactly for the vertices that reach the sink in the residual
// network of  E = const + sum w_v x_v + sum lambda_e (1 - x_s) x_t  with lambda_e >= 0.
std::vector<int> binary_reference(const Problem& p, long long& min_energy) {
    const int S = p.nV, T = p.nV + 1;
    Dinic d(p.nV + 2);
    std::vector<long long> w(p.nV);
    long long constant = 0;
    for (int v = 0; v < p.nV; ++v) {
        constant += p.q(0, v);
        w[v] = p.q(1, v) - p.q(0, v);
    }
    for (int e = 0; e < p.nE; ++e) {
        const long long A = p.g(0, 0, e), B = p.g(0, 1, e), C = p.g(1, 0, e), D = p.g(1, 1, e);
        constant += A;
        w[p.s(e)] += C - A;
        w[p.t(e)] += D - C;
        if (p.s(e) != p.t(e) && B + C - A - D > 0) d.add(p.s(e), p.t(e), B + C - A - D);
    }
    for (int v = 0; v < p.nV; ++v) {
        if (w[v] > 0) d.add(S, v, w[v]);
        if (w[v] < 0) {
            constant += w[v];
            d.add(v, T, -w[v]);
        }
    }
    min_energy = constant + d.run(S, T);
    const std::vector<char> sink_side = d.reaching(T);
    return std::vector<int>(sink_side.begin(), sink_side.begin() + p.nV);
}

// A W x H grid with two labels: random unary costs, edge tables of a non-negative disagreement cost plus
// row and column terms.
Problem binary_grid(std::mt19937& rng, int W, int H, int scale) {
    Problem p(W * H, 2, 0);
    std::vector<int> E;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            if (x + 1 < W) E.insert(E.end(), {y * W + x, y * W + x + 1});
            if (y + 1 < H) E.insert(E.end(), {(y + 1) * W + x, y * W + x});
        }
    p.nE = static_cast<int>(E.size() / 2);
    p.E = E;
    p.f2.assign(4 * static_cast<size_t>(p.nE), 0);
    auto r = [&](int m) { return static_cast<int>(rng() % (2 * m + 1)) - m; };
    for (int& x : p.f1) x = r(scale);
    for (int e = 0; e < p.nE; ++e) {
        const int w = static_cast<int>(rng() % (scale / 2 + 1)), g0 = r(scale / 4), g1 = r(scale / 4), h0 = r(scale / 4),
                  h1 = r(scale / 4);
        p.G(0, 0, e) = g0 + h0;
        p.G(1, 0, e) = w + g1 + h0;
        p.G(0, 1, e) = w + g0 + h1;
        p.G(1, 1, e) = g1 + h1;
    }
    return p;
}

TEST_F(Limits, ManyVerticesWithTwoLabelsMatchTheBinaryReference) {
    std::mt19937 rng(3);
    const int scales[] = {1, 10, 1000, 1 << 20};
    for (int scale : scales) {
        const Problem p = binary_grid(rng, 300, 200, scale);
        const Result r = solve(p);
        ASSERT_TRUE(r.ok()) << r.printed;
        long long best = 0;
        const std::vector<int> ref = binary_reference(p, best);
        EXPECT_EQ(p.energy(r.x), best) << "scale " << scale;
        EXPECT_TRUE(r.x == ref) << "scale " << scale << ": not the lower cut";
    }
}

TEST_F(Limits, MillionVerticesWithTwoLabelsAreLocallyOptimalAndLowest) {
    std::mt19937 rng(5);
    const Problem p = binary_grid(rng, 1000, 1000, 1000);
    const Result r = solve(p);
    ASSERT_TRUE(r.ok()) << r.printed;
    // No single vertex can change its label to lower the energy, and none can lower its label at equal
    // energy (the lower cut). Energy changes are computed locally from each vertex's edges.
    std::vector<std::vector<int>> incident(p.nV);
    for (int e = 0; e < p.nE; ++e) {
        incident[p.s(e)].push_back(e);
        if (p.t(e) != p.s(e)) incident[p.t(e)].push_back(e);
    }
    std::vector<int> x = r.x;
    long long bad = 0;
    for (int v = 0; v < p.nV && bad < 5; ++v) {
        auto local = [&]() {
            long long sum = p.q(x[v], v);
            for (int e : incident[v]) sum += p.g(x[p.s(e)], x[p.t(e)], e);
            return sum;
        };
        const long long before = local();
        x[v] = 1 - x[v];
        const long long after = local();
        x[v] = 1 - x[v];
        if (after < before || (x[v] == 1 && after == before)) {
            ADD_FAILURE() << "vertex " << v << " label " << x[v] << ": energy change " << after - before;
            ++bad;
        }
    }
}

TEST_F(Limits, ManyVerticesWithoutEdgesGiveTheSmallestPerVertexMinimum) {
    std::mt19937 rng(13);
    Problem p(2000000, 2, 0);
    for (int& x : p.f1) x = static_cast<int>(rng() % 7) - 3;
    const Result r = solve(p);
    ASSERT_TRUE(r.ok()) << r.printed;
    long long wrong = 0;
    for (int v = 0; v < p.nV; ++v) wrong += r.x[v] != (p.q(1, v) < p.q(0, v) ? 1 : 0);
    EXPECT_EQ(wrong, 0);
}

TEST_F(Limits, ExtentsAtTheEdgeOfTheIntRange) {
    struct Case {
        const char* what;
        std::vector<int64_t> E, f1, f2;
        const char* error; // beginning of the error text
    };
    const int64_t M = INT_MAX;
    const Case cases[] = {
        {"INT_MAX vertices without labels", {2, 0}, {0, M}, {0, 0, 0}, "f1 must have at least one row"},
        {"INT_MAX + 1 vertices", {2, 0}, {0, M + 1}, {0, 0, 0}, "array extent or index exceeds the 32-bit int range"},
        {"INT_MAX labels on no vertex", {2, 0}, {M, 0}, {0, 0, 0}, "f2(:,:,i) must be K x K"},
        {"INT_MAX + 1 labels", {2, 0}, {M + 1, 0}, {0, 0, 0}, "array extent or index exceeds the 32-bit int range"},
        {"INT_MAX edges without rows", {0, M}, {0, 5}, {0, 0, M}, "E must have 2 rows"},
        {"2^32 + 2 edges", {0, (int64_t(1) << 32) + 2}, {0, 5}, {0, 0, (int64_t(1) << 32) + 2},
         "array extent or index exceeds the 32-bit int range"},
        {"f2 with 2^40 rows", {2, 0}, {1, 3}, {int64_t(1) << 40, 0, 0}, "array extent or index exceeds the 32-bit int range"},
    };
    for (const Case& c : cases) {
        mxArray* E = host::numeric(mxINT32_CLASS, c.E);
        mxArray* f1 = host::numeric(mxINT32_CLASS, c.f1);
        mxArray* f2 = host::numeric(mxINT32_CLASS, c.f2);
        mxArray* plhs[1] = {nullptr};
        const std::string err = host::call(1, plhs, {E, f1, f2});
        EXPECT_TRUE(starts_with(err, c.error)) << c.what << ": " << err;
        EXPECT_EQ(plhs[0], nullptr) << c.what;
        host::destroy(plhs[0]);
        host::destroy(E);
        host::destroy(f1);
        host::destroy(f2);
    }
    host::take_printed();
}

TEST_F(Limits, NetworkSizeAtTheIntRange) {
    // Nodes nV*(K-1) and arcs 2*((K-1)^2*nE + (K-2)*nV) must fit an int.
    EXPECT_EQ(chain_size(INT_MAX, 0, 2).nodes, INT_MAX);
    EXPECT_EQ(chain_size(INT_MAX, 0, 2).arc_pairs, 0);
    EXPECT_THROW(chain_size(INT_MAX / 2 + 1, 0, 3), debug_exception);
    EXPECT_THROW(chain_size(1, 2, 46342), debug_exception);
    const int L = 32767; // (K-1)^2 = 1073676289 pairs on one edge: 2147352578 arcs still fit
    EXPECT_EQ(chain_size(1, 1, L + 1).arc_pairs, L * L + L - 1);
    EXPECT_THROW(chain_size(1, 1, L + 2), debug_exception);
    EXPECT_EQ(chain_size(0, 0, 1).nodes, 0);
    EXPECT_EQ(chain_size(5, 3, 1).arc_pairs, 0);
}

} // namespace
