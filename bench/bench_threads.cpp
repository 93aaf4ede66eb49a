// The breadth-first engine's parallel solve on the stereo-like and truncated total-variation families, in
// the compact form: the same problem solved with 1, 2, 4 and 8 threads in one process, the thread counts
// taking turns round after round (the order rotating), timed as the solve alone and as the whole call
// (multigraph, sizing, filling, solve, reading and releasing). Every thread count must give the labelling
// and the flow value of one thread. Reported: the times of one thread and the ratios of minima.
//
//   bench_threads [--rounds N] [--only name,name] [--threads 1,2,4,8] [--blocks-per-thread M] [--small]
//   bench_threads --peak THREADS [--only name]
//
// --blocks-per-thread places the blocks explicitly (M per thread, bands of whole vertices) instead of the
// automatic split, on networks of any size. --small runs the sizes around the threshold of the automatic
// split instead of the families' sizes (with --blocks-per-thread to measure below it). --peak makes one
// call per problem on the given thread count, nothing else, and prints the process's peak resident memory
// after it (run it once per thread count and compare).

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "bench/flow/network.h"
#include "code/maxflow/rungcut.h"

namespace {

double now_s() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Case {
    const char* name;
    bool stereo;
    int side, K;
    bool small; // one of the sizes around the threshold of the automatic split
};

const Case CASES[] = {
    {"stereo K=32 512x512", true, 512, 32, false},    {"stereo K=64 512x512", true, 512, 64, false},
    {"tv-trunc K=16 512x512", false, 512, 16, false}, {"stereo K=32 1024x1024", true, 1024, 32, false},
    {"stereo K=64 1024x1024", true, 1024, 64, false}, {"stereo K=8 64x64", true, 64, 8, true},
    {"stereo K=8 128x128", true, 128, 8, true},       {"stereo K=16 128x128", true, 128, 16, true},
    {"stereo K=16 256x256", true, 256, 16, true},     {"tv-trunc K=8 128x128", false, 128, 8, true},
    {"tv-trunc K=8 256x256", false, 256, 8, true},    {"tv-trunc K=16 256x256", false, 256, 16, true},
};

struct Run {
    double solve = 0, whole = 0;
    long long flow = 0;
    std::vector<int> x;
};

Run call(bench::CompactProblem& p, int threads, int blocks_per_thread) {
    Run r;
    dynamic::DataSet<int, 2> f1(kvec::intn<2>(p.K, p.nV), p.f1.data());
    const pair_tables tables = pair_tables::shared(p.T.data(), p.K, p.w.data());
    const double t0 = now_s();
    double t1, t2;
    {
        datastruct::mgraph G;
        G._nV = p.nV;
        G.E.resize(p.nE(), kvec::intn<2>(0, 0));
        for (int e = 0; e < p.nE(); ++e)
            G.E[e] = kvec::intn<2>(p.E[2 * e], p.E[2 * e + 1]);
        G.edge_index();
        BfsGraph g(err_func);
        g.reset(p.nV * (p.K - 1));
        chain_size(G, tables, p.K, g.arc_counts());
        g.allocate();
        fill_network(g, G, f1, tables);
        t1 = now_s();
        if (blocks_per_thread > 0 && threads > 1) {
            const int B = blocks_per_thread * threads;
            std::vector<int> b(B + 1);
            for (int k = 0; k <= B; ++k)
                b[k] = static_cast<int>(static_cast<long long>(p.nV) * k / B) * (p.K - 1);
            r.flow = g.maxflow(threads, b.data(), B);
        } else {
            r.flow = g.maxflow(threads);
        }
        t2 = now_s();
        intf x = read_labelling(g, p.nV, p.K);
        r.x.assign(x.begin(), x.end());
    }
    r.whole = now_s() - t0;
    r.solve = t2 - t1;
    return r;
}

std::vector<int> parse_list(const char* s) {
    std::vector<int> v;
    std::stringstream in(s);
    std::string item;
    while (std::getline(in, item, ','))
        v.push_back(std::atoi(item.c_str()));
    return v;
}

} // namespace

int main(int argc, char** argv) {
    int rounds = 3, bpt = 0;
    bool small = false;
    int peak = 0;
    std::string only;
    std::vector<int> threads = {1, 2, 4, 8};
    for (int k = 1; k < argc; ++k) {
        if (!std::strcmp(argv[k], "--rounds") && k + 1 < argc) rounds = std::atoi(argv[++k]);
        if (!std::strcmp(argv[k], "--only") && k + 1 < argc) only = argv[++k];
        if (!std::strcmp(argv[k], "--threads") && k + 1 < argc) threads = parse_list(argv[++k]);
        if (!std::strcmp(argv[k], "--blocks-per-thread") && k + 1 < argc) bpt = std::atoi(argv[++k]);
        if (!std::strcmp(argv[k], "--small")) small = true;
        if (!std::strcmp(argv[k], "--peak") && k + 1 < argc) peak = std::atoi(argv[++k]);
    }
    if (!peak) {
        std::printf("| problem | nodes | 1 thread: solve (s) | whole call (s) |");
        for (size_t i = 1; i < threads.size(); ++i)
            std::printf(" %d threads: solve | whole call |", threads[i]);
        std::printf("\n|---|---:|---:|---:|");
        for (size_t i = 1; i < threads.size(); ++i)
            std::printf("---:|---:|");
        std::printf("\n");
    }
    for (const Case& c : CASES) {
        if (!only.empty() && only.find(c.name) == std::string::npos) continue;
        if (c.small != small) continue;
        bench::CompactProblem p = c.stereo ? bench::make_stereo(c.side, c.side, c.K, 9100 + c.K)
                                           : bench::make_tv_truncated(c.side, c.side, c.K, 9200 + c.K);
        const size_t n = threads.size();
        std::vector<double> solve(n, 1e300), whole(n, 1e300);
        if (peak > 0) {
            const Run got = call(p, peak, bpt);
            rusage u;
            getrusage(RUSAGE_SELF, &u);
            std::printf("%s, %d threads: solve %.2f s, peak resident memory %ld MB\n", c.name, peak, got.solve,
                        u.ru_maxrss / 1024);
            continue;
        }
        // A warm-up call on one thread gives the labelling and flow value every call must match.
        const Run want = call(p, 1, 0);
        for (int r = 0; r < rounds; ++r)
            for (size_t i = 0; i < n; ++i) {
                const size_t k = (i + r) % n;
                Run got = call(p, threads[k], bpt);
                if (got.x != want.x || got.flow != want.flow) {
                    std::fprintf(stderr, "%s: %d threads give another labelling or flow value\n", c.name,
                                 threads[k]);
                    return 1;
                }
                solve[k] = std::min(solve[k], got.solve);
                whole[k] = std::min(whole[k], got.whole);
            }
        std::printf("| %s | %d | %.2f | %.2f |", c.name, p.nV * (c.K - 1), solve[0], whole[0]);
        for (size_t i = 1; i < n; ++i)
            std::printf(" %.2fx | %.2fx |", solve[0] / solve[i], whole[0] / whole[i]);
        std::printf("\n");
        std::fflush(stdout);
    }
    return 0;
}
