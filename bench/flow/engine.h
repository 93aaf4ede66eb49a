#pragma once
// The project's network on the benchmark's instances: building it from a Network, reading a filled
// network back into one, and the label-chain network that the reduction builds.

#include "bench/flow/network.h"
#include "bench/flow/peers.h"
#include "code/maxflow/rungcut.h"

namespace bench {

/// \brief Builds g's network into the engine (arc pairs in list order, every terminal capacity through
/// add_tweights with one side 0, so no constant is counted) and solves it.
Run run_engine(const Network& g, built_hook hook);

/// \brief Builds g's network into the breadth-first excess engine through its general build path and
/// solves it; bytes is the engine's own memory.
Run run_bfs(const Network& g, built_hook hook);

/// \brief The arc pairs and net terminal capacities of a filled, unsolved network, in the engine's order.
Network export_network(tgraph& g);

/// \brief The label-chain network of p exactly as the reduction fills it, read back into a Network.
Network chain_network(const LabelProblem& p);

/// \brief The multigraph of p's edge list with its index built, as the reduction makes it.
void make_mgraph(const LabelProblem& p, datastruct::mgraph& G);

} // namespace bench
