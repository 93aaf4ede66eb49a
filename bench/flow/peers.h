#pragma once
// Other maximum-flow solvers, each fed the same network as the engine. Terminal capacities become
// explicit arcs from an extra source node n and to an extra sink node n+1.

#include <vector>

#include "bench/flow/network.h"

namespace bench {

/// Times of one solve (seconds) and the flow value found.
struct Run {
    double build = 0, solve = 0, release = 0;
    long long value = 0;
    double bytes = 0; ///< memory of the solver's own arrays, where it reports it
};

/// Callback of a solver between building its graph and solving, so that a caller can time the solve
/// on its own.
typedef void (*built_hook)();

/// Boost's push-relabel on an adjacency_list with interior edge properties, the usual set-up.
Run run_boost_list(const Network& g, built_hook hook);
/// Boost's push-relabel on a compressed_sparse_row_graph with external property arrays.
Run run_boost_csr(const Network& g, built_hook hook);
/// LEMON's Preflow on a SmartDigraph; only the first phase (runMinCut), which yields the flow value.
Run run_lemon(const Network& g, built_hook hook);
/// igraph_maxflow asked for the value only.
Run run_igraph(const Network& g, built_hook hook);

/// Times of the label-chain problem solved without this project: the chain network built by hand into
/// a Boost adjacency_list, push-relabel, and the labelling read off the residual graph (source side =
/// reachable from the source).
struct RouteRun {
    double build = 0, solve = 0, read = 0;
    std::vector<int> x;
};
RouteRun boost_label_route(const LabelProblem& p);

} // namespace bench
