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
#include <vector>

#include "code/kvec/fixed_vect.h"
#include "code/maxflow/chain_network.h"
#include "code/maxflow/terms.h"
#include "code/optim/graph/mgraph.h"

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

/// One end of an edge at a vertex: `end` is 2e at the edge's first vertex and 2e + 1 at its second; `other`
/// is the vertex at the other end.
struct edge_end {
    int end, other;
};

/// Every vertex's edge ends: those of vertex v are at[first[v] .. first[v + 1]), the ends where v is the
/// first vertex before those where it is the second, each in edge order (as the multigraph lists them).
struct vertex_ends {
    std::vector<int> first;
    std::vector<edge_end> at;
    int nV() const { return static_cast<int>(first.size()) - 1; }
};

/// \brief The ends from the multigraph's index, or from the edges of a table with `rows` rows (rows 1 and 2
/// give the ends of each column). \pre 2 nE fits in an int; every end lies in [0, nV).
vertex_ends ends_of(const datastruct::mgraph& G);
vertex_ends ends_of(int nV, const int* E, long long rows, int nE);

/// What the class test of a stack reads from the tables for the rounds, so that they need not read them
/// again: every table's diagonal second difference and, per vertex, its terminal weights at the levels that
/// the first `rounds` rounds cut (empty when one of them does not fit in an int). The caller sets rounds:
/// 2^rounds - 1 ints per vertex.
struct level_gather {
    int rounds = 2;
    std::vector<int> diagonals;
    std::vector<int> weights; ///< vertex v's at [v * (2^rounds - 1) + slot], slots numbered by round
};

/// The outcome of the class test.
struct level_test {
    level_refusal refusal;
    int where;    ///< the edge (table_form, pair_range) or vertex (not_convex, term_range); -1 otherwise
    int tv_edges; ///< for a stack, the count of leading tables known to be on the form (for chain_size and
                  ///< fill_network); after a refusal at a vertex, the tables after it are checked for it too
};

/// \brief The class test of level_path_applies, vertex by vertex, so that refusals are cheap: a shared
/// table is checked once, first; then at each vertex, in vertex order, a stack's tables of the edges whose
/// lower end it is (a loop's at its vertex), the pair range of its edges, and level by level its bounds
/// and convexity. The first failure in that order is the outcome, so a stereo-like data term fails at the
/// first vertex after reading its few tables. A table is read in full once, and again only along row 0
/// and column 0 by its other end, which on a grid comes soon after, while the table is still cached.
/// Polls interrupts. For a stack, gather (when not null) receives what level_split would otherwise read
/// from the tables. After the first few thousand vertices the rest is checked in ranges on up to
/// `threads` threads; the outcome is the same for every thread count.
level_test test_level_path(const vertex_ends& A, int nE, const unary_terms& f1,
                           const pair_tables& f2, level_gather* gather = nullptr, int threads = 1);
/// \brief Whether the class test reads the ends at all: not below 3 labels, nor when 2 nE exceeds the int
/// range (it refuses those first).
inline bool level_test_reads_ends(int K, int nE) { return K >= 3 && 2LL * nE <= 0x7fffffff; }

/// \brief The same for a multigraph: its ends are built first (into A when not null, for level_split).
level_test test_level_path(const datastruct::mgraph& G, const unary_terms& f1,
                           const pair_tables& f2, level_gather* gather = nullptr, int threads = 1,
                           vertex_ends* A = nullptr);

/// \brief The message that forcing the level path on a refused problem throws.
std::string level_refusal_text(const level_test& t);

/// \brief The lowest minimiser by level splitting, its groups solved on up to `threads` threads.
/// \pre test_level_path(A, ..., &gather) refused nothing; threads >= 1. A and gather are released once the
/// rounds' problem is built from them.
/// Memory beyond the inputs: per vertex 4 ints of state, its pairwise capacities (two ints per edge end),
/// the gathered weights, for a shared table two 64-bit weight sums, for a stack whose rounds are not all
/// gathered one int per edge end, one per edge (its diagonal difference) and one per vertex (a later
/// round's weights, computed in vertex order), and networks that together hold at most every vertex: in a
/// round solved on several threads, one per thread, sized by the calling thread for its groups. Workers use
/// only this memory, the inputs and the general heap.
/// \throws debug::interrupted; "Not enough memory!" (debug_exception) from a network; std::bad_alloc.
intf level_split(vertex_ends&& A, const unary_terms& f1, const pair_tables& f2, int threads,
                 level_gather&& gather);
