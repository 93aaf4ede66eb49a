// Re-solving with re-used search trees: random capacity changes against a fresh solve and an independent
// max-flow, the change list's completeness and uniqueness, the re-initialisation's edge cases, and the
// change list's pool.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "code/maxflow/block.h"
#include "code/maxflow/graph.h"
#include "tests/maxflow_test_util.h"

using namespace mftest;

template <class G> class Reuse : public ::testing::Test {};
TYPED_TEST_SUITE(Reuse, Instances, InstanceNames);

namespace {

std::vector<int> scan(Block<int>& list) {
    std::vector<int> ids;
    for (int* p = list.ScanFirst(); p; p = list.ScanNext()) ids.push_back(*p);
    return ids;
}

// Runs rounds of random changes, each followed by a re-using solve, on g built from net; checks every
// round against an independent max-flow of the changed network and a fresh solve of it, and the change
// list against the tree membership before and after.
// With clock_at >= 0 the clock is moved to that value after the first solve (see shift_clock).
template <class G>
void random_rounds(std::mt19937& rng, G& g, int rounds, int max_cap, int max_term, int clock_at = -1) {
    typedef typename caps<G>::arc_cap A;
    typedef typename caps<G>::term_cap T;
    const int n = g.get_node_num();
    const int pairs = g.get_arc_num() / 2;
    long long total = (long long)g.maxflow();
    if (clock_at >= 0) shift_clock(g, clock_at);
    std::vector<char> flagged(n, 0); // mirror of is_in_changed_list
    std::uniform_int_distribution<int> node(0, n - 1), kind(0, 9), term(-max_term, max_term), pos(0, max_term),
        cap(0, max_cap), bsize(1, 5), coin(0, 1);

    for (int round = 0; round < rounds; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<int> before(n);
        for (int i = 0; i < n; i++) before[i] = membership(g, i);

        long long precounted = 0;
        int changes = round % 7 == 3 ? 0 : 1 + node(rng) % 6;
        for (int k = 0; k < changes; k++) {
            int c = kind(rng), i = node(rng);
            if (c < 4 || pairs == 0) {
                g.set_trcap(i, (T)term(rng));
                g.mark_node(i);
            } else if (c < 6) {
                long long s = pos(rng), t = pos(rng), tr = (long long)g.get_trcap(i);
                precounted += std::min(s + std::max(tr, 0LL), t + std::max(-tr, 0LL));
                g.add_tweights(i, (T)s, (T)t);
                g.mark_node(i);
            } else if (c < 9) {
                typename G::arc* a = g.get_first_arc() + 2 * (node(rng) % pairs) + coin(rng);
                int u, v;
                g.get_arc_ends(a, u, v);
                g.set_rcap(a, (A)cap(rng));
                g.mark_node(u);
                g.mark_node(v);
            } else {
                g.mark_node(i); // marking an unchanged node, possibly twice, is harmless
            }
        }

        const network changed = residual_network(g);
        const long long pushed = reference_maxflow(changed);

        const bool use_list = round % 5 != 4;
        Block<int> list(bsize(rng));
        const long long got = (long long)g.maxflow(true, use_list ? &list : nullptr);
        ASSERT_EQ(got, total + precounted + pushed);
        total = got;

        EXPECT_TRUE(trees_consistent(g));
        EXPECT_TRUE(graph_probe<G>::consistent(g));
        EXPECT_TRUE(flow_feasible(g, changed));
        EXPECT_EQ(cut_value(changed, source_side(g, SOURCE)), pushed);
        EXPECT_EQ(cut_value(changed, source_side(g, SINK)), pushed);
        {
            G fresh(n, pairs, nullptr);
            build(fresh, changed);
            EXPECT_EQ((long long)fresh.maxflow(), pushed);
            // Both solves end with the sets the residual network determines.
            EXPECT_EQ(source_side(fresh, SINK), source_side(g, SINK));
            EXPECT_EQ(source_side(fresh, SOURCE), source_side(g, SOURCE));
        }

        for (int i = 0; i < n; i++) EXPECT_EQ(g.get_node(i)->is_marked, 0u) << "node " << i;
        if (!use_list) continue;

        std::vector<int> ids = scan(list);
        std::set<int> in_list(ids.begin(), ids.end());
        EXPECT_EQ(in_list.size(), ids.size()) << "a node was recorded twice";
        for (int id : ids) EXPECT_FALSE(flagged[id]) << "node " << id << " recorded again before removal";
        for (int i = 0; i < n; i++) {
            if (membership(g, i) != before[i]) {
                EXPECT_TRUE(in_list.count(i) || flagged[i]) << "node " << i << " changed side unrecorded";
            }
        }
        for (int id : ids) flagged[id] = 1;
        for (int i = 0; i < n; i++) {
            EXPECT_EQ(g.get_node(i)->is_in_changed_list, (unsigned)flagged[i]) << "node " << i;
            if (flagged[i] && coin(rng)) {
                g.remove_from_changed_list(i);
                flagged[i] = 0;
            }
        }
    }
}

} // namespace

TYPED_TEST(Reuse, RandomChangesMatchFreshSolve) {
    std::mt19937 rng(2024);
    for (int trial = 0; trial < 30; trial++) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        int n = 2 + trial % 29;
        network net = random_network(rng, n, 3 * n, trial % 2 ? 30 : 3, trial % 3 ? 60 : 4);
        TypeParam g(n, (int)net.arcs.size(), nullptr);
        build(g, net);
        random_rounds(rng, g, 16, 30, 60);
        if (this->HasFatalFailure()) return;
    }
}

TYPED_TEST(Reuse, RandomChangesOnGrids) {
    std::mt19937 rng(77);
    for (int trial = 0; trial < 4; trial++) {
        const int w = 12, h = 10;
        network net;
        net.n = w * h;
        net.src.assign(net.n, 0);
        net.snk.assign(net.n, 0);
        std::uniform_int_distribution<int> cap(0, 25), term(-40, 40);
        for (int i = 0; i < net.n; i++) {
            int t = term(rng);
            (t > 0 ? net.src[i] : net.snk[i]) = t > 0 ? t : -t;
            if (i % w + 1 < w) net.arcs.push_back({i, i + 1, cap(rng), cap(rng)});
            if (i + w < net.n) net.arcs.push_back({i, i + w, cap(rng), cap(rng)});
        }
        TypeParam g(net.n, (int)net.arcs.size(), nullptr);
        build(g, net);
        random_rounds(rng, g, 25, 25, 40);
        if (this->HasFatalFailure()) return;
    }
}

// Re-using solves go on past the end of the int range of the clock: the stamps are renumbered in order
// (in the re-initialisation or between growth steps, depending on where the clock stands), and every
// round still matches the independent max-flow and a fresh solve.
TYPED_TEST(Reuse, ClockAtTheEndOfTheIntRange) {
    const int clocks[] = {INT_MAX, INT_MAX - 1, INT_MAX - 7, INT_MAX - 200};
    std::mt19937 rng(404);
    for (int clock : clocks) {
        SCOPED_TRACE("clock " + std::to_string(clock));
        network net = random_network(rng, 40, 120, 20, 40);
        TypeParam g(net.n, (int)net.arcs.size(), nullptr);
        build(g, net);
        random_rounds(rng, g, 12, 20, 40, clock);
        if (this->HasFatalFailure()) return;
        EXPECT_LT(graph_probe<TypeParam>::time(g), clock) << "the clock was not renumbered";
    }
}

// The solve counter goes on from 64 past the int range: never 0 again (re-use stays allowed), and the
// orphan-list pool is still released exactly by the calls made when the count is a multiple of 64.
TYPED_TEST(Reuse, SolveCounterPastTheIntRange) {
    std::mt19937 rng(8);
    network net = random_network(rng, 20, 60, 10, 20);
    TypeParam g(net.n, (int)net.arcs.size(), nullptr);
    build(g, net);
    g.maxflow();
    graph_probe<TypeParam>::iteration(g) = INT_MAX - 2;
    struct Step {
        int after;
        bool pool_kept;
    } steps[] = {{INT_MAX - 1, true}, {INT_MAX, true}, {64, true}, {65, false}, {66, true}};
    for (const Step& s : steps) {
        g.set_trcap(s.after % net.n, 3);
        g.mark_node(s.after % net.n);
        g.maxflow(true, nullptr);
        EXPECT_EQ(graph_probe<TypeParam>::iteration(g), s.after);
        EXPECT_EQ(graph_probe<TypeParam>::has_pool(g), s.pool_kept) << "after call " << s.after;
        EXPECT_TRUE(trees_consistent(g));
    }
}

// A plain solve in between starts afresh: it clears every mark and every change-list flag.
TYPED_TEST(Reuse, PlainSolveClearsMarksAndListFlags) {
    std::mt19937 rng(5);
    network net = random_network(rng, 20, 60, 10, 20);
    TypeParam g(net.n, (int)net.arcs.size(), nullptr);
    build(g, net);
    g.maxflow();
    for (int i = 0; i < net.n; i++) g.set_trcap(i, (i % 3) - 1), g.mark_node(i);
    Block<int> list(4);
    g.maxflow(true, &list);
    ASSERT_FALSE(scan(list).empty());
    for (int i = 0; i < net.n; i += 2) g.mark_node(i);
    g.maxflow(false, nullptr);
    for (int i = 0; i < net.n; i++) {
        EXPECT_EQ(g.get_node(i)->is_marked, 0u);
        EXPECT_EQ(g.get_node(i)->is_in_changed_list, 0u);
    }
    EXPECT_TRUE(trees_consistent(g));
}

// ---------------------------------------------------------------------------------------------------------
// Edge cases of the re-initialisation

// A root whose terminal capacity drops to 0 is re-attached under the neighbour closest to the source,
// the earliest in its arc list on ties, and is not recorded.
TYPED_TEST(Reuse, OrphanedRootIsReattachedUnderClosestNeighbour) {
    struct Case {
        bool far_first; // node 2 (newest arc of node 1) hangs at distance 2 instead of being a root
        int parent;     // expected new parent of node 1
    };
    const Case cases[] = {{false, 2}, {true, 0}};
    for (const Case& c : cases) {
        TypeParam g(4, 3, nullptr);
        g.add_node(4);
        g.add_tweights(0, 5, 0);
        g.add_tweights(1, 5, 0);
        if (c.far_first) {
            g.add_tweights(3, 5, 0);
            g.add_edge(3, 2, 3, 0);
        } else {
            g.add_tweights(2, 5, 0);
        }
        g.add_edge(0, 1, 3, 0);
        g.add_edge(2, 1, 3, 0);
        EXPECT_EQ((long long)g.maxflow(), 0);
        ASSERT_TRUE(is_terminal_parent(g.get_node(1)->parent));

        g.set_trcap(1, 0);
        g.mark_node(1);
        Block<int> list(8);
        EXPECT_EQ((long long)g.maxflow(true, &list), 0);
        typename TypeParam::node* v = g.get_node(1);
        ASSERT_NE(v->parent, nullptr);
        ASSERT_FALSE(is_terminal_parent(v->parent));
        EXPECT_EQ(g.get_node_id(v->parent->head), c.parent);
        EXPECT_EQ(v->is_sink, 0u);
        EXPECT_EQ(v->DIST, 2);
        EXPECT_TRUE(scan(list).empty());
        EXPECT_TRUE(trees_consistent(g));
    }
}

// Without a neighbour that can feed it, the orphaned root is freed and recorded, and its children become
// orphans in turn.
TYPED_TEST(Reuse, OrphanedRootIsFreedWithItsChildren) {
    TypeParam g(3, 2, nullptr);
    g.add_node(3);
    g.add_tweights(0, 5, 0);
    g.add_tweights(1, 5, 0);
    g.add_edge(0, 1, 0, 3);
    g.add_edge(1, 2, 4, 0);
    g.maxflow();
    ASSERT_EQ(g.get_node(2)->parent, g.get_node(2)->first); // node 2 hangs on node 1

    g.set_trcap(1, 0);
    g.mark_node(1);
    Block<int> list(8);
    EXPECT_EQ((long long)g.maxflow(true, &list), 0);
    EXPECT_EQ(scan(list), (std::vector<int>{1, 2}));
    EXPECT_EQ(g.what_segment(1, SINK), SINK);
    EXPECT_EQ(g.what_segment(2, SINK), SINK);
    EXPECT_EQ(g.what_segment(0, SINK), SOURCE);
    EXPECT_TRUE(trees_consistent(g));
}

// A marked free node with a sink link becomes a sink root and is recorded; a marked source root that keeps
// a source link stays where it is, with its distance renewed, and is not recorded. Recorded nodes are not
// recorded again until they are removed from the list.
TYPED_TEST(Reuse, MarkedRootsAndTheRecordedFlag) {
    TypeParam g(2, 0, nullptr);
    g.add_node(2);
    g.add_tweights(0, 5, 0);
    g.maxflow();
    const int ts0 = g.get_node(0)->TS;

    g.set_trcap(0, 7);
    g.set_trcap(1, -3);
    g.mark_node(0);
    g.mark_node(1);
    g.mark_node(1);
    Block<int> list(8);
    g.maxflow(true, &list);
    typename TypeParam::node* a = g.get_node(0);
    typename TypeParam::node* b = g.get_node(1);
    EXPECT_TRUE(is_terminal_parent(b->parent));
    EXPECT_EQ(b->is_sink, 1u);
    EXPECT_EQ(b->DIST, 1);
    EXPECT_TRUE(is_terminal_parent(a->parent));
    EXPECT_EQ(a->is_sink, 0u);
    EXPECT_EQ(a->DIST, 1);
    EXPECT_GT(a->TS, ts0);
    EXPECT_EQ(a->TS, b->TS);
    EXPECT_EQ(scan(list), std::vector<int>{1});

    struct Step {
        int tr;          // new terminal capacity of node 1
        bool remove;     // remove node 1 from the list before the solve
        bool recorded;   // node 1 appears in this solve's list
        termtype side;
    };
    const Step steps[] = {{2, false, false, SOURCE}, {-2, false, false, SINK}, {2, true, true, SOURCE},
                          {0, false, false, SOURCE}, {0, true, false, SOURCE}, {-1, false, true, SINK}};
    for (const Step& s : steps) {
        if (s.remove) g.remove_from_changed_list(1);
        g.set_trcap(1, s.tr);
        g.mark_node(1);
        list.Reset();
        g.maxflow(true, &list);
        EXPECT_EQ(scan(list), s.recorded ? std::vector<int>{1} : std::vector<int>{}) << "tr " << s.tr;
        EXPECT_EQ(g.what_segment(1, SOURCE), s.side) << "tr " << s.tr;
    }
}

// ---------------------------------------------------------------------------------------------------------
// The change list's pool

TEST(ChangeListBlock, FiveRecordsInBlocksOfTwo) {
    Graph<int, int, long long> g(5, 0, nullptr);
    g.add_node(5);
    g.maxflow();
    const int order[] = {3, 0, 4, 1, 2};
    for (int i : order) {
        g.set_trcap(i, -1);
        g.mark_node(i);
    }
    Block<int> list(2);
    g.maxflow(true, &list);

    std::vector<int*> items;
    for (int* p = list.ScanFirst(); p; p = list.ScanNext()) items.push_back(p);
    EXPECT_EQ(list.ScanNext(), nullptr);
    ASSERT_EQ(items.size(), 5u);
    for (int k = 0; k < 5; k++) EXPECT_EQ(*items[k], order[k]);
    // Blocks of 2, 2 and 1 items: consecutive within a block, apart across blocks.
    EXPECT_EQ(items[1], items[0] + 1);
    EXPECT_NE(items[2], items[1] + 1);
    EXPECT_EQ(items[3], items[2] + 1);
    EXPECT_NE(items[4], items[3] + 1);
}

TEST(ChangeListBlock, RunsScanAndReset) {
    Block<int> b(3);
    EXPECT_EQ(b.ScanFirst(), nullptr);
    EXPECT_EQ(b.ScanNext(), nullptr);

    int* r1 = b.New(2);
    r1[0] = 1, r1[1] = 2;
    int* r2 = b.New(2); // does not fit behind r1: starts the second block
    r2[0] = 3, r2[1] = 4;
    int* r3 = b.New(1);
    r3[0] = 5;
    EXPECT_EQ(r3, r2 + 2);
    std::vector<int> seen;
    for (int* p = b.ScanFirst(); p; p = b.ScanNext()) seen.push_back(*p);
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5}));

    // Reset keeps the blocks: the same items are handed out again, in the same order.
    b.Reset();
    EXPECT_EQ(b.ScanFirst(), nullptr);
    EXPECT_EQ(b.New(2), r1);
    EXPECT_EQ(b.New(3), r2);
    int* r4 = b.New(1); // both blocks full: a third one
    *r4 = 9;
    r1[0] = 6, r1[1] = 7, r2[0] = 8, r2[1] = 8, r2[2] = 8;
    seen.clear();
    for (int* p = b.ScanFirst(); p; p = b.ScanNext()) seen.push_back(*p);
    EXPECT_EQ(seen, (std::vector<int>{6, 7, 8, 8, 8, 9}));
}

TEST(OrphanPool, RecyclesFreedItemsFirst) {
    struct item {
        void* a;
        void* b;
    };
    DBlock<item> pool(4);
    item* x[6];
    for (int k = 0; k < 6; k++) x[k] = pool.New();
    // Within a block the items come in address order.
    EXPECT_EQ(x[1], x[0] + 1);
    EXPECT_EQ(x[3], x[0] + 3);
    pool.Delete(x[2]);
    pool.Delete(x[4]);
    EXPECT_EQ(pool.New(), x[4]);
    EXPECT_EQ(pool.New(), x[2]);
    EXPECT_EQ(pool.New(), x[5] + 1);
}
