// Re-solving with re-used search trees against solving from scratch, on a 512 x 512 4-connected grid.
//
// Each run builds the grid problem from the seed, solves it, changes the terminal capacities of 1% of the
// nodes (marking them) and re-solves with tree re-use; the changed problem is also built and solved from
// scratch, and both results must agree. Printed: median times of the first solve, of the re-using solve
// and of the solve from scratch of the changed problem, and the ratio of the last two.
//
//   bench_reuse [--runs N] [--seed S] [--size W] [--changed PERCENT]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "code/maxflow/graph.h"

namespace {

typedef Graph<int, int, long long> network;

struct Problem {
    int w = 0, h = 0;
    std::vector<int> src, snk;    // per node
    std::vector<int> right, down; // capacity of the arc pair to the right and the lower neighbour
};

// Segmentation-like data: independent random terminal links, symmetric random smoothness arcs.
Problem make_problem(int w, int h, unsigned seed) {
    Problem p;
    p.w = w;
    p.h = h;
    const int n = w * h;
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> term(0, 99), cap(1, 50);
    p.src.resize(n);
    p.snk.resize(n);
    p.right.resize(n);
    p.down.resize(n);
    for (int i = 0; i < n; i++) {
        p.src[i] = term(rng);
        p.snk[i] = term(rng);
        p.right[i] = cap(rng);
        p.down[i] = cap(rng);
    }
    return p;
}

void build(network& g, const Problem& p) {
    const int n = p.w * p.h;
    g.add_node(n);
    for (int y = 0; y < p.h; y++) {
        for (int x = 0; x < p.w; x++) {
            int i = y * p.w + x;
            if (x + 1 < p.w) g.add_edge(i, i + 1, p.right[i], p.right[i]);
            if (y + 1 < p.h) g.add_edge(i, i + p.w, p.down[i], p.down[i]);
        }
    }
    for (int i = 0; i < n; i++) g.add_tweights(i, p.src[i], p.snk[i]);
}

int edge_count(const Problem& p) { return (p.w - 1) * p.h + p.w * (p.h - 1); }

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : 0.5 * (v[m - 1] + v[m]);
}

} // namespace

int main(int argc, char** argv) {
    int runs = 7, size = 512;
    unsigned seed = 1;
    double percent = 1.0;
    for (int k = 1; k + 1 < argc; k += 2) {
        if (!std::strcmp(argv[k], "--runs"))
            runs = std::atoi(argv[k + 1]);
        else if (!std::strcmp(argv[k], "--seed"))
            seed = (unsigned)std::atoi(argv[k + 1]);
        else if (!std::strcmp(argv[k], "--size"))
            size = std::atoi(argv[k + 1]);
        else if (!std::strcmp(argv[k], "--changed"))
            percent = std::atof(argv[k + 1]);
        else {
            std::fprintf(stderr, "usage: bench_reuse [--runs N] [--seed S] [--size W] [--changed PERCENT]\n");
            return 2;
        }
    }
    if (runs < 1 || size < 2) return 2;

    const Problem base = make_problem(size, size, seed);
    const int n = size * size;
    const int changed = std::max(1, (int)(n * percent / 100.0));
    std::vector<double> t_first, t_reuse, t_scratch;

    for (int r = 0; r < runs; r++) {
        network g(n, edge_count(base), nullptr);
        build(g, base);
        auto t0 = std::chrono::steady_clock::now();
        long long flow0 = g.maxflow();
        t_first.push_back(seconds_since(t0));

        // New terminal capacities for distinct random nodes, applied as differences to the solved graph.
        Problem next = base;
        std::mt19937 rng(seed * 7919u + (unsigned)r);
        std::uniform_int_distribution<int> node(0, n - 1), term(0, 99);
        std::vector<char> hit(n, 0);
        for (int k = 0; k < changed;) {
            int i = node(rng);
            if (hit[i]) continue;
            hit[i] = 1;
            k++;
            next.src[i] = term(rng);
            next.snk[i] = term(rng);
            g.add_tweights(i, next.src[i] - base.src[i], next.snk[i] - base.snk[i]);
            g.mark_node(i);
        }
        t0 = std::chrono::steady_clock::now();
        long long flow1 = g.maxflow(true, nullptr);
        t_reuse.push_back(seconds_since(t0));

        network f(n, edge_count(next), nullptr);
        build(f, next);
        t0 = std::chrono::steady_clock::now();
        long long flow2 = f.maxflow();
        t_scratch.push_back(seconds_since(t0));

        if (flow1 != flow2) {
            std::fprintf(stderr, "run %i: re-using solve gave %lld, solve from scratch %lld\n", r, flow1, flow2);
            return 1;
        }
        if (r == 0) std::printf("flow %lld, after the change %lld\n", flow0, flow1);
    }

    const double first = median(t_first), reuse = median(t_reuse), scratch = median(t_scratch);
    std::printf("grid %i x %i, 4-connected, seed %u, %i runs, %i terminal capacities changed (%.2f%%)\n", size, size,
                seed, runs, changed, percent);
    std::printf("first solve              %9.3f ms\n", first * 1e3);
    std::printf("re-solve from scratch    %9.3f ms\n", scratch * 1e3);
    std::printf("re-solve re-using trees  %9.3f ms\n", reuse * 1e3);
    std::printf("from scratch / re-using  %9.2f\n", reuse > 0 ? scratch / reuse : 0.0);
    std::printf("re-using / from scratch  %9.4f\n", scratch > 0 ? reuse / scratch : 0.0);
    return 0;
}
