// The breadth-first engine on one thread against its version at an earlier commit (BfsGraphPrev, made by
// bench/ab/run.sh from that commit's sources), on identical networks in one process: every family of the
// flow benchmark's engine A/B, the label-chain networks of the end-to-end benchmark and the stereo-like and
// truncated total-variation families. Rounds alternate the order; both must give the same flow value and
// sink side. Reported: minima and the ratio previous / current of the minima (above 1: now faster).
// With --blocks both solve as a one-thread call does, in the blocks of the thread policy (maxflow(1));
// the earlier commit must have that entry point.
//
//   ab_previous [--rounds N] [--only name,name] [--blocks]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/flow/engine.h"
#include "bench/flow/network.h"
#include "bfs_graph_prev.h"
#include "code/maxflow/bfs_graph.h"
#include "code/maxflow/rungcut.h"

using namespace bench;

namespace {

// The clock's epoch is arbitrary, so only the difference of two readings means anything; a steady
// clock never steps back between them.
double now_s() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

template <class G> void build(G& g, const Network& net) {
    g.reset(net.n);
    for (int k = 0; k < net.pairs(); ++k)
        if (net.chain.empty() || !net.chain[k]) {
            // An ordinary pair is counted at both of its ends; chain pairs are left out of the
            // counts.
            g.count_arcs(net.from[k]);
            g.count_arcs(net.to[k]);
        }
    g.allocate();
    for (int k = 0; k < net.pairs(); ++k)
        if (!net.chain.empty() && net.chain[k])
            g.add_chain(net.to[k], net.cap[k], net.rev[k]);
        else
            g.add_edge(net.from[k], net.to[k], net.cap[k], net.rev[k]);
    // One signed number holds both terminal capacities: 5 is passed as (5, 0) and -5 as (0, 5).
    // Zero needs no call.
    for (int i = 0; i < net.n; ++i)
        if (net.term[i]) g.add_tweights(i, net.term[i] > 0 ? net.term[i] : 0, net.term[i] < 0 ? -net.term[i] : 0);
}

// Set by main before the first solve and read by both instantiations of solve, so the two engines
// run in the same mode.
bool in_blocks = false;

// Builds a fresh graph on every call, because solving changes it, and times maxflow alone:
// construction and reading the sink side stay outside the clock. The mode is a run-time choice, so
// both forms of maxflow must compile for either engine type.
template <class G> double solve(const Network& net, long long& flow, std::vector<char>& sink) {
    G g(err_func);
    build(g, net);
    const double t0 = now_s();
    flow = in_blocks ? g.maxflow(1) : g.maxflow();
    const double t = now_s() - t0;
    sink.resize(net.n);
    for (int i = 0; i < net.n; ++i)
        sink[i] = g.is_sink_side(i);
    return t;
}

// The label-chain network of a compact problem, as the reduction fills it.
Network compact_chain_network(CompactProblem& p) {
    datastruct::mgraph G;
    G.set_edges(p.nV, p.E.data(), p.nE());
    G.edge_index();
    dynamic::DataSet<int, 2> f1(kvec::intn<2>(p.K, p.nV), p.f1.data());
    const pair_tables tables = pair_tables::shared(p.T.data(), p.K, p.w.data());
    const chain_network_size n = chain_size(G, tables, p.K);
    tgraph g(n.nodes, n.arc_pairs, err_func);
    // The nodes must exist before fill_network adds terminal weights and arcs to them.
    g.add_node(n.nodes);
    fill_network(g, G, f1, tables);
    Network out = export_network(g);
    out.chain.resize(out.from.size());
    // A pair counts as a chain arc only if it joins consecutive nodes, has capacity CHAIN_CAP and
    // has no reverse capacity. build relies on this when it passes add_chain the head node alone,
    // the tail being the node before it.
    for (int k = 0; k < out.pairs(); ++k)
        out.chain[k] = out.to[k] == out.from[k] + 1 && out.cap[k] == CHAIN_CAP && out.rev[k] == 0;
    return out;
}

// Two vertices joined by two opposite edges, each with its own full K x K table of squared
// differences. The fixed seed gives the same unary costs on every run.
LabelProblem dense_pair(int K) {
    Rng rng(8000);
    LabelProblem p;
    p.K = K;
    p.nV = 2;
    p.E = {0, 1, 1, 0};
    p.f1.resize(2 * static_cast<size_t>(K));
    for (int& q : p.f1)
        q = rng.uniform(0, 1000000);
    p.f2.resize(2 * static_cast<size_t>(K) * K);
    for (int a = 0; a < K; ++a)
        for (int b = 0; b < K; ++b) {
            p.f2[a + static_cast<size_t>(K) * b] = (a - b) * (a - b);
            // The second edge runs from vertex 1 to vertex 0, so its table has b as the first
            // index. With K = 500, a = 1 and b = 3, the entries are 1501 and 250000 + 503, both 4.
            p.f2[static_cast<size_t>(K) * K + b + static_cast<size_t>(K) * a] = (a - b) * (a - b);
        }
    return p;
}

// Parses the case name into sizes and a seed, so a name always yields the same network. Only the
// first side is read, since the grids are square: "L1 K=8 256x256" gives b = 8, a = 256 and seed
// 5364. The literal text keeps similar families apart, as "L1 K=" fails on "L1 x30".
Network make(const std::string& name) {
    int a = 0, b = 0, c = 0;
    if (std::sscanf(name.c_str(), "rand %dx", &a) == 1) return make_rand(a, a, 1000 + a);
    if (std::sscanf(name.c_str(), "seg %dx", &a) == 1) return make_seg(a, a, 2000 + a);
    if (std::sscanf(name.c_str(), "vol %d^3", &a) == 1) return make_vol(a, 3000 + a);
    if (std::sscanf(name.c_str(), "stress %dx", &a) == 1) return make_stress(a, a, 4000 + a);
    if (std::sscanf(name.c_str(), "L1 K=%d %dx", &b, &a) == 2)
        return chain_network(make_denoise(a, a, b, false, 5100 + b + a));
    if (std::sscanf(name.c_str(), "quad K=%d %dx", &b, &a) == 2)
        return chain_network(make_denoise(a, a, b, true, 5200 + b + a));
    if (std::sscanf(name.c_str(), "L1 x30 K=%d %dx", &b, &a) == 2) {
        LabelProblem p = make_denoise(a, a, b, false, 17);
        for (int& v : p.f2)
            v *= 30;
        return chain_network(p);
    }
    if (std::sscanf(name.c_str(), "dense K=%d", &b) == 1) return chain_network(dense_pair(b));
    if (std::sscanf(name.c_str(), "stereo K=%d %dx", &b, &a) == 2) {
        CompactProblem p = make_stereo(a, a, b, 9100 + b);
        return compact_chain_network(p);
    }
    // The strongly weighted stereo families: lambda 40 times 4 or 8.
    if (std::sscanf(name.c_str(), "stereo x%d K=%d %dx", &c, &b, &a) == 3) {
        // The seed depends on K alone, so the weighted cases share it with the plain stereo case
        // of the same K.
        CompactProblem p = make_stereo(a, a, b, 9100 + b, 40.0 * c);
        return compact_chain_network(p);
    }
    if (std::sscanf(name.c_str(), "tv-trunc K=%d %dx", &b, &a) == 2) {
        CompactProblem p = make_tv_truncated(a, a, b, 9200 + b);
        return compact_chain_network(p);
    }
    std::fprintf(stderr, "unknown instance %s\n", name.c_str());
    std::exit(2);
}

// Each string is both the printed label and the input of make, so a new entry needs a pattern
// there.
const char* CASES[] = {"rand 512x512",     "rand 1024x1024",     "seg 512x512",          "seg 1024x1024",
                       "vol 64^3",         "vol 128^3",          "stress 256x256",       "stress 512x512",
                       "L1 K=3 512x512",   "L1 K=8 256x256",     "L1 K=8 512x512",       "L1 K=16 512x512",
                       "L1 K=32 512x512",  "quad K=8 256x256",   "quad K=16 256x256",    "L1 x30 K=8 384x384",
                       "dense K=500",      "stereo K=32 512x512", "stereo K=64 512x512", "tv-trunc K=16 512x512",
                       "stereo x4 K=32 512x512", "stereo x8 K=32 512x512", "stereo x4 K=64 512x512",
                       "stereo x8 K=64 512x512"};

} // namespace

int main(int argc, char** argv) {
    int rounds = 7;
    std::string only;
    for (int k = 1; k < argc; ++k) {
        if (!std::strcmp(argv[k], "--rounds") && k + 1 < argc) rounds = std::atoi(argv[++k]);
        if (!std::strcmp(argv[k], "--only") && k + 1 < argc) only = argv[++k];
        if (!std::strcmp(argv[k], "--blocks")) in_blocks = true;
    }
    std::printf("| instance | nodes | previous min ms | current min ms | ratio of minima |\n|---|---:|---:|---:|---:|\n");
    int status = 0;
    for (const char* name : CASES) {
        // The case name is looked up inside the option's text, so a comma-separated list needs no
        // splitting, but names must be given in full.
        if (!only.empty() && only.find(name) == std::string::npos) continue;
        const Network net = make(name);
        double best[2] = {1e300, 1e300};
        long long flow[2] = {0, 0};
        std::vector<char> sink[2];
        // Runs one round more than asked for: 7 means eight, the first untimed.
        for (int r = 0; r <= rounds; ++r)
            for (int k = 0; k < 2; ++k) {
                // Even rounds run the previous version first, odd rounds the current one; results
                // are still stored by version, not by order.
                const int which = (k + r) % 2;
                const double t = which == 0 ? solve<BfsGraphPrev>(net, flow[0], sink[0])
                                            : solve<BfsGraph>(net, flow[1], sink[1]);
                if (r > 0) best[which] = std::min(best[which], t); // round 0 warms up
            }
        // Every solve overwrites its version's flow and sink side, so this compares the last
        // round. A mismatch sets the exit status, but the remaining cases still run.
        if (flow[0] != flow[1] || sink[0] != sink[1]) {
            std::fprintf(stderr, "%s: the versions disagree\n", name);
            status = 1;
        }
        std::printf("| %s | %d | %.1f | %.1f | %.3f |\n", name, net.n, 1e3 * best[0], 1e3 * best[1],
                    best[0] / best[1]);
        std::fflush(stdout);
    }
    return status;
}
