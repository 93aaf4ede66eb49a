#pragma once
// Total variation with convex data terms by level splitting.
//
// When every table is g(a) + h(b) + c*|a - b| and every vertex's terminal weights in the label-chain network
// do not decrease along its chain, the chain network's levels are binary problems whose lowest cuts nest,
// and the chain arcs carry no flow. The labels are then found by divide and conquer over them: a group of
// vertices that keep the labels lo..hi is cut at its middle level m (the slice of the chain network at
// level m+1, restricted to the group); the vertices on the sink side keep m+1..hi, the others lo..m. An arc
// to a vertex outside the group becomes a terminal arc towards the side that vertex's level lies on. That
// takes ceil(log2 K) rounds, each about as costly as one level of the chain network, and the groups of a
// round are independent networks, solved on worker threads. The labelling is the chain network's: per
// vertex, the smallest label among all minimisers.

#include <string>

#include "code/maxflow/rungcut.h"

/// Why a problem is outside the class of the level path.
enum class level_refusal {
    none,       ///< inside: the level path solves it
    few_labels, ///< K < 3
    table_form, ///< a table with a positive weight is not total variation up to per-label terms, or c < 0
    pair_range, ///< a pairwise capacity beyond PAIR_CAP_MAX
    not_convex, ///< a vertex's terminal weights decrease somewhere along its chain
    term_range, ///< a bound on terminal weights or on the flow beyond 2^62
    too_large,  ///< the edges' arcs would not fit the int range of a network
};

/// The outcome of the class test.
struct level_test {
    level_refusal refusal;
    int where;    ///< the edge (table_form, pair_range) or vertex (not_convex, term_range); -1 otherwise
    int tv_edges; ///< for a stack, the count of leading tables found on the form (for chain_size)
};

/// \brief The class test of level_path_applies, in the order that makes refusals cheap: for a stack, the
/// tables (stopping at the first one off the form), then the vertices (stopping at the first one not
/// convex, so that stereo-like data terms fail at once); a shared table is checked once, first.
/// Cost: at most one read of every table and, per vertex and level, one read of the boundary terms of its
/// edges (a shared table's are computed once). Polls interrupts.
level_test test_level_path(const datastruct::mgraph& G, const dynamic::DataSet<int, 2>& f1,
                           const pair_tables& f2);

/// \brief The message that forcing the level path on a refused problem throws.
std::string level_refusal_text(const level_test& t);

/// \brief The lowest minimiser by level splitting, its groups solved on up to `threads` threads.
/// \pre test_level_path(G, f1, f2).refusal is none; threads >= 1.
/// Memory beyond the inputs: per vertex 4 ints of state, its pairwise capacities (two ints per edge end),
/// for a shared table two 64-bit weight sums (for a stack one int per edge end), and per thread one network
/// of the largest group it solved. Workers use only this memory, the inputs and the general heap.
/// \throws debug::interrupted; "Not enough memory!" (debug_exception) from a network; std::bad_alloc.
intf level_split(const datastruct::mgraph& G, const dynamic::DataSet<int, 2>& f1, const pair_tables& f2,
                 int threads);
