/*
 * Turns a benchmark instance into a running solve and reports how long building, solving and
 * releasing took, once for each of the two engines. The optional hook fires between build and
 * solve, outside both timings. The other direction is covered too: a label problem is filled into
 * the project's graph as a chain network, and that graph is read back into flat lists before any
 * solve. The chain flags set there decide which build path the breadth-first engine takes.
 */
#include "bench/flow/engine.h"

#include "bench/flow/clock.h"
#include "code/maxflow/bfs_graph.h"

namespace bench {

Run run_engine(const Network& g, built_hook hook) {
    Run r;
    const double t0 = now_s();
    tgraph* G = new tgraph(g.n, g.pairs(), err_func);
    G->add_node(g.n);
    for (int k = 0; k < g.pairs(); ++k)
        G->add_edge(g.from[k], g.to[k], g.cap[k], g.rev[k]);
    for (int i = 0; i < g.n; ++i) {
        const int t = g.term[i];
        // A net capacity is split by sign: 7 is passed as (7, 0) and -7 as (0, 7). Zero terminals
        // need no call.
        if (t != 0) G->add_tweights(i, t > 0 ? t : 0, t < 0 ? -t : 0);
    }
    const double t1 = now_s();
    if (hook) hook();
    const double t2 = now_s();
    r.value = G->maxflow(false, nullptr);
    const double t3 = now_s();
    delete G;
    r.release = now_s() - t3;
    r.solve = t3 - t2;
    r.build = t1 - t0;
    return r;
}

Run run_bfs(const Network& g, built_hook hook) {
    Run r;
    const double t0 = now_s();
    BfsGraph* G = new BfsGraph(err_func);
    if (g.chain.empty()) {
        G->build(g.n, g.pairs(), g.from.data(), g.to.data(), g.cap.data(), g.rev.data(), g.term.data());
    } else {
        // As the reduction builds it: chain arcs as links, every other pair in place.
        G->reset(g.n);
        // Counting comes before allocate and covers both ends of a pair. Chain pairs are left out
        // because add_chain handles them apart.
        for (int k = 0; k < g.pairs(); ++k)
            if (!g.chain[k]) G->count_arcs(g.from[k]), G->count_arcs(g.to[k]);
        G->allocate();
        // add_chain gets only the head node; a flagged pair runs from node to[k] - 1, so the tail
        // is implied.
        for (int k = 0; k < g.pairs(); ++k)
            if (g.chain[k])
                G->add_chain(g.to[k], g.cap[k], g.rev[k]);
            else
                G->add_edge(g.from[k], g.to[k], g.cap[k], g.rev[k]);
        for (int i = 0; i < g.n; ++i)
            if (g.term[i])
                G->add_tweights(i, g.term[i] > 0 ? g.term[i] : 0,
                                g.term[i] < 0 ? -static_cast<long long>(g.term[i]) : 0);
    }
    const double t1 = now_s();
    if (hook) hook();
    const double t2 = now_s();
    r.value = G->maxflow();
    const double t3 = now_s();
    r.bytes = static_cast<double>(G->memory_bytes());
    delete G;
    r.release = now_s() - t3;
    r.solve = t3 - t2;
    r.build = t1 - t0;
    return r;
}

Network export_network(tgraph& g) {
    Network out;
    out.n = g.get_node_num();
    const int arcs = g.get_arc_num();
    out.from.reserve(arcs / 2);
    out.to.reserve(arcs / 2);
    out.cap.reserve(arcs / 2);
    out.rev.reserve(arcs / 2);
    tgraph::arc* a = g.get_first_arc();
    // The two arcs of a pair follow each other, hence the step of 2. Residual capacities equal the
    // original ones only while no flow has been pushed.
    for (int k = 0; k < arcs; k += 2) {
        int i, j;
        g.get_arc_ends(a, i, j);
        const int c = g.get_rcap(a);
        a = g.get_next_arc(a);
        out.add_pair(i, j, c, g.get_rcap(a));
        a = g.get_next_arc(a);
    }
    out.term.resize(out.n);
    for (int i = 0; i < out.n; ++i)
        out.term[i] = g.get_trcap(i);
    return out;
}

void make_mgraph(const LabelProblem& p, datastruct::mgraph& G) {
    G.set_edges(p.nV, p.E.data(), p.nE());
    G.edge_index();
}

Network chain_network(const LabelProblem& p) {
    datastruct::mgraph G;
    make_mgraph(p, G);
    LabelProblem& q = const_cast<LabelProblem&>(p);
    dynamic::DataSet<int, 2> f1(kvec::intn<2>(p.K, p.nV), q.f1.data());
    dynamic::DataSet<int, 3> f2(kvec::intn<3>(p.K, p.K, p.nE()), q.f2.data());
    const chain_network_size n = chain_size(G, f2, p.K);
    tgraph g(n.nodes, n.arc_pairs, err_func);
    g.add_node(n.nodes);
    fill_network(g, G, f1, f2);
    Network out = export_network(g);
    out.chain.resize(out.from.size());
    for (int k = 0; k < out.pairs(); ++k)
        out.chain[k] = out.to[k] == out.from[k] + 1 && out.cap[k] == CHAIN_CAP && out.rev[k] == 0;
    return out;
}

} // namespace bench
