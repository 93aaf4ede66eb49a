#pragma once
// The label-chain reduction on a tropix energy model: maximises the model's energy with one minimum cut.

#include "code/kvec/fixed_vect.h"
#include "code/maxflow/rungcut.h"
#include "code/optim/tropix/gibbs_energy.h"

/// \brief The labelling with the smallest label at every vertex among all maximisers of
/// sum_v f1[v][x_v] + sum_e f2[e]->Q(x_s, x_t), after all costs are scaled to integers by one factor
/// and every difference is truncated toward zero.
///
/// The factor maps the largest magnitude among the unary values and the pair functions' second
/// differences to 4194304; when all of these are 0 the factor is 1. A model without vertices gives an
/// empty labelling at once. E is not changed.
/// \pre Every `f1[v]` holds at least maxK values; every `f2[e]` answers Q(i, j) for 0 <= i, j < maxK.
/// Cost: (maxK-1)^2 virtual calls of Q and three get_matrix calls per edge, and one maximum flow on
/// nV*(maxK-1) nodes and the alg_network_size arc pairs.
/// \throws debug_exception "Empty vector, min is undefined" for a vertex whose value range is empty;
/// "negative capacity at edge %i=(%i,%i)" (edge index, two node indices) for a pair function that is not
/// supermodular after scaling; a message naming the limit when maxK < 1, when a scanned cost is not
/// finite, when a scaled cost leaves the network's 32-bit arithmetic or outweighs its chain arcs, or
/// when the network's nodes or arcs exceed the int range; "Not enough memory!" when the network cannot
/// be allocated.
/// The network is solved by the given engine; the labelling does not depend on it.
intf alg_maxflow(tropix::gibbs_energy& E, flow_engine engine = flow_engine::automatic);

/// \brief The factor by which alg_maxflow scales the costs of E (see there).
/// \pre E has vertices and maxK >= 1.
/// \throws debug_exception as alg_maxflow for an empty value range or a cost that is not finite.
double alg_scale_factor(const tropix::gibbs_energy& E);

/// \brief The exact size of the network alg_fill_network builds for E and the factor mult: nV*(maxK-1)
/// nodes, maxK-2 chain pairs per vertex and one pair per scaled second difference of a pair function
/// that truncates to a non-zero capacity (but those from a node to itself). Cost: one get_matrix call and
/// (maxK-1)^2 differences per edge.
/// \throws debug_exception "problem too large: ..." naming the count and the limit when the nodes, or
/// the arcs (two per pair), exceed the int range; the errors of alg_fill_network for a pair function
/// that is not supermodular or beyond the arc range after scaling, for the first such edge.
/// When node_arcs is set (nV*(maxK-1) counts), the pairwise arcs of every node are added to it (the chain
/// arcs are links of their own in the breadth-first network).
chain_network_size alg_network_size(const tropix::gibbs_energy& E, double mult, int* node_arcs = nullptr);

/// \brief Adds the pairwise, chain and terminal capacities of E scaled by mult to g, which holds the
/// alg_network_size(E, mult).nodes nodes and was created for its arc pairs (so it never grows).
/// \throws as alg_maxflow.
/// Instantiated for tgraph and BfsGraph.
template <class Network> void alg_fill_network(Network& g, const tropix::gibbs_energy& E, double mult);
