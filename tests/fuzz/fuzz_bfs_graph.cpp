// Fuzz target: the breadth-first excess engine against a plain Edmonds-Karp max-flow on a capacity matrix.
//
// An input builds a network (arc pairs including one-way, zero, parallel arcs and loops, terminal weights of
// either sign added several times per node, capacities small or up to the limits, so that excesses exceed
// int), solves it and checks: the returned value equals the flow constant of the terminal weights plus the
// reference's maximum flow; every arc pair keeps its capacity sum with non-negative residuals; each node's
// excess is its net terminal capacity plus its inflow; the sink side is exactly the set of nodes that reach
// the sink in the reference's residual network; a second solve changes nothing. The same network may then
// be built again through the general build path and must give the same result. Pairs from a node to the
// next may be chain links, checked as pairs stored without arcs; the general build path makes them arcs.
// Finally the network may be built once more and solved in parallel, on a thread count and over block
// bounds taken from the input, with the same checks.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "code/maxflow/bfs_graph.h"
#include "tests/fuzz/reference_flow.h"

#define FUZZ_TARGET_NAME "fuzz_bfs_graph"
#include "tests/fuzz/fuzz_fail.h"

namespace {

void engine_error(char* msg) { fail("the network reported \"%s\"", msg); }

constexpr int MAX_NODES = 40;
constexpr int MAX_PAIRS = 160;

struct Pair {
    int i, j, cap, rev;
    bool chain; // j = i + 1, built as the chain link of j
};

typedef ReferenceFlow Reference;

Reference reference(int n, const std::vector<long long>& tr, const std::vector<Pair>& pairs) {
    const int s = n, t = n + 1, N = n + 2;
    std::vector<long long> R(static_cast<size_t>(N) * N, 0);
    auto r = [&](int a, int b) -> long long& { return R[static_cast<size_t>(a) * N + b]; };
    for (int i = 0; i < n; ++i) {
        if (tr[i] > 0) r(s, i) += tr[i];
        if (tr[i] < 0) r(i, t) -= tr[i];
    }
    for (const Pair& p : pairs)
        if (p.i != p.j) {
            r(p.i, p.j) += p.cap;
            r(p.j, p.i) += p.rev;
        }
    return reference_flow(N, s, t, R);
}

// Solves g by maxflow(), or in parallel on `threads` threads over the blocks of bounds when it is given.
void check(BfsGraph& g, int n, const std::vector<long long>& tr, long long constant,
           const std::vector<Pair>& pairs, const Reference& ref, bool links, int threads = 1,
           const std::vector<int>* bounds = nullptr) {
    const long long got =
        bounds ? g.maxflow(threads, bounds->data(), static_cast<int>(bounds->size()) - 1) : g.maxflow();
    if (got != constant + ref.value)
        fail("maxflow returned %lld, expected %lld + %lld", got, constant, ref.value);
    std::vector<int> next(n);
    for (int i = 0; i < n; ++i)
        next[i] = g.first_arc(i);
    std::vector<long long> in(n, 0);
    for (size_t k = 0; k < pairs.size(); ++k) {
        const Pair& p = pairs[k];
        long long ra, rb;
        if (links && p.chain) {
            if (!g.has_chain(p.j)) fail("chain link %zu is missing", k);
            ra = g.get_chain_up(p.j);
            rb = g.get_chain_down(p.j);
        } else {
            const int a = next[p.i]++, b = next[p.j]++;
            if (g.get_sister(a) != b || g.get_sister(b) != a || g.get_head(a) != p.j || g.get_head(b) != p.i)
                fail("pair %zu is not in place", k);
            ra = g.get_rcap(a);
            rb = g.get_rcap(b);
        }
        if (ra < 0 || rb < 0 || ra + rb != static_cast<long long>(p.cap) + p.rev)
            fail("pair %zu: residuals %lld and %lld of capacities %i and %i", k, ra, rb, p.cap, p.rev);
        in[p.j] += p.cap - ra;
        in[p.i] -= p.cap - ra;
    }
    for (int i = 0; i < n; ++i) {
        if (g.get_trcap(i) != tr[i] + in[i])
            fail("node %i: excess %lld, expected %lld", i, g.get_trcap(i), tr[i] + in[i]);
        if (g.is_sink_side(i) != static_cast<bool>(ref.to_sink[i]))
            fail("node %i: sink side %i, reaches the sink %i", i, int(g.is_sink_side(i)),
                 int(ref.to_sink[i]));
    }
    if (g.maxflow() != got) fail("a second solve changed the flow");
    for (int i = 0; i < n; ++i)
        if (g.is_sink_side(i) != static_cast<bool>(ref.to_sink[i])) fail("a second solve moved node %i", i);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const int n = in.ConsumeIntegralInRange(0, MAX_NODES);
    const int range = in.ConsumeIntegralInRange(0, 3);
    const long long arc_max = range == 0 ? 3 : range == 1 ? 100 : range == 2 ? INT_MAX / 2 : INT_MAX;
    const long long term_max = in.ConsumeBool() ? arc_max : INT_MAX;
    std::vector<Pair> pairs;
    std::vector<char> chained(n, 0);
    const int m = n ? in.ConsumeIntegralInRange(0, MAX_PAIRS) : 0;
    for (int k = 0; k < m && in.remaining_bytes() > 0; ++k) {
        Pair p;
        p.i = in.ConsumeIntegralInRange(0, n - 1);
        p.j = in.ConsumeIntegralInRange(0, n - 1);
        p.chain = p.i + 1 < n && !chained[p.i + 1] && in.ConsumeIntegralInRange(0, 2) == 0;
        if (p.chain) p.j = p.i + 1, chained[p.j] = 1;
        const long long c =
            in.ConsumeIntegralInRange(0, 3) == 0 ? 0 : in.ConsumeIntegralInRange(0LL, arc_max);
        const long long r =
            in.ConsumeIntegralInRange(0, 3) == 0 ? 0 : in.ConsumeIntegralInRange(0LL, arc_max - c);
        p.cap = static_cast<int>(c);
        p.rev = static_cast<int>(r);
        pairs.push_back(p);
    }
    BfsGraph g(engine_error);
    auto build_pairs = [&] {
        g.reset(n);
        for (const Pair& p : pairs)
            if (!p.chain) {
                g.count_arcs(p.i);
                g.count_arcs(p.j);
            }
        g.allocate();
        for (const Pair& p : pairs)
            if (p.chain)
                g.add_chain(p.j, p.cap, p.rev);
            else
                g.add_edge(p.i, p.j, p.cap, p.rev);
    };
    build_pairs();
    // Terminal weights by the rule of add_tweights: the common part is flow at once.
    std::vector<long long> tr(n, 0);
    long long constant = 0;
    for (int i = 0; i < n; ++i) {
        const int adds = in.ConsumeIntegralInRange(0, 3);
        for (int k = 0; k < adds; ++k) {
            long long cs = in.ConsumeIntegralInRange(-term_max, term_max);
            long long cd = in.ConsumeBool() ? 0 : in.ConsumeIntegralInRange(0LL, term_max);
            g.add_tweights(i, cs, cd);
            if (tr[i] > 0)
                cs += tr[i];
            else
                cd -= tr[i];
            constant += std::min(cs, cd);
            tr[i] = cs - cd;
        }
        if (g.get_trcap(i) != tr[i])
            fail("node %i: terminal capacity %lld, expected %lld", i, g.get_trcap(i), tr[i]);
    }
    const Reference ref = reference(n, tr, pairs);
    check(g, n, tr, constant, pairs, ref, true);

    // The general build path on the same network, terminal capacities given net.
    if (in.ConsumeBool()) {
        std::vector<int> from, to, cap, rev;
        for (const Pair& p : pairs) {
            from.push_back(p.i);
            to.push_back(p.j);
            cap.push_back(p.cap);
            rev.push_back(p.rev);
        }
        g.build(n, static_cast<int>(pairs.size()), from.data(), to.data(), cap.data(), rev.data(), tr.data());
        check(g, n, tr, 0, pairs, ref, false);
    }

    // The parallel solve: blocks at sorted bounds from the input, empty ones and cuts anywhere included.
    if (in.remaining_bytes() > 0) {
        const int threads = in.ConsumeIntegralInRange(1, 4);
        const int blocks = in.ConsumeIntegralInRange(1, 8);
        std::vector<int> bounds(static_cast<size_t>(blocks) + 1, n);
        bounds[0] = 0;
        for (int b = 1; b < blocks; ++b)
            bounds[b] = in.ConsumeIntegralInRange(0, n);
        std::sort(bounds.begin(), bounds.end());
        build_pairs();
        for (int i = 0; i < n; ++i)
            if (tr[i]) g.add_tweights(i, tr[i] > 0 ? tr[i] : 0, tr[i] < 0 ? -tr[i] : 0);
        check(g, n, tr, 0, pairs, ref, true, threads, &bounds);
    }
    return 0;
}
