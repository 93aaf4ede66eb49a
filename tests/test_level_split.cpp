// The level path against three references: the chain path, brute force on tiny problems, and a 128-bit
// solver written here that cuts every level of the chain network on its own. Random problems of the class
// have per-label table parts, half-integer c, ties and flat stretches in the data terms, weights 0, loops,
// parallel edges and costs near the limits; problems that narrowly miss a condition must take the chain
// path and stay identical.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <string>
#include <vector>

#include "code/dynamic/block_allocator.h"
#include "code/maxflow/bfs_graph.h"
#include "code/maxflow/level_split.h"
#include "code/maxflow/rungcut.h"
#include "tests/level_problem.h"
#include "tests/test_util.h"

namespace {

using testlevel::brute_force;
using testlevel::cut_every_level;
using testlevel::level_weight;
using testlevel::pair_cap;
using testlevel::Problem;
using testlevel::wide;

std::vector<int> solve(Problem& p, solve_path path, flow_engine engine = flow_engine::automatic,
                       int threads = 1) {
    dynamic::DataSet<int, 2> E(kvec::intn<2>(2, p.nE()), p.E.data());
    dynamic::DataSet<int, 2> f1(kvec::intn<2>(p.K, p.nV), p.f1.data());
    dynamic::DataSet<int, 3> f2(kvec::intn<3>(p.K, p.K, p.shared ? 0 : p.nE()), p.f2.data());
    const pair_tables t =
        p.shared ? pair_tables::shared(p.T.data(), p.K, p.w.data()) : pair_tables::stack(f2);
    intf x = rungcut(E, f1, t, engine, path, threads);
    return std::vector<int>(x.begin(), x.end());
}

bool applies(Problem& p) {
    datastruct::mgraph G;
    testutil::edge_list_mgraph(p.nV, p.E, G);
    dynamic::DataSet<int, 2> f1(kvec::intn<2>(p.K, p.nV), p.f1.data());
    dynamic::DataSet<int, 3> f2(kvec::intn<3>(p.K, p.K, p.shared ? 0 : p.nE()), p.f2.data());
    return level_path_applies(
        G, f1, p.shared ? pair_tables::shared(p.T.data(), p.K, p.w.data()) : pair_tables::stack(f2));
}

// The class condition from its definition, in 128-bit arithmetic.
bool in_class(const Problem& p) {
    if (p.K < 3) return false;
    const wide BOUND = static_cast<wide>(1) << 62;
    for (int e = 0; e < p.nE(); ++e) {
        if (p.shared && p.w[e] == 0) continue;
        const wide D = -pair_cap(p, e);
        if (D > 0) return false;
        for (int i = 1; i < p.K; ++i)
            for (int j = 1; j < p.K; ++j) {
                const wide c =
                    p.table(i, j, e) + p.table(i - 1, j - 1, e) - p.table(i - 1, j, e) - p.table(i, j - 1, e);
                if (c != (i == j ? D : 0)) return false;
            }
        if (-D > PAIR_CAP_MAX) return false;
    }
    wide total = 0;
    for (int v = 0; v < p.nV; ++v) {
        wide caps = 0;
        for (int e = 0; e < p.nE(); ++e)
            if (p.E[2 * e] != p.E[2 * e + 1] && (p.E[2 * e] == v || p.E[2 * e + 1] == v))
                caps += pair_cap(p, e);
        for (int i = 1; i < p.K; ++i) {
            // The magnitudes of the parts of d_v(i), as the bound is stated.
            const size_t c = static_cast<size_t>(p.K) * v;
            wide b = 2 * (static_cast<wide>(p.f1[i + c]) - p.f1[i - 1 + c]);
            b = b < 0 ? -b : b;
            wide W[2] = {0, 0};
            for (int e = 0; e < p.nE(); ++e)
                for (int side = 0; side < 2; ++side) {
                    if (p.E[2 * e + side] != v) continue;
                    const int K = p.K;
                    if (p.shared) {
                        W[side] += p.w[e];
                        continue;
                    }
                    const wide term = side == 0 ? p.table(i, K - 1, e) - p.table(i - 1, K - 1, e) +
                                                      p.table(i, 0, e) - p.table(i - 1, 0, e)
                                                : p.table(K - 1, i, e) - p.table(K - 1, i - 1, e) +
                                                      p.table(0, i, e) - p.table(0, i - 1, e);
                    b += term < 0 ? -term : term;
                }
            if (p.shared) {
                const int K = p.K;
                const wide r =
                    static_cast<wide>(p.T[i + K * (K - 1)]) - p.T[i - 1 + K * (K - 1)] + p.T[i] - p.T[i - 1];
                const wide c2 = static_cast<wide>(p.T[K - 1 + K * i]) - p.T[K - 1 + K * (i - 1)] +
                                p.T[K * i] - p.T[K * (i - 1)];
                b += W[0] * (r < 0 ? -r : r) + W[1] * (c2 < 0 ? -c2 : c2);
            }
            b += caps;
            if (b > BOUND) return false;
            total += b;
            if (total > BOUND) return false;
            if (i > 1 && level_weight(p, v, i) < level_weight(p, v, i - 1)) return false;
        }
    }
    return true;
}

// Random problems of the class. Tables are g(a) + h(b) + p*max(a - b, 0) + r*max(b - a, 0), so c = (p + r) /
// 2 may be a half-integer; f1 is a convex function (ties, flat and linear stretches) minus the per-label
// parts its edges add, so that only the folded data term is convex.
struct Generator {
    std::mt19937 rng;
    explicit Generator(unsigned seed) : rng(seed) {}
    int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

    long long uniform64(long long lo, long long hi) {
        return std::uniform_int_distribution<long long>(lo, hi)(rng);
    }

    // scale: magnitude of the table costs; steps: largest magnitude of a step of the convex data term.
    Problem make(int nV, int nE, int K, bool shared, int scale, long long steps) {
        Problem p;
        p.nV = nV, p.K = K, p.shared = shared;
        for (int e = 0; e < nE; ++e) {
            int s = uniform(0, nV - 1), t = uniform(0, nV - 1);
            const int kind = uniform(0, 9);
            if (kind == 0) t = s;                                           // a loop
            if (kind == 1 && e > 0) s = p.E[2 * e - 2], t = p.E[2 * e - 1]; // a parallel edge
            p.E.push_back(s);
            p.E.push_back(t);
        }
        auto tv_table = [&](int* F) {
            std::vector<int> g(K), h(K);
            for (int a = 0; a < K; ++a)
                g[a] = uniform(-scale, scale), h[a] = uniform(-scale, scale);
            const int pp = uniform(0, scale), rr = uniform(0, 2) ? uniform(0, scale) : 0;
            for (int a = 0; a < K; ++a)
                for (int b = 0; b < K; ++b)
                    F[a + K * b] = g[a] + h[b] + pp * std::max(a - b, 0) + rr * std::max(b - a, 0);
        };
        if (shared) {
            p.T.resize(static_cast<size_t>(K) * K);
            tv_table(p.T.data());
            for (int e = 0; e < nE; ++e)
                p.w.push_back(uniform(0, 3) ? uniform(0, 5) : 0);
        } else {
            p.f2.resize(static_cast<size_t>(K) * K * nE);
            for (int e = 0; e < nE; ++e)
                tv_table(p.f2.data() + static_cast<size_t>(K) * K * e);
        }
        // What the tables add to each vertex's unary part, which f1 takes off again.
        std::vector<wide> per_label(static_cast<size_t>(K) * nV, 0);
        for (int e = 0; e < nE; ++e)
            for (int a = 0; a < K; ++a) {
                per_label[a + static_cast<size_t>(K) * p.E[2 * e]] += p.table(a, 0, e) - p.table(0, 0, e);
                per_label[a + static_cast<size_t>(K) * p.E[2 * e + 1]] += p.table(0, a, e) - p.table(0, 0, e);
            }
        p.f1.resize(static_cast<size_t>(K) * nV);
        const long long limit = (1LL << 31) - (1LL << 24);
        for (int v = 0; v < nV; ++v) {
            // Ascending steps, some equal (ties and linear stretches), 0 for flat ones.
            std::vector<long long> st(K - 1);
            for (long long& x : st)
                x = uniform(0, 4) ? uniform64(-steps, steps) : 0;
            std::sort(st.begin(), st.end());
            for (int k = 1; k < K - 1; ++k)
                if (uniform(0, 3) == 0) st[k] = st[k - 1];
            std::vector<long long> val(K);
            for (;;) {
                val[0] = uniform64(-steps, steps) / 2;
                for (int k = 1; k < K; ++k)
                    val[k] = val[k - 1] + st[k - 1];
                if (std::all_of(val.begin(), val.end(), [&](long long x) { return x > -limit && x < limit; }))
                    break;
                for (long long& x : st)
                    x /= 2;
            }
            for (int k = 0; k < K; ++k)
                p.f1[k + static_cast<size_t>(K) * v] =
                    static_cast<int>(val[k] - per_label[k + static_cast<size_t>(K) * v]);
        }
        return p;
    }
};

TEST(LevelSplit, TinyProblemsMatchBruteForceAndTheChainPath) {
    Generator gen(11);
    int solved = 0;
    for (int round = 0; round < 3000; ++round) {
        const int K = gen.uniform(3, 5), nV = gen.uniform(1, K == 5 ? 4 : 5);
        Problem p = gen.make(nV, gen.uniform(0, 6), K, round % 2 == 1, gen.uniform(0, 6), gen.uniform(0, 4));
        ASSERT_TRUE(in_class(p)) << round;
        ASSERT_TRUE(applies(p)) << round;
        const std::vector<int> want = brute_force(p);
        ASSERT_EQ(solve(p, solve_path::automatic), want) << round;
        ASSERT_EQ(solve(p, solve_path::level_splitting, flow_engine::breadth_first, 3), want) << round;
        ASSERT_EQ(solve(p, solve_path::chain_network), want) << round;
        ASSERT_EQ(cut_every_level(p), want) << round;
        ++solved;
    }
    EXPECT_EQ(dynamic::block_allocator::global.buffer_count(), 0);
    EXPECT_EQ(solved, 3000);
}

// From K = 17 on, the rounds beyond the fourth read their weights from the tables.
TEST(LevelSplit, GridsMatchTheChainPath) {
    Generator gen(5);
    for (int round = 0; round < 60; ++round) {
        const int side = gen.uniform(3, 14), K = round % 4 == 3 ? gen.uniform(17, 40) : gen.uniform(3, 17);
        Problem p =
            gen.make(side * side, 2 * side * side, K, round % 3 == 0, gen.uniform(0, 30), gen.uniform(0, 6));
        ASSERT_TRUE(applies(p)) << round;
        const std::vector<int> want = solve(p, solve_path::chain_network);
        ASSERT_EQ(solve(p, solve_path::level_splitting), want) << round;
        ASSERT_EQ(solve(p, solve_path::chain_network, flow_engine::two_tree), want) << round;
        if (side <= 6) {
            ASSERT_EQ(cut_every_level(p), want) << round;
        }
    }
}

// Costs beyond the chain network's 32-bit terminal range, up to the 2^62 bound: the level path solves them
// exactly where the chain path refuses them.
TEST(LevelSplit, CostsNearTheLimitsAgainstThe128BitReference) {
    Generator gen(23);
    int beyond_chain = 0, refused = 0;
    for (int round = 0; round < 400; ++round) {
        const int K = gen.uniform(3, 6), nV = gen.uniform(1, 7);
        Problem p = gen.make(nV, round % 4 == 0 ? 0 : gen.uniform(0, 8), K, round % 2 == 1, 3,
                             round % 3 == 0 ? 1LL << 20 : 1LL << 32);
        if (p.shared)
            for (int& w : p.w)
                w = gen.uniform(0, 2) ? w : gen.uniform(0, INT_MAX / 4);
        const bool cls = in_class(p);
        ASSERT_EQ(applies(p), cls) << round;
        if (!cls) {
            ++refused;
            continue;
        }
        const std::vector<int> want = cut_every_level(p);
        ASSERT_EQ(solve(p, solve_path::level_splitting), want) << round;
        if (nV <= 5 && K <= 4) {
            ASSERT_EQ(brute_force(p), want) << round;
        }
        const std::string chain = testutil::message_of([&] { solve(p, solve_path::chain_network); });
        if (!chain.empty()) ++beyond_chain;
    }
    EXPECT_GT(beyond_chain, 50);
    EXPECT_GT(refused, 0);
    EXPECT_EQ(dynamic::block_allocator::global.buffer_count(), 0);
}

// A problem just outside the class takes the chain path and is solved (or refused) exactly as before.
TEST(LevelSplit, NarrowMissesTakeTheChainPath) {
    struct Case {
        const char* name;
        void (*spoil)(Problem&);
        const char* forced; // the beginning of the message when the level path is forced
    };
    const Case cases[] = {
        {"one vertex not convex",
         [](Problem& p) {
             // A dip at one label of the last vertex: d decreases there.
             int* Q = p.f1.data() + static_cast<size_t>(p.K) * (p.nV - 1);
             Q[2] = (Q[1] + Q[3]) / 2 + 7;
         },
         "level splitting does not apply: the terminal weights of vertex"},
        {"one table off the form",
         [](Problem& p) {
             if (p.shared)
                 p.T[1 + p.K * 2] += 1;
             else
                 p.f2[p.f2.size() - 2] -= 1;
         },
         "level splitting does not apply: the table of edge"},
        {"one positive diagonal difference",
         [](Problem& p) {
             // T(a, b) = -|a - b| on the last table: D = +2 on the diagonal, not submodular.
             int* F = p.shared ? p.T.data() : p.f2.data() + static_cast<size_t>(p.K) * p.K * (p.nE() - 1);
             for (int a = 0; a < p.K; ++a)
                 for (int b = 0; b < p.K; ++b)
                     F[a + p.K * b] = -std::abs(a - b);
         },
         "level splitting does not apply: the table of edge"},
    };
    Generator gen(3);
    for (const Case& c : cases)
        for (int round = 0; round < 40; ++round) {
            const int side = gen.uniform(2, 8), K = gen.uniform(4, 9);
            Problem p = gen.make(side * side, 2 * side * side, K, round % 2 == 1, gen.uniform(1, 9), 3);
            if (p.shared) p.w[p.nE() - 1] = 2;
            c.spoil(p);
            if (in_class(p)) continue; // the spoiled entry may have been harmless
            ASSERT_FALSE(applies(p)) << c.name << " " << round;
            std::string chain_error, auto_error;
            std::vector<int> chain, automatic;
            chain_error = testutil::message_of([&] { chain = solve(p, solve_path::chain_network); });
            auto_error = testutil::message_of([&] { automatic = solve(p, solve_path::automatic); });
            ASSERT_EQ(auto_error, chain_error) << c.name << " " << round;
            ASSERT_EQ(automatic, chain) << c.name << " " << round;
            const std::string forced = testutil::message_of([&] { solve(p, solve_path::level_splitting); });
            ASSERT_EQ(forced.rfind(c.forced, 0), 0u) << c.name << ": " << forced;
        }
    EXPECT_EQ(dynamic::block_allocator::global.buffer_count(), 0);
}

TEST(LevelSplit, RefusalsOfTheInterface) {
    Generator gen(1);
    Problem p = gen.make(4, 4, 2, false, 3, 3);
    EXPECT_FALSE(applies(p));
    EXPECT_EQ(testutil::message_of([&] { solve(p, solve_path::level_splitting); }),
              "level splitting does not apply: it needs at least 3 labels");
    Problem q = gen.make(4, 4, 5, true, 3, 3);
    EXPECT_EQ(testutil::message_of([&] { solve(q, solve_path::automatic, flow_engine::automatic, 0); }),
              "invalid thread count 0: at least one thread is needed");
    // Without vertices or without edges.
    Problem empty = gen.make(1, 0, 4, false, 3, 3);
    empty.nV = 0;
    empty.f1.clear();
    EXPECT_TRUE(solve(empty, solve_path::level_splitting).empty());
    Problem alone = gen.make(5, 0, 6, true, 3, 3);
    EXPECT_EQ(solve(alone, solve_path::level_splitting), brute_force(alone));
    // A shared table off the form with every weight 0 adds nothing: the class holds.
    Problem zero = gen.make(6, 0, 5, true, 3, 3);
    zero.E = {0, 1, 1, 2, 2, 2, 3, 4};
    zero.w.assign(4, 0);
    zero.T[3] += 5;
    EXPECT_TRUE(applies(zero));
    EXPECT_EQ(solve(zero, solve_path::level_splitting), solve(zero, solve_path::chain_network));
    EXPECT_EQ(dynamic::block_allocator::global.buffer_count(), 0);
}

// The sizing of a stack whose leading tables are known to have the form counts what the full pass counts,
// and the filling builds the same network.
TEST(LevelSplit, SizingFromTheFormMatchesTheFullCount) {
    Generator gen(8);
    for (int round = 0; round < 30; ++round) {
        const int K = gen.uniform(3, 7), nV = gen.uniform(2, 30);
        Problem p = gen.make(nV, gen.uniform(1, 60), K, false, gen.uniform(0, 3), 2);
        datastruct::mgraph G;
        testutil::edge_list_mgraph(p.nV, p.E, G);
        dynamic::DataSet<int, 3> f2(kvec::intn<3>(K, K, p.nE()), p.f2.data());
        const int tv = gen.uniform(0, p.nE());
        // Tables after the prefix are anything, or in every other round submodular but off the form.
        for (size_t k = static_cast<size_t>(K) * K * tv; k < p.f2.size(); ++k) {
            const int a = static_cast<int>(k % K), b = static_cast<int>(k / K % K);
            if (round % 2 == 0)
                p.f2[k] = gen.uniform(0, 2) ? p.f2[k] : gen.uniform(-5, 5);
            else
                p.f2[k] += (a - b) * (a - b);
        }
        std::vector<int> full(static_cast<size_t>(nV) * (K - 1), 0), part(full);
        const chain_network_size a = chain_size(G, pair_tables::stack(f2), K, full.data(), 0);
        const chain_network_size b = chain_size(G, pair_tables::stack(f2), K, part.data(), tv);
        ASSERT_EQ(a.arc_pairs, b.arc_pairs) << round;
        ASSERT_EQ(full, part) << round;
        // And the filling builds the same network, arc for arc, or refuses it alike (the tables after the
        // prefix need not be submodular).
        dynamic::DataSet<int, 2> f1(kvec::intn<2>(K, nV), p.f1.data());
        BfsGraph g[2];
        std::string refusal[2];
        for (int k = 0; k < 2; ++k) {
            g[k].reset(nV * (K - 1));
            chain_size(G, pair_tables::stack(f2), K, g[k].arc_counts(), 0);
            g[k].allocate();
            refusal[k] = testutil::message_of(
                [&] { fill_network(g[k], G, f1, pair_tables::stack(f2), k == 0 ? 0 : tv); });
        }
        ASSERT_EQ(refusal[0], refusal[1]) << round;
        if (!refusal[0].empty()) continue;
        ASSERT_EQ(g[0].get_arc_num(), g[1].get_arc_num()) << round;
        for (int n = 0; n < nV * (K - 1); ++n) {
            ASSERT_EQ(g[0].get_trcap(n), g[1].get_trcap(n)) << round;
            ASSERT_EQ(g[0].first_arc(n), g[1].first_arc(n)) << round;
        }
        for (int x = 0; x < g[0].get_arc_num(); ++x) {
            ASSERT_EQ(g[0].get_head(x), g[1].get_head(x)) << round;
            ASSERT_EQ(g[0].get_rcap(x), g[1].get_rcap(x)) << round;
        }
    }
}

// The form test of one table against its definition in 128 bits, at every magnitude: its 32-bit pass is
// exact only while row 0, column 0 and D * (K - 1) stay within 2^29, so tables cross those bounds in row 0,
// in column 0 and in the interior, on and just off the form, and some wrap around the int range instead of
// saturating (on the form modulo 2^32 only).
TEST(LevelSplit, TableFormTestMatchesItsDefinition) {
    std::mt19937 rng(41);
    auto pick = [&](long long lo, long long hi) {
        return std::uniform_int_distribution<long long>(lo, hi)(rng);
    };
    const long long scales[] = {3, 1LL << 20, (1LL << 29) - 8, 1LL << 29, 1LL << 30, INT_MAX};
    int on_form = 0, off_form = 0;
    for (int round = 0; round < 6000; ++round) {
        const int K = static_cast<int>(pick(2, 12));
        const long long sg = scales[pick(0, 5)], sh = scales[pick(0, 5)], sc = scales[pick(0, 5)] / (K - 1);
        std::vector<long long> g(K), h(K);
        for (int a = 0; a < K; ++a)
            g[a] = pick(-sg, sg) / 2, h[a] = pick(-sh, sh) / 2;
        const long long c = pick(-sc, sc);
        // Row 0 and column 0 may cancel c, so that only the interior grows with it.
        if (pick(0, 2) == 0)
            for (int a = 0; a < K; ++a)
                g[a] -= c * a, h[a] -= c * a;
        // Values beyond the int range are clamped, or wrapped: a wrapped table is on the form modulo 2^32.
        const bool wrap = pick(0, 1);
        std::vector<int> F(static_cast<size_t>(K) * K);
        for (int a = 0; a < K; ++a)
            for (int b = 0; b < K; ++b) {
                const long long x = g[a] + h[b] + c * std::abs(a - b);
                F[a + K * b] =
                    wrap ? static_cast<int>(static_cast<unsigned>(x))
                         : static_cast<int>(std::max<long long>(INT_MIN, std::min<long long>(INT_MAX, x)));
            }
        if (pick(0, 2) == 0) {
            int& x = F[pick(0, K * K - 1)];
            x = static_cast<int>(std::max<long long>(INT_MIN, std::min<long long>(INT_MAX, x + pick(-2, 2))));
        }
        auto at = [&](int a, int b) { return static_cast<wide>(F[a + K * b]); };
        const wide want_D = at(1, 1) + at(0, 0) - at(0, 1) - at(1, 0);
        bool want = true;
        for (int a = 1; a < K; ++a)
            for (int b = 1; b < K; ++b)
                want = want &&
                       at(a, b) + at(a - 1, b - 1) - at(a - 1, b) - at(a, b - 1) == (a == b ? want_D : 0);
        long long D = 0;
        ASSERT_EQ(table_is_tv(F.data(), K, K, D), want) << round;
        ASSERT_EQ(D, static_cast<long long>(want_D)) << round;
        ++(want ? on_form : off_form);
    }
    EXPECT_GT(on_form, 1000);
    EXPECT_GT(off_form, 1000);
}

// From 16384 vertices on a group's network is solved in bands, built afresh, while networks cut on one
// thread start from the residual flow of the rounds before: grids of 200 x 200 mix the two, and priors
// strong and extreme against the data (weights up to 6 * 30 and 6 * 3000) take the two-tree engine in
// more rounds.
TEST(LevelSplitThreads, EveryThreadCountGivesTheSameLabelling) {
    Generator gen(31);
    for (int round = 0; round < 8; ++round) {
        const int side = round < 4 ? 120 : 200, K = round % 4 < 2 ? 16 : 37;
        const int strength = round < 4 ? 1 : round < 6 ? 30 : 3000;
        Problem p = gen.make(side * side, 0, K, round % 2 == 0, 4, 3);
        // A grid, so that the groups are large enough to be split among threads.
        p.E.clear();
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const int v = x + side * y;
                if (x + 1 < side) p.E.insert(p.E.end(), {v, v + 1});
                if (y + 1 < side) p.E.insert(p.E.end(), {v, v + side});
            }
        if (p.shared) {
            p.w.assign(p.nE(), 0);
            for (int& w : p.w)
                w = gen.uniform(0, 6) * strength;
            for (int a = 0; a < K; ++a)
                for (int b = 0; b < K; ++b)
                    p.T[a + K * b] = 3 * std::abs(a - b);
        } else {
            p.f2.resize(static_cast<size_t>(K) * K * p.nE());
            for (int e = 0; e < p.nE(); ++e) {
                const int c = gen.uniform(0, 12) * strength;
                for (int a = 0; a < K; ++a)
                    for (int b = 0; b < K; ++b)
                        p.f2[a + K * (b + static_cast<size_t>(K) * e)] = c * std::abs(a - b);
            }
        }
        ASSERT_TRUE(applies(p)) << round;
        const std::vector<int> want = solve(p, solve_path::level_splitting);
        for (int threads : {2, 3, 8})
            ASSERT_EQ(solve(p, solve_path::automatic, flow_engine::automatic, threads), want) << round;
        if (round % 2 == 0) {
            ASSERT_EQ(solve(p, solve_path::chain_network), want) << round;
        }
    }
    EXPECT_EQ(dynamic::block_allocator::global.buffer_count(), 0);
}

// The class test splits its passes among threads: on a grid large enough for several ranges of tables and
// of vertices, a problem spoiled at one place, late or early, gets the same outcome for every thread count,
// and so does a problem whose weights do not fit the rounds' cache of ints.
TEST(LevelSplitThreads, TheClassTestGivesTheSameOutcomeForEveryThreadCount) {
    struct Case {
        const char* name;
        void (*spoil)(Problem&, int at);
        level_refusal refusal;
        bool cached; // whether a stack's first rounds keep their weights
    };
    const Case cases[] = {
        {"nothing", [](Problem&, int) {}, level_refusal::none, true},
        {"a vertex not convex",
         [](Problem& p, int at) {
             int* Q = p.f1.data() + static_cast<size_t>(p.K) * (at % p.nV);
             Q[2] = (Q[1] + Q[3]) / 2 + 7;
         },
         level_refusal::not_convex, false},
        {"a table off the form",
         [](Problem& p, int at) {
             if (p.shared)
                 p.T[1 + p.K * 2] += 1;
             else
                 p.f2[static_cast<size_t>(p.K) * p.K * (at % p.nE()) + 1 + p.K * 2] += 1;
         },
         level_refusal::table_form, false},
        {"weights beyond an int",
         [](Problem& p, int at) {
             // One step of 2^30 + 8 at the top of one vertex: d exceeds 2^31 there, still convex.
             int* Q = p.f1.data() + static_cast<size_t>(p.K) * (at % p.nV);
             for (int k = 0; k < p.K; ++k)
                 Q[k] = k == p.K - 1 ? (1 << 30) + 8 : 0;
         },
         level_refusal::none, false},
        {"bounds beyond 2^62 in total",
         [](Problem& p, int) {
             // Every vertex's bound is near 2^48: the running total crosses 2^62 at some late vertex.
             for (size_t k = 0; k < p.f1.size(); ++k)
                 p.f1[k] = static_cast<int>(k % p.K) * 2000000;
             if (p.shared) {
                 for (int a = 0; a < p.K; ++a)
                     for (int b = 0; b < p.K; ++b)
                         p.T[a + p.K * b] = (a + b) * 4000000 + std::abs(a - b);
                 p.w.assign(p.nE(), 1 << 20);
             }
         },
         level_refusal::term_range, false},
    };
    Generator gen(41);
    for (const Case& c : cases)
        for (int round = 0; round < 4; ++round) {
            const int side = 190, K = 5;
            const bool shared = round % 2 == 1;
            if (c.refusal == level_refusal::term_range && !shared) continue;
            Problem p = gen.make(side * side, 0, K, shared, 3, 3);
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x) {
                    const int v = x + side * y;
                    if (x + 1 < side) p.E.insert(p.E.end(), {v, v + 1});
                    if (y + 1 < side) p.E.insert(p.E.end(), {v, v + side});
                }
            if (shared) {
                p.w.assign(p.nE(), 2);
                for (int a = 0; a < K; ++a)
                    for (int b = 0; b < K; ++b)
                        p.T[a + K * b] = 3 * std::abs(a - b);
            } else {
                p.f2.resize(static_cast<size_t>(K) * K * p.nE());
                for (int e = 0; e < p.nE(); ++e)
                    for (int a = 0; a < K; ++a)
                        for (int b = 0; b < K; ++b)
                            p.f2[a + K * (b + static_cast<size_t>(K) * e)] =
                                (e % 5) * std::abs(a - b) + a - b;
            }
            // Early (among the first vertices or tables), in the middle, and at the end.
            const int at[4] = {17, p.nV / 2, p.nV - 1, 3 * p.nV / 4};
            c.spoil(p, at[round]);
            datastruct::mgraph G;
            testutil::edge_list_mgraph(p.nV, p.E, G);
            dynamic::DataSet<int, 2> f1(kvec::intn<2>(p.K, p.nV), p.f1.data());
            dynamic::DataSet<int, 3> f2(kvec::intn<3>(p.K, p.K, shared ? 0 : p.nE()), p.f2.data());
            const pair_tables t =
                shared ? pair_tables::shared(p.T.data(), p.K, p.w.data()) : pair_tables::stack(f2);
            level_gather one;
            const level_test want = test_level_path(G, f1, t, &one, 1);
            ASSERT_EQ(want.refusal, c.refusal) << c.name << " " << round;
            if (want.refusal == level_refusal::none && !shared) {
                ASSERT_EQ(one.weights.empty(), !c.cached) << c.name << " " << round;
            }
            for (int threads : {2, 3, 8}) {
                level_gather many;
                const level_test got = test_level_path(G, f1, t, &many, threads);
                ASSERT_EQ(got.refusal, want.refusal) << c.name << " " << round << " " << threads;
                ASSERT_EQ(got.where, want.where) << c.name << " " << round << " " << threads;
                ASSERT_EQ(got.tv_edges, want.tv_edges) << c.name << " " << round << " " << threads;
                if (want.refusal == level_refusal::none) {
                    ASSERT_EQ(many.diagonals, one.diagonals) << c.name << " " << round;
                    ASSERT_EQ(many.weights, one.weights) << c.name << " " << round;
                }
            }
            if (want.refusal == level_refusal::none) {
                const std::vector<int> x = solve(p, solve_path::level_splitting, flow_engine::automatic, 1);
                ASSERT_EQ(solve(p, solve_path::level_splitting, flow_engine::automatic, 8), x) << c.name;
                // The chain path refuses weights beyond an int.
                if (&c == cases && round < 2) {
                    ASSERT_EQ(solve(p, solve_path::chain_network), x) << c.name;
                }
            }
        }
    EXPECT_EQ(dynamic::block_allocator::global.buffer_count(), 0);
}

} // namespace
