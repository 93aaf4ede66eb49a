// The flow network's store: construction floors, growth of the node and arc arrays (with re-basing of the
// links when an array moves), node and arc creation, terminal capacities, accessors and reset.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "code/maxflow/graph.h"
#include "tests/maxflow_test_util.h"

using mftest::Instances;
using mftest::InstanceNames;

// The fixture holds no state: each test builds its own graph, and each body runs once per graph
// type in Instances.
template <class G> class GraphStore : public ::testing::Test {};
TYPED_TEST_SUITE(GraphStore, Instances, InstanceNames);

TYPED_TEST(GraphStore, ConstructionFloorsAndNodeGrowth) {
    TypeParam g(0, 0, nullptr);
    EXPECT_EQ(g.get_node_num(), 0);
    EXPECT_EQ(g.get_arc_num(), 0);
    // Asking for no room still gives 16 nodes and 32 arcs, so growth by half has something to work
    // from.
    EXPECT_EQ(g.get_node_capacity(), 16);
    EXPECT_EQ(g.get_arc_capacity(), 32);

    for (int k = 0; k < 16; k++) EXPECT_EQ(g.add_node(1), k);
    EXPECT_EQ(g.get_node_capacity(), 16);
    EXPECT_EQ(g.add_node(1), 16);
    // Growth adds half the old capacity: 16 + 8 = 24. It comes with the 17th node, not when the
    // 16th fills the array.
    EXPECT_EQ(g.get_node_capacity(), 24);
    EXPECT_EQ(g.get_node_num(), 17);

    // A batch larger than the growth step is given exactly the room it needs.
    EXPECT_EQ(g.add_node(100), 17);
    // Half again would give 24 + 12 = 36, too little for 17 + 100 nodes, so the capacity becomes
    // exactly 117.
    EXPECT_EQ(g.get_node_capacity(), 117);
}

TYPED_TEST(GraphStore, ArcGrowthKeepsCapacityEven) {
    struct Case {
        int edge_num_max;
        std::vector<int> capacities; // arc capacity after each growth
    };
    // Each edge takes two arcs, so 17 edges ask for 34, while 0 and 16 both end at the floor of
    // 32. Growth adds half, rounded up to an even number so that a pair of arcs fits whole: 34 +
    // 17 = 51 becomes 52, then 52 + 26 = 78.
    const Case cases[] = {{0, {32, 48, 72}}, {16, {32, 48, 72}}, {17, {34, 52, 78}}};
    for (const Case& c : cases) {
        TypeParam g(2, c.edge_num_max, nullptr);
        g.add_node(2);
        std::vector<int> seen{g.get_arc_capacity()};
        while ((int)seen.size() < (int)c.capacities.size()) {
            g.add_edge(0, 1, 1, 0);
            // The edge that made the array grow has already stored its two arcs, hence the 2 taken
            // off to get the count before the call, for example 34 - 2 = 32.
            if (g.get_arc_capacity() != seen.back()) {
                // Growth happens only when the array is full.
                EXPECT_EQ(g.get_arc_num() - 2, seen.back());
                seen.push_back(g.get_arc_capacity());
            }
        }
        EXPECT_EQ(seen, c.capacities) << "edge_num_max " << c.edge_num_max;
    }
}

TYPED_TEST(GraphStore, AddNodeBatchIsZeroFilled) {
    TypeParam g(3, 3, nullptr);
    EXPECT_EQ(g.add_node(3), 0);
    // Node 1 gets a capacity before the second batch, so the check at the end shows that
    // zero-filling the new nodes leaves earlier ones alone.
    g.add_tweights(1, 4, 0);
    EXPECT_EQ(g.add_node(5), 3);
    EXPECT_EQ(g.get_node_num(), 8);
    for (int i = 3; i < 8; i++) {
        typename TypeParam::node* v = g.get_node(i);
        EXPECT_EQ(v->first, nullptr);
        EXPECT_EQ(v->tr_cap, 0);
        EXPECT_EQ(v->parent, nullptr);
        EXPECT_EQ(v->next, nullptr);
        EXPECT_EQ(v->is_marked, 0u);
        EXPECT_EQ(v->is_in_changed_list, 0u);
        EXPECT_EQ(v->is_saved, 0u);
    }
    EXPECT_EQ(g.get_trcap(1), 4);
}

TYPED_TEST(GraphStore, AddTweightsCancelsCommonPart) {
    typedef typename mftest::caps<TypeParam>::term_cap T;
    // The remainder of earlier calls joins the new capacities before the smaller side is
    // cancelled: a positive one adds to the source side, a negative one to the sink side. From 4,
    // the step {0, 6} compares 4 with 6, leaving -2 and adding 4 to the flow. The next step {5, 0}
    // compares 5 with 2, leaving 3 and adding 2. Negative capacities follow the same rule: {-4, 0}
    // leaves -4 and adds -4.
    struct Step {
        T cap_source, cap_sink;
        T tr_cap;     // afterwards
        T flow_added; // by this call
    };
    struct Case {
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {{{7, 3, 4, 3}, {0, 6, -2, 4}, {5, 0, 3, 2}}},
        {{{-4, 0, -4, -4}}},
        {{{0, 5, -5, 0}, {5, 0, 0, 5}, {2, 2, 0, 2}}},
        {{{3, 0, 3, 0}, {0, -2, 5, -2}, {1, 9, -3, 6}}},
    };
    for (const Case& c : cases) {
        TypeParam g(1, 0, nullptr);
        g.add_node(1);
        T flow = 0;
        for (const Step& s : c.steps) {
            g.add_tweights(0, s.cap_source, s.cap_sink);
            flow += s.flow_added;
            EXPECT_EQ(g.get_trcap(0), s.tr_cap);
        }
        // Without arcs the solve pushes nothing: its result is the precounted flow.
        EXPECT_EQ(g.maxflow(), flow);
    }
}

TYPED_TEST(GraphStore, ArcsInCreationOrderAndListsNewestFirst) {
    TypeParam g(3, 0, nullptr);
    g.add_node(3);
    g.add_edge(0, 1, 5, 2);
    // One edge makes two neighbouring arcs: the forward one with the first capacity, then its
    // sister running back with the second.
    typename TypeParam::arc* a = g.get_first_arc();
    typename TypeParam::arc* b = g.get_next_arc(a);
    int i, j;
    g.get_arc_ends(a, i, j);
    EXPECT_EQ(i, 0);
    EXPECT_EQ(j, 1);
    EXPECT_EQ(g.get_rcap(a), 5);
    g.get_arc_ends(b, i, j);
    EXPECT_EQ(i, 1);
    EXPECT_EQ(j, 0);
    EXPECT_EQ(g.get_rcap(b), 2);
    EXPECT_EQ(g.get_arc_num(), 2);
    EXPECT_EQ(a->sister, b);
    EXPECT_EQ(b->sister, a);

    g.add_edge(0, 2, 1, 0);
    typename TypeParam::arc* c = g.get_next_arc(b);
    // A new arc goes to the front of its tail's list, so node 0 now lists c before a, although the
    // array holds a first.
    EXPECT_EQ(g.get_node(0)->first, c);
    EXPECT_EQ(c->next, a);
    EXPECT_EQ(a->next, nullptr);

    // Setting a residual capacity changes this arc alone; the sister keeps its 2, and balancing
    // the pair is left to the caller.
    g.set_rcap(a, 9);
    EXPECT_EQ(g.get_rcap(a), 9);
    EXPECT_EQ(g.get_rcap(b), 2);
    g.set_trcap(2, -3);
    EXPECT_EQ(g.get_trcap(2), -3);
}

// Growing both arrays many times from the floor must keep every link pointing into the current arrays.
TYPED_TEST(GraphStore, GrowthRebasesLinks) {
    std::mt19937 rng(7);
    TypeParam g(0, 0, nullptr);
    std::vector<std::pair<int, int>> ends;
    std::uniform_int_distribution<int> cap(0, 20);
    for (int round = 0; round < 40; round++) {
        // Adding 1, 2 and 3 nodes in turn gives 79 nodes after 40 rounds, and 280 edges give 560
        // arcs, so both arrays outgrow their floors several times while links already exist.
        g.add_node(1 + round % 3);
        std::uniform_int_distribution<int> node(0, g.get_node_num() - 1);
        for (int k = 0; k < 7; k++) {
            // Both ends may be the same node. Such a loop puts both its arcs in one list, which is
            // why the degree count below adds one for each end.
            int i = node(rng), j = node(rng);
            g.add_edge(i, j, cap(rng), cap(rng));
            ends.push_back({i, j});
        }
    }
    ASSERT_EQ(g.get_arc_num(), 2 * (int)ends.size());
    typename TypeParam::arc* a = g.get_first_arc();
    std::vector<int> out_degree(g.get_node_num(), 0);
    for (const auto& e : ends) {
        int i, j;
        g.get_arc_ends(a, i, j);
        EXPECT_EQ(i, e.first);
        EXPECT_EQ(j, e.second);
        EXPECT_EQ(a->sister, g.get_next_arc(a));
        EXPECT_EQ(a->sister->sister, a);
        out_degree[e.first]++;
        out_degree[e.second]++;
        // Two steps skip the sister and land on the next edge's forward arc. After the last edge
        // this is one past the end and is not read.
        a = g.get_next_arc(g.get_next_arc(a));
    }
    for (int v = 0; v < g.get_node_num(); v++) {
        int d = 0;
        for (typename TypeParam::arc* x = g.get_node(v)->first; x; x = x->next) {
            // The sister's head is the tail of x, so this catches an arc hung in the wrong node's
            // list; the count afterwards catches lost or repeated ones.
            EXPECT_EQ(x->sister->head, g.get_node(v));
            d++;
        }
        EXPECT_EQ(d, out_degree[v]) << "node " << v;
    }
}

TYPED_TEST(GraphStore, WhatSegmentOfFreeNodeIsTheDefault) {
    TypeParam g(4, 1, nullptr);
    g.add_node(4);
    g.add_tweights(0, 3, 0);
    g.add_tweights(1, 0, 3);
    g.maxflow();
    // The default passed here is the opposite of the expected side, so the answer must come from
    // the solve. Nodes 2 and 3 have no capacity and no arcs, belong to neither side, and return
    // the default, which is SOURCE when omitted.
    EXPECT_EQ(g.what_segment(0, SINK), SOURCE);
    EXPECT_EQ(g.what_segment(1, SOURCE), SINK);
    EXPECT_EQ(g.what_segment(2, SOURCE), SOURCE);
    EXPECT_EQ(g.what_segment(2, SINK), SINK);
    EXPECT_EQ(g.what_segment(3), SOURCE);
}

TYPED_TEST(GraphStore, ResetEmptiesAndKeepsRoom) {
    TypeParam g(0, 0, nullptr);
    g.add_node(40);
    for (int k = 0; k < 30; k++) g.add_edge(k, k + 1, 2, 1);
    g.add_tweights(0, 9, 0);
    g.add_tweights(39, 0, 9);
    // Equal capacities cancel at once into 4 units of precounted flow. The zero result after the
    // reset shows that this total is cleared along with the nodes and arcs.
    g.add_tweights(5, 4, 4);
    g.maxflow();
    int node_room = g.get_node_capacity(), arc_room = g.get_arc_capacity();

    g.reset();
    EXPECT_EQ(g.get_node_num(), 0);
    EXPECT_EQ(g.get_arc_num(), 0);
    EXPECT_EQ(g.get_node_capacity(), node_room);
    EXPECT_EQ(g.get_arc_capacity(), arc_room);
    EXPECT_EQ(g.add_node(1), 0);
    EXPECT_EQ(g.maxflow(), 0);

    // The emptied graph is a new one: re-use is refused again until it was solved.
    g.reset();
    g.add_node(2);
    g.add_edge(0, 1, 3, 0);
    g.add_tweights(0, 5, 0);
    g.add_tweights(1, 0, 2);
    // The path allows 5 from the source, 3 over the edge and 2 into the sink, so 2 is the most
    // that can pass.
    EXPECT_EQ(g.maxflow(), 2);
}

// A single node added after a solve starts free, so its side and a re-using solve are well defined.
TYPED_TEST(GraphStore, SingleNodeAddedAfterSolveIsFree) {
    TypeParam g(2, 1, nullptr);
    g.add_node(2);
    g.add_edge(0, 1, 4, 0);
    g.add_tweights(0, 5, 0);
    g.add_tweights(1, 0, 3);
    EXPECT_EQ(g.maxflow(), 3);
    int k = g.add_node(1);
    EXPECT_EQ(g.what_segment(k, SINK), SINK);
    g.add_tweights(k, 0, 6);
    // Terminal capacity changed after a solve, so the node is marked before the solve that re-uses
    // the previous result.
    g.mark_node(k);
    EXPECT_EQ(g.maxflow(true, nullptr), 3);
    // Node k has only sink capacity and no arcs: the flow stays 3, and SINK against a default of
    // SOURCE shows that k is no longer free.
    EXPECT_EQ(g.what_segment(k, SOURCE), SINK);
}
