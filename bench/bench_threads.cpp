// The breadth-first engine's parallel solve on the stereo-like and truncated total-variation families and
// on two-label segmentations, in the compact form: the same problem solved with 1, 2, 4, 8 and 15 threads
// in one process, the thread counts taking turns round after round (the order rotating). Each turn times
// the solve alone (the reduction's steps copied here, so that the solve of BfsGraph::maxflow(threads) is
// timed apart and gives the flow value) and the whole call, rungcut itself with the automatic engine: on
// the chain network for K >= 3 (which a total-variation table would otherwise send to the level path), on
// the automatic path for K = 2. Every thread count must give the labelling and the flow value of one
// thread. Reported: the times of one thread and the ratios of minima; then, per family, whether the whole
// call on 8 and on 15 threads is never slower than on fewer: its minimum over the best minimum of the
// smaller counts, and the median over rounds of the same ratio taken round by round.
//
//   bench_threads [--rounds N] [--only item,item] [--threads 1,2,4,8,15] [--blocks-per-thread M] [--small]
//                 [--whole-only]
//   bench_threads --peak THREADS [--only item] [--whole-only]
//
// --only keeps the families whose name contains one of the items. --blocks-per-thread places the blocks
// of the solve alone explicitly (M per thread, bands of whole vertices) instead of the automatic split, on
// networks of any size; the whole call always splits automatically. --small runs the sizes around the
// threshold of the automatic split instead of the families' sizes (with --blocks-per-thread to measure
// below it). --whole-only skips the solve alone (the labelling of one thread's whole call is then the
// reference). --peak makes one call per problem on the given thread count, nothing else (the solve alone's
// steps, or the whole call with --whole-only), and prints the process's peak resident memory after it
// (run it once per thread count and compare).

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
#include "code/debug/logs.h"
#include "code/maxflow/rungcut.h"

namespace {

double now_s() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

enum class family { stereo, tv_truncated, binary_seg, binary_blob };

struct Case {
    const char* name;
    family kind;
    int side, K;
    double lambda; // stereo only
    bool small;    // one of the sizes around the threshold of the automatic split
};

const Case CASES[] = {
    {"stereo K=32 512x512", family::stereo, 512, 32, 40, false},
    {"stereo K=64 512x512", family::stereo, 512, 64, 40, false},
    {"tv-trunc K=16 512x512", family::tv_truncated, 512, 16, 0, false},
    {"stereo K=32 1024x1024", family::stereo, 1024, 32, 40, false},
    {"stereo K=64 1024x1024", family::stereo, 1024, 64, 40, false},
    {"stereo x4 K=32 512x512", family::stereo, 512, 32, 160, false},
    {"stereo x8 K=32 512x512", family::stereo, 512, 32, 320, false},
    {"stereo x4 K=64 512x512", family::stereo, 512, 64, 160, false},
    {"stereo x8 K=64 512x512", family::stereo, 512, 64, 320, false},
    {"K=2 seg 1024x1024", family::binary_seg, 1024, 2, 0, false},
    {"K=2 blob 160^3", family::binary_blob, 160, 2, 0, false},
    {"K=2 blob 256^3", family::binary_blob, 256, 2, 0, false},
    {"stereo K=8 64x64", family::stereo, 64, 8, 40, true},
    {"stereo K=8 128x128", family::stereo, 128, 8, 40, true},
    {"stereo K=16 128x128", family::stereo, 128, 16, 40, true},
    {"stereo K=16 256x256", family::stereo, 256, 16, 40, true},
    {"tv-trunc K=8 128x128", family::tv_truncated, 128, 8, 0, true},
    {"tv-trunc K=8 256x256", family::tv_truncated, 256, 8, 0, true},
    {"tv-trunc K=16 256x256", family::tv_truncated, 256, 16, 0, true},
};

bench::CompactProblem make_problem(const Case& c) {
    switch (c.kind) {
    case family::stereo:
        return bench::make_stereo(c.side, c.side, c.K, 9100 + c.K, c.lambda);
    case family::tv_truncated:
        return bench::make_tv_truncated(c.side, c.side, c.K, 9200 + c.K);
    case family::binary_seg:
        return bench::make_binary_seg(c.side, c.side, 9300);
    case family::binary_blob:
        return bench::make_binary_blob(c.side, 9400 + c.side);
    }
    return {};
}

struct Run {
    double time = 0;
    long long flow = -1; // the solve alone only
    std::vector<int> x;
};

// The solve alone: the chain path's steps with the breadth-first engine, the solve timed apart.
Run solve_alone(bench::CompactProblem& p, int threads, int blocks_per_thread) {
    Run r;
    dynamic::DataSet<int, 2> f1(kvec::intn<2>(p.K, p.nV), p.f1.data());
    const pair_tables tables = pair_tables::shared(p.T.data(), p.K, p.w.data());
    datastruct::mgraph G;
    G.set_edges(p.nV, p.E.data(), p.nE());
    G.edge_index();
    BfsGraph g(err_func);
    g.reset(p.nV * (p.K - 1));
    chain_size(G, tables, p.K, g.arc_counts());
    g.allocate();
    fill_network(g, G, f1, tables);
    const double t1 = now_s();
    if (blocks_per_thread > 0 && threads > 1) {
        const int B = blocks_per_thread * threads;
        std::vector<int> b(B + 1);
        for (int k = 0; k <= B; ++k)
            b[k] = static_cast<int>(static_cast<long long>(p.nV) * k / B) * (p.K - 1);
        r.flow = g.maxflow(threads, b.data(), B);
    } else {
        r.flow = g.maxflow(threads);
    }
    r.time = now_s() - t1;
    intf x = read_labelling(g, p.nV, p.K);
    r.x.assign(x.begin(), x.end());
    return r;
}

// The whole call: rungcut on the caller's arrays, timed from the call to its return (the labelling's
// release included).
Run whole_call(bench::CompactProblem& p, int threads) {
    Run r;
    dynamic::DataSet<int, 2> f1(kvec::intn<2>(p.K, p.nV), p.f1.data());
    dynamic::DataSet<int, 2> E(kvec::intn<2>(2, p.nE()), p.E.data());
    const pair_tables tables = pair_tables::shared(p.T.data(), p.K, p.w.data());
    const solve_path path = p.K >= 3 ? solve_path::chain_network : solve_path::automatic;
    const double t0 = now_s();
    {
        intf x = rungcut(E, f1, tables, flow_engine::automatic, path, threads);
        r.x.assign(x.begin(), x.end());
    }
    r.time = now_s() - t0;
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

bool selected(const std::string& only, const char* name) {
    if (only.empty()) return true;
    std::stringstream in(only);
    std::string item;
    while (std::getline(in, item, ','))
        if (!item.empty() && std::strstr(name, item.c_str())) return true;
    return false;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : 0.5 * (v[m - 1] + v[m]);
}

} // namespace

int main(int argc, char** argv) {
    int rounds = 3, bpt = 0;
    bool small = false, whole_only = false;
    int peak = 0;
    std::string only;
    std::vector<int> threads = {1, 2, 4, 8, 15};
    for (int k = 1; k < argc; ++k) {
        if (!std::strcmp(argv[k], "--rounds") && k + 1 < argc) rounds = std::atoi(argv[++k]);
        if (!std::strcmp(argv[k], "--only") && k + 1 < argc) only = argv[++k];
        if (!std::strcmp(argv[k], "--threads") && k + 1 < argc) threads = parse_list(argv[++k]);
        if (!std::strcmp(argv[k], "--blocks-per-thread") && k + 1 < argc) bpt = std::atoi(argv[++k]);
        if (!std::strcmp(argv[k], "--small")) small = true;
        if (!std::strcmp(argv[k], "--whole-only")) whole_only = true;
        if (!std::strcmp(argv[k], "--peak") && k + 1 < argc) peak = std::atoi(argv[++k]);
    }
    // The allocator's diagnostics (big allocations of the large families) would break up the table.
    debug::stream.detach();
    if (threads.empty() || rounds < 1) {
        std::fprintf(stderr, "bench_threads: needs at least one thread count and one round\n");
        return 2;
    }
    if (!peak) {
        std::printf("| problem | nodes | %d thread%s: solve (s) | whole call (s) |", threads[0],
                    threads[0] == 1 ? "" : "s");
        for (size_t i = 1; i < threads.size(); ++i)
            std::printf(" %d threads: solve | whole call |", threads[i]);
        std::printf("\n|---|---:|---:|---:|");
        for (size_t i = 1; i < threads.size(); ++i)
            std::printf("---:|---:|");
        std::printf("\n");
        std::fflush(stdout);
    }
    // The "never slower" rows, printed after the table.
    std::vector<std::string> never;
    const int checked[] = {8, 15};
    for (const Case& c : CASES) {
        if (!selected(only, c.name) || c.small != small) continue;
        bench::CompactProblem p = make_problem(c);
        const size_t n = threads.size();
        if (peak > 0) {
            const Run got = whole_only ? whole_call(p, peak) : solve_alone(p, peak, bpt);
            rusage u;
            getrusage(RUSAGE_SELF, &u);
            std::printf("%s, %d threads: %s %.2f s, peak resident memory %ld MB\n", c.name, peak,
                        whole_only ? "whole call" : "solve", got.time, u.ru_maxrss / 1024);
            continue;
        }
        // A warm-up call on the first thread count gives the labelling (and flow value) every call must
        // match.
        const Run want = whole_only ? whole_call(p, threads[0]) : solve_alone(p, threads[0], 0);
        std::vector<double> solve(n, 1e300), whole(n, 1e300);
        std::vector<std::vector<double>> whole_round(rounds, std::vector<double>(n));
        for (int r = 0; r < rounds; ++r)
            for (size_t i = 0; i < n; ++i) {
                const size_t k = (i + r) % n;
                if (!whole_only) {
                    const Run got = solve_alone(p, threads[k], bpt);
                    if (got.x != want.x || got.flow != want.flow) {
                        std::fprintf(stderr,
                                     "%s: the solve on %d threads gives another labelling or flow value\n",
                                     c.name, threads[k]);
                        return 1;
                    }
                    solve[k] = std::min(solve[k], got.time);
                }
                const Run got = whole_call(p, threads[k]);
                if (got.x != want.x) {
                    std::fprintf(stderr, "%s: the whole call on %d threads gives another labelling\n", c.name,
                                 threads[k]);
                    return 1;
                }
                whole[k] = std::min(whole[k], got.time);
                whole_round[r][k] = got.time;
            }
        std::printf("| %s | %lld |", c.name, static_cast<long long>(p.nV) * (c.K - 1));
        if (whole_only)
            std::printf(" - | %.2f |", whole[0]);
        else
            std::printf(" %.2f | %.2f |", solve[0], whole[0]);
        for (size_t i = 1; i < n; ++i) {
            if (whole_only)
                std::printf(" - | %.2fx |", whole[0] / whole[i]);
            else
                std::printf(" %.2fx | %.2fx |", solve[0] / solve[i], whole[0] / whole[i]);
        }
        std::printf("\n");
        std::fflush(stdout);

        // Whole call on N threads against the best of the smaller counts (below 1: faster).
        std::string row = std::string("| ") + c.name + " |";
        for (int N : checked) {
            const auto at = std::find(threads.begin(), threads.end(), N);
            bool fewer = false;
            for (int t : threads)
                fewer = fewer || t < N;
            char cell[96];
            if (at == threads.end() || !fewer) {
                std::snprintf(cell, sizeof cell, " - | - |");
            } else {
                const size_t iN = static_cast<size_t>(at - threads.begin());
                double best = 1e300;
                std::vector<double> per_round(rounds, 1e300);
                for (size_t j = 0; j < n; ++j) {
                    if (threads[j] >= N) continue;
                    best = std::min(best, whole[j]);
                    for (int r = 0; r < rounds; ++r)
                        per_round[r] = std::min(per_round[r], whole_round[r][j]);
                }
                for (int r = 0; r < rounds; ++r)
                    per_round[r] = whole_round[r][iN] / per_round[r];
                std::snprintf(cell, sizeof cell, " %.2f | %.2f |", whole[iN] / best, median(per_round));
            }
            row += cell;
        }
        never.push_back(row);
    }
    if (!peak && !never.empty()) {
        std::printf(
            "\nNever slower: the whole call's time on N threads over the best of the smaller counts (below "
            "1: faster), as a ratio of minima and as the median over rounds of the ratio per round.\n\n"
            "| problem | 8 threads: minima | median per round | 15 threads: minima | median per round |\n"
            "|---|---:|---:|---:|---:|\n");
        for (const std::string& row : never)
            std::printf("%s\n", row.c_str());
    }
    return 0;
}
