// igraph's maximum-flow function.

#include <igraph.h>

#include <cmath>

#include "bench/flow/clock.h"
#include "bench/flow/peers.h"

namespace bench {

Run run_igraph(const Network& g, built_hook hook) {
    Run r;
    const double t0 = now_s();
    const long long m = 2 * g.pairs() + g.terminal_arcs();
    igraph_vector_int_t ends;
    igraph_vector_t cap;
    igraph_vector_int_init(&ends, 0);
    igraph_vector_int_reserve(&ends, 2 * m);
    igraph_vector_init(&cap, 0);
    igraph_vector_reserve(&cap, m);
    // Edge k takes its endpoints from ends[2k] and ends[2k + 1] and its capacity from cap[k], so
    // the three pushes must stay together and skip the same arcs.
    auto arc = [&](int a, int b, long long c) {
        if (c <= 0) return;
        igraph_vector_int_push_back(&ends, a);
        igraph_vector_int_push_back(&ends, b);
        igraph_vector_push_back(&cap, static_cast<double>(c));
    };
    for (int k = 0; k < g.pairs(); ++k) {
        arc(g.from[k], g.to[k], g.cap[k]);
        arc(g.to[k], g.from[k], g.rev[k]);
    }
    for (int i = 0; i < g.n; ++i) {
        if (g.term[i] > 0) arc(g.n, i, g.term[i]);
        if (g.term[i] < 0) arc(i, g.n + 1, -static_cast<long long>(g.term[i]));
    }
    igraph_t G;
    igraph_create(&G, &ends, g.n + 2, IGRAPH_DIRECTED);
    // The graph keeps its own copy of the edge list, so the endpoints can go now. The capacities
    // are not part of the graph and must survive until the flow is computed.
    igraph_vector_int_destroy(&ends);
    const double t1 = now_s();
    if (hook) hook();
    const double t2 = now_s();
    igraph_real_t value = 0;
    igraph_maxflow(&G, &value, nullptr, nullptr, nullptr, nullptr, g.n, g.n + 1, &cap, nullptr);
    r.solve = now_s() - t2;
    r.build = t1 - t0;
    // igraph returns the flow as a double; integers up to 2^53 are exact there, and rounding
    // restores the integer type.
    r.value = std::llround(value);
    igraph_destroy(&G);
    igraph_vector_destroy(&cap);
    return r;
}

} // namespace bench
