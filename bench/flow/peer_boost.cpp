// Boost's push-relabel solver, on the graph type most users pick and on a compact one.

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/compressed_sparse_row_graph.hpp>
#include <boost/graph/push_relabel_max_flow.hpp>

#include <deque>
#include <utility>

#include "bench/flow/clock.h"
#include "bench/flow/peers.h"

namespace bench {

namespace {

// The edge properties store descriptors of the very graph they belong to. The traits supply that
// descriptor type before the graph type exists. Vector storage makes vertices plain indices, so
// network node ids are used unchanged.
typedef boost::adjacency_list_traits<boost::vecS, boost::vecS, boost::directedS> ListTraits;
typedef boost::adjacency_list<
    boost::vecS, boost::vecS, boost::directedS, boost::no_property,
    boost::property<boost::edge_capacity_t, long long,
                    boost::property<boost::edge_residual_capacity_t, long long,
                                    boost::property<boost::edge_reverse_t, ListTraits::edge_descriptor>>>>
    ListGraph;

// Boost's push-relabel wants every arc with capacity paired with a reverse arc of capacity 0 (its second
// phase tells the reverse arcs by their zero capacity), so an arc pair with capacity in both directions
// becomes two such couples.
class ListBuilder {
public:
    // The builder keeps a reference and property maps into g, so g must outlive it.
    explicit ListBuilder(ListGraph& g)
        : G(g), cap(boost::get(boost::edge_capacity, g)), rev(boost::get(boost::edge_reverse, g)) {}
    void arc(int u, int v, long long c) {
        // Negative and zero capacities add nothing, so a pair with one empty direction costs a
        // single couple.
        if (c <= 0) return;
        const ListTraits::edge_descriptor a = boost::add_edge(u, v, G).first,
                                          b = boost::add_edge(v, u, G).first;
        cap[a] = c;
        cap[b] = 0;
        // The links must be mutual, because the solver updates the residual of the opposite arc on
        // each push.
        rev[a] = b;
        rev[b] = a;
    }
    // pair(u, v, 3, 2) creates four arcs: u to v with 3 and its reverse with 0, then v to u with 2
    // and its reverse with 0.
    void pair(int u, int v, long long c, long long r) {
        arc(u, v, c);
        arc(v, u, r);
    }

private:
    ListGraph& G;
    boost::property_map<ListGraph, boost::edge_capacity_t>::type cap;
    boost::property_map<ListGraph, boost::edge_reverse_t>::type rev;
};

void fill_list(const Network& g, ListGraph& G) {
    ListBuilder b(G);
    const int s = g.n, t = g.n + 1;
    for (int k = 0; k < g.pairs(); ++k)
        b.pair(g.from[k], g.to[k], g.cap[k], g.rev[k]);
    for (int i = 0; i < g.n; ++i) {
        if (g.term[i] > 0) b.arc(s, i, g.term[i]);
        // Widening before the negation keeps the most negative int representable.
        if (g.term[i] < 0) b.arc(i, t, -static_cast<long long>(g.term[i]));
    }
}

typedef boost::compressed_sparse_row_graph<boost::directedS, boost::no_property, boost::no_property,
                                           boost::no_property, unsigned, unsigned>
    CsrGraph;
typedef boost::graph_traits<CsrGraph>::edge_descriptor CsrEdge;

} // namespace

Run run_boost_list(const Network& g, built_hook hook) {
    Run r;
    const double t0 = now_s();
    ListGraph G(g.n + 2);
    fill_list(g, G);
    const double t1 = now_s();
    if (hook) hook();
    // The clock is read again after the hook, so the time spent in it counts neither as build nor
    // as solve.
    const double t2 = now_s();
    r.value = boost::push_relabel_max_flow(G, g.n, g.n + 1);
    r.solve = now_s() - t2;
    r.build = t1 - t0;
    return r;
}

Run run_boost_csr(const Network& g, built_hook hook) {
    Run r;
    const double t0 = now_s();
    const unsigned nv = g.n + 2, s = g.n, t = g.n + 1;
    std::vector<std::pair<unsigned, unsigned>> arcs;
    std::vector<long long> acap;
    // Upper bound: up to four arcs per network pair and two per terminal arc. Empty directions use
    // less.
    arcs.reserve(4 * g.pairs() + 2 * g.terminal_arcs());
    acap.reserve(arcs.capacity());
    // As for the adjacency list, every arc with capacity gets its own reverse arc of capacity 0.
    auto arc = [&](unsigned u, unsigned v, long long c) {
        if (c <= 0) return;
        arcs.emplace_back(u, v);
        acap.push_back(c);
        arcs.emplace_back(v, u);
        acap.push_back(0);
    };
    for (int k = 0; k < g.pairs(); ++k) {
        arc(g.from[k], g.to[k], g.cap[k]);
        arc(g.to[k], g.from[k], g.rev[k]);
    }
    for (int i = 0; i < g.n; ++i) {
        if (g.term[i] > 0) arc(s, i, g.term[i]);
        if (g.term[i] < 0) arc(i, t, -static_cast<long long>(g.term[i]));
    }
    // Arcs 2k and 2k+1 are each other's reverse; a counting sort by tail gives the CSR order.
    const size_t m = arcs.size();
    // start[v + 1] first counts the arcs leaving v, then the prefix sum turns the counts into
    // offsets. Tails 1, 0, 1, 2 give offsets 0, 1, 3, 4 and positions 1, 0, 2, 3.
    std::vector<unsigned> start(nv + 1, 0), pos(m);
    for (const auto& a : arcs)
        ++start[a.first + 1];
    for (unsigned v = 0; v < nv; ++v)
        start[v + 1] += start[v];
    {
        // A separate cursor per tail hands out the next free slot, keeping arcs with the same tail
        // in insertion order.
        std::vector<unsigned> fill(start.begin(), start.end() - 1);
        for (size_t a = 0; a < m; ++a)
            pos[a] = fill[arcs[a].first]++;
    }
    std::vector<std::pair<unsigned, unsigned>> sorted(m);
    std::vector<long long> cap(m), res(m);
    std::vector<CsrEdge> rev(m);
    for (size_t a = 0; a < m; ++a) {
        sorted[pos[a]] = arcs[a];
        cap[pos[a]] = acap[a];
        // Flipping the lowest bit swaps the two arcs of a couple, 6 with 7 for instance. This
        // relies on arc() appending both together.
        const size_t b = a ^ 1;
        // A CSR edge is identified by its tail and its position in the sorted list, so the reverse
        // can be named before the graph is built.
        rev[pos[a]] = CsrEdge(arcs[b].first, pos[b]);
    }
    // Swapping with an empty vector releases the memory, which clear() would not do.
    std::vector<std::pair<unsigned, unsigned>>().swap(arcs);
    std::vector<long long>().swap(acap);
    // The input must be sorted by tail. Edge numbers then equal positions in sorted, which is what
    // lets cap, res and rev be indexed by edge_index.
    CsrGraph G(boost::edges_are_sorted, sorted.begin(), sorted.end(), nv);
    std::vector<std::pair<unsigned, unsigned>>().swap(sorted);
    const auto eidx = boost::get(boost::edge_index, G);
    const double t1 = now_s();
    if (hook) hook();
    const double t2 = now_s();
    r.value = boost::push_relabel_max_flow(G, s, t, boost::make_iterator_property_map(cap.begin(), eidx),
                                           boost::make_iterator_property_map(res.begin(), eidx),
                                           boost::make_iterator_property_map(rev.begin(), eidx),
                                           boost::get(boost::vertex_index, G));
    r.solve = now_s() - t2;
    r.build = t1 - t0;
    return r;
}

RouteRun boost_label_route(const LabelProblem& p) {
    RouteRun r;
    const double t0 = now_s();
    const int K = p.K, L = K - 1, nV = p.nV, nE = p.nE(), n = nV * L, s = n, t = n + 1;
    // Vertex v owns L consecutive nodes for i = 1..K-1. Node (v, i) ends on the source side when
    // the label of v is below i. With K = 4, vertex 2 owns nodes 6, 7 and 8.
    auto node = [L](int v, int i) { return v * L + i - 1; };
    ListGraph G(n + 2);
    ListBuilder b(G);
    std::vector<long long> w(n, 0);
    for (int e = 0; e < nE; ++e) {
        const int a = p.E[2 * e], c = p.E[2 * e + 1];
        const int* F = p.f2.data() + static_cast<size_t>(K) * K * e;
        for (int i = 1; i < K; ++i)
            for (int j = 1; j < K; ++j) {
                // Mixed second difference of the edge table. It must not be positive
                // (submodularity), as arc() would drop the negative capacity. For lambda * |a - b|
                // it is -2 * lambda where i equals j and 0 elsewhere, so only matching levels are
                // joined.
                const long long d = static_cast<long long>(F[i + K * j]) + F[i - 1 + K * (j - 1)] -
                                    F[i - 1 + K * j] - F[i + K * (j - 1)];
                if (d != 0) b.pair(node(a, i), node(c, j), -d, -d);
            }
        for (int i = 1; i < K; ++i) {
            // The whole energy is doubled so that the symmetric arcs stay integral. The linear
            // part is then the sum of the table's steps at the other vertex's first and last
            // label, with no halves.
            w[node(a, i)] += F[i + K * L] - F[i - 1 + K * L] + F[i] - F[i - 1];
            w[node(c, i)] += F[L + K * i] - F[L + K * (i - 1)] + F[K * i] - F[K * (i - 1)];
        }
    }
    for (int v = 0; v < nV; ++v) {
        // A one-way arc keeps the cut ordered: if the label is below i - 1 it is also below i. Its
        // capacity has to outweigh what breaking that order could save.
        for (int i = 2; i < K; ++i)
            b.pair(node(v, i - 1), node(v, i), 536870912, 0);
        const int* Q = p.f1.data() + static_cast<size_t>(K) * v;
        for (int i = 1; i < K; ++i)
            w[node(v, i)] += 2LL * (Q[i] - Q[i - 1]);
    }
    for (int i = 0; i < n; ++i) {
        if (w[i] > 0) b.arc(s, i, w[i]);
        if (w[i] < 0) b.arc(i, t, -w[i]);
    }
    const double t1 = now_s();
    boost::push_relabel_max_flow(G, s, t);
    const double t2 = now_s();
    // Source side: reachable from the source through arcs with residual capacity.
    const auto res = boost::get(boost::edge_residual_capacity, G);
    std::vector<char> seen(n + 2, 0);
    std::deque<int> q;
    seen[s] = 1;
    q.push_back(s);
    while (!q.empty()) {
        const int u = q.front();
        q.pop_front();
        for (auto [it, end] = boost::out_edges(u, G); it != end; ++it) {
            const int v = static_cast<int>(boost::target(*it, G));
            // Reverse arcs gain residual capacity once flow crosses their partner, so the search
            // can also go back along used arcs.
            if (!seen[v] && res[*it] > 0) {
                seen[v] = 1;
                q.push_back(v);
            }
        }
    }
    // The label is the number of its nodes left on the sink side. For K = 4, unseen, seen, seen
    // gives label 1. Nodes the search cannot reach count as sink side, so ties between minimum
    // cuts go to the larger label.
    r.x.assign(nV, 0);
    for (int v = 0; v < nV; ++v)
        for (int i = 1; i < K; ++i)
            r.x[v] += !seen[node(v, i)];
    r.read = now_s() - t2;
    r.build = t1 - t0;
    r.solve = t2 - t1;
    return r;
}

} // namespace bench
