#pragma once
// Helpers of the flow-network tests: the six instances, random networks kept in plain integers, an
// independent Edmonds-Karp max-flow, cut values, and a check of the search trees a solve leaves behind.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <queue>
#include <random>
#include <string>
#include <vector>

#include "code/maxflow/graph.h"

/// The private state of a network that the tests inspect and set: the engine's own consistency check, the
/// clock, the solve counter, the orphan-list pool and the snapshot's recorded clock.
template <class G> struct graph_probe {
    static bool consistent(const G& g) { return g.test_consistency(nullptr); }
    static int& time(G& g) { return g.TIME; }
    static int& iteration(G& g) { return g.maxflow_iteration; }
    static bool has_pool(const G& g) { return g.nodeptr_block != nullptr; }
    static int& saved_time(G& g) { return g.gsave.TIME; }
    static void renumber(G& g) { g.renumber_stamps(); }
};

namespace mftest {

typedef ::testing::Types<Graph<int, int, long long>, Graph<int, int, int>, Graph<short, int, int>,
                         Graph<float, float, float>, Graph<double, double, double>,
                         Graph<long long, long long, long long>, Graph<int, long long, long long>>
    Instances;

struct InstanceNames {
    template <class G> static std::string GetName(int i) {
        static const char* names[] = {"IntIntLL", "IntIntInt", "ShortIntInt", "Float",
                                      "Double",   "LongLong",  "IntLLLL"};
        return names[i];
    }
};

template <class G> struct caps;
template <class A, class T, class F> struct caps<Graph<A, T, F>> {
    typedef A arc_cap;
    typedef T term_cap;
    typedef F flow_sum;
};

/// An arc pair: i->j with cap, j->i with rev.
struct net_arc {
    int i, j;
    long long cap, rev;
};

/// A network in plain integers: per node a source and a sink capacity, and arc pairs.
struct network {
    int n = 0;
    std::vector<long long> src, snk;
    std::vector<net_arc> arcs;
};

/// A random network; about a third of the arcs one-way, about a third of the nodes without terminal link.
inline network random_network(std::mt19937& rng, int n, int m, int max_cap, int max_term) {
    network net;
    net.n = n;
    net.src.assign(n, 0);
    net.snk.assign(n, 0);
    std::uniform_int_distribution<int> node(0, n - 1), cap(0, max_cap), term(0, max_term), pick(0, 5);
    for (int i = 0; i < n; i++) {
        switch (pick(rng)) {
        case 0:
        case 1: net.src[i] = term(rng); break;
        case 2:
        case 3: net.snk[i] = term(rng); break;
        case 4:
            net.src[i] = term(rng);
            net.snk[i] = term(rng);
            break;
        default: break;
        }
    }
    for (int k = 0; k < m && n > 1; k++) {
        int i = node(rng), j = node(rng);
        if (i == j) continue;
        long long c = cap(rng), r = cap(rng);
        int kind = pick(rng);
        if (kind == 0) r = 0;
        if (kind == 1) c = 0;
        net.arcs.push_back({i, j, c, r});
    }
    return net;
}

/// The maximum flow value of net, by Edmonds-Karp on an explicit residual graph.
inline long long reference_maxflow(const network& net) {
    struct edge {
        int to;
        long long cap;
        int rev;
    };
    const int s = net.n, t = net.n + 1;
    std::vector<std::vector<edge>> adj(net.n + 2);
    auto add = [&](int u, int v, long long c, long long rc) {
        adj[u].push_back({v, c, (int)adj[v].size()});
        adj[v].push_back({u, rc, (int)adj[u].size() - 1});
    };
    for (int i = 0; i < net.n; i++) {
        if (net.src[i]) add(s, i, net.src[i], 0);
        if (net.snk[i]) add(i, t, net.snk[i], 0);
    }
    for (const net_arc& a : net.arcs) add(a.i, a.j, a.cap, a.rev);

    long long total = 0;
    while (true) {
        std::vector<std::pair<int, int>> prev(net.n + 2, {-1, -1});
        std::queue<int> q;
        q.push(s);
        prev[s] = {s, -1};
        while (!q.empty() && prev[t].first < 0) {
            int u = q.front();
            q.pop();
            for (int k = 0; k < (int)adj[u].size(); k++) {
                const edge& e = adj[u][k];
                if (e.cap > 0 && prev[e.to].first < 0) {
                    prev[e.to] = {u, k};
                    q.push(e.to);
                }
            }
        }
        if (prev[t].first < 0) return total;
        long long b = -1;
        for (int v = t; v != s; v = prev[v].first) {
            long long c = adj[prev[v].first][prev[v].second].cap;
            if (b < 0 || c < b) b = c;
        }
        for (int v = t; v != s; v = prev[v].first) {
            edge& e = adj[prev[v].first][prev[v].second];
            e.cap -= b;
            adj[v][e.rev].cap += b;
        }
        total += b;
    }
}

/// The capacity of the cut that puts the nodes with source_side[i] on the source side.
inline long long cut_value(const network& net, const std::vector<bool>& source_side) {
    long long c = 0;
    for (int i = 0; i < net.n; i++) c += source_side[i] ? net.snk[i] : net.src[i];
    for (const net_arc& a : net.arcs) {
        if (source_side[a.i] && !source_side[a.j]) c += a.cap;
        if (source_side[a.j] && !source_side[a.i]) c += a.rev;
    }
    return c;
}

/// Adds net's nodes, arcs and terminal links to g, which must be empty.
template <class G> void build(G& g, const network& net) {
    typedef typename caps<G>::arc_cap A;
    typedef typename caps<G>::term_cap T;
    if (net.n > 0) g.add_node(net.n);
    for (const net_arc& a : net.arcs) g.add_edge(a.i, a.j, (A)a.cap, (A)a.rev);
    for (int i = 0; i < net.n; i++) {
        if (net.src[i] || net.snk[i]) g.add_tweights(i, (T)net.src[i], (T)net.snk[i]);
    }
}

/// The network g holds now: residual arc capacities and net terminal capacities. Arc pair k of the
/// result is the k-th add_edge.
template <class G> network residual_network(G& g) {
    network net;
    net.n = g.get_node_num();
    net.src.assign(net.n, 0);
    net.snk.assign(net.n, 0);
    for (int i = 0; i < net.n; i++) {
        long long tr = (long long)g.get_trcap(i);
        if (tr > 0) net.src[i] = tr;
        if (tr < 0) net.snk[i] = -tr;
    }
    typename G::arc* a = g.get_first_arc();
    for (int k = 0; k < g.get_arc_num(); k += 2) {
        typename G::arc* b = g.get_next_arc(a);
        int i, j;
        g.get_arc_ends(a, i, j);
        net.arcs.push_back({i, j, (long long)g.get_rcap(a), (long long)g.get_rcap(b)});
        a = g.get_next_arc(b);
    }
    return net;
}

/// The source side of the cut g reports, with free nodes on the side given.
template <class G> std::vector<bool> source_side(G& g, termtype free_side) {
    std::vector<bool> side(g.get_node_num());
    for (int i = 0; i < g.get_node_num(); i++) side[i] = g.what_segment(i, free_side) == SOURCE;
    return side;
}

/// Tree membership of node i: 0 free, 1 source tree, 2 sink tree.
template <class G> int membership(G& g, int i) {
    if (g.what_segment(i, SOURCE) == SINK) return 2;
    if (g.what_segment(i, SINK) == SOURCE) return 1;
    return 0;
}

inline bool is_terminal_parent(const void* p) { return reinterpret_cast<std::uintptr_t>(p) == 1; }
inline bool is_orphan_parent(const void* p) { return reinterpret_cast<std::uintptr_t>(p) == 2; }

/// Checks what a completed solve leaves: no node queued or orphaned; every tree arc and every root's
/// terminal link has residual capacity towards the tree's terminal; parent paths end at a root; and the
/// source tree is exactly the set of nodes the source reaches in the residual network, the sink tree
/// exactly the set that reaches the sink.
template <class G>::testing::AssertionResult trees_consistent(G& g) {
    typedef typename G::node node;
    typedef typename G::arc arc;
    const int n = g.get_node_num();
    for (int i = 0; i < n; i++) {
        node* v = g.get_node(i);
        if (v->next) return ::testing::AssertionFailure() << "node " << i << " still queued";
        if (is_orphan_parent(v->parent)) return ::testing::AssertionFailure() << "node " << i << " orphaned";
        if (!v->parent) continue;
        if (is_terminal_parent(v->parent)) {
            if (v->is_sink ? !(v->tr_cap < 0) : !(v->tr_cap > 0))
                return ::testing::AssertionFailure() << "root " << i << " without terminal capacity";
            continue;
        }
        arc* p = v->parent;
        node* h = p->head;
        if (!h->parent || is_orphan_parent(h->parent) || h->is_sink != v->is_sink)
            return ::testing::AssertionFailure() << "node " << i << " hangs on a node outside its tree";
        if (v->is_sink ? !(p->r_cap > 0) : !(p->sister->r_cap > 0))
            return ::testing::AssertionFailure() << "tree arc of node " << i << " saturated";
        int steps = 0;
        for (node* w = v; !is_terminal_parent(w->parent); w = w->parent->head) {
            if (++steps > n) return ::testing::AssertionFailure() << "parent cycle through node " << i;
        }
    }

    std::vector<char> from_source(n, 0), to_sink(n, 0);
    std::vector<int> stack;
    for (int i = 0; i < n; i++) {
        if (g.get_trcap(i) > 0) {
            from_source[i] = 1;
            stack.push_back(i);
        }
    }
    while (!stack.empty()) {
        node* v = g.get_node(stack.back());
        stack.pop_back();
        for (arc* a = v->first; a; a = a->next) {
            int j = g.get_node_id(a->head);
            if (a->r_cap > 0 && !from_source[j]) {
                from_source[j] = 1;
                stack.push_back(j);
            }
        }
    }
    for (int i = 0; i < n; i++) {
        if (g.get_trcap(i) < 0) {
            to_sink[i] = 1;
            stack.push_back(i);
        }
    }
    while (!stack.empty()) {
        node* v = g.get_node(stack.back());
        stack.pop_back();
        for (arc* a = v->first; a; a = a->next) {
            int j = g.get_node_id(a->head);
            if (a->sister->r_cap > 0 && !to_sink[j]) {
                to_sink[j] = 1;
                stack.push_back(j);
            }
        }
    }
    for (int i = 0; i < n; i++) {
        if (from_source[i] && to_sink[i]) return ::testing::AssertionFailure() << "augmenting path through " << i;
        int m = membership(g, i);
        if ((m == 1) != (from_source[i] != 0))
            return ::testing::AssertionFailure() << "source tree differs from residual reach at node " << i;
        if ((m == 2) != (to_sink[i] != 0))
            return ::testing::AssertionFailure() << "sink tree differs from residual reach at node " << i;
    }
    return ::testing::AssertionSuccess();
}

/// Checks a solved g against the network net it was built from: capacities respected, flow conserved
/// at every node, and the pushed flow (the result minus the precounted terminal flow) being the flow value.
template <class G>::testing::AssertionResult flow_feasible(G& g, const network& net) {
    std::vector<long long> excess(net.n, 0);
    typename G::arc* a = g.get_first_arc();
    for (int k = 0; k < (int)net.arcs.size(); k++) {
        typename G::arc* b = g.get_next_arc(a);
        const net_arc& e = net.arcs[k];
        long long ra = (long long)g.get_rcap(a), rb = (long long)g.get_rcap(b);
        if (ra < 0 || rb < 0 || ra + rb != e.cap + e.rev)
            return ::testing::AssertionFailure() << "arc pair " << k << " lost capacity";
        long long f = e.cap - ra; // net flow i->j
        excess[e.i] -= f;
        excess[e.j] += f;
        a = g.get_next_arc(b);
    }
    for (int i = 0; i < net.n; i++) {
        long long tr0 = net.src[i] - net.snk[i], tr = (long long)g.get_trcap(i);
        if ((tr0 >= 0 && (tr < 0 || tr > tr0)) || (tr0 < 0 && (tr > 0 || tr < tr0)))
            return ::testing::AssertionFailure() << "terminal capacity of node " << i << " exceeded";
        if (excess[i] + (tr0 - tr) != 0) return ::testing::AssertionFailure() << "flow not conserved at " << i;
    }
    return ::testing::AssertionSuccess();
}

/// Moves the clock of g and every tree node's stamp up so that the clock
/// stands at `time`, keeping every difference between stamps, as if g had run that many growth steps.
/// \pre The shift keeps every stamp within int.
template <class G> void shift_clock(G& g, int time) {
    const long long d = (long long)time - graph_probe<G>::time(g);
    for (int i = 0; i < g.get_node_num(); i++) {
        typename G::node* v = g.get_node(i);
        if (v->parent) v->TS = (int)(v->TS + d);
    }
    graph_probe<G>::time(g) = time;
}

/// The flow add_tweights counts at once for a network built by build().
inline long long precounted_flow(const network& net) {
    long long f = 0;
    for (int i = 0; i < net.n; i++) f += std::min(net.src[i], net.snk[i]);
    return f;
}

} // namespace mftest
