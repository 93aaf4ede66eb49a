// The reduction end to end (int32 arrays to the released labelling) through its two engines, on identical
// problems in one process: calls alternate between the engines, the order swapping every round, and the
// labellings must agree. A third column solves the same problem from its one shared table.
//
//   bench_paths [--rounds N] [--only name,name] [--phases]
//
// With --phases, both paths are timed step by step instead. Every call polls for interrupts as it does in
// Octave.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/flow/network.h"
#include "code/debug/interrupt.h"
#include "code/maxflow/rungcut.h"

namespace {

// The module's interrupt query reads a flag of the host; this one is never set, so that every call pays
// exactly the polling a call from Octave pays.
volatile int interrupt_flag = 0;
bool read_interrupt_flag() { return interrupt_flag > 0; }

double now_s() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Case {
    const char* name;
    int w, h, K;
    bool quadratic;
    int boost; // pairwise costs multiplied by this factor: strong regularisation
};

const Case CASES[] = {
    {"L1 K=8 256x256", 256, 256, 8, false, 1},       {"L1 K=16 256x256", 256, 256, 16, false, 1},
    {"L1 K=32 256x256", 256, 256, 32, false, 1},     {"L1 K=8 512x512", 512, 512, 8, false, 1},
    {"L1 K=16 512x512", 512, 512, 16, false, 1},     {"L1 K=32 512x512", 512, 512, 32, false, 1},
    {"quadratic K=8 256x256", 256, 256, 8, true, 1}, {"quadratic K=16 256x256", 256, 256, 16, true, 1},
    {"L1 x30 K=8 256x256", 256, 256, 8, false, 30},  {"L1 x30 K=8 384x384", 384, 384, 8, false, 30},
    {"L1 K=3 512x512", 512, 512, 3, false, 1},       {"L1 K=4 512x512", 512, 512, 4, false, 1},
    {"K=2 seg 512x512", 512, 512, 2, false, 1},      {"K=2 seg 1024x1024", 1024, 1024, 2, false, 1},
    {"K=2 stress 512x512", 512, 512, 2, false, 30},  {"K=2 stress 1024x1024", 1024, 1024, 2, false, 30},
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

std::vector<int> call(bench::LabelProblem& p, flow_engine engine, bool shared, double& t) {
    dynamic::DataSet<int, 2> E(kvec::intn<2>(2, p.nE()), p.E.data());
    dynamic::DataSet<int, 2> f1(kvec::intn<2>(p.K, p.nV), p.f1.data());
    dynamic::DataSet<int, 3> f2(kvec::intn<3>(p.K, p.K, p.nE()), p.f2.data());
    const double t0 = now_s();
    std::vector<int> x;
    {
        intf y = rungcut(
            E, f1, shared ? pair_tables::shared(p.f2.data(), p.K, nullptr) : pair_tables::stack(f2), engine);
        t = now_s() - t0;
        x.assign(y.begin(), y.end());
    }
    return x;
}

// One path step by step: multigraph, sizing (with the per-node counts for the breadth-first engine),
// filling, solve, reading out and releasing; d receives the six times.
void phases(bench::LabelProblem& p, flow_engine engine, double d[6]) {
    dynamic::DataSet<int, 2> f1(kvec::intn<2>(p.K, p.nV), p.f1.data());
    dynamic::DataSet<int, 3> f2(kvec::intn<3>(p.K, p.K, p.nE()), p.f2.data());
    const pair_tables tables = pair_tables::stack(f2);
    double t[7];
    t[0] = now_s();
    {
        datastruct::mgraph G;
        G._nV = p.nV;
        G.E.resize(p.nE(), kvec::intn<2>(0, 0));
        for (int e = 0; e < p.nE(); ++e)
            G.E[e] = kvec::intn<2>(p.E[2 * e], p.E[2 * e + 1]);
        G.edge_index();
        t[1] = now_s();
        if (engine == flow_engine::two_tree) {
            const chain_network_size n = chain_size(G, tables, p.K);
            tgraph g(n.nodes, n.arc_pairs, err_func);
            g.add_node(n.nodes);
            t[2] = now_s();
            fill_network(g, G, f1, tables);
            t[3] = now_s();
            g.maxflow(false, nullptr);
            t[4] = now_s();
            intf x = read_labelling(g, p.nV, p.K);
            t[5] = now_s();
        } else {
            BfsGraph g(err_func);
            g.reset(p.nV * (p.K - 1));
            chain_size(G, tables, p.K, g.arc_counts());
            g.allocate();
            t[2] = now_s();
            fill_network(g, G, f1, tables);
            t[3] = now_s();
            g.maxflow();
            t[4] = now_s();
            intf x = read_labelling(g, p.nV, p.K);
            t[5] = now_s();
        }
    }
    t[6] = now_s();
    for (int k = 0; k < 6; ++k)
        d[k] = t[k + 1] - t[k];
}

} // namespace

int main(int argc, char** argv) {
    debug::scoped_interrupt_query interrupts(read_interrupt_flag);
    int rounds = 5;
    std::string only;
    bool phase_view = false;
    for (int k = 1; k < argc; ++k) {
        if (!std::strcmp(argv[k], "--rounds") && k + 1 < argc) rounds = std::atoi(argv[++k]);
        if (!std::strcmp(argv[k], "--only") && k + 1 < argc) only = argv[++k];
        if (!std::strcmp(argv[k], "--phases")) phase_view = true;
    }
    if (phase_view) {
        std::printf(
            "| problem | engine | multigraph | sizing | filling | solve | reading | releasing (ms) |\n"
            "|---|---|---:|---:|---:|---:|---:|---:|\n");
        for (const Case& c : CASES) {
            if (!only.empty() && only.find(c.name) == std::string::npos) continue;
            bench::LabelProblem p = bench::make_denoise(c.w, c.h, c.K, c.quadratic, 17);
            for (int& v : p.f2)
                v *= c.boost;
            // Alternating, as the end-to-end columns.
            std::vector<std::vector<double>> col[2] = {std::vector<std::vector<double>>(6),
                                                       std::vector<std::vector<double>>(6)};
            const flow_engine engines[2] = {flow_engine::two_tree, flow_engine::breadth_first};
            for (int r = 0; r <= rounds; ++r)
                for (int k = 0; k < 2; ++k) {
                    double d[6];
                    phases(p, engines[(k + r) % 2], d);
                    if (r > 0)
                        for (int q = 0; q < 6; ++q)
                            col[(k + r) % 2][q].push_back(d[q]);
                }
            for (int k = 0; k < 2; ++k) {
                std::printf("| %s | %s |", c.name, k == 0 ? "two-tree" : "breadth-first");
                for (int q = 0; q < 6; ++q)
                    std::printf(" %.1f |", 1e3 * median(col[k][q]));
                std::printf("\n");
            }
        }
        return 0;
    }
    std::printf("| problem | two-tree (ms) | breadth-first (ms) | ratio of minima | median of ratios | "
                "breadth-first, one table (ms) |\n|---|---:|---:|---:|---:|---:|\n");
    for (const Case& c : CASES) {
        if (!only.empty() && only.find(c.name) == std::string::npos) continue;
        bench::LabelProblem p = bench::make_denoise(c.w, c.h, c.K, c.quadratic, 17);
        for (int& v : p.f2)
            v *= c.boost;
        std::vector<double> tt, tb, ts, ratio;
        double t;
        std::vector<int> want = call(p, flow_engine::two_tree, false, t); // warm-up of both
        if (call(p, flow_engine::breadth_first, false, t) != want) {
            std::fprintf(stderr, "%s: the engines give different labellings\n", c.name);
            return 1;
        }
        for (int r = 0; r < rounds; ++r) {
            double a, b, s;
            if (r % 2 == 0) {
                call(p, flow_engine::two_tree, false, a);
                call(p, flow_engine::breadth_first, false, b);
            } else {
                call(p, flow_engine::breadth_first, false, b);
                call(p, flow_engine::two_tree, false, a);
            }
            if (call(p, flow_engine::breadth_first, true, s) != want) {
                std::fprintf(stderr, "%s: the shared table gives a different labelling\n", c.name);
                return 1;
            }
            tt.push_back(a), tb.push_back(b), ts.push_back(s), ratio.push_back(a / b);
        }
        std::printf("| %s | %.1f | %.1f | %.2f | %.2f | %.1f |\n", c.name, 1e3 * median(tt), 1e3 * median(tb),
                    *std::min_element(tt.begin(), tt.end()) / *std::min_element(tb.begin(), tb.end()),
                    median(ratio), 1e3 * median(ts));
        std::fflush(stdout);
    }
    return 0;
}
