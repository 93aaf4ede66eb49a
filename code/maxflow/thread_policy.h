#pragma once
// How many threads and blocks each part of a call uses. A call gets an upper bound (RUNGCUT_THREADS, or
// the machine's hardware threads); these rules decide, from the sizes of the problem and of its networks
// alone, how much of it a network's solve, a level round's bins and bands and the class test's ranges
// take. Results never depend on the choice: only the time does.

namespace parallel {

/// A network's split for the breadth-first engine's parallel solve: `blocks` bands of consecutive nodes
/// on `threads` threads; blocks == 1 (and threads == 1) is the one-thread solve.
struct split {
    int threads;
    int blocks;
};

/// Below this many nodes a network is solved on one thread and in one piece: measured on stereo-like and
/// total-variation chain networks, 2 to 8 threads break even at about 30 000 nodes and gain 1.7x to 2.7x
/// in the solve from 115 000 nodes on.
constexpr int NETWORK_MIN_NODES = 1 << 16;

/// Nodes of a block of the breadth-first engine's solve in blocks, also on one thread, and the fewest chains
/// of linked nodes (vertices of a label-chain network) a block holds.
constexpr int BLOCK_NODES = 1 << 16, BLOCK_CHAINS = 2048;
/// Most arcs per node (chain links left out) of a network that is split into blocks of BLOCK_NODES; denser
/// ones are split only for threads.
constexpr int BLOCK_MAX_ARCS_PER_NODE = 16;

/// \brief The split of a network of `nodes` nodes and `arcs` arcs (chain links left out), in chains of
/// `chain` linked nodes (a label-chain network of K labels: K - 1; a binary one: 1), with up to `threads`
/// threads. A sparse network (at most BLOCK_MAX_ARCS_PER_NODE arcs per node) is solved in blocks of about
/// BLOCK_NODES nodes but at least BLOCK_CHAINS chains, whatever the threads. With more than one thread and
/// at least NETWORK_MIN_NODES nodes, any network has at least two blocks per thread, none below
/// NETWORK_MIN_NODES / 2 nodes. At most one thread per block.
split network_split(long long nodes, int threads, int chain = 1, long long arcs = 0);

/// Nodes per thread when the breadth-first engine's network is sized, filled and read on several threads.
constexpr int BUILD_NODE_SHARE = 1 << 16;

/// \brief The threads of a pass that sizes, fills or reads a network of `nodes` nodes: one per node_share
/// nodes, at most `threads` (all of them when node_share is 0); below 2 the calling thread does it alone.
int build_threads(long long nodes, int threads, int node_share = BUILD_NODE_SHARE);

/// The smallest band of a level round's network solved on a thread of its own.
constexpr int ROUND_BAND_MIN_NODES = 8192;

/// \brief The split of a level round's network of `nodes` nodes with up to `threads` threads: two bands
/// per thread, none below ROUND_BAND_MIN_NODES, the bands and the threads each a power of two.
split band_split(int nodes, int threads);

/// Rounds with fewer active vertices than this are solved on the calling thread.
constexpr int ROUND_MIN_VERTICES = 8192;

/// \brief The bins of a level round with `active` vertices in `groups` groups: each bin's groups are cut on
/// one thread (or in bands, with the threads left per bin).
int round_bins(long long active, int groups, int threads);

/// Vertices the class test checks on the calling thread before it splits the rest into ranges: a data
/// term far from convex fails among them without paying for the split.
constexpr int TEST_SERIAL_PREFIX = 4096;
/// Vertices of one range of the class test.
constexpr int TEST_CHUNK = 16384;

} // namespace parallel
