#pragma once
// The label-chain reduction: exact minimisation of a multi-label energy with submodular pairwise tables by
// one minimum cut on a network with a chain of K-1 nodes per vertex.

#include "code/data/dataset.h"
#include "code/kvec/fixed_vect.h"
#include "code/maxflow/graph.h"
#include "code/optim/graph/mgraph.h"

typedef int tcap;
typedef long long tflow;
typedef Graph<tcap, tcap, tflow> tgraph;

/// Capacity of a chain arc; stands for infinity as long as cost differences stay far below it.
constexpr int CHAIN_CAP = 536870912;

/// \brief Network node of vertex s at level i (1 <= i <= K-1): the chains are stored vertex after vertex.
inline int u(int s, int i, int K) { return s * (K - 1) + i - 1; }

/// \brief Error callback of the network: throws debug_exception with the message; never returns.
void err_func(char* err);

/// \brief The labelling with the smallest label at every vertex among all minimisers of
/// sum_v f1(x_v, v) + sum_e f2(x_s, x_t, e), for an edge table E (2 x nE, 0-based vertex ids).
/// \pre f1 is K x nV with K >= 1, f2 is K x K x (at least nE), vertex ids lie in 0..nV-1, E has >= 2 rows.
/// \throws debug_exception "negative capacity at edge %i=(%i,%i)" for a table that is not submodular, and
/// a message naming the limit when the problem exceeds the network's 32-bit arithmetic.
intf rungcut(dynamic::DataSet<int, 2>& E, dynamic::DataSet<int, 2>& f1, dynamic::DataSet<int, 3>& f2);

/// \brief The same for a multigraph whose incidence index is built.
intf rungcut(datastruct::mgraph& G, dynamic::DataSet<int, 2>& f1, dynamic::DataSet<int, 3>& f2);

/// Node and arc-pair counts of the label-chain network of a problem.
struct chain_network_size {
    int nodes;     ///< nV*(K-1)
    int arc_pairs; ///< (K-1)^2*nE + (K-2)*nV, the most the construction can add (at least 0)
};

/// \brief The network size for nV vertices, nE edges and K labels.
/// \throws debug_exception when the network would not fit the int range of node and arc indices.
chain_network_size chain_size(int nV, int nE, int K);

/// \brief Adds the pairwise, chain and terminal capacities of the problem to g, which holds the
/// chain_size(...).nodes nodes and was created for its arc pairs (so it never grows).
/// \throws as rungcut.
void fill_network(tgraph& g, const datastruct::mgraph& G, const dynamic::DataSet<int, 2>& f1,
                  const dynamic::DataSet<int, 3>& f2);
