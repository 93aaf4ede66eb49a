#pragma once
// The label-chain network of a problem: a chain of K-1 nodes per vertex, whose minimum cut gives the lowest
// minimiser. Its size, its construction from the problem's terms within the network's 32-bit limits, and
// the labelling read off its cut.

#include <climits>

#include "code/kvec/fixed_vect.h"
#include "code/maxflow/bfs_graph.h"
#include "code/maxflow/graph.h"
#include "code/maxflow/terms.h"
#include "code/maxflow/thread_policy.h"
#include "code/optim/graph/mgraph.h"

typedef int tcap;
typedef long long tflow;
typedef Graph<tcap, tcap, tflow> tgraph;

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
/// difference is read. With node_arcs and a shared table (the offset form included), the pass runs on up to
/// `threads` threads, one per node_share nodes (every thread when node_share is 0): tasks of a
/// parallel::task_pool over ranges of vertices, each counting its own nodes' arcs. The counts are those of
/// one thread.
chain_network_size chain_size(const datastruct::mgraph& G, const pair_tables& f2, int K, int* node_arcs,
                              int tv_edges = 0, int threads = 1, int node_share = parallel::BUILD_NODE_SHARE);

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
/// sink in the residual network (the sink tree of the two-tree engine after its solve). Ranges of vertices
/// are read on up to `threads` threads, one per node_share nodes (every thread when node_share is 0); a
/// refusal names the lowest vertex whose chain the cut crosses, as on one thread.
intf read_labelling(const BfsGraph& g, int nV, int K, int threads = 1,
                    int node_share = parallel::BUILD_NODE_SHARE);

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
void fill_network(Network& g, const datastruct::mgraph& G, const unary_terms& f1,
                  const pair_tables& f2, int tv_edges = 0);
/// \brief The same for the breadth-first engine. A shared table (the offset form included) is filled on up
/// to `threads` threads, one per node_share nodes (every thread when node_share is 0), into exactly the
/// network of one thread: every node's arcs in the same order with the same sisters, the same chain links
/// and terminal capacities, the same flow constant; a refusal is the one of one thread. Tasks over ranges
/// of vertices rank every edge end among its vertex's edges, tasks over ranges of edges write the arcs into
/// the slots the ranks give; the terminal capacities are set on the calling thread. Memory beside the
/// network while filling: 12 bytes per vertex and 6 per edge (16 and 12 once a vertex has more than 255
/// edges of one kind). A stack is filled on the calling thread, as is a network with a vertex of more than
/// 65535 edges of one kind.
void fill_network(BfsGraph& g, const datastruct::mgraph& G, const unary_terms& f1, const pair_tables& f2,
                  int tv_edges = 0, int threads = 1, int node_share = parallel::BUILD_NODE_SHARE);
