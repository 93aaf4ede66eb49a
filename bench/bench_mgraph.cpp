// Cost of building a grid's incidence index, per edge, for growing grids: a flat figure shows the
// construction is linear. Prints the median of several runs for the whole grid build and for a
// re-index of the built grid alone.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "code/optim/graph/mgraph.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main() {
    const int sides[] = {256, 512, 1024};
    const int runs = 7;
    std::printf("%-11s %10s %10s %18s %18s\n", "grid", "vertices", "edges", "build ns/edge", "re-index ns/edge");
    for (int n : sides) {
        std::vector<double> build, reindex;
        int nE = 0, nV = 0;
        for (int r = 0; r < runs; ++r) {
            datastruct::mgraph G;
            auto t0 = std::chrono::steady_clock::now();
            G.create_grid<2, false>(kvec::mint2(n, n));
            build.push_back(seconds_since(t0));
            t0 = std::chrono::steady_clock::now();
            G.edge_index();
            reindex.push_back(seconds_since(t0));
            nE = G.nE();
            nV = G.nV();
        }
        std::printf("%4d x %-4d %10d %10d %18.2f %18.2f\n", n, n, nV, nE, 1e9 * median(build) / nE,
                    1e9 * median(reindex) / nE);
    }
    return 0;
}
