#pragma once
// The label-chain reduction: exact minimisation of a multi-label energy with submodular pairwise tables by
// one minimum cut on a network with a chain of K-1 nodes per vertex.

#include <climits>

#include "code/data/dataset.h"
#include "code/kvec/fixed_vect.h"
#include "code/maxflow/bfs_graph.h"
#include "code/maxflow/graph.h"
#include "code/optim/graph/mgraph.h"

/// The pairwise costs of a problem: the K x K table of edge e, times the edge's weight. Either a stack of
/// one table per edge (weight 1) or one table shared by every edge, scaled per edge by a weight >= 0.
class pair_tables {
public:
    /// \brief No tables: the costs of a problem without edges.
    pair_tables() : first(nullptr), col(0), stride(0), w(nullptr) {}
    /// \brief The stack f2 (K x K x nE): edge e has table f2(:, :, e) and weight 1.
    static pair_tables stack(const dynamic::DataSet<int, 3>& f2) {
        return pair_tables(f2.getBuffer().begin(), f2.size()[0],
                           static_cast<long long>(f2.size()[0]) * f2.size()[1], nullptr);
    }
    /// \brief One table T (element (a, b) at T[a + d0 * b]) for every edge, scaled by w[e] when w is set.
    /// \pre w is null or holds one weight >= 0 per edge.
    static pair_tables shared(const int* T, long long d0, const int* w) { return pair_tables(T, d0, 0, w); }

    /// \brief Table of edge e: element (a, b) at table(e)[a + d0() * b].
    const int* table(int e) const { return first + stride * e; }
    long long d0() const { return col; }
    /// \brief Weight of edge e (1 for a stack).
    long long weight(int e) const { return w ? w[e] : 1; }
    /// \brief True for one table shared by every edge.
    bool is_shared() const { return stride == 0; }

private:
    pair_tables(const int* first, long long col, long long stride, const int* w)
        : first(first), col(col), stride(stride), w(w) {}
    const int* first;
    long long col, stride;
    const int* w;
};

typedef int tcap;
typedef long long tflow;
typedef Graph<tcap, tcap, tflow> tgraph;

/// The max-flow engine a reduction solves its network with. Both give the same labelling.
enum class flow_engine {
    automatic,     ///< the one choose_engine picks for the problem
    breadth_first, ///< BfsGraph: breadth-first search trees and excesses
    two_tree,      ///< tgraph: the two-search-tree augmenting-path engine
};

/// \brief The engine that automatic stands for, for a problem with K labels: the two-tree engine for
/// K <= 2 (binary grids), the breadth-first engine from K = 3 on.
flow_engine choose_engine(int K);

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
/// full at its lower end and along one border at its other end; a shared table is checked once.
bool level_path_applies(const datastruct::mgraph& G, const dynamic::DataSet<int, 2>& f1,
                        const pair_tables& f2);

/// Capacity of a chain arc; stands for infinity as long as cost differences stay far below it.
constexpr int CHAIN_CAP = 536870912;

/// \brief Network node of vertex s at level i (1 <= i <= K-1): the chains are stored vertex after vertex.
inline int u(int s, int i, int K) { return s * (K - 1) + i - 1; }

/// \brief Adds the chain arc from node n - 1 to node n (capacity CHAIN_CAP, none back): an arc pair in the
/// two-tree network, a chain link, which takes no arc records, in the breadth-first one.
inline void add_chain_arc(tgraph& g, int n) { g.add_edge(n - 1, n, CHAIN_CAP, 0); }
inline void add_chain_arc(BfsGraph& g, int n) { g.add_chain(n, CHAIN_CAP, 0); }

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

/// \brief The same for pairwise costs in either form; a shared table is refused, when it is not submodular,
/// at the first edge whose weight is not 0, and every product of a weight with a term of the table is
/// checked against the network's limits before it is formed.
/// \pre f2 has a table for each of the nE edges (K x K), and E has at least two rows.
/// \throws as above; K = 0 with vertices is refused.
/// The chain network is solved by the given engine, the breadth-first one on up to `threads` threads
/// (BfsGraph::maxflow(threads): one thread below its size threshold); the level path's binary networks,
/// which need 64-bit terminal capacities, by the breadth-first engine on up to `threads` threads. The
/// labelling depends on neither the engine, the path nor the thread count.
/// \throws debug_exception for threads < 1, and for the level path forced on a problem where
/// level_path_applies is false. On the level path, only a pairwise capacity beyond PAIR_CAP_MAX is
/// refused for its range (through the chain path, with its message); its terminal weights are 64-bit.
intf rungcut(dynamic::DataSet<int, 2>& E, dynamic::DataSet<int, 2>& f1, const pair_tables& f2,
             flow_engine engine = flow_engine::automatic, solve_path path = solve_path::automatic,
             int threads = 1);
intf rungcut(datastruct::mgraph& G, dynamic::DataSet<int, 2>& f1, const pair_tables& f2,
             flow_engine engine = flow_engine::automatic, solve_path path = solve_path::automatic,
             int threads = 1);

/// \brief The energy sum_v f1(x_v, v) + sum_e weight(e) * table(e)(x_s, x_t) of the labelling x (nV labels
/// in 0..K-1), summed exactly in integers and rounded once to the nearest double.
double labelling_energy(const dynamic::DataSet<int, 2>& E, const dynamic::DataSet<int, 2>& f1,
                        const pair_tables& f2, const int* x);

/// Node and arc-pair counts of the label-chain network of a problem.
struct chain_network_size {
    int nodes;     ///< nV*(K-1)
    int arc_pairs; ///< (K-1)^2*nE + (K-2)*nV, the most the construction can add (at least 0)
};

/// \brief A network size of nodes nodes and pairs arc pairs (a negative count of pairs stands for none).
/// \throws debug_exception "problem too large: ..." naming the count and the int range, when the nodes or
/// twice the pairs (the network's arcs) do not fit an int.
chain_network_size checked_size(long long nodes, long long pairs);

/// \brief The network size for nV vertices, nE edges and K labels, with room for every possible pair.
/// \throws debug_exception when the network would not fit the int range of node and arc indices.
chain_network_size chain_size(int nV, int nE, int K);

/// \brief The exact network size of a problem: K-2 chain pairs per vertex and one pair per non-zero second
/// difference of every table (but those from a node to itself). Far below the bound of chain_size(nV, nE,
/// K) for sparse tables such as total variation (K-1 pairs per edge instead of (K-1)^2), so the network
/// takes only the memory it uses. Cost: one pass over the tables.
/// \throws debug_exception when the network would not fit the int range of node and arc indices.
chain_network_size chain_size(const datastruct::mgraph& G, const dynamic::DataSet<int, 3>& f2, int K);
/// \brief The same for pairwise costs in either form; a shared table's differences are counted once, and an
/// edge of weight 0 adds no pair.
chain_network_size chain_size(const datastruct::mgraph& G, const pair_tables& f2, int K);
/// \brief The same, and adds the number of pairwise arcs of every node (each pair counted at both ends;
/// chain arcs are not arcs of the breadth-first network) to node_arcs, which holds nV*(K-1) counts (nothing
/// is added when it is null). Cost: the same pass over the tables. The tables of a stack's first tv_edges
/// edges are known to be total variation up to per-label terms (table_is_tv): only their diagonal
/// difference is read.
chain_network_size chain_size(const datastruct::mgraph& G, const pair_tables& f2, int K, int* node_arcs,
                              int tv_edges = 0);

/// Largest capacity of one arc of a pairwise pair: the pair's two capacities must add up within int.
constexpr long long PAIR_CAP_MAX = INT_MAX / 2;
/// Largest magnitude of a node's terminal capacity: its negation is taken when it is split into parts.
constexpr long long TERM_CAP_MAX = INT_MAX;

/// \brief Throws "cost too large at edge e: ...": a second difference beyond PAIR_CAP_MAX.
[[noreturn]] void fail_pair_range(int e);
/// \brief Throws "cost too large at vertex v: ...": a terminal capacity beyond the 32-bit range.
[[noreturn]] void fail_term_range(int v);

/// \brief Adds the source weight w to node n (a level of vertex v), checked in 64-bit arithmetic.
/// \throws debug_exception (fail_term_range) when w or the node's accumulated capacity leaves +-INT_MAX.
template <class Network> inline void add_checked_weight(Network& g, int n, long long w, int v) {
    const long long acc = static_cast<long long>(g.get_trcap(n)) + w;
    if (w > TERM_CAP_MAX || w < -TERM_CAP_MAX || acc > TERM_CAP_MAX || acc < -TERM_CAP_MAX)
        fail_term_range(v);
    g.add_tweights(n, static_cast<tcap>(w), 0);
}

/// \brief The labelling of a solved label-chain network: per vertex, the number of its levels on the
/// sink side (nodes in neither search tree count as source side).
/// \throws debug_exception when a vertex's sink-side levels are not a prefix: the cut crosses a chain arc,
/// which happens only when costs are too large against CHAIN_CAP, and the labelling would be wrong.
intf read_labelling(const tgraph& g, int nV, int K);
/// \brief The same for a solved BfsGraph, whose sink side is the set of nodes that can still reach the
/// sink in the residual network (the sink tree of the two-tree engine after its solve).
intf read_labelling(const BfsGraph& g, int nV, int K);

/// \brief Second difference f2(i,j) + f2(i-1,j-1) - f2(i-1,j) - f2(i,j-1) of the table F (column stride d0),
/// in 64-bit arithmetic.
inline long long second_difference(const int* F, long long d0, int i, int j) {
    const int* Fi = F + i;
    return static_cast<long long>(Fi[d0 * j]) + Fi[d0 * (j - 1) - 1] - Fi[d0 * j - 1] - Fi[d0 * (j - 1)];
}

/// \brief The boundary terms of table F (column stride d0) that the chain network adds to the terminal
/// weights: the row term of the first vertex's level i and the column term of the second vertex's level j.
inline long long table_row_term(const int* F, long long d0, int K, int i) {
    const long long last = d0 * (K - 1);
    return static_cast<long long>(F[i + last]) - F[i - 1 + last] + F[i] - F[i - 1];
}
inline long long table_col_term(const int* F, long long d0, int K, int j) {
    return static_cast<long long>(F[K - 1 + d0 * j]) - F[K - 1 + d0 * (j - 1)] + F[d0 * j] - F[d0 * (j - 1)];
}

/// \brief Whether table F (column stride d0, K >= 2) is total variation up to per-label terms: every
/// second difference off the diagonal is 0 and those on it are one value, stored in D (which may be
/// positive: the table is then not submodular). Stops at the first column off the form. ahead, when not
/// null, is the table to be tested next (same stride), whose lines are prefetched along the way.
bool table_is_tv(const int* F, long long d0, int K, long long& D, const int* ahead = nullptr);

/// \brief Adds the pairwise, chain and terminal capacities of the problem to g, which holds the
/// chain_size(...).nodes nodes without terminal capacities and was created for its arc pairs (so it never
/// grows). Each table is read once, twice when a bound cannot rule out a refusal at a terminal check.
/// \throws as rungcut: a problem is refused as by the checks in the order pairwise terms (edge by edge),
/// unary weights, then the edges' terminal terms (edge by edge), each node's running sum checked.
void fill_network(tgraph& g, const datastruct::mgraph& G, const dynamic::DataSet<int, 2>& f1,
                  const dynamic::DataSet<int, 3>& f2);
/// Instantiated for every network type the reductions solve. The tables of a stack's first tv_edges edges
/// are known to be total variation up to per-label terms (table_is_tv): only their diagonal difference and
/// their borders are read, which gives the same network.
template <class Network>
void fill_network(Network& g, const datastruct::mgraph& G, const dynamic::DataSet<int, 2>& f1,
                  const pair_tables& f2, int tv_edges = 0);
