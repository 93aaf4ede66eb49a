#include "code/maxflow/thread_policy.h"

#include <algorithm>

namespace parallel {

split network_split(long long nodes, int threads) {
    if (threads <= 1 || nodes < NETWORK_MIN_NODES) return {1, 1};
    // Two blocks per thread, but none below half the threshold: more threads than blocks would idle.
    const int blocks = static_cast<int>(std::min(2LL * threads, nodes / (NETWORK_MIN_NODES / 2)));
    return {std::min(threads, blocks), blocks};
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
