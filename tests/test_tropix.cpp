// The energy-model functions and the label-chain maximisation of a Gibbs energy: products against their
// definitions, the reduction against brute force and against the integer reduction.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <initializer_list>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "code/dynamic/block_allocator.h"
#include "code/maxflow/alg_maxflow.h"
#include "code/maxflow/rungcut.h"
#include "code/optim/tropix/func.h"
#include "code/optim/tropix/gibbs_energy.h"
#include "tests/test_util.h"

namespace {

using tropix::FINF;
using tropix::pf_matrix;
using tropix::single_func;

typedef tropix::ipf_matrix<dynamic::fixed_array2<double>, double> dense;
typedef tropix::ipair_func<dense> generic;

// Every test must hand all block-allocated memory back.
class Tropix : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(dynamic::block_allocator::global.bytes_in_use(), 0); }
};

single_func vec(std::initializer_list<double> v) {
    single_func f(int(v.size()));
    int k = 0;
    for (double x : v)
        f[k++] = x;
    return f;
}

// A rows x cols matrix from its elements in column-major order.
pf_matrix<double> mat(int rows, int cols, std::initializer_list<double> v) {
    pf_matrix<double> m(kvec::mint2(rows, cols));
    int k = 0;
    for (double x : v)
        m[k++] = x;
    return m;
}

// The pool frees a buffer as soon as it is empty; a block held across a loop of small cases keeps one
// buffer alive, so that the cases do not each pay for a fresh one (costly under the sanitizers).
struct PoolAnchor {
    kvec::fixed_vect<int> block{1};
};

std::vector<double> values(const single_func& f) { return std::vector<double>(f.begin(), f.end()); }

TEST_F(Tropix, SingleFuncExtremaOverRange) {
    // Index 0 lies outside the range and must not be seen; ties go to the first occurrence.
    single_func f = vec({-9, 2, 7, 2, 7, 9});
    f.range = kvec::mint2(1, 5);
    EXPECT_EQ(f.min(), std::make_pair(2.0, 1));
    EXPECT_EQ(f.max(), std::make_pair(7.0, 2));
    for (kvec::mint2 r : {kvec::mint2(0, 0), kvec::mint2(3, 3), kvec::mint2(4, 2)}) {
        f.range = r;
        EXPECT_EQ(testutil::message_of([&] { f.min(); }), "Empty vector, min is undefined");
        EXPECT_EQ(testutil::message_of([&] { f.max(); }), "Empty vector, min is undefined");
    }
    EXPECT_EQ(testutil::message_of([] { single_func().min(); }), "Empty vector, min is undefined");
}

TEST_F(Tropix, ProductsOfTheWorkedExample) {
    // (0,0) = 1, (1,0) = 5, (0,1) = 3, (1,1) = 0.
    const pf_matrix<double> m = mat(2, 2, {1, 5, 3, 0});
    const tropix::pair_func& pf = m;
    const single_func val = vec({0, 1});
    // Each product once through the virtual interface (the matrix's own loops where it has them) and once
    // by a qualified call, which always runs the generic loops.
    typedef void (*call)(const pf_matrix<double>&, single_func&, const single_func&);
    struct Case {
        const char* name;
        call virt, gen;
        std::vector<double> want;
    };
    const Case cases[] = {
        {"max_product",
         [](const pf_matrix<double>& f, single_func& r, const single_func& v) {
             static_cast<const tropix::pair_func&>(f).max_product(r, v);
         },
         [](const pf_matrix<double>& f, single_func& r, const single_func& v) {
             f.generic::max_product(r, v);
         },
         {4, 5}},
        {"max_product_transp",
         [](const pf_matrix<double>& f, single_func& r, const single_func& v) {
             static_cast<const tropix::pair_func&>(f).max_product_transp(r, v);
         },
         [](const pf_matrix<double>& f, single_func& r, const single_func& v) {
             f.generic::max_product_transp(r, v);
         },
         {6, 3}},
        {"min_product",
         [](const pf_matrix<double>& f, single_func& r, const single_func& v) {
             static_cast<const tropix::pair_func&>(f).min_product(r, v);
         },
         [](const pf_matrix<double>& f, single_func& r, const single_func& v) {
             f.generic::min_product(r, v);
         },
         {1, 1}},
        {"min_product_transp",
         [](const pf_matrix<double>& f, single_func& r, const single_func& v) {
             static_cast<const tropix::pair_func&>(f).min_product_transp(r, v);
         },
         [](const pf_matrix<double>& f, single_func& r, const single_func& v) {
             f.generic::min_product_transp(r, v);
         },
         {1, 1}},
    };
    for (const Case& c : cases) {
        single_func r(2), g(2);
        c.virt(m, r, val);
        EXPECT_EQ(values(r), c.want) << c.name;
        c.gen(m, g, val);
        EXPECT_EQ(values(g), c.want) << c.name << " (generic)";
    }
    EXPECT_EQ(pf.Q(1, 0), 5);
    EXPECT_EQ(pf.Q(0, 1), 3);
    EXPECT_EQ(m.q(kvec::mint2(1, 0)), 5);
}

TEST_F(Tropix, ProductsOfAnEmptyValueRangeAreTheNeutralElement) {
    const pf_matrix<double> m = mat(2, 2, {1, 5, 3, 0});
    const tropix::pair_func& pf = m;
    single_func val = vec({0, 1});
    val.range = kvec::mint2(1, 1);
    single_func r = vec({7, 7, 7});
    r.range = kvec::mint2(1, 2); // entries 0 and 2 lie outside and stay 7
    pf.max_product(r, val);
    EXPECT_EQ(values(r), (std::vector<double>{7, -FINF, 7}));
    pf.max_product_transp(r, val);
    EXPECT_EQ(values(r), (std::vector<double>{7, -FINF, 7}));
    m.generic::max_product(r, val);
    EXPECT_EQ(values(r), (std::vector<double>{7, -FINF, 7}));
    pf.min_product(r, val);
    EXPECT_EQ(values(r), (std::vector<double>{7, FINF, 7}));
    pf.min_product_transp(r, val);
    EXPECT_EQ(values(r), (std::vector<double>{7, FINF, 7}));
}

TEST_F(Tropix, MatrixMaxProductsAgreeWithTheGenericLoops) {
    PoolAnchor anchor;
    std::mt19937 rng(2024);
    std::uniform_int_distribution<int> ext(1, 6), small(-20, 20);
    for (int round = 0; round < 500; ++round) {
        const int rows = ext(rng), cols = ext(rng);
        pf_matrix<double> m(kvec::mint2(rows, cols));
        for (int k = 0; k < rows * cols; ++k)
            m[k] = small(rng) / 4.0;
        const bool transp = round % 2 == 1;
        // max_product: result over rows, val over columns; max_product_transp the other way round.
        const int nr = transp ? cols : rows, nv = transp ? rows : cols;
        auto range = [&](int n) {
            int a = std::uniform_int_distribution<int>(0, n)(rng),
                b = std::uniform_int_distribution<int>(0, n)(rng);
            if (a > b) std::swap(a, b);
            return kvec::mint2(a, b); // may be empty
        };
        single_func val(nv), want(nr, 99), got(nr, 99);
        for (int k = 0; k < nv; ++k)
            val[k] = small(rng);
        val.range = range(nv);
        want.range = got.range = range(nr);
        if (transp) {
            m.generic::max_product_transp(want, val);
            static_cast<const tropix::pair_func&>(m).max_product_transp(got, val);
        } else {
            m.generic::max_product(want, val);
            static_cast<const tropix::pair_func&>(m).max_product(got, val);
        }
        ASSERT_EQ(values(got), values(want)) << "round " << round;
    }
}

// A pair function that answers only Q and leaves get_matrix to the do-nothing default.
struct q_only : tropix::pair_func {
    const pf_matrix<double>* m = nullptr;
    double Q(int i, int j) const override { return m->q(i, j); }
    void max_product(single_func&, const single_func&) const override {}
    void max_product_transp(single_func&, const single_func&) const override {}
    void min_product(single_func&, const single_func&) const override {}
    void min_product_transp(single_func&, const single_func&) const override {}
};

TEST_F(Tropix, GetMatrixCopiesTheLeadingBlock) {
    const pf_matrix<double> big = mat(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    pf_matrix<double> m(kvec::mint2(2, 2));
    static_cast<const tropix::pair_func&>(big).get_matrix(&m);
    EXPECT_EQ(std::vector<double>(m.begin(), m.end()), (std::vector<double>{1, 2, 4, 5}));

    // A function below ipair_func that does not override get_matrix leaves the target unchanged.
    q_only b;
    b.m = &big;
    std::fill(m.begin(), m.end(), -7.0);
    static_cast<const tropix::pair_func&>(b).get_matrix(&m);
    EXPECT_EQ(std::vector<double>(m.begin(), m.end()), (std::vector<double>(4, -7.0)));
}

TEST_F(Tropix, MatrixCopiesAreIndependent) {
    pf_matrix<double> a = mat(2, 3, {1, 2, 3, 4, 5, 6});
    pf_matrix<double> b(a);
    b.q(1, 2) = -1;
    EXPECT_EQ(a.q(1, 2), 6);
    EXPECT_EQ(b.size(), kvec::mint2(2, 3));
    pf_matrix<double> c;
    EXPECT_EQ(c.size(), kvec::mint2(0, 0));
    c = b;
    EXPECT_EQ(c.q(1, 2), -1);
    EXPECT_EQ(c.q(0, 1), 3);
}

// A pair function that is not a matrix: attraction -w*|i - j|, supermodular for w >= 0.
struct attraction : tropix::ipair_func<attraction> {
    double w = 0;
    double q(int i, int j) const { return -w * std::abs(i - j); }
};

// A Gibbs energy with its own matrices, built from plain integer data.
struct Model {
    tropix::gibbs_energy E;

    Model(int nV, int K, const std::vector<std::pair<int, int>>& edges) {
        const int nE = int(edges.size());
        E.G._nV = nV;
        E.G.E.resize(nE, kvec::mint2(0, 0));
        for (int e = 0; e < nE; ++e)
            E.G.E[e] = kvec::mint2(edges[e].first, edges[e].second);
        E.G.edge_index();
        E.maxK = K;
        E.f1.resize(nV, single_func(K));
        E.F2.resize(nE, pf_matrix<double>(kvec::mint2(K, K)));
        E.f2.resize(nE, nullptr);
        for (int e = 0; e < nE; ++e)
            E.f2[e] = &E.F2[e];
    }
    void set_unary(int v, std::initializer_list<double> x) {
        int k = 0;
        for (double y : x)
            E.f1[v][k++] = y;
    }
    void set_pair(int e, std::initializer_list<double> colmajor) {
        int k = 0;
        for (double y : colmajor)
            E.F2[e][k++] = y;
    }
};

// Solves with both engines, which must agree on the labelling or on the refusal; throws the refusal.
std::vector<int> solve(Model& m) {
    std::vector<int> x[2];
    std::string err[2];
    const flow_engine engines[2] = {flow_engine::two_tree, flow_engine::breadth_first};
    for (int k = 0; k < 2; ++k) {
        try {
            intf y = alg_maxflow(m.E, engines[k]);
            x[k].assign(y.begin(), y.end());
        } catch (const std::exception& e) {
            err[k] = e.what();
        }
    }
    EXPECT_EQ(x[0], x[1]);
    EXPECT_EQ(err[0], err[1]);
    if (!err[0].empty()) throw debug_exception(err[0]);
    return x[0];
}

TEST_F(Tropix, ModelWithoutVerticesIsNotRead) {
    tropix::gibbs_energy E;
    E.maxK = -3;
    E.G.E.resize(2, kvec::mint2(5, 7)); // edges with no vertices and no pair functions
    EXPECT_EQ(alg_maxflow(E).size(), 0);
}

TEST_F(Tropix, OneLabel) {
    Model m(3, 1, {{0, 1}, {1, 2}, {2, 2}});
    m.set_unary(0, {5});
    m.set_unary(1, {-2});
    EXPECT_EQ(solve(m), (std::vector<int>{0, 0, 0}));
    // The scale scan still runs, so an empty range still fails.
    m.E.f1[2].range = kvec::mint2(0, 0);
    EXPECT_EQ(testutil::message_of([&] { solve(m); }), "Empty vector, min is undefined");
}

TEST_F(Tropix, InvalidLabelCountIsRefused) {
    Model m(2, 1, {});
    m.E.maxK = 0;
    EXPECT_EQ(testutil::message_of([&] { solve(m); }), "invalid label count 0: the model needs maxK >= 1");
}

TEST_F(Tropix, TruncationOfNegativeSecondDifferences) {
    // Vertex 0 prefers label 1 by 1 (so mult is about 4194304); the pair function of the edge (0, 1) has
    // the single second difference D at (1, 1).
    struct Case {
        double D;
        std::string error;
    };
    const Case cases[] = {
        {0.0, ""},
        {-1e-8, ""},   // D*mult about -0.04: truncated to 0, no arc and no error
        {-2.0e-7, ""}, // about -0.84
        {-4.8e-7, "negative capacity at edge 0=(0,1)"}, // about -2
        {-1.0, "negative capacity at edge 0=(0,1)"},
    };
    for (const Case& c : cases) {
        Model m(2, 2, {{0, 1}});
        m.set_unary(0, {0, 1});
        m.set_pair(0, {0, 0, 0, c.D});
        EXPECT_EQ(testutil::message_of([&] { solve(m); }), c.error) << c.D;
        if (c.error.empty()) {
            EXPECT_EQ(solve(m), (std::vector<int>{1, 0})) << c.D;
        }
    }
}

TEST_F(Tropix, NegativeCapacityNamesEdgeAndNodes) {
    // K = 3, nV = 2: vertex 0 owns nodes 0, 1 and vertex 1 nodes 2, 3. Edge 1 = (1, 0) has its first
    // negative second difference at (i, j) = (2, 1): nodes u(1, 2) = 3 and u(0, 1) = 0.
    Model m(2, 3, {{0, 1}, {1, 0}});
    m.set_unary(0, {0, 1, 2});
    // Column-major: element (i, j) at i + 3*j; D(1, 1) = 0, D(1, 2) = 1, D(2, 1) = -1, D(2, 2) = 0.
    m.set_pair(1, {0, 0, 0, 0, 0, -1, 0, 1, 0});
    EXPECT_EQ(testutil::message_of([&] { solve(m); }), "negative capacity at edge 1=(3,0)");
}

TEST_F(Tropix, AllScannedValuesZero) {
    // No unary values and only modular pair functions: the scanned range is 0, yet the first differences
    // of the pair functions decide the labelling.
    Model m(3, 3, {{0, 1}, {1, 2}});
    m.set_pair(0, {0, 1, 2, -3, -2, -1, 0, 1, 2});    // Q(i, j) = i - 3*[j == 1]
    m.set_pair(1, {0, -2, -4, 1, -1, -3, 1, -1, -3}); // Q(i, j) = -2i + [j >= 1]
    // Vertex 0 gains i: label 2. Vertex 1 loses 3 at label 1 and gains -2 per level: label 0.
    // Vertex 2 gains 1 from label 1 on, the lower label wins the tie: 1.
    EXPECT_EQ(solve(m), (std::vector<int>{2, 0, 1}));

    Model zero(2, 3, {{0, 1}});
    EXPECT_EQ(solve(zero), (std::vector<int>{0, 0}));
}

TEST_F(Tropix, OutOfRangeCostsAreRefused) {
    struct Case {
        const char* name;
        void (*build)(Model&);
        std::string error;
    };
    const Case cases[] = {
        {"infinite pair value",
         [](Model& m) {
             m.set_pair(0, {0, 0, -FINF, 0});
         },
         "cost not finite at edge 0"},
        {"infinite unary value",
         [](Model& m) {
             m.set_unary(1, {0, FINF});
         },
         "cost not finite at vertex 1"},
        {"unscaled first differences beyond int",
         // Scale 4194304 from the unary range; the pair function's first differences of 1000 do not fit.
         [](Model& m) {
             m.set_unary(0, {0, 1});
             m.set_pair(0, {0, 1000, 0, 1000});
         },
         "cost too large at vertex 0: its accumulated terminal capacity exceeds the 32-bit range"},
        {"accumulated weight beyond int",
         [](Model& m) {
             m.set_unary(0, {0, 1});
             m.set_pair(0, {0, 200, 0, 200});
             m.set_pair(1, {0, 200, 0, 200});
         },
         "cost too large at vertex 0: its accumulated terminal capacity exceeds the 32-bit range"},
        {"too small a range",
         [](Model& m) {
             m.set_unary(0, {0, 1e-310});
         },
         "cost range 1e-310 of the model cannot be scaled to the network's integers"},
        {"too wide a range",
         [](Model& m) {
             m.set_unary(0, {-1e308, 1e308});
         },
         "cost range inf of the model cannot be scaled to the network's integers"},
    };
    for (const Case& c : cases) {
        Model m(2, 2, {{0, 1}, {0, 1}});
        c.build(m);
        EXPECT_EQ(testutil::message_of([&] { solve(m); }), c.error) << c.name;
    }
}

TEST_F(Tropix, CutThroughALabelChainIsRefused) {
    // Q(i, j) = r(i) with r = (0, -100, 100) at scale 4194304: the weights of vertex 0's two levels are far
    // beyond the chain capacity, and the cheapest cut would separate them the wrong way round.
    Model m(2, 3, {{0, 1}});
    m.set_unary(1, {0, 1, 1});
    m.set_pair(0, {0, -100, 100, 0, -100, 100, 0, -100, 100});
    EXPECT_EQ(testutil::message_of([&] { solve(m); }),
              "costs too large: the minimum cut crosses the label chain of vertex 0; cost "
              "differences must stay well below 536870912");
}

// A random problem in integers: unary values and supermodular pair tables (or attraction weights).
struct Problem {
    int K = 1, nV = 1;
    std::vector<std::pair<int, int>> edges;
    std::vector<int> f1;    // K x nV
    std::vector<int> f2;    // K x K x nE, column-major tables
    std::vector<int> att;   // per edge: attraction weight, or -1 for a table
    std::vector<bool> bare; // per edge with a table: handed over through Q alone

    int Q(int e, int a, int b) const {
        return att[e] >= 0 ? -att[e] * std::abs(a - b) : f2[a + K * (b + K * e)];
    }
    long long energy(const std::vector<int>& x) const {
        long long s = 0;
        for (int v = 0; v < nV; ++v)
            s += f1[x[v] + K * v];
        for (int e = 0; e < int(edges.size()); ++e)
            s += Q(e, x[edges[e].first], x[edges[e].second]);
        return s;
    }
};

Problem random_problem(std::mt19937& rng) {
    Problem p;
    p.K = std::uniform_int_distribution<int>(1, 4)(rng);
    const int maxV = p.K <= 2 ? 7 : (p.K == 3 ? 5 : 4);
    p.nV = std::uniform_int_distribution<int>(1, maxV)(rng);
    const int nE = std::uniform_int_distribution<int>(0, 6)(rng);
    std::uniform_int_distribution<int> vert(0, p.nV - 1), un(-4, 4), bound(-3, 3), pick(0, 3);
    for (int e = 0; e < nE; ++e) {
        const int s = vert(rng);
        // Loops, parallel and opposite edges all occur.
        const int t = pick(rng) == 0 ? s : vert(rng);
        p.edges.push_back({s, t});
    }
    p.f1.resize(p.K * p.nV);
    for (int& q : p.f1)
        q = un(rng);
    // The unary values span exactly [-4, 4] (or [0, 4] with a single value), and every second difference
    // lies in [0, 3]: the scale is a power of two, so every scaled value is an exact integer.
    const int n1 = int(p.f1.size());
    const int hi = std::uniform_int_distribution<int>(0, n1 - 1)(rng);
    p.f1[hi] = 4;
    if (n1 > 1) p.f1[(hi + std::uniform_int_distribution<int>(1, n1 - 1)(rng)) % n1] = -4;
    p.f2.assign(p.K * p.K * nE, 0);
    p.att.assign(nE, -1);
    p.bare.assign(nE, false);
    for (int e = 0; e < nE; ++e) {
        if (pick(rng) == 0) { // attraction's second differences are 2w on the diagonal, 0 elsewhere
            p.att[e] = std::uniform_int_distribution<int>(0, 1)(rng);
            continue;
        }
        p.bare[e] = pick(rng) == 0;
        std::vector<int> d(p.K * p.K, 0), row(p.K), col(p.K);
        for (int a = 0; a < p.K; ++a)
            row[a] = bound(rng), col[a] = bound(rng);
        for (int i = 1; i < p.K; ++i)
            for (int j = 1; j < p.K; ++j)
                d[i + p.K * j] = pick(rng) == 0 ? std::uniform_int_distribution<int>(1, 3)(rng) : 0;
        for (int a = 0; a < p.K; ++a)
            for (int b = 0; b < p.K; ++b) {
                int s = row[a] + col[b];
                for (int i = 1; i <= a; ++i)
                    for (int j = 1; j <= b; ++j)
                        s += d[i + p.K * j];
                p.f2[a + p.K * (b + p.K * e)] = s;
            }
    }
    return p;
}

// The component-wise minimum of all maximisers, which is itself a maximiser for supermodular problems.
std::vector<int> brute_smallest_maximiser(const Problem& p) {
    std::vector<int> x(p.nV, 0), best(p.nV, p.K);
    long long emax = LLONG_MIN;
    while (true) {
        const long long en = p.energy(x);
        if (en > emax) {
            emax = en;
            best = x;
        } else if (en == emax) {
            for (int v = 0; v < p.nV; ++v)
                best[v] = std::min(best[v], x[v]);
        }
        int v = 0;
        while (v < p.nV && ++x[v] == p.K)
            x[v++] = 0;
        if (v == p.nV) break;
    }
    EXPECT_EQ(p.energy(best), emax) << "the maximisers do not form a lattice";
    return best;
}

// The network is created for exactly the pairs its construction adds: it never grows, and the count
// leaves out the pairs whose scaled second difference truncates to 0, which the bound
// (K-1)^2*nE + (K-2)*nV would reserve.
TEST_F(Tropix, NetworkIsSizedByTheExactPairCount) {
    PoolAnchor anchor;
    std::mt19937 rng(4711);
    for (int round = 0; round < 500; ++round) {
        const Problem p = random_problem(rng);
        const int nE = int(p.edges.size()), K = p.K;
        Model m(p.nV, K, p.edges);
        std::vector<attraction> att(nE);
        for (int v = 0; v < p.nV; ++v)
            for (int k = 0; k < K; ++k)
                m.E.f1[v][k] = p.f1[k + K * v];
        for (int e = 0; e < nE; ++e) {
            if (p.att[e] >= 0) {
                att[e].w = p.att[e];
                m.E.f2[e] = &att[e];
            } else {
                for (int k = 0; k < K * K; ++k)
                    m.E.F2[e][k] = p.f2[k + K * K * e];
            }
        }
        const double mult = alg_scale_factor(m.E);
        const chain_network_size n = alg_network_size(m.E, mult);
        EXPECT_EQ(n.nodes, p.nV * (K - 1));
        EXPECT_LE(n.arc_pairs, (K - 1) * (K - 1) * nE + std::max(K - 2, 0) * p.nV);
        tgraph g(n.nodes, n.arc_pairs, err_func);
        g.add_node(n.nodes);
        tgraph::arc* first = g.get_first_arc();
        alg_fill_network(g, m.E, mult);
        EXPECT_EQ(g.get_first_arc(), first) << "round " << round;
        EXPECT_EQ(g.get_arc_num(), 2 * n.arc_pairs) << "round " << round;
    }

    struct Case {
        const char* name;
        double d; // the one second difference of edge 0's function at (1, 1)
        int pairs;
    } cases[] = {
        {"only chain pairs", 0, 6},
        {"truncated to 0 after scaling", 0.1, 6},
        {"one pairwise pair", 1000, 7},
    };
    for (const Case& c : cases) {
        Model m(3, 4, {{0, 1}, {1, 2}});
        m.set_unary(0, {0, 1e6, 0, 0});
        std::vector<double> t(16, 0.0);
        for (int b = 1; b < 4; ++b)
            for (int a = 1; a < 4; ++a)
                t[a + 4 * b] = c.d;
        for (int k = 0; k < 16; ++k)
            m.E.F2[0][k] = t[k];
        const chain_network_size n = alg_network_size(m.E, alg_scale_factor(m.E));
        EXPECT_EQ(n.arc_pairs, c.pairs) << c.name;
        EXPECT_EQ(solve(m).size(), 3u);
    }
}

// The limits that remain are those of the actual network, named with its counts.
TEST_F(Tropix, NetworkBeyondTheIntRangeIsRefused) {
    struct Case {
        int nV, K;
        const char* error;
    } cases[] = {
        {1 << 20, 4096,
         "problem too large: nV*(K-1) = 4293918720 network nodes exceed the int range 2147483647"},
        {1 << 16, 1 << 15,
         "problem too large: the network's 2147352576 arc pairs need twice as many arcs, beyond the int "
         "range "
         "2147483647"},
    };
    for (const Case& c : cases) {
        tropix::gibbs_energy E;
        E.G._nV = c.nV;
        E.maxK = c.K;
        EXPECT_EQ(testutil::message_of([&] { alg_network_size(E, 1.0); }), c.error);
    }
}

TEST_F(Tropix, SmallestMaximiserMatchesBruteForceAndIntegerReduction) {
    PoolAnchor anchor;
    std::mt19937 rng(31337);
    for (int round = 0; round < 2000; ++round) {
        const Problem p = random_problem(rng);
        const int nE = int(p.edges.size()), K = p.K;
        Model m(p.nV, K, p.edges);
        std::vector<attraction> att(nE);
        std::vector<q_only> bare(nE);
        for (int v = 0; v < p.nV; ++v)
            for (int k = 0; k < K; ++k)
                m.E.f1[v][k] = p.f1[k + K * v];
        for (int e = 0; e < nE; ++e) {
            if (p.att[e] >= 0) {
                att[e].w = p.att[e];
                m.E.f2[e] = &att[e];
            } else {
                for (int k = 0; k < K * K; ++k)
                    m.E.F2[e][k] = p.f2[k + K * K * e];
                if (p.bare[e]) {
                    bare[e].m = &m.E.F2[e];
                    m.E.f2[e] = &bare[e];
                }
            }
        }
        const std::vector<int> got = solve(m);
        ASSERT_EQ(got, brute_smallest_maximiser(p))
            << "round " << round << " K=" << K << " nV=" << p.nV << " nE=" << nE;

        // The same network from the negated, scaled integer costs.
        const int mult = p.K * p.nV > 1 ? 524288 : 1048576;
        std::vector<int> f1(K * p.nV), f2(K * K * nE);
        for (int k = 0; k < K * p.nV; ++k)
            f1[k] = -mult * p.f1[k];
        for (int e = 0; e < nE; ++e)
            for (int a = 0; a < K; ++a)
                for (int b = 0; b < K; ++b)
                    f2[a + K * (b + K * e)] = -mult * p.Q(e, a, b);
        dynamic::DataSet<int, 2> F1(kvec::intn<2>(K, p.nV), f1.data());
        dynamic::DataSet<int, 3> F2(kvec::intn<3>(K, K, nE), f2.data());
        intf y = rungcut(m.E.G, F1, F2);
        ASSERT_EQ(got, std::vector<int>(y.begin(), y.end())) << "round " << round;
    }
}

} // namespace
