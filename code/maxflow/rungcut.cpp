#include "code/maxflow/rungcut.h"

#include <utility>
#include <vector>

#include "code/debug/except.h"
#include "code/debug/performance.h"
#include "code/maxflow/level_split.h"
#include "code/maxflow/thread_policy.h"
#include "code/streams/xstring.h"

flow_engine choose_engine(int K, long long nodes, int threads, bool stack) {
    // With two labels the network is a binary grid. Unsplit, the two-tree engine is about as fast (the
    // breadth-first one took 0.95x to 1.05x of its time on segmentation-like 512 x 512 and 1024 x 1024
    // grids with a stack of tables). In blocks the breadth-first one is faster from a shared table on one
    // thread (whole call: 1.3x to 1.4x on 2-D segmentation at 512^2 and 1024^2 and on a 160^3 volume, 1.2x
    // on strongly regularised grids) but not from a stack, whose network it builds on one thread (0.93x
    // to 0.95x on segmentation, 1.0x to 1.2x on strongly regularised grids); with threads it gains with
    // them either way. From three labels on, the label chains favour the breadth-first engine.
    if (K > 2) return flow_engine::breadth_first;
    const bool blocks = parallel::network_split(nodes, threads).blocks > 1;
    return blocks && (threads > 1 || !stack) ? flow_engine::breadth_first : flow_engine::two_tree;
}

intf rungcut(dynamic::DataSet<int, 2>& E, dynamic::DataSet<int, 2>& f1, dynamic::DataSet<int, 3>& f2) {
    return rungcut(E, f1, pair_tables::stack(f2));
}

intf rungcut(datastruct::mgraph& G, dynamic::DataSet<int, 2>& f1, dynamic::DataSet<int, 3>& f2) {
    return rungcut(G, f1, pair_tables::stack(f2));
}

namespace {

void check_call(int nV, int K, int threads, const pair_tables& f2, int nE) {
    if (threads < 1)
        throw debug_exception(
            txt::String::Format("invalid thread count %i: at least one thread is needed", threads));
    if (K < 1 && nV > 0)
        throw debug_exception(txt::String::Format(
            "invalid label count %i: f1 must have at least one row, one cost per label", K));
    // An offset form is refused for its convexity before anything is built, in O(K), unless no edge
    // carries it.
    int d;
    long long second;
    if (f2.is_offset() && offset_not_convex(f2, K, d, second))
        for (int e = 0; e < nE; ++e)
            if (f2.weight(e) > 0)
                throw debug_exception(txt::String::Format(
                    "p is not convex: its second difference p(d-1) - 2 p(d) + p(d+1) at offset d = %i is "
                    "%lli < 0, so its table is not submodular (edge %i is the first with a weight above 0)",
                    d, second, e));
}

// The level path when the class test admits the problem: true with x set. A refusal is thrown when the
// path is forced; otherwise tv_edges receives the count of leading tables the test found on the form.
// The test reads the ends that `make_ends` builds, and gathers for the rounds the weights of `rounds`
// rounds.
template <class MakeEnds>
bool try_level_path(MakeEnds make_ends, int nE, const unary_terms& f1, const pair_tables& f2, solve_path path,
                    int threads, int rounds, intf& x, int& tv_edges) {
    tv_edges = 0;
    if (path == solve_path::chain_network) return false;
    level_gather gather;
    // No more rounds than the labels need.
    const int K = f1.K();
    gather.rounds = 1;
    while (gather.rounds < rounds && (1 << gather.rounds) < K)
        ++gather.rounds;
    vertex_ends A;
    if (level_test_reads_ends(K, nE)) A = make_ends();
    const level_test t = test_level_path(A, nE, f1, f2, &gather, threads);
    if (t.refusal == level_refusal::none) {
        x = level_split(std::move(A), f1, f2, threads, std::move(gather));
        return true;
    }
    if (path == solve_path::level_splitting) throw debug_exception(level_refusal_text(t));
    tv_edges = t.tv_edges;
    return false;
}

// The chain network; the first tv_edges tables are known to be on the level path's form.
intf chain_path(datastruct::mgraph& G, const unary_terms& f1, const pair_tables& f2, flow_engine engine,
                int threads, int tv_edges) {
    const int nV = G.nV(), K = f1.K();
    if (engine == flow_engine::automatic)
        engine = choose_engine(K, static_cast<long long>(nV) * (K - 1), threads, !f2.is_shared());
    debug::PerformanceCounter counter;

    if (engine == flow_engine::two_tree) {
        const chain_network_size n = chain_size(G, f2, K, nullptr, tv_edges);
        tgraph g(n.nodes, n.arc_pairs, err_func);
        g.add_node(n.nodes);
        counter.start();
        fill_network(g, G, f1, f2, tv_edges);
        counter.start();
        g.maxflow(false, nullptr);
        return read_labelling(g, nV, K);
    }

    // Every node's arcs are counted in the sizing pass, so that filling writes each pair into place.
    BfsGraph g(err_func);
    const int nodes = checked_size(static_cast<long long>(nV) * (K - 1), 0).nodes;
    const int build = parallel::build_threads(nodes, threads);
    g.reset(nodes, build);
    chain_size(G, f2, K, g.arc_counts(), tv_edges, threads);
    g.allocate(build);
    counter.start();
    fill_network(g, G, f1, f2, tv_edges, threads);
    counter.start();
    g.maxflow(threads);
    return read_labelling(g, nV, K, threads);
}

// Rounds whose weights the level path gathers: four when the call holds no multigraph (its memory is
// then free for them), two beside a caller's multigraph.
constexpr int ROUNDS_WITHOUT_GRAPH = 4, ROUNDS_BESIDE_GRAPH = 2;

} // namespace

intf rungcut(dynamic::DataSet<int, 2>& E, const unary_terms& f1, const pair_tables& f2, flow_engine engine,
             solve_path path, int threads) {
    const int nE = E.size()[1], nV = f1.nV(), r = E.size()[0];
    check_call(nV, f1.K(), threads, f2, nE);
    const int* e = E.getBuffer().begin();
    // The level path reads the ends straight from E; the multigraph is built only for the chain path.
    intf x;
    int tv_edges;
    if (try_level_path([&] { return ends_of(nV, e, r, nE); }, nE, f1, f2, path, threads, ROUNDS_WITHOUT_GRAPH,
                       x, tv_edges))
        return x;
    // The chain network reads the edge list alone: no incidence index.
    datastruct::mgraph G;
    G.set_edges(nV, e, nE, r);
    return chain_path(G, f1, f2, engine, threads, tv_edges);
}

intf rungcut(datastruct::mgraph& G, const unary_terms& f1, const pair_tables& f2, flow_engine engine,
             solve_path path, int threads) {
    check_call(G.nV(), f1.K(), threads, f2, G.nE());
    intf x;
    int tv_edges;
    if (try_level_path([&] { return ends_of(G); }, G.nE(), f1, f2, path, threads, ROUNDS_BESIDE_GRAPH, x,
                       tv_edges))
        return x;
    return chain_path(G, f1, f2, engine, threads, tv_edges);
}
