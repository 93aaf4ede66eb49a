#pragma once
// The label-chain reduction: exact minimisation of a multi-label energy with submodular pairwise tables by
// one minimum cut on a network with a chain of K-1 nodes per vertex, or by level splitting where the
// problem allows. The entry points, and the choice of path and engine.

#include "code/data/dataset.h"
#include "code/kvec/fixed_vect.h"
#include "code/maxflow/chain_network.h"
#include "code/maxflow/terms.h"
#include "code/optim/graph/mgraph.h"

/// The max-flow engine a reduction solves its network with. Both give the same labelling.
enum class flow_engine {
    automatic,     ///< the one choose_engine picks for the problem
    breadth_first, ///< BfsGraph: breadth-first search trees and excesses
    two_tree,      ///< tgraph: the two-search-tree augmenting-path engine
};

/// \brief The engine that automatic stands for, for a problem with K labels whose network has `nodes`
/// nodes, solved with up to `threads` threads, its pairwise costs a stack of tables or not: the
/// breadth-first engine from K = 3 on; for K <= 2 (binary grids) the two-tree engine, unless
/// parallel::network_split solves the network in more than one block, which only the breadth-first engine
/// does, and either threads > 1 or the costs come in one shared table.
flow_engine choose_engine(int K, long long nodes = 0, int threads = 1, bool stack = false);

/// Which computation yields the labelling; both give the same one.
enum class solve_path {
    automatic,       ///< level splitting where level_path_applies, the chain network otherwise
    level_splitting, ///< a few binary cuts, one per level that halves the labels of a group of vertices
    chain_network,   ///< one cut on the label-chain network
};

/// \brief Whether the level-splitting path solves the problem, which the automatic choice takes then:
/// K >= 3; every edge's table (times its weight) is total variation up to per-label terms, g(a) + h(b) +
/// c*|a - b| with c >= 0 (second differences 0 off the diagonal and one value -2c along it); every
/// vertex's terminal weights in the chain network, d_v(i) for i = 1..K-1 (its doubled unary differences
/// plus the boundary terms of its edges), do not decrease in i; each pairwise capacity 2c*w is within
/// PAIR_CAP_MAX; and |d_v(i)| plus the capacities of v's edges (loops left out), summed with magnitudes,
/// is at most 2^62 for every node, as is the sum of these bounds over all nodes.
/// Cost: one pass over the vertices that stops at the first failure, reading for a stack each table in
/// full at its lower end and along one border at its other end; a shared table is checked once. With
/// unary costs in a compact form and a shared table whose per-label parts are linear (the offset form of
/// total variation), each row the vertices pick is profiled once and a vertex costs O(1) beyond its edges.
bool level_path_applies(const datastruct::mgraph& G, const unary_terms& f1, const pair_tables& f2);

/// \brief The labelling with the smallest label at every vertex among all minimisers of
/// sum_v f1(x_v, v) + sum_e f2(x_s, x_t, e), for an edge table E (2 x nE, 0-based vertex ids).
/// \pre f1 is K x nV with K >= 1, f2 is K x K x (at least nE), vertex ids lie in 0..nV-1, E has >= 2 rows.
/// \throws debug_exception "negative capacity at edge %i=(%i,%i)" for a table that is not submodular, and
/// a message naming the limit when the problem exceeds the network's 32-bit arithmetic.
intf rungcut(dynamic::DataSet<int, 2>& E, dynamic::DataSet<int, 2>& f1, dynamic::DataSet<int, 3>& f2);

/// \brief The same for a multigraph whose incidence index is built.
intf rungcut(datastruct::mgraph& G, dynamic::DataSet<int, 2>& f1, dynamic::DataSet<int, 3>& f2);

/// \brief The same for unary and pairwise costs in any form; a shared table is refused, when it is not
/// submodular, at the first edge whose weight is not 0, and every product of a weight with a term of the
/// table is checked against the network's limits before it is formed. An offset form p is tested for
/// convexity first, in O(K).
/// \pre f2 has a table for each of the nE edges (K x K, K = f1.K()), and E has at least two rows.
/// \throws as above; K = 0 with vertices is refused; "p is not convex: ..." for an offset form with a
/// negative second difference and an edge of positive weight.
/// The chain network is solved by the given engine, the breadth-first one on up to `threads` threads
/// (BfsGraph::maxflow(threads): one thread below its size threshold); the level path's binary networks,
/// which need 64-bit terminal capacities, by the breadth-first engine on up to `threads` threads. The
/// labelling depends on neither the engine, the path nor the thread count.
/// \throws debug_exception for threads < 1, and for the level path forced on a problem where
/// level_path_applies is false. On the level path, only a pairwise capacity beyond PAIR_CAP_MAX is
/// refused for its range (through the chain path, with its message); its terminal weights are 64-bit.
intf rungcut(dynamic::DataSet<int, 2>& E, const unary_terms& f1, const pair_tables& f2,
             flow_engine engine = flow_engine::automatic, solve_path path = solve_path::automatic,
             int threads = 1);
intf rungcut(datastruct::mgraph& G, const unary_terms& f1, const pair_tables& f2,
             flow_engine engine = flow_engine::automatic, solve_path path = solve_path::automatic,
             int threads = 1);

