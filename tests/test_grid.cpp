/*
 * Checks grid building, greedy colouring and the labelling solver by comparing each with a slower
 * computation written independently here. Graphs come either from create_grid or from fill, which
 * stores a given edge list and then builds the index. The edge order matters throughout: grids are
 * compared edge by edge, and the pair costs of a labelling problem are stored by edge number.
 * Small problems are solved by trying every labelling, while larger ones compare the two rungcut
 * overloads with each other. Several tests also read the global allocator's byte count before and
 * after, so that memory not given back shows up.
 */
#include "code/optim/graph/mgraph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "code/data/dataset.h"
#include "code/debug/except.h"
#include "code/dynamic/block_allocator.h"
#include "code/maxflow/rungcut.h"

namespace {

using datastruct::mgraph;
typedef std::vector<std::pair<int, int> > Edges;
typedef dynamic::fixed_array1<int, dynamic::array_allocator<int> > int_array;

// Runs f and returns the message of a debug_exception, or an empty string if f returned normally,
// so a table of cases can use "" for success. Exceptions of other types pass through and fail the
// test.
template <class F> std::string thrown(F f) {
    try {
        f();
    } catch (const debug_exception& x) {
        return x.what();
    }
    return "";
}

// Keeps the edges in index order, so comparing two results also compares how the edges are
// numbered.
Edges edges_of(const mgraph& G) {
    Edges r;
    for (int e = 0; e < G.nE(); ++e) r.push_back({G.E[e][0], G.E[e][1]});
    return r;
}

// Turns a run-time size into the fixed-length vector that create_grid takes; s must hold at least
// D entries.
template <int D> kvec::intn<D> box(const std::vector<int>& s) {
    kvec::intn<D> r;
    for (int k = 0; k < D; ++k) r[k] = s[k];
    return r;
}

// Reference vertex number: column-major folds from the last index, row-major from the first.
int number(const std::vector<int>& i, const std::vector<int>& s, bool row_major) {
    const int D = int(s.size());
    int n = 0;
    // For size (3, 4) and position (1, 2), row-major gives 1 * 4 + 2 = 6 and column-major gives 2
    // * 3 + 1 = 7.
    if (row_major)
        for (int k = 0; k < D; ++k) n = n * s[k] + i[k];
    else
        for (int k = D - 1; k >= 0; --k) n = n * s[k] + i[k];
    return n;
}

// Reference grid: per dimension, every lower end in lexicographic order, joined to its successor.
Edges reference_grid(const std::vector<int>& s, bool row_major) {
    const int D = int(s.size());
    Edges r;
    for (int k = 0; k < D; ++k) {
        std::vector<int> cc = s;
        // The last layer along k has no successor, so the box of lower ends is one shorter in that
        // dimension and ++j[k] below stays inside the grid.
        cc[k] -= 1;
        std::vector<int> i(D, 0);
        bool any = true;
        // A dimension of extent 1 leaves no lower ends along it. The loop body adds an edge before
        // it advances, so an empty box has to be ruled out first.
        for (int d = 0; d < D; ++d) any = any && cc[d] > 0;
        while (any) {
            std::vector<int> j = i;
            ++j[k];
            r.push_back({number(i, s, row_major), number(j, s, row_major)});
            // Counts like an odometer with the last index fastest: a full index returns to 0 and
            // carries to the one before it. A carry out of index 0 leaves d at -1, which ends the
            // walk.
            int d = D - 1;
            while (d >= 0 && ++i[d] == cc[d]) i[d--] = 0;
            any = d >= 0;
        }
    }
    return r;
}

// Rebuilds both edge lists of every vertex by scanning all edges, so the index must list edges in
// ascending order, and a loop must appear in both the out and the in list of its vertex.
void expect_index_matches(const mgraph& G) {
    ASSERT_EQ(G.out.size(), G.nV());
    ASSERT_EQ(G.in.size(), G.nV());
    for (int v = 0; v < G.nV(); ++v) {
        std::vector<int> want_out, want_in;
        for (int e = 0; e < G.nE(); ++e) {
            if (G.E[e][0] == v) want_out.push_back(e);
            if (G.E[e][1] == v) want_in.push_back(e);
        }
        EXPECT_EQ(std::vector<int>(G.out[v].begin(), G.out[v].end()), want_out);
        EXPECT_EQ(std::vector<int>(G.in[v].begin(), G.in[v].end()), want_in);
        // Equal capacity and size mean that each list was given exactly the room it needs.
        EXPECT_EQ(G.out[v].capacity(), G.out[v].size());
        EXPECT_EQ(G.in[v].capacity(), G.in[v].size());
    }
}

TEST(Grid, WorkedExamples2D) {
    struct Case { bool row_major; int vertex_12; Edges first; };
    // The order of the edges follows the coordinates and is the same in both layouts; only the
    // vertex numbers differ. Lower ends (0,0), (0,1), (0,2), (0,3), (1,0) are vertices 0, 3, 6, 9,
    // 1 in column-major and 0, 1, 2, 3, 4 in row-major.
    const Case cases[] = {
        {false, 7, {{0, 1}, {3, 4}, {6, 7}, {9, 10}, {1, 2}}},
        {true, 6, {{0, 4}, {1, 5}, {2, 6}, {3, 7}, {4, 8}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row_major);
        mgraph G;
        if (c.row_major)
            G.create_grid<2, true>(kvec::mint2(3, 4));
        else
            G.create_grid<2, false>(kvec::mint2(3, 4));
        EXPECT_EQ(G.nV(), 12);
        // Dimension 0 gives 2 * 4 = 8 edges and dimension 1 gives 3 * 3 = 9.
        EXPECT_EQ(G.nE(), 17);
        EXPECT_EQ(G.E.capacity(), 17);
        const Edges E = edges_of(G);
        EXPECT_EQ(Edges(E.begin(), E.begin() + 5), c.first);
        // Along dimension 0, lower ends run over (0..1) x (0..3) row-major: edge 6 starts at (1, 2).
        EXPECT_EQ(E[6].first, c.vertex_12);
        // One step along dimension 0 skips a whole row of 4 in row-major but only one vertex in
        // column-major: 6 leads to 10, 7 to 8.
        EXPECT_EQ(E[6].second, c.vertex_12 + (c.row_major ? 4 : 1));
        expect_index_matches(G);
    }
}

// Dimension and layout are template arguments, so callers name each combination and must pass a
// size with exactly D entries.
template <int D, bool ord> void check_grid(const std::vector<int>& s) {
    SCOPED_TRACE(::testing::Message() << "D=" << D << " row_major=" << ord << " size=" << s[0] << ","
                                      << (D > 1 ? s[1] : 0) << "," << (D > 2 ? s[2] : 0));
    mgraph G;
    G.create_grid<D, ord>(box<D>(s));
    int nV = 1;
    for (int x : s) nV *= x;
    const Edges want = reference_grid(s, ord);
    EXPECT_EQ(G.nV(), nV);
    EXPECT_EQ(edges_of(G), want);
    EXPECT_EQ(G.E.capacity(), int(want.size()));
    expect_index_matches(G);
}

TEST(Grid, AgainstNeighbourEnumeration) {
    const std::vector<std::vector<int> > sizes1 = {{1}, {2}, {7}};
    const std::vector<std::vector<int> > sizes2 = {{1, 1}, {1, 5}, {4, 1}, {3, 4}, {5, 2}};
    const std::vector<std::vector<int> > sizes3 = {{1, 1, 1}, {2, 3, 4}, {4, 1, 3}, {1, 5, 1}, {3, 3, 2}};
    for (const auto& s : sizes1) {
        check_grid<1, false>(s);
        check_grid<1, true>(s);
    }
    for (const auto& s : sizes2) {
        check_grid<2, false>(s);
        check_grid<2, true>(s);
    }
    for (const auto& s : sizes3) {
        check_grid<3, false>(s);
        check_grid<3, true>(s);
    }
}

TEST(Grid, SingleVertex) {
    mgraph G, H;
    G.create_grid<1, false>(kvec::intn<1>(1));
    H.create_grid<1, true>(kvec::intn<1>(1));
    for (const mgraph* g : {&G, &H}) {
        EXPECT_EQ(g->nV(), 1);
        EXPECT_EQ(g->nE(), 0);
        EXPECT_EQ(g->nns(0), 0);
    }
}

// A refused size leaves the record as constructed.
TEST(Grid, InvalidSize) {
    struct Case { int D; std::vector<int> s; };
    // A check on the product alone would miss some of these: {-2, -2} multiplies to 4, and 65536 *
    // 65536 is 2^32, which wraps to 0 in 32 bits. 2000 cubed is 8 * 10^9, also beyond a 32-bit
    // int.
    const Case cases[] = {
        {1, {0}}, {1, {-3}}, {2, {3, 0}}, {2, {0, 3}}, {2, {-2, -2}},
        {3, {2, 0, 2}}, {3, {2, 2, -1}}, {2, {65536, 65536}}, {3, {2000, 2000, 2000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.D);
        for (bool ord : {false, true}) {
            mgraph G;
            std::string err;
            if (c.D == 1)
                err = ord ? thrown([&] { G.create_grid<1, true>(box<1>(c.s)); })
                          : thrown([&] { G.create_grid<1, false>(box<1>(c.s)); });
            else if (c.D == 2)
                err = ord ? thrown([&] { G.create_grid<2, true>(box<2>(c.s)); })
                          : thrown([&] { G.create_grid<2, false>(box<2>(c.s)); });
            else
                err = ord ? thrown([&] { G.create_grid<3, true>(box<3>(c.s)); })
                          : thrown([&] { G.create_grid<3, false>(box<3>(c.s)); });
            EXPECT_EQ(err, "invalid size");
            // The size has to be refused before the vertex count, the edge list or the index is
            // touched.
            EXPECT_EQ(G.nV(), 0);
            EXPECT_FALSE(G.E.allocated());
            EXPECT_EQ(G.out.size(), 0);
        }
    }
}

// A record that was used is refused before anything changes: its edges and index stay as they were.
TEST(Grid, UsedRecordIsRefused) {
    // prepare brings the record into a used state, build tries to make a second grid in it, and
    // error is the expected message, empty where the second build must succeed.
    struct Case {
        const char* name;
        void (*prepare)(mgraph&);
        void (*build)(mgraph&);
        const char* error;
    };
    // The first two cases are refused because edges are present, even where the new box needs none
    // or just as many (17 for both 3 x 4 and 4 x 3). Once the edges are cleared, a box may fit the
    // old room. In the last case the 6 edges of a chain of 7 fit where 7 edges were, but 7
    // vertices do not fit an index made for 6.
    const Case cases[] = {
        {"edges present, box without edges",
         [](mgraph& G) { G.create_grid<2, false>(kvec::mint2(3, 4)); },
         [](mgraph& G) { G.create_grid<1, false>(kvec::intn<1>(1)); }, "fixed_array1 capacity exceeded"},
        {"edges present, box of as many edges",
         [](mgraph& G) { G.create_grid<2, false>(kvec::mint2(3, 4)); },
         [](mgraph& G) { G.create_grid<2, true>(kvec::mint2(4, 3)); }, "fixed_array1 capacity exceeded"},
        {"edge list too small",
         [](mgraph& G) { G.create_grid<1, true>(kvec::intn<1>(3)); },
         [](mgraph& G) { G.create_grid<2, false>(kvec::mint2(3, 4)); },
         "reallocation of fixed_array1 is not allowed"},
        {"edges removed, smaller box",
         [](mgraph& G) {
             G.create_grid<1, true>(kvec::intn<1>(3));
             G.E.clear();
         },
         [](mgraph& G) { G.create_grid<1, false>(kvec::intn<1>(2)); }, ""},
        {"edges removed, index too small",
         [](mgraph& G) {
             G.create_grid<2, true>(kvec::mint2(2, 3));
             G.E.clear();
         },
         [](mgraph& G) { G.create_grid<1, false>(kvec::intn<1>(7)); }, "capacity exceeded"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Read before the inner block and compared after it, when both records are destroyed, so a
        // refused build must not leave memory behind.
        const long long used = dynamic::block_allocator::global.bytes_in_use();
        {
            mgraph G;
            c.prepare(G);
            const mgraph before = G;
            EXPECT_EQ(thrown([&] { c.build(G); }), c.error);
            // An empty message marks the case that succeeds, where the record must now hold the
            // new chain of two vertices and one edge.
            if (*c.error) {
                EXPECT_EQ(G.nV(), before.nV());
                ASSERT_EQ(G.nE(), before.nE());
                for (int e = 0; e < G.nE(); ++e) EXPECT_TRUE(G.E[e] == before.E[e]);
                ASSERT_EQ(G.out.size(), before.out.size());
                for (int v = 0; v < G.nV(); ++v) EXPECT_EQ(G.nns(v), before.nns(v));
            } else {
                EXPECT_EQ(G.nV(), 2);
                EXPECT_EQ(G.nE(), 1);
            }
        }
        EXPECT_EQ(dynamic::block_allocator::global.bytes_in_use(), used);
    }
}

// Expects a newly constructed G. The index is derived from the vertex count and the edges, so
// edge_index has to come last.
void fill(mgraph& G, int nV, const Edges& edges) {
    G._nV = nV;
    G.E.resize(int(edges.size()), kvec::intn<2>(0, 0));
    for (int e = 0; e < int(edges.size()); ++e) G.E[e] = kvec::intn<2>(edges[e].first, edges[e].second);
    G.edge_index();
}

std::vector<int> colour(const mgraph& G, int* count) {
    // One extra element, set to 99, stands behind the last vertex to show a write past nV. It also
    // keeps the array non-empty for a graph without vertices.
    int_array c(G.nV() + 1, 99);
    // Taken after c exists, so the comparison covers only what greedy_coloring itself allocates.
    const long long used = dynamic::block_allocator::global.bytes_in_use();
    *count = G.greedy_coloring(c);
    EXPECT_EQ(dynamic::block_allocator::global.bytes_in_use(), used) << "working arrays not returned";
    EXPECT_EQ(c[G.nV()], 99) << "wrote past nV";
    return std::vector<int>(c.begin(), c.begin() + G.nV());
}

TEST(GreedyColouring, WorkedExamples) {
    struct Case { const char* name; int nV; Edges edges; std::vector<int> want; int count; };
    // In the path, vertex 1 has degree 2 and is coloured first, with 0; both ends then see 0 and
    // open colour 1. In the triangle all degrees tie, so the vertices are coloured in number
    // order.
    const Case cases[] = {
        {"path", 3, {{0, 1}, {1, 2}}, {1, 0, 1}, 2},
        {"triangle", 3, {{0, 1}, {1, 2}, {0, 2}}, {0, 1, 2}, 3},
        {"no edges", 4, {}, {0, 0, 0, 0}, 1},
        {"no vertices", 0, {}, {}, 0},
        // Vertex 3 sees colour 0 on vertex 2 and may take 1 or 2: it takes the higher.
        {"two free colours", 4, {{0, 1}, {1, 2}, {0, 2}, {3, 2}}, {1, 2, 0, 2}, 3},
        {"loop does not block", 2, {{0, 0}}, {0, 0}, 1},
        {"parallel edges", 2, {{0, 1}, {1, 0}}, {0, 1}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mgraph G;
        fill(G, c.nV, c.edges);
        int count = -1;
        EXPECT_EQ(colour(G, &count), c.want);
        EXPECT_EQ(count, c.count);
    }
}

// Independent statement of the rule: by decreasing degree (ties by vertex), the highest colour
// unused by coloured neighbours, else a new one.
std::vector<int> reference_colouring(int nV, const Edges& edges, int* count) {
    std::vector<int> deg(nV, 0), order(nV), c(nV, -1);
    // A loop adds 2 to its vertex's degree and parallel edges count separately, which affects the
    // order of colouring.
    for (const auto& e : edges) ++deg[e.first], ++deg[e.second];
    for (int v = 0; v < nV; ++v) order[v] = v;
    // Ties are broken by vertex number, so no two elements compare equal and the unstable
    // std::sort has just one possible result.
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        return deg[a] != deg[b] ? deg[a] > deg[b] : a < b;
    });
    int n = 0;
    for (int v : order) {
        std::vector<bool> used(n, false);
        for (const auto& e : edges) {
            // Neighbours without a colour are still at -1 and are skipped. That includes v itself,
            // so a loop does not block any colour.
            if (e.first == v && c[e.second] >= 0) used[c[e.second]] = true;
            if (e.second == v && c[e.first] >= 0) used[c[e.first]] = true;
        }
        int pick = -1;
        for (int k = n - 1; k >= 0 && pick < 0; --k)
            if (!used[k]) pick = k;
        // If every colour is taken, or none exists yet, v gets the old n as its colour and n grows
        // by one.
        c[v] = pick >= 0 ? pick : n++;
    }
    *count = n;
    return c;
}

// Compares with the reference and then checks the colouring directly, so a mistake shared by both
// computations would still be noticed.
void expect_proper_reference_colouring(const mgraph& G) {
    const Edges edges = edges_of(G);
    int count = -1, want_count = -1;
    const std::vector<int> c = colour(G, &count);
    EXPECT_EQ(c, reference_colouring(G.nV(), edges, &want_count));
    EXPECT_EQ(count, want_count);
    for (const auto& e : edges) {
        // Both ends of a loop are the same vertex and cannot differ in colour.
        if (e.first != e.second) {
            EXPECT_NE(c[e.first], c[e.second]);
        }
    }
    for (int x : c) {
        EXPECT_GE(x, 0);
        EXPECT_LT(x, count);
    }
}

TEST(GreedyColouring, RandomGraphsAndGridsAreProper) {
    std::mt19937 rng(2024);
    for (int round = 0; round < 150; ++round) {
        SCOPED_TRACE(round);
        // At least one vertex is needed, or the range 0 to nV - 1 below would be invalid. Up to 40
        // edges on at most 12 vertices bring in loops and parallel edges.
        const int nV = std::uniform_int_distribution<int>(1, 12)(rng);
        const int nE = std::uniform_int_distribution<int>(0, 40)(rng);
        std::uniform_int_distribution<int> vertex(0, nV - 1);
        Edges edges(nE);
        for (auto& e : edges) e = {vertex(rng), vertex(rng)};
        mgraph G;
        fill(G, nV, edges);
        expect_proper_reference_colouring(G);
    }
    {
        mgraph G;
        G.create_grid<2, false>(kvec::mint2(7, 5));
        expect_proper_reference_colouring(G);
    }
    {
        mgraph G;
        G.create_grid<3, true>(kvec::intn<3>(3, 4, 2));
        expect_proper_reference_colouring(G);
    }
    {
        mgraph G;
        G.create_grid<1, true>(kvec::intn<1>(6));
        expect_proper_reference_colouring(G);
    }
}

// A labelling problem on a graph: f1 is K x nV, f2 is K x K x nE, column-major.
struct Problem {
    int K, nV;
    Edges edges;
    std::vector<int> f1, f2;

    // The first end's label a runs fastest, then b, then the edge: with K = 3, the entry for a =
    // 1, b = 2, e = 4 is 1 + 3 * (2 + 12) = 43.
    int f2_at(int a, int b, int e) const { return f2[a + K * (b + K * e)]; }
    long long energy(const std::vector<int>& x) const {
        long long s = 0;
        for (int v = 0; v < nV; ++v) s += f1[x[v] + K * v];
        for (int e = 0; e < int(edges.size()); ++e) s += f2_at(x[edges[e].first], x[edges[e].second], e);
        return s;
    }
};

// Submodular tables: a weighted |a-b| (optionally squared) plus random row and column terms.
Problem random_problem(const mgraph& G, int K, int cost, std::mt19937& rng) {
    Problem p;
    p.K = K;
    p.nV = G.nV();
    p.edges = edges_of(G);
    std::uniform_int_distribution<int> c(0, cost), w(0, 3);
    for (int i = 0; i < K * p.nV; ++i) p.f1.push_back(c(rng));
    for (int e = 0; e < G.nE(); ++e) {
        // The weight is 0 to 3, where 0 leaves only the row and column terms. The low bit of a
        // second draw decides whether the distance is squared.
        const int we = w(rng), sq = w(rng) & 1;
        std::vector<int> g(K), h(K);
        // A row term depends on a alone and a column term on b alone, so both cancel in f(a,b) +
        // f(a+1,b+1) - f(a+1,b) - f(a,b+1) and the table stays submodular.
        for (int k = 0; k < K; ++k) g[k] = c(rng), h[k] = c(rng);
        // b is the outer loop and a the inner one, so that push_back fills the table in the order
        // f2_at reads it.
        for (int b = 0; b < K; ++b)
            for (int a = 0; a < K; ++a) {
                const int d = a > b ? a - b : b - a;
                p.f2.push_back(we * (sq ? d * d : d) + g[a] + h[b]);
            }
    }
    return p;
}

// p must have been made from this G: the third extent of f2 is G.nE(), and its tables are matched
// to edges by number.
std::vector<int> solve_graph(mgraph& G, Problem& p) {
    dynamic::DataSet<int, 2> f1(kvec::mint2(p.K, p.nV), p.f1.data());
    dynamic::DataSet<int, 3> f2(kvec::intn<3>(p.K, p.K, G.nE()), p.f2.data());
    intf x = rungcut(G, f1, f2);
    return std::vector<int>(x.begin(), x.end());
}

std::vector<int> solve_table(Problem& p) {
    std::vector<int> E;
    // Lays the ends out as a 2 x nE column-major table, one column per edge: edges (0,1) and (3,4)
    // become 0, 1, 3, 4.
    for (const auto& e : p.edges) E.push_back(e.first), E.push_back(e.second);
    const int nE = int(p.edges.size());
    dynamic::DataSet<int, 2> Et(kvec::mint2(2, nE), E.data());
    dynamic::DataSet<int, 2> f1(kvec::mint2(p.K, p.nV), p.f1.data());
    dynamic::DataSet<int, 3> f2(kvec::intn<3>(p.K, p.K, nE), p.f2.data());
    intf x = rungcut(Et, f1, f2);
    return std::vector<int>(x.begin(), x.end());
}

// The smallest minimiser at every vertex, by enumerating every labelling.
std::vector<int> brute_force_lower_minimiser(const Problem& p, long long* best) {
    // low starts at K, above every valid label. The first labelling tried is all zeros, whose
    // energy is already in best, so it enters through the tie branch and replaces each K.
    std::vector<int> x(p.nV, 0), low(p.nV, p.K);
    *best = p.energy(x);
    for (;;) {
        const long long en = p.energy(x);
        if (en < *best) {
            *best = en;
            // A strictly better labelling discards the minimum gathered from earlier ties. Equal
            // ones are merged vertex by vertex, so (0, 2) and (1, 1) give (0, 1), which is itself
            // a minimiser when the energy is submodular.
            low = x;
        } else if (en == *best) {
            for (int v = 0; v < p.nV; ++v) low[v] = std::min(low[v], x[v]);
        }
        // Steps to the next labelling with vertex 0 changing fastest; a carry past the last vertex
        // means that all K^nV have been tried.
        int v = 0;
        while (v < p.nV && ++x[v] == p.K) x[v++] = 0;
        if (v == p.nV) break;
    }
    return low;
}

TEST(GridReduction, MultigraphOverloadMatchesEdgeTable) {
    std::mt19937 rng(99);
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        mgraph G;
        // The 30 vertices with 4 labels have 4^30 labellings, too many to enumerate, so this test
        // only compares the two overloads and the label range, alternating between the layouts.
        if (round % 2)
            G.create_grid<2, true>(kvec::mint2(6, 5));
        else
            G.create_grid<2, false>(kvec::mint2(6, 5));
        Problem p = random_problem(G, 4, 20, rng);
        const std::vector<int> x = solve_graph(G, p);
        EXPECT_EQ(x, solve_table(p));
        ASSERT_EQ(int(x.size()), 30);
        for (int l : x) {
            EXPECT_GE(l, 0);
            EXPECT_LT(l, 4);
        }
    }
}

TEST(GridReduction, SmallGridsAgainstBruteForce) {
    std::mt19937 rng(5);
    for (int round = 0; round < 16; ++round) {
        SCOPED_TRACE(round);
        mgraph G;
        if (round < 12)
            G.create_grid<2, false>(kvec::mint2(3, 3));
        else
            G.create_grid<3, true>(kvec::intn<3>(2, 2, 2));
        // Small costs make ties, which the lower cut has to break towards the smaller labels.
        Problem p = random_problem(G, 3, round % 3 == 0 ? 2 : 9, rng);
        long long best = 0;
        // At most 3^9 = 19683 labellings are tried here, for the 3 x 3 grid; the 2 x 2 x 2 grid
        // has 3^8 = 6561.
        const std::vector<int> want = brute_force_lower_minimiser(p, &best);
        const std::vector<int> x = solve_graph(G, p);
        EXPECT_EQ(x, want);
        // want is merged from several labellings when there are ties, so the energy is checked
        // separately to show that the result really reaches the minimum.
        EXPECT_EQ(p.energy(x), best);
    }
}

}  // namespace
