// The compact forms of the costs (unary costs by offset or by column, the pairwise table by offset) against
// the same problems written out densely: the same labelling and energy on every path and thread count, the
// smallest minimiser by enumeration on tiny problems, a 128-bit solver of every level at K = 65536, and the
// form tests and range checks against their definitions.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <string>
#include <vector>

#include "code/debug/except.h"
#include "code/dynamic/block_allocator.h"
#include "code/maxflow/rungcut.h"
#include "code/maxflow/terms.h"
#include "tests/level_problem.h"

namespace {

using testlevel::Problem;

// A problem in compact form: the unary costs by offset (D, y, s) or by column (F, idx), the pairwise costs
// as p(a - b) times per-edge weights.
struct Compact {
    int nV = 0, K = 0, M = 0;
    bool by_column = false, weighted = false;
    std::vector<int> E, D, y, s, F, idx, p, w;
    int nE() const { return static_cast<int>(E.size() / 2); }
    unary_terms unary() const {
        return by_column ? unary_terms::by_column(F.data(), K, M, idx.data(), nV)
                         : unary_terms::by_offset(D.data(), K, y.data(), weighted ? s.data() : nullptr, nV);
    }
    pair_tables pairs() const { return pair_tables::by_offset(p.data(), K, w.data()); }
    // The same problem with a dense f1 and, when table is set, the K x K table of p.
    Problem dense(bool table) const {
        Problem q;
        q.nV = nV, q.K = K, q.shared = true, q.E = E, q.w = w;
        q.f1.resize(static_cast<size_t>(K) * nV);
        for (int v = 0; v < nV; ++v)
            for (int k = 0; k < K; ++k)
                q.f1[k + static_cast<size_t>(K) * v] =
                    by_column ? F[k + static_cast<size_t>(K) * idx[v]]
                              : (weighted ? s[v] : 1) * D[k - y[v] + K - 1];
        if (table) {
            q.T.resize(static_cast<size_t>(K) * K);
            for (int a = 0; a < K; ++a)
                for (int b = 0; b < K; ++b)
                    q.T[a + static_cast<size_t>(K) * b] = p[a - b + K - 1];
        } else {
            q.p = p;
        }
        return q;
    }
};

class Generator {
public:
    explicit Generator(unsigned seed) : rng(seed) {}
    int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

    // A convex sequence of n values: sorted steps summed, shifted, with magnitude up to about `scale`.
    std::vector<int> convex(int n, int scale) {
        std::vector<int> step(n > 0 ? n - 1 : 0);
        for (int& x : step)
            x = uniform(-scale, scale);
        std::sort(step.begin(), step.end());
        std::vector<int> v(n, uniform(-scale, scale));
        for (int k = 1; k < n; ++k)
            v[k] = v[k - 1] + step[k - 1];
        return v;
    }

    // Unary costs of every kind: L1, quadratic, convex, or arbitrary (which the level path refuses at
    // the first vertex that uses a non-convex stretch); a prior that is total variation (plus a linear
    // term), convex, or flat.
    Compact make(int nV, int nE, int K, bool by_column) {
        Compact c;
        c.nV = nV, c.K = K, c.by_column = by_column;
        for (int e = 0; e < nE; ++e) {
            const int a = uniform(0, nV - 1), b = uniform(0, 5) == 0 ? a : uniform(0, nV - 1);
            c.E.push_back(a), c.E.push_back(b);
            c.w.push_back(uniform(0, 3) == 0 ? 0 : uniform(1, 4));
        }
        const int kind = uniform(0, 3);
        if (by_column) {
            c.M = uniform(2, 4);
            for (int m = 0; m < c.M; ++m) {
                const std::vector<int> col = kind == 3 ? random_values(K, 20) : convex(K, 6);
                c.F.insert(c.F.end(), col.begin(), col.end());
            }
            for (int v = 0; v < nV; ++v)
                c.idx.push_back(uniform(0, c.M - 1));
        } else {
            c.weighted = uniform(0, 1) == 1;
            for (int d = -(K - 1); d <= K - 1; ++d)
                c.D.push_back(kind == 0 ? std::abs(d) : kind == 1 ? d * d : 0);
            if (kind == 2) c.D = convex(2 * K - 1, 5);
            if (kind == 3) c.D = random_values(2 * K - 1, 20);
            for (int v = 0; v < nV; ++v) {
                c.y.push_back(uniform(0, K - 1));
                c.s.push_back(uniform(0, 3));
            }
        }
        const int prior = uniform(0, 2);
        const int tv = uniform(0, 4), linear = uniform(-2, 2);
        for (int d = -(K - 1); d <= K - 1; ++d)
            c.p.push_back(prior == 0 ? tv * std::abs(d) + linear * d : prior == 1 ? 0 : 0);
        if (prior == 1) c.p = convex(2 * K - 1, 4);
        if (prior == 2)
            for (int d = -(K - 1); d <= K - 1; ++d)
                c.p[d + K - 1] = d * d + linear * d;
        return c;
    }

private:
    std::vector<int> random_values(int n, int scale) {
        std::vector<int> v(n);
        for (int& x : v)
            x = uniform(-scale, scale);
        return v;
    }
    std::mt19937 rng;
};

std::vector<int> solve(const Compact& c, solve_path path, int threads = 1) {
    std::vector<int> E = c.E;
    dynamic::DataSet<int, 2> Ed(kvec::intn<2>(2, c.nE()), E.data());
    intf x = rungcut(Ed, c.unary(), c.pairs(), flow_engine::automatic, path, threads);
    return std::vector<int>(x.begin(), x.end());
}

std::vector<int> solve(Problem& p, solve_path path, int threads = 1) {
    dynamic::DataSet<int, 2> E(kvec::intn<2>(2, p.nE()), p.E.data());
    dynamic::DataSet<int, 2> f1(kvec::intn<2>(p.K, p.nV), p.f1.data());
    const pair_tables t = p.p.empty() ? pair_tables::shared(p.T.data(), p.K, p.w.data())
                                      : pair_tables::by_offset(p.p.data(), p.K, p.w.data());
    intf x = rungcut(E, f1, t, flow_engine::automatic, path, threads);
    return std::vector<int>(x.begin(), x.end());
}

double energy(const Compact& c, const std::vector<int>& x) {
    std::vector<int> E = c.E;
    dynamic::DataSet<int, 2> Ed(kvec::intn<2>(2, c.nE()), E.data());
    return labelling_energy(Ed, c.unary(), c.pairs(), x.data());
}

// Every form on every path gives the labelling of the dense problem, which on tiny problems is the
// smallest minimiser; so does the automatic path on several threads, and the energies agree.
TEST(CompactTerms, EveryFormMatchesTheDenseProblemAndBruteForce) {
    Generator gen(3);
    for (int round = 0; round < 1500; ++round) {
        const bool tiny = round % 3 != 0;
        const int K = tiny ? gen.uniform(2, 5) : gen.uniform(2, 12);
        const int nV = tiny ? gen.uniform(1, K >= 4 ? 4 : 5) : gen.uniform(1, 40);
        const Compact c = gen.make(nV, gen.uniform(0, tiny ? 6 : 3 * nV), K, round % 4 == 1);
        Problem dense = c.dense(true);
        const std::vector<int> want = solve(dense, solve_path::chain_network);
        if (tiny) {
            ASSERT_EQ(want, testlevel::brute_force(dense)) << round;
        }
        ASSERT_EQ(solve(c, solve_path::automatic), want) << round;
        ASSERT_EQ(solve(c, solve_path::chain_network), want) << round;
        ASSERT_EQ(solve(c, solve_path::automatic, 3), want) << round;
        Problem offset_prior = c.dense(false);
        ASSERT_EQ(solve(offset_prior, solve_path::automatic), want) << round;
        std::vector<int> E = c.E;
        dynamic::DataSet<int, 2> Ed(kvec::intn<2>(2, c.nE()), E.data());
        dynamic::DataSet<int, 2> f1(kvec::intn<2>(K, nV), dense.f1.data());
        ASSERT_EQ(energy(c, want),
                  labelling_energy(Ed, f1, pair_tables::shared(dense.T.data(), K, dense.w.data()), want.data()))
            << round;
    }
    EXPECT_EQ(dynamic::block_allocator::global.buffer_count(), 0);
}

// The class test takes a compact form's rows from their profile: on grids of the class, the level path
// applies exactly when it does to the dense problem, and the labellings agree with the chain path.
TEST(CompactTerms, TheClassTestOfProfiledRowsMatchesTheDenseOne) {
    Generator gen(8);
    for (int round = 0; round < 200; ++round) {
        const int K = gen.uniform(3, 40), side = gen.uniform(2, 14);
        Compact c = gen.make(side * side, 0, K, round % 3 == 0);
        c.E.clear(), c.w.clear();
        for (int r = 0; r < side; ++r)
            for (int q = 0; q < side; ++q) {
                const int v = r + side * q;
                if (r + 1 < side) c.E.push_back(v), c.E.push_back(v + 1), c.w.push_back(gen.uniform(0, 5));
                if (q + 1 < side) c.E.push_back(v), c.E.push_back(v + side), c.w.push_back(gen.uniform(0, 5));
            }
        Problem dense = c.dense(false);
        datastruct::mgraph G;
        G.set_edges(c.nV, c.E.data(), c.nE());
        G.edge_index();
        dynamic::DataSet<int, 2> f1(kvec::intn<2>(K, c.nV), dense.f1.data());
        const bool applies = level_path_applies(G, c.unary(), c.pairs());
        ASSERT_EQ(applies, level_path_applies(G, f1, c.pairs())) << round;
        const std::vector<int> want = solve(dense, solve_path::chain_network);
        ASSERT_EQ(solve(c, applies ? solve_path::level_splitting : solve_path::automatic, 1 + round % 4), want)
            << round;
    }
}

// At K = 65536 no K x K table can exist: the offset forms on small crops against a dense f1 with p, which
// the class test checks level by level, and against a solver of every level in 128-bit arithmetic.
TEST(CompactTerms, SixteenBitLabelsOnSmallCrops) {
    const int K = 65536;
    Generator gen(21);
    for (int round = 0; round < 3; ++round) {
        const int side = 3;
        Compact c;
        c.nV = side * side, c.K = K, c.weighted = true;
        for (int r = 0; r < side; ++r)
            for (int q = 0; q < side; ++q) {
                const int v = r + side * q;
                if (r + 1 < side) c.E.push_back(v), c.E.push_back(v + 1), c.w.push_back(gen.uniform(1, 3));
                if (q + 1 < side) c.E.push_back(v), c.E.push_back(v + side), c.w.push_back(gen.uniform(1, 3));
            }
        // L1 or Huber data (d^2 up to t, linear beyond), a prior of total variation.
        const int t = round == 0 ? 0 : 500;
        for (int d = -(K - 1); d <= K - 1; ++d) {
            const long long a = std::abs(d);
            c.D.push_back(static_cast<int>(t == 0 ? a : a <= t ? a * a : 2LL * t * a - 1LL * t * t));
            c.p.push_back(static_cast<int>(257 * 25 * a));
        }
        for (int v = 0; v < c.nV; ++v) {
            c.y.push_back(257 * gen.uniform(0, 255));
            c.s.push_back(gen.uniform(0, 2));
        }
        Problem dense = c.dense(false);
        const std::vector<int> want = testlevel::cut_every_level(dense);
        ASSERT_EQ(solve(c, solve_path::level_splitting), want) << round;
        ASSERT_EQ(solve(c, solve_path::level_splitting, 4), want) << round;
        ASSERT_EQ(solve(dense, solve_path::level_splitting), want) << round;
    }
}

// Outside the level path's class, K = 65536 takes the chain network, refused by its size beyond 32768
// vertices.
TEST(CompactTerms, SixteenBitLabelsOutsideTheClassAreRefusedBySize) {
    const int K = 65536, nV = 32769;
    std::vector<int> D(2 * K - 1), y(nV, 0), p(2 * K - 1), E;
    for (int d = -(K - 1); d <= K - 1; ++d) {
        D[d + K - 1] = std::abs(d) % 7; // not convex
        p[d + K - 1] = std::abs(d);
    }
    dynamic::DataSet<int, 2> Ed(kvec::intn<2>(2, 0), E.data());
    try {
        rungcut(Ed, unary_terms::by_offset(D.data(), K, y.data(), nullptr, nV),
                pair_tables::by_offset(p.data(), K, nullptr));
        FAIL() << "no refusal";
    } catch (const debug_exception& ex) {
        EXPECT_EQ(std::string(ex.what()).rfind("problem too large", 0), 0u) << ex.what();
    }
    EXPECT_EQ(dynamic::block_allocator::global.buffer_count(), 0);
}

// A p that is not convex is refused before anything is built, naming the first offset where its second
// difference is negative and the first edge that carries it; without such an edge it solves.
TEST(CompactTerms, ANonConvexPriorIsRefusedAtItsFirstOffset) {
    const int K = 4;
    std::vector<int> D = {3, 2, 1, 0, 1, 2, 3}, y = {0, 3, 1}, E = {0, 1, 1, 2, 2, 0};
    std::vector<int> p = {0, 5, 1, 0, 1, 5, 0}; // second differences -9, 3, 2, 3, -9 at d = -2 .. 2
    dynamic::DataSet<int, 2> Ed(kvec::intn<2>(2, 3), E.data());
    const unary_terms f1 = unary_terms::by_offset(D.data(), K, y.data(), nullptr, 3);
    struct Case {
        std::vector<int> w;
        int edge; // -1: solves
    } cases[] = {{{1, 1, 1}, 0}, {{0, 0, 2}, 2}, {{0, 0, 0}, -1}};
    for (const Case& c : cases) {
        try {
            intf x = rungcut(Ed, f1, pair_tables::by_offset(p.data(), K, c.w.data()));
            EXPECT_EQ(c.edge, -1);
            EXPECT_EQ(std::vector<int>(x.begin(), x.end()), y);
        } catch (const debug_exception& ex) {
            const std::string want = "p is not convex: its second difference p(d-1) - 2 p(d) + p(d+1) at offset d = -2 "
                                     "is -9 < 0, so its table is not submodular (edge " +
                                     std::to_string(c.edge) + " is the first with a weight above 0)";
            EXPECT_EQ(ex.what(), want);
        }
    }
    EXPECT_EQ(dynamic::block_allocator::global.buffer_count(), 0);
}

// The O(K) form tests of the offset prior against the tests of its K x K table.
TEST(CompactTerms, OffsetFormTestsMatchTheTableTests) {
    Generator gen(4);
    for (int round = 0; round < 2000; ++round) {
        const int K = gen.uniform(2, 9);
        std::vector<int> p(2 * K - 1);
        const int kind = gen.uniform(0, 2);
        for (int d = -(K - 1); d <= K - 1; ++d)
            p[d + K - 1] = kind == 0 ? gen.uniform(0, 3) * std::abs(d) + gen.uniform(-2, 2) * d
                                     : gen.uniform(-3, 3);
        if (kind == 1) p = gen.convex(2 * K - 1, 3);
        std::vector<int> T(static_cast<size_t>(K) * K);
        for (int a = 0; a < K; ++a)
            for (int b = 0; b < K; ++b)
                T[a + K * b] = p[a - b + K - 1];
        long long D1, D2;
        const pair_tables offset = pair_tables::by_offset(p.data(), K, nullptr);
        ASSERT_EQ(shared_table_is_tv(offset, K, D1), table_is_tv(T.data(), K, K, D2)) << round;
        ASSERT_EQ(D1, D2) << round;
        bool submodular = true;
        int first = 0;
        for (int i = 1; i < K && submodular; ++i)
            for (int j = 1; j < K && submodular; ++j)
                if (second_difference(T.data(), K, i, j) > 0) submodular = false;
        for (int d = 2 - K; d <= K - 2; ++d)
            if (p[d + K - 2] - 2 * p[d + K - 1] + p[d + K] < 0) {
                first = d;
                break;
            }
        int d;
        long long second;
        ASSERT_EQ(offset_not_convex(offset, K, d, second), !submodular) << round;
        if (!submodular) {
            EXPECT_EQ(d, first) << round;
        }
        for (int a = 0; a < K; ++a)
            for (int b = 0; b < K; ++b)
                ASSERT_EQ(offset.table(0)[a + offset.d0() * b], T[a + K * b]);
    }
}

// The range check of weighted offsets against its definition: the first vertex whose weight takes a cost
// of its row beyond the int range, whatever the part of D beyond its row.
TEST(CompactTerms, WeightedOffsetsOutOfRange) {
    const int K = 3;
    const std::vector<int> D = {7, 0, 1, -1, -1073741824};
    struct Case {
        std::vector<int> y, s;
    } cases[] = {
        {{0, 0}, {2, 1}},     // rows D[2 .. 4] at weight 2: -2^31 fits
        {{0, 0}, {3, 1}},     // at weight 3 it does not
        {{2, 1}, {1, 2}},     // rows D[0 .. 2] and D[1 .. 3]
        {{1, 2}, {1, 300000000}}, // 7 * 3 * 10^8
        {{1, 1}, {0, 1000000000}},
        {{2}, {INT_MAX}},
        {{0, 0, 0}, {0, 1, 1}},
    };
    for (const Case& c : cases) {
        const int nV = static_cast<int>(c.y.size());
        const unary_terms f1 = unary_terms::by_offset(D.data(), K, c.y.data(), c.s.data(), nV);
        int want = -1;
        for (int v = 0; v < nV && want < 0; ++v)
            for (int k = 0; k < K; ++k) {
                const long long x = static_cast<long long>(c.s[v]) * D[k - c.y[v] + K - 1];
                if (x > INT_MAX || x < INT_MIN) want = v;
            }
        EXPECT_EQ(offset_out_of_range(f1), want) << c.y[0] << " " << c.s[0];
    }
    // Without weights every cost is an entry of D.
    const std::vector<int> y = {0};
    EXPECT_EQ(offset_out_of_range(unary_terms::by_offset(D.data(), K, y.data(), nullptr, 1)), -1);
}

} // namespace
