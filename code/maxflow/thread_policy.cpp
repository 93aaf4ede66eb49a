#include "code/maxflow/thread_policy.h"

#include <algorithm>

namespace parallel {

split network_split(long long nodes, int threads, int chain, long long arcs) {
    // A block's first solve runs in the cache, and the merges then start from flows that are mostly
    // maximal: on one thread, blocks of 65536 nodes took 0.5x to 0.8x of the time of one solve of the
    // whole network on stereo-like networks of K = 16 to 64 and truncated total variation (256 x 256 to
    // 1024 x 1024), 0.6x under weights 8 times as strong; blocks of 32768 or 131072 nodes gained about as
    // much, blocks of 262144 nodes less than half as much. At K = 64 blocks of 2048 vertices (131072 nodes)
    // gained most on the stereo-like 512 x 512 network (0.76x, against 0.79x with blocks of 65536 nodes);
    // under weights 4 and 8 times as strong neither size gained there with pairwise merges (0.97x to 1.03x);
    // merging all blocks in one search made them 1.2x faster. On 8 threads the same blocks took 0.55x to
    // 0.8x of the time of two blocks per thread.
    // Denser networks lose from blocks on one thread (the quadratic prior, 28 and 60 arcs per node at K = 8
    // and 16 on 256 x 256: 1.1x and 1.2x to 1.4x of the time of one solve), so they get only the blocks the
    // threads need.
    const long long block = std::max<long long>(BLOCK_NODES, static_cast<long long>(BLOCK_CHAINS) * chain);
    long long blocks = arcs <= BLOCK_MAX_ARCS_PER_NODE * nodes ? nodes / block : 0;
    if (threads > 1 && nodes >= NETWORK_MIN_NODES) blocks = std::max(blocks, 2LL * threads);
    // None below half the threshold: more threads than blocks would idle.
    blocks = std::min(blocks, nodes / (NETWORK_MIN_NODES / 2));
    if (blocks < 2) return {1, 1};
    return {static_cast<int>(std::min<long long>(threads, blocks)), static_cast<int>(blocks)};
}

int build_threads(long long nodes, int threads, int node_share) {
    // On stereo-like chain networks these passes on as many threads as the network has nodes for 65536 (of
    // 8 or 15) took 1.0x of one thread's time at 157 500 nodes and gained 1.3x to 1.4x at 227 000, 1.7x at
    // 459 000 and 2.0x to 2.8x from 983 000 on; forced onto 8 threads, networks of 57 000 and 115 000 nodes
    // took 2.1x and 1.3x one thread's time.
    if (threads <= 1 || nodes <= 0) return 1;
    return static_cast<int>(std::min<long long>(threads, node_share > 0 ? nodes / node_share : threads));
}

split band_split(int nodes, int threads) {
    // A round's binary networks gain from narrower bands than a chain network's: at 8 threads, bands down
    // to 8192 nodes took 0.75x of the time of bands of 32768 and more on strongly regularised 256 x 256
    // grids (x30) and 0.86x on L1 K=16 256 x 256, about the same on larger ones. Their count is a power of
    // two, so that the pairwise merges stay balanced (18 bands of x30 384 x 384 on 15 threads took 1.23x
    // the time of 16), on a power of two of the threads, so that each takes the same share of bands and
    // merges (16 bands on 15 threads wait for the one thread that solves two).
    int used = 1;
    while (2 * used <= threads)
        used *= 2;
    int blocks = 1;
    if (used > 1)
        while (2 * blocks <= std::min(2 * used, nodes / ROUND_BAND_MIN_NODES))
            blocks *= 2;
    return {blocks > 1 ? std::min(used, blocks) : 1, blocks};
}

int round_bins(long long active, int groups, int threads) {
    // Starting threads for a small round would cost more than their share of the work.
    return active < ROUND_MIN_VERTICES ? 1 : std::max(1, std::min(threads, groups));
}

} // namespace parallel
