#pragma once
// The label-chain reduction on a tropix energy model: maximises the model's energy with one minimum cut.

#include "code/kvec/fixed_vect.h"
#include "code/optim/tropix/gibbs_energy.h"

/// \brief The labelling with the smallest label at every vertex among all maximisers of
/// sum_v f1[v][x_v] + sum_e f2[e]->Q(x_s, x_t), after all costs are scaled to integers by one factor
/// and every difference is truncated toward zero.
///
/// The factor maps the largest magnitude among the unary values and the pair functions' second
/// differences to 4194304; when all of these are 0 the factor is 1. A model without vertices gives an
/// empty labelling at once. E is not changed.
/// \pre Every `f1[v]` holds at least maxK values; every `f2[e]` answers Q(i, j) for 0 <= i, j < maxK.
/// Cost: (maxK-1)^2 virtual calls of Q and two get_matrix calls per edge, and one maximum flow on
/// nV*(maxK-1) nodes.
/// \throws debug_exception "Empty vector, min is undefined" for a vertex whose value range is empty;
/// "negative capacity at edge %i=(%i,%i)" (edge index, two node indices) for a pair function that is not
/// supermodular after scaling; a message naming the limit when maxK < 1, when a scanned cost is not
/// finite, or when a scaled cost leaves the network's 32-bit arithmetic or outweighs its chain arcs;
/// "Not enough memory!" when the network cannot grow.
intf alg_maxflow(tropix::gibbs_energy& E);
