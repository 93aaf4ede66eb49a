// Snapshots of the solver state: recording nodes and arcs, and writing them back with the global state.

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <vector>

#include "code/maxflow/graph.h"
#include "tests/maxflow_test_util.h"

using namespace mftest;

template <class G> class Snapshot : public ::testing::Test {};
TYPED_TEST_SUITE(Snapshot, Instances, InstanceNames);

namespace {

template <class N> void expect_same_recorded_fields(const N& a, const N& b, int id) {
    EXPECT_EQ(a.next, b.next) << "node " << id;
    EXPECT_EQ(a.parent, b.parent) << "node " << id;
    EXPECT_EQ(a.tr_cap, b.tr_cap) << "node " << id;
    EXPECT_EQ(a.DIST, b.DIST) << "node " << id;
    EXPECT_EQ(a.TS, b.TS) << "node " << id;
    EXPECT_EQ(a.is_sink, b.is_sink) << "node " << id;
    EXPECT_EQ(a.is_marked, b.is_marked) << "node " << id;
}

// For every pair of tree nodes whether the first's stamp is below, equal to or above the second's, and the
// same for each tree node against the clock (the last entries).
template <class G> std::vector<int> stamp_relations(G& g) {
    std::vector<long long> stamps;
    for (int i = 0; i < g.get_node_num(); i++)
        if (g.get_node(i)->parent) stamps.push_back(g.get_node(i)->TS);
    std::vector<int> rel;
    const long long time = graph_probe<G>::time(g);
    for (long long a : stamps) {
        for (long long b : stamps) rel.push_back((a > b) - (a < b));
        rel.push_back((a > time) - (a < time));
    }
    return rel;
}

} // namespace

TYPED_TEST(Snapshot, RecordedNodeGetsItsValuesBack) {
    TypeParam g(3, 1, nullptr);
    g.add_node(3);
    g.add_tweights(0, 4, 0);
    g.add_edge(0, 1, 2, 0);
    g.maxflow();
    typename TypeParam::node* x = g.get_node(1);
    const typename TypeParam::node before = *x;

    g.start_save();
    g.save_node(x);
    g.set_trcap(1, -7);
    x->is_saved = 1;
    x->DIST = 99;
    g.restore_saved();
    EXPECT_EQ(g.get_trcap(1), 0);
    expect_same_recorded_fields(*x, before, 1);
    EXPECT_EQ(x->is_saved, 0u);
    EXPECT_EQ(x->first, before.first);

    // The hooks record nothing: a change after them is not undone.
    g.save(x);
    g.save(*x);
    g.save(g.get_first_arc());
    g.save(*g.get_first_arc());
    g.set_trcap(2, 5);
    g.set_rcap(g.get_first_arc(), 1);
    g.restore_saved();
    EXPECT_EQ(g.get_trcap(2), 5);
    EXPECT_EQ(g.get_rcap(g.get_first_arc()), 1);
}

// After a re-using solve that pushed more flow, restoring brings back flow, TIME and the recorded arc;
// nodes and arcs that were not recorded keep their new values.
TYPED_TEST(Snapshot, GlobalStateAndRecordedArcComeBack) {
    auto make = [](TypeParam& g) {
        g.add_node(3);
        g.add_tweights(0, 10, 0);
        g.add_tweights(1, 0, 10);
        g.add_edge(0, 1, 2, 0);
        EXPECT_EQ((long long)g.maxflow(), 2);
    };
    TypeParam g(3, 1, nullptr), twin(3, 1, nullptr);
    make(g);
    make(twin);
    typename TypeParam::arc* a = g.get_first_arc();

    g.start_save();
    g.save_arc(a);
    g.set_rcap(a, 6);
    g.mark_node(0);
    g.mark_node(1);
    EXPECT_EQ((long long)g.maxflow(true, nullptr), 8);
    g.restore_saved();

    EXPECT_EQ(g.get_rcap(a), 0);
    EXPECT_EQ(g.get_rcap(g.get_next_arc(a)), 8); // the sister was not recorded
    EXPECT_EQ(g.get_trcap(0), 2);
    EXPECT_EQ(g.get_trcap(1), -2);

    // TIME is back: an isolated node marked now gets the same time stamp as in the untouched twin. The
    // queues are back (empty): only that node is examined, and the result is the recorded flow.
    for (TypeParam* h : {&g, &twin}) {
        h->set_trcap(2, -1);
        h->mark_node(2);
        EXPECT_EQ((long long)h->maxflow(true, nullptr), 2);
    }
    EXPECT_EQ(g.get_node(2)->TS, twin.get_node(2)->TS);
    EXPECT_TRUE(is_terminal_parent(g.get_node(2)->parent));
}

// A snapshot taken while a node is marked brings the marked queue back, so the node is examined again.
TYPED_TEST(Snapshot, MarkedQueueComesBack) {
    TypeParam g(2, 0, nullptr);
    g.add_node(2);
    g.maxflow();
    typename TypeParam::node* x = g.get_node(1);
    g.set_trcap(1, -4);
    g.mark_node(1);
    g.start_save();
    g.save_node(x);
    g.maxflow(true, nullptr);
    ASSERT_TRUE(is_terminal_parent(x->parent));
    ASSERT_EQ(x->next, nullptr);

    for (int rep = 0; rep < 2; rep++) {
        g.restore_saved(); // may be repeated with the same effect
        EXPECT_EQ(x->parent, nullptr);
        EXPECT_EQ(x->next, x);
        EXPECT_EQ(x->is_marked, 1u);
        EXPECT_EQ(g.get_trcap(1), -4);
    }
    g.maxflow(true, nullptr);
    EXPECT_TRUE(is_terminal_parent(x->parent));
    EXPECT_EQ(x->is_sink, 1u);
}

TYPED_TEST(Snapshot, RecordingOrderStopAndRestart) {
    TypeParam g(2, 0, nullptr);
    g.add_node(2);
    g.maxflow();

    // Recorded twice: the later copy wins.
    g.start_save();
    g.save_node(g.get_node(0));
    g.set_trcap(0, 3);
    g.save_node(g.get_node(0));
    g.set_trcap(0, 5);
    g.stop_save(); // stopping keeps the entries
    g.restore_saved();
    EXPECT_EQ(g.get_trcap(0), 3);

    // A new snapshot discards the entries of the previous one.
    g.start_save();
    g.set_trcap(0, 8);
    g.restore_saved();
    EXPECT_EQ(g.get_trcap(0), 8);
}

// Recording every node and arc before a random re-using solve and restoring gives back the whole state,
// and the same changes solved again give the same result.
TYPED_TEST(Snapshot, FullRoundTripAfterRandomSolve) {
    typedef typename caps<TypeParam>::term_cap T;
    typedef typename caps<TypeParam>::arc_cap A;
    std::mt19937 rng(31);
    for (int trial = 0; trial < 20; trial++) {
        network net = random_network(rng, 30, 90, 20, 40);
        TypeParam g(net.n, (int)net.arcs.size(), nullptr);
        build(g, net);
        const long long solved = (long long)g.maxflow();

        std::vector<typename TypeParam::node> nodes(net.n);
        std::vector<A> rcaps(g.get_arc_num());
        g.start_save();
        for (int i = 0; i < net.n; i++) {
            nodes[i] = *g.get_node(i);
            g.save_node(g.get_node(i));
        }
        typename TypeParam::arc* a = g.get_first_arc();
        for (int k = 0; k < g.get_arc_num(); k++, a = g.get_next_arc(a)) {
            rcaps[k] = g.get_rcap(a);
            g.save_arc(a);
        }
        // 1100 records: the lists outgrow the room prepared at start.
        for (int k = 0; k < 1100 - net.n; k++) g.save_node(g.get_node(k % net.n));

        std::vector<std::pair<int, int>> changes;
        std::uniform_int_distribution<int> node(0, net.n - 1), term(-40, 40);
        for (int k = 0; k < 6; k++) changes.push_back({node(rng), term(rng)});
        auto apply = [&]() {
            for (auto& c : changes) {
                g.set_trcap(c.first, (T)c.second);
                g.mark_node(c.first);
            }
            return (long long)g.maxflow(true, nullptr);
        };
        const long long first = apply();
        g.restore_saved();

        for (int i = 0; i < net.n; i++) expect_same_recorded_fields(*g.get_node(i), nodes[i], i);
        a = g.get_first_arc();
        for (int k = 0; k < g.get_arc_num(); k++, a = g.get_next_arc(a)) EXPECT_EQ(g.get_rcap(a), rcaps[k]);

        EXPECT_EQ(apply(), first) << "trial " << trial;
        EXPECT_TRUE(trees_consistent(g));
        g.restore_saved();
        EXPECT_EQ((long long)g.maxflow(true, nullptr), solved);
    }
}

// Renumbering the stamps keeps every comparison between them and with the clock, also for stamps a
// restore left above the clock, and keeps the snapshot's recorded clock and stamps consistent with the
// graph's: a second restore after the renumbering gives the same relations as the first.
TYPED_TEST(Snapshot, RenumberedStampsKeepTheirOrderAndTheSnapshotItsState) {
    typedef typename caps<TypeParam>::term_cap T;
    std::mt19937 rng(61);
    for (int trial = 0; trial < 10; trial++) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        network net = random_network(rng, 30, 90, 20, 40);
        TypeParam g(net.n, (int)net.arcs.size(), nullptr);
        build(g, net);
        g.maxflow();
        shift_clock(g, INT_MAX - 1000);
        g.start_save();
        // Every other node is recorded; the rest keeps the stamps of the solve below after the restore.
        for (int i = trial % 2; i < net.n; i += 2) g.save_node(g.get_node(i));
        std::uniform_int_distribution<int> node(0, net.n - 1), term(-40, 40);
        for (int k = 0; k < 6; k++) {
            const int i = node(rng);
            g.set_trcap(i, (T)term(rng));
            g.mark_node(i);
        }
        g.maxflow(true, nullptr);
        g.restore_saved();
        const std::vector<int> restored = stamp_relations(g);
        bool above = false;
        for (int i = 0; i < net.n; i++)
            above |= g.get_node(i)->parent && g.get_node(i)->TS > graph_probe<TypeParam>::time(g);
        EXPECT_TRUE(above) << "no stamp above the clock";

        graph_probe<TypeParam>::renumber(g);
        EXPECT_EQ(stamp_relations(g), restored);
        EXPECT_LE(graph_probe<TypeParam>::time(g), net.n + 1);
        EXPECT_EQ(graph_probe<TypeParam>::saved_time(g), graph_probe<TypeParam>::time(g));
        g.restore_saved();
        EXPECT_EQ(stamp_relations(g), restored);
    }
}
