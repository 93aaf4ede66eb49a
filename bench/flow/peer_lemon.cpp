// LEMON's preflow solver.

// LEMON's graphs append default-constructed plain records, which GCC reports as possibly uninitialised
// once they are inlined here.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <lemon/preflow.h>
#include <lemon/smart_graph.h>

#include "bench/flow/clock.h"
#include "bench/flow/peers.h"

namespace bench {

Run run_lemon(const Network& g, built_hook hook) {
    typedef lemon::SmartDigraph Digraph;
    Run r;
    const double t0 = now_s();
    Digraph G;
    G.reserveNode(g.n + 2);
    G.reserveArc(2 * g.pairs() + g.terminal_arcs());
    std::vector<Digraph::Node> v(g.n + 2);
    for (auto& x : v)
        x = G.addNode();
    // An arc map is attached to its graph and grows as arcs are added, so it can be created while
    // the graph still has none.
    Digraph::ArcMap<long long> cap(G);
    auto arc = [&](int a, int b, long long c) {
        // Arcs without capacity are not created. No explicit reverse arc is needed, since the
        // solver walks both the incoming and outgoing arcs of a node.
        if (c > 0) cap[G.addArc(v[a], v[b])] = c;
    };
    for (int k = 0; k < g.pairs(); ++k) {
        arc(g.from[k], g.to[k], g.cap[k]);
        arc(g.to[k], g.from[k], g.rev[k]);
    }
    for (int i = 0; i < g.n; ++i) {
        if (g.term[i] > 0) arc(g.n, i, g.term[i]);
        if (g.term[i] < 0) arc(i, g.n + 1, -static_cast<long long>(g.term[i]));
    }
    // The solver refers to G and cap instead of copying them, so both must stay alive and
    // unchanged until the value is read.
    lemon::Preflow<Digraph, Digraph::ArcMap<long long>> pf(G, cap, v[g.n], v[g.n + 1]);
    const double t1 = now_s();
    if (hook) hook();
    const double t2 = now_s();
    pf.runMinCut();
    r.value = pf.flowValue();
    r.solve = now_s() - t2;
    r.build = t1 - t0;
    return r;
}

} // namespace bench
