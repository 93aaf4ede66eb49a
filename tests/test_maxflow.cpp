// The solve from scratch: flow value and minimum cut against an independent max-flow on random networks,
// the state a solve leaves, worked examples, and the refusals of maxflow.

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <random>
#include <vector>

#include "code/debug/except.h"
#include "code/maxflow/graph.h"
#include "tests/maxflow_test_util.h"

using namespace mftest;

template <class G> class MaxflowSolve : public ::testing::Test {};
TYPED_TEST_SUITE(MaxflowSolve, Instances, InstanceNames);

namespace {

// Solves net in a fresh G and checks value, feasibility, the trees left behind and both cuts it reports.
template <class G> void check_solve(const network& net, const char* what) {
    SCOPED_TRACE(what);
    G g(net.n, (int)net.arcs.size(), nullptr);
    build(g, net);
    const long long expected = reference_maxflow(net);
    const long long got = (long long)g.maxflow(false, nullptr);
    ASSERT_EQ(got, expected);
    EXPECT_TRUE(flow_feasible(g, net));
    EXPECT_TRUE(trees_consistent(g));
    EXPECT_EQ(cut_value(net, source_side(g, SOURCE)), expected);
    EXPECT_EQ(cut_value(net, source_side(g, SINK)), expected);

    // Solving the solved graph again pushes nothing and leaves the same cut.
    std::vector<bool> side = source_side(g, SOURCE);
    EXPECT_EQ((long long)g.maxflow(false, nullptr), expected);
    EXPECT_EQ(source_side(g, SOURCE), side);
    EXPECT_TRUE(trees_consistent(g));
}

// A w x h grid with 4-neighbour arcs in both directions and random terminal links.
network grid_network(std::mt19937& rng, int w, int h, int max_cap, int max_term) {
    network net;
    net.n = w * h;
    net.src.assign(net.n, 0);
    net.snk.assign(net.n, 0);
    std::uniform_int_distribution<int> cap(0, max_cap), term(-max_term, max_term);
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            int i = y * w + x, t = term(rng);
            if (t > 0) net.src[i] = t;
            if (t < 0) net.snk[i] = -t;
            if (x + 1 < w) net.arcs.push_back({i, i + 1, cap(rng), cap(rng)});
            if (y + 1 < h) net.arcs.push_back({i, i + w, cap(rng), cap(rng)});
        }
    }
    return net;
}

} // namespace

TYPED_TEST(MaxflowSolve, RandomNetworksMatchReference) {
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> nodes(1, 40);
    for (int round = 0; round < 300; round++) {
        int n = nodes(rng);
        std::uniform_int_distribution<int> arcs(0, 4 * n);
        // Small capacities keep every instance, the one with short arc capacities too, far from overflow.
        network net = random_network(rng, n, arcs(rng), round % 2 ? 100 : 3, round % 3 ? 200 : 5);
        check_solve<TypeParam>(net, ("round " + std::to_string(round)).c_str());
        if (this->HasFatalFailure()) return;
    }
}

TYPED_TEST(MaxflowSolve, GridsMatchReference) {
    std::mt19937 rng(99);
    const int sizes[][2] = {{1, 1}, {2, 1}, {5, 5}, {17, 9}, {30, 30}};
    for (const auto& s : sizes) {
        for (int rep = 0; rep < 3; rep++) {
            network net = grid_network(rng, s[0], s[1], rep == 0 ? 2 : 60, 50);
            check_solve<TypeParam>(net, (std::to_string(s[0]) + "x" + std::to_string(s[1])).c_str());
            if (this->HasFatalFailure()) return;
        }
    }
}

TYPED_TEST(MaxflowSolve, TwoNodeExamples) {
    struct Case {
        int cap;            // of the arc 0->1; node 0 has 5 from the source, node 1 has 3 to the sink
        long long flow;     // result of maxflow
        int tr0, tr1;       // terminal capacities afterwards
        int rcap, rev_rcap; // of the arc 0->1 and its sister afterwards
        termtype side1;     // what_segment(1, SINK)
    };
    // With capacity 4 node 1's sink link saturates: node 1 is orphaned, freed, and then taken into the
    // source tree through the arc that still has capacity 1. With capacity 2 the arc saturates instead.
    const Case cases[] = {{4, 3, 2, 0, 1, 3, SOURCE}, {2, 2, 3, -1, 0, 2, SINK}};
    for (const Case& c : cases) {
        TypeParam g(2, 1, nullptr);
        g.add_node(2);
        g.add_tweights(0, 5, 0);
        g.add_tweights(1, 0, 3);
        g.add_edge(0, 1, c.cap, 0);
        EXPECT_EQ((long long)g.maxflow(), c.flow);
        EXPECT_EQ(g.get_trcap(0), c.tr0);
        EXPECT_EQ(g.get_trcap(1), c.tr1);
        EXPECT_EQ(g.get_rcap(g.get_first_arc()), c.rcap);
        EXPECT_EQ(g.get_rcap(g.get_next_arc(g.get_first_arc())), c.rev_rcap);
        EXPECT_EQ(g.what_segment(0, SINK), SOURCE);
        EXPECT_EQ(g.what_segment(1, SINK), c.side1);
        EXPECT_TRUE(trees_consistent(g));
    }
}

// Node 0 (the root at 1) feeds node 1 through a one-way arc of capacity 1; both saturate in the first
// augmentation after node 1 has already grown. Node 0 is freed while node 1 still waits as an orphan;
// node 1 is then re-attached elsewhere and must have been woken up, since it is the only node that can
// feed node 0 again. The mirrored network checks the same for the sink tree.
TYPED_TEST(MaxflowSolve, FreedOrphanWakesTheNeighbourThatCanFeedIt) {
    const int arcs[][2] = {{0, 1}, {1, 2}, {3, 4}, {4, 1}, {2, 6}, {6, 5}, {3, 7}, {7, 8}, {8, 2}};
    for (bool mirrored : {false, true}) {
        TypeParam g(9, 9, nullptr);
        g.add_node(9);
        const int roots[][2] = {{0, 1}, {3, 10}, {5, -5}};
        for (const auto& r : roots) {
            int t = mirrored ? -r[1] : r[1];
            g.add_tweights(r[0], t > 0 ? t : 0, t < 0 ? -t : 0);
        }
        for (const auto& a : arcs) {
            int cap = a[0] == 0 ? 1 : 5;
            if (mirrored)
                g.add_edge(a[1], a[0], cap, 0);
            else
                g.add_edge(a[0], a[1], cap, 0);
        }
        EXPECT_EQ((long long)g.maxflow(), 5);
        EXPECT_EQ(g.what_segment(0, mirrored ? SOURCE : SINK), mirrored ? SINK : SOURCE);
        EXPECT_TRUE(trees_consistent(g)) << (mirrored ? "sink side" : "source side");
    }
}

TYPED_TEST(MaxflowSolve, WithoutArcsTheResultIsThePrecountedFlow) {
    TypeParam g(6, 0, nullptr);
    g.add_node(6);
    g.add_tweights(0, 5, 2);  // +2, source link 3
    g.add_tweights(1, 1, 4);  // +1, sink link 3
    g.add_tweights(2, 3, 3);  // +3, no link
    g.add_tweights(3, -4, 0); // -4, sink link 4
    g.add_tweights(4, 0, -2); // -2, source link 2
    EXPECT_EQ((long long)g.maxflow(), 2 + 1 + 3 - 4 - 2);
    const termtype expected[] = {SOURCE, SINK, SOURCE, SINK, SOURCE, SOURCE};
    for (int i = 0; i < 6; i++) EXPECT_EQ(g.what_segment(i, SOURCE), expected[i]) << "node " << i;
    EXPECT_EQ(g.what_segment(2, SINK), SINK);
    EXPECT_EQ(g.what_segment(5, SINK), SINK);
    EXPECT_TRUE(trees_consistent(g));
}

TYPED_TEST(MaxflowSolve, EmptyGraph) {
    TypeParam g(0, 0, nullptr);
    EXPECT_EQ((long long)g.maxflow(), 0);
    EXPECT_EQ((long long)g.maxflow(), 0);
}

// The solves of one graph accumulate: flow added between them is counted on top of what was pushed.
TYPED_TEST(MaxflowSolve, PlainSolvesAfterChangesMatchReference) {
    std::mt19937 rng(4242);
    for (int round = 0; round < 40; round++) {
        network net = random_network(rng, 25, 80, 50, 100);
        TypeParam g(net.n, (int)net.arcs.size(), nullptr);
        build(g, net);
        long long total = (long long)g.maxflow();
        ASSERT_EQ(total, reference_maxflow(net));
        std::uniform_int_distribution<int> node(0, net.n - 1), term(0, 60);
        for (int k = 0; k < 5; k++) {
            int i = node(rng);
            long long s = term(rng), t = term(rng);
            g.add_tweights(i, s, t);
            net.src[i] += s;
            net.snk[i] += t;
        }
        ASSERT_EQ((long long)g.maxflow(), reference_maxflow(net)) << "round " << round;
        EXPECT_TRUE(trees_consistent(g));
    }
}

// ---------------------------------------------------------------------------------------------------------
// Refusals

namespace {

void print_error(char* msg) { std::fprintf(stderr, "error callback: %s\n", msg); }
void throw_error(char* msg) { throw debug_exception(msg); }

typedef Graph<int, int, long long> tgraph;

void first_call_reuse(void (*err)(char*)) {
    tgraph g(2, 1, err);
    g.add_node(2);
    g.maxflow(true, nullptr);
}

void list_without_reuse(void (*err)(char*), bool solved_before) {
    tgraph g(2, 1, err);
    g.add_node(2);
    if (solved_before) g.maxflow();
    Block<int> list(16);
    g.maxflow(false, &list);
}

} // namespace

TEST(MaxflowDeathTest, RefusalsCallTheErrorFunctionThenExit) {
    const char* reuse_msg = "error callback: reuse_trees cannot be used in the first call to maxflow\\(\\)!";
    const char* list_msg = "error callback: changed_list cannot be used without reuse_trees!";
    EXPECT_EXIT(first_call_reuse(print_error), ::testing::ExitedWithCode(1), reuse_msg);
    EXPECT_EXIT(list_without_reuse(print_error, false), ::testing::ExitedWithCode(1), list_msg);
    EXPECT_EXIT(list_without_reuse(print_error, true), ::testing::ExitedWithCode(1), list_msg);
    // Without an error function the process ends all the same, silently.
    EXPECT_EXIT(first_call_reuse(nullptr), ::testing::ExitedWithCode(1), "^$");
    EXPECT_EXIT(list_without_reuse(nullptr, true), ::testing::ExitedWithCode(1), "^$");
}

TEST(MaxflowRefusals, ThrowingErrorFunctionTakesThePlaceOfTheExit) {
    struct Case {
        int which;
        const char* msg;
    };
    const Case cases[] = {{0, "reuse_trees cannot be used in the first call to maxflow()!"},
                          {1, "changed_list cannot be used without reuse_trees!"},
                          {2, "changed_list cannot be used without reuse_trees!"}};
    for (const Case& c : cases) {
        try {
            if (c.which == 0)
                first_call_reuse(throw_error);
            else
                list_without_reuse(throw_error, c.which == 2);
            ADD_FAILURE() << "no error for case " << c.which;
        } catch (const debug_exception& e) {
            EXPECT_STREQ(e.what(), c.msg);
        }
    }
    // The graph stays usable after a refusal that threw.
    tgraph g(2, 1, throw_error);
    g.add_node(2);
    g.add_tweights(0, 4, 0);
    g.add_tweights(1, 0, 4);
    g.add_edge(0, 1, 3, 0);
    EXPECT_THROW(g.maxflow(true, nullptr), debug_exception);
    EXPECT_EQ(g.maxflow(), 3);
    EXPECT_EQ(g.maxflow(true, nullptr), 3);
}

#if defined(__SANITIZE_ADDRESS__)
#define RUNGCUT_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RUNGCUT_UNDER_ASAN 1
#endif
#endif

TEST(MaxflowRefusals, ConstructionWithoutMemoryReportsIt) {
#ifdef RUNGCUT_UNDER_ASAN
    GTEST_SKIP() << "the address sanitizer ends the process on an allocation this large";
#else
    try {
        // About 100 GB of nodes: more than the machine's memory, so malloc refuses.
        tgraph g(INT_MAX, 16, throw_error);
        GTEST_SKIP() << "the allocator granted the request";
    } catch (const debug_exception& e) {
        EXPECT_STREQ(e.what(), "Not enough memory!");
    }
#endif
}
