/*
 * Builds directed multigraphs from edge tables and checks the per-vertex lists of outgoing and
 * incoming edge numbers against a plain scan of the edges. Small fixed graphs pin down parallel
 * edges, loops, empty graphs and re-initialisation, and random ones repeat the comparison many
 * times. Refusals are turned into message strings, so an expected success is simply the empty
 * string. The last test measures the global block pool, and therefore needs each graph built
 * before it to have released its storage.
 */
#include "code/optim/graph/mgraph.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "code/debug/except.h"
#include "code/dynamic/block_allocator.h"

namespace {

using datastruct::mgraph;
typedef std::vector<std::pair<int, int> > Edges;

// Column e holds edge e, with the source in row 0 and the target in row 1. Both rows are written
// unconditionally, so rows must be at least 2.
dynamic::num_array<int, 2> table(const Edges& edges, int rows = 2) {
    dynamic::num_array<int, 2> A(kvec::mint2(rows, int(edges.size())));
    for (int e = 0; e < int(edges.size()); ++e) {
        A[kvec::mint2(0, e)] = edges[e].first;
        A[kvec::mint2(1, e)] = edges[e].second;
        // No vertex has the number -7, so an extra row mistaken for an endpoint would show up in
        // the comparisons.
        for (int r = 2; r < rows; ++r) A[kvec::mint2(r, e)] = -7;
    }
    return A;
}

std::vector<int> items(const kvec::fixed_vect<int>& l) { return std::vector<int>(l.begin(), l.end()); }

// The message of the debug_exception that f throws, or "" when it throws nothing.
template <class F> std::string thrown(F f) {
    // Only debug_exception is caught; an exception of another type passes through and fails the
    // test.
    try {
        f();
    } catch (const debug_exception& x) {
        return x.what();
    }
    return "";
}

// Checks the whole index against a scan of the edge list: contents, order, exact sizing.
void expect_index_matches(const mgraph& G) {
    // These two are assertions because the loop below indexes both arrays up to nV. A failure
    // leaves only this function, and the calling test carries on.
    ASSERT_EQ(G.out.size(), G.nV());
    ASSERT_EQ(G.in.size(), G.nV());
    int sum_out = 0, sum_in = 0;
    for (int v = 0; v < G.nV(); ++v) {
        std::vector<int> want_out, want_in;
        for (int e = 0; e < G.nE(); ++e) {
            // A loop passes both tests, so it stands in both lists and counts twice in nns: the
            // single edge (2, 2) gives vertex 2 a count of 2.
            if (G.E[e][0] == v) want_out.push_back(e);
            if (G.E[e][1] == v) want_in.push_back(e);
        }
        EXPECT_EQ(items(G.out[v]), want_out) << "out[" << v << "]";
        EXPECT_EQ(items(G.in[v]), want_in) << "in[" << v << "]";
        EXPECT_EQ(G.out[v].capacity(), G.out[v].size());
        EXPECT_EQ(G.in[v].capacity(), G.in[v].size());
        EXPECT_EQ(G.nns(v), int(want_out.size() + want_in.size()));
        sum_out += G.out[v].size();
        sum_in += G.in[v].size();
    }
    // The scan per vertex cannot see an edge whose endpoint lies outside 0..nV-1; the sums can,
    // since such an edge would be in no list and the total would fall short of nE.
    EXPECT_EQ(sum_out, G.nE());
    EXPECT_EQ(sum_in, G.nE());
}

// The lowest e with E[e] = (s, t), or -1.
int first_edge(const Edges& edges, int s, int t) {
    for (int e = 0; e < int(edges.size()); ++e)
        if (edges[e] == std::make_pair(s, t)) return e;
    return -1;
}

const char* const NO_EDGE = "edge does not exist in the graph.";

TEST(Mgraph, ParallelEdgesAndLoop) {
    const Edges edges = {{0, 1}, {0, 1}, {1, 0}, {2, 2}};
    mgraph G;
    G.init(3, table(edges));
    EXPECT_EQ(G.nV(), 3);
    EXPECT_EQ(G.nE(), 4);
    expect_index_matches(G);

    // The lists hold edge numbers, not neighbouring vertices: vertex 1 has out {2} for the edge
    // 1->0 and in {0, 1} for the two parallel edges 0->1.
    struct ListCase { int v; std::vector<int> out, in; };
    const ListCase lists[] = {{0, {0, 1}, {2}}, {1, {2}, {0, 1}}, {2, {3}, {3}}};
    for (const ListCase& c : lists) {
        EXPECT_EQ(items(G.out[c.v]), c.out) << c.v;
        EXPECT_EQ(items(G.in[c.v]), c.in) << c.v;
    }
    EXPECT_EQ(G.nns(0), 3);
    EXPECT_EQ(G.nns(1), 3);
    EXPECT_EQ(G.nns(2), 2);

    // in_edge(s, t) looks for an edge from t to s. For (0, 1), edge gives 0, the lower of the
    // parallel edges 0 and 1, while in_edge gives 2, the edge 1->0.
    struct LookCase { int s, t, edge, in_edge; };  // -1: throws
    // The last two rows use a first vertex just outside 0..2, which must be refused with the same
    // message as a missing edge.
    const LookCase looks[] = {
        {0, 1, 0, 2}, {1, 0, 2, 0}, {2, 2, 3, 3}, {1, 2, -1, -1}, {0, 0, -1, -1},
        {2, 0, -1, -1}, {-1, 0, -1, -1}, {3, 0, -1, -1},
    };
    for (const LookCase& c : looks) {
        SCOPED_TRACE(std::to_string(c.s) + "," + std::to_string(c.t));
        if (c.edge >= 0) {
            EXPECT_EQ(G.edge(c.s, c.t), c.edge);
            EXPECT_EQ(G.out_edge(c.s, c.t), c.edge);
        } else {
            EXPECT_EQ(thrown([&] { G.edge(c.s, c.t); }), NO_EDGE);
            EXPECT_EQ(thrown([&] { G.out_edge(c.s, c.t); }), NO_EDGE);
        }
        if (c.in_edge >= 0)
            EXPECT_EQ(G.in_edge(c.s, c.t), c.in_edge);
        else
            EXPECT_EQ(thrown([&] { G.in_edge(c.s, c.t); }), NO_EDGE);
    }
}

TEST(Mgraph, EmptyGraphs) {
    struct Case { int nV; Edges edges; };
    const Case cases[] = {{0, {}}, {4, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nV);
        mgraph G;
        G.init(c.nV, table(c.edges));
        EXPECT_EQ(G.nE(), 0);
        EXPECT_FALSE(G.E.allocated());
        ASSERT_EQ(G.out.size(), c.nV);
        for (int v = 0; v < c.nV; ++v) {
            EXPECT_EQ(G.nns(v), 0);
            EXPECT_FALSE(G.out[v].allocated());
            EXPECT_FALSE(G.in[v].allocated());
        }
        // s runs one step past the vertex range at both ends. With no vertices the inner loop is
        // empty, so only the second case does lookups.
        for (int s = -1; s <= c.nV; ++s)
            for (int t = 0; t < c.nV; ++t) {
                EXPECT_EQ(thrown([&] { G.edge(s, t); }), NO_EDGE);
                EXPECT_EQ(thrown([&] { G.in_edge(s, t); }), NO_EDGE);
            }
        EXPECT_EQ(G.get_E().size()[1], 0);
    }
}

TEST(Mgraph, ReindexAndTableRoundTrip) {
    // Edges 0 and 3 are equal, edge 5 is their reverse and edge 2 is a loop, so a change of order
    // or a merged duplicate would be noticed.
    const Edges edges = {{3, 1}, {0, 4}, {4, 4}, {3, 1}, {2, 0}, {1, 3}};
    mgraph G;
    G.init(5, table(edges, 3));  // a third row is ignored
    // The first pass checks the index that init built, the next two the one edge_index rebuilds; a
    // rebuild that appended to the old lists would fail here.
    for (int pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE(pass);
        expect_index_matches(G);
        for (int e = 0; e < int(edges.size()); ++e) {
            EXPECT_EQ(G.E[e][0], edges[e].first);
            EXPECT_EQ(G.E[e][1], edges[e].second);
        }
        G.edge_index();
    }
    const dynamic::num_array<int, 2> A = G.get_E();
    ASSERT_EQ(A.size()[0], 2);
    ASSERT_EQ(A.size()[1], int(edges.size()));
    for (int e = 0; e < int(edges.size()); ++e) {
        EXPECT_EQ(A[kvec::mint2(0, e)], edges[e].first);
        EXPECT_EQ(A[kvec::mint2(1, e)], edges[e].second);
    }
    mgraph H;
    H.init(5, A);
    expect_index_matches(H);
    for (int e = 0; e < int(edges.size()); ++e) EXPECT_TRUE(H.E[e] == G.E[e]);
    // The same edges from a plain column-major list of three rows, indexed afterwards.
    const dynamic::num_array<int, 2> B = table(edges, 3);
    mgraph L;
    // The last argument is the distance between consecutive edges in the list: edge 1 starts at
    // element 3, and element 5 is its filler.
    L.set_edges(5, &B[kvec::mint2(0, 0)], int(edges.size()), 3);
    ASSERT_EQ(L.nE(), int(edges.size()));
    L.edge_index();
    expect_index_matches(L);
    for (int e = 0; e < int(edges.size()); ++e) EXPECT_TRUE(L.E[e] == G.E[e]);
}

// A re-init that needs more room than the first one is refused and leaves the record as it was;
// one that fits reuses the storage.
TEST(Mgraph, ReinitWithinFirstCapacity) {
    const Edges first = {{0, 1}, {1, 2}, {2, 0}};
    struct Case { int nV; Edges edges; const char* error; };
    // Vertices and edges are limited separately: the first case has one edge too many, the second
    // one vertex too many although it has a single edge.
    const Case cases[] = {
        {3, {{0, 1}, {1, 2}, {2, 0}, {0, 2}}, "capacity exceeded"},
        {4, {{0, 1}}, "capacity exceeded"},
        {2, {{1, 0}, {1, 1}}, ""},
        {3, {{2, 1}, {1, 0}, {0, 0}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nV);
        mgraph G;
        G.init(3, table(first));
        EXPECT_EQ(thrown([&] { G.init(c.nV, table(c.edges)); }), c.error);
        if (*c.error) {
            EXPECT_EQ(G.nV(), 3);
            ASSERT_EQ(G.nE(), 3);
            for (int e = 0; e < 3; ++e) EXPECT_EQ(G.E[e][0], first[e].first);
        } else {
            EXPECT_EQ(G.nV(), c.nV);
            EXPECT_EQ(G.nE(), int(c.edges.size()));
            // The capacity stays at the 3 edges of the first init even when only two are now
            // stored.
            EXPECT_EQ(G.E.capacity(), 3);
        }
        expect_index_matches(G);
    }
}

TEST(Mgraph, RandomMultigraphsAgainstScan) {
    std::mt19937 rng(12345);
    for (int round = 0; round < 200; ++round) {
        // With at most 9 vertices and up to 30 edges, parallel edges and loops are common; a
        // single vertex makes each edge a loop, and nE may be 0.
        const int nV = std::uniform_int_distribution<int>(1, 9)(rng);
        const int nE = std::uniform_int_distribution<int>(0, 30)(rng);
        std::uniform_int_distribution<int> vertex(0, nV - 1);
        Edges edges(nE);
        for (auto& e : edges) e = {vertex(rng), vertex(rng)};
        SCOPED_TRACE(round);

        mgraph G;
        G.init(nV, table(edges));
        expect_index_matches(G);
        for (int s = 0; s < nV; ++s)
            for (int t = 0; t < nV; ++t) {
                // The arguments are swapped for want_in because in_edge(s, t) finds the lowest
                // edge from t to s.
                const int want = first_edge(edges, s, t), want_in = first_edge(edges, t, s);
                if (want >= 0)
                    EXPECT_EQ(G.edge(s, t), want);
                else
                    EXPECT_EQ(thrown([&] { G.edge(s, t); }), NO_EDGE);
                if (want_in >= 0)
                    EXPECT_EQ(G.in_edge(s, t), want_in);
                else
                    EXPECT_EQ(thrown([&] { G.in_edge(s, t); }), NO_EDGE);
            }

        // Rewriting E in place (same sizes) and re-indexing follows the new edges.
        for (int e = 0; e < nE; ++e) G.E[e] = kvec::intn<2>(vertex(rng), vertex(rng));
        // Assigning to E does not touch the out and in lists, so they must be rebuilt before they
        // are compared with the new edges.
        G.edge_index();
        expect_index_matches(G);
    }
}

// Every block goes back to the pool: repeated re-indexing and a refused re-init do not add to the
// pool's use, and once the graph is gone the pool holds no buffer.
TEST(Mgraph, PoolUseIsStableAndEmptiesOnDestruction) {
    const dynamic::block_allocator& pool = dynamic::block_allocator::global;
    // The pool is shared by the whole process, so the counts below mean something only if it
    // starts without buffers.
    ASSERT_EQ(pool.buffer_count(), 0);
    std::mt19937 rng(7);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        // Round 0 has one vertex and no edges, round 19 has 20 vertices and 57 edges.
        const int nV = 1 + round;
        std::uniform_int_distribution<int> vertex(0, nV - 1);
        Edges edges(3 * round);
        for (auto& e : edges) e = {vertex(rng), vertex(rng)};
        {
            // The inner scope destroys G before the buffer count is read at the end of the round.
            mgraph G;
            G.init(nV, table(edges));
            // The first build's counters stay marked below the vertex arrays until the graph goes;
            // from the first re-index on, the use must not change.
            G.edge_index();
            const long long used = pool.bytes_in_use();
            G.edge_index();
            EXPECT_EQ(pool.bytes_in_use(), used);
            // One vertex more than the first init is enough for the refusal. The table is a
            // temporary inside the lambda, so it is gone before the pool's use is read again.
            EXPECT_EQ(thrown([&] { G.init(nV + 1, table(edges)); }), "capacity exceeded");
            EXPECT_EQ(pool.bytes_in_use(), used);
            G.init(nV, table(edges));
            EXPECT_EQ(pool.bytes_in_use(), used);
        }
        EXPECT_EQ(pool.buffer_count(), 0);
    }
}

}  // namespace
