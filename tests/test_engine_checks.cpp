// The flow network built without NDEBUG (see engine_checks.cmake): its own consistency check holds after
// every solve that keeps the contract, and a solve that a caller misleads ends normally.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "code/maxflow/graph.h"
#include "tests/maxflow_test_util.h"

using namespace mftest;

template <class G> class EngineChecks : public ::testing::Test {};
TYPED_TEST_SUITE(EngineChecks, Instances, InstanceNames);

// Plain solves and re-using solves after marked changes leave trees and queues that pass the engine's
// own check, and the flow of the independent reference.
TYPED_TEST(EngineChecks, InvariantsHoldAfterSolves) {
    typedef typename caps<TypeParam>::term_cap T;
    std::mt19937 rng(99);
    for (int trial = 0; trial < 20; trial++) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        const int n = 2 + trial * 3;
        network net = random_network(rng, n, 3 * n, 20, 40);
        TypeParam g(n, (int)net.arcs.size(), nullptr);
        build(g, net);
        EXPECT_EQ((long long)g.maxflow(), reference_maxflow(net));
        EXPECT_TRUE(graph_probe<TypeParam>::consistent(g));
        std::uniform_int_distribution<int> node(0, n - 1), term(-40, 40);
        for (int round = 0; round < 5; round++) {
            const int i = node(rng);
            g.set_trcap(i, (T)term(rng));
            g.mark_node(i);
            g.maxflow(true, nullptr);
            EXPECT_TRUE(graph_probe<TypeParam>::consistent(g));
            EXPECT_TRUE(trees_consistent(g));
        }
    }
}

// A terminal capacity changed without mark_node breaks the contract of a re-using solve. The solve still
// returns: the root keeps hanging on a terminal it no longer has a link to, which the check reports.
TYPED_TEST(EngineChecks, UnmarkedChangeDoesNotAbortTheHost) {
    TypeParam g(2, 1, nullptr);
    g.add_node(2);
    g.add_edge(0, 1, 3, 0);
    g.add_tweights(0, 5, 0);
    g.add_tweights(1, 0, 5);
    EXPECT_EQ((long long)g.maxflow(), 3);
    EXPECT_TRUE(graph_probe<TypeParam>::consistent(g));
    g.set_trcap(0, -4);
    EXPECT_EQ((long long)g.maxflow(true, nullptr), 3);
    EXPECT_FALSE(graph_probe<TypeParam>::consistent(g));
    EXPECT_EQ(g.what_segment(0), SOURCE);
}
