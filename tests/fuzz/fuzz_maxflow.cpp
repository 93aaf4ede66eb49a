// Fuzz target: the flow network, every instance, against a plain Edmonds-Karp max-flow on a capacity matrix.
//
// An input builds a random network (nodes added in one or many calls into arrays that start small and must
// grow, arc pairs including one-way and parallel arcs and loops, terminal weights of either sign added
// several times per node), solves it, and then re-solves it up to three times, either with re-used search
// trees after random capacity changes (sometimes with a change list) or from scratch after growing it
// further; the graph may then be emptied with reset and built and solved again. After every solve: the returned total equals
// the flow constant of the terminal weights plus the reference's maximum flow; every arc pair keeps its
// capacity sum and non-negative residuals; flow is conserved at every node; the source tree is exactly the
// set reachable from the source in the residual network and the sink tree exactly the set that reaches the
// sink; a change list names every node whose tree membership changed, each once. Capacities stay within
// ranges where no instance can overflow; the floating-point instances get small integers, so every
// result is exact.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "code/maxflow/graph.h"
#include "tests/fuzz/reference_flow.h"

#define FUZZ_TARGET_NAME "fuzz_maxflow"
#include "tests/fuzz/fuzz_fail.h"

namespace {

void engine_error(char* msg) { fail("the network reported \"%s\"", msg); }

// Capacity ranges per instance: an arc pair's two capacities together, and any node's accumulated terminal
// capacity, stay far inside ArcCap and TermCap, and the total flow inside FlowSum.
template <class G> struct limits;
template <> struct limits<Graph<int, int, long long>> {
    static constexpr long long arc = INT_MAX / 2, term = INT_MAX / 8;
};
template <> struct limits<Graph<int, int, int>> {
    static constexpr long long arc = 1 << 22, term = 1 << 19;
};
template <> struct limits<Graph<short, int, int>> {
    static constexpr long long arc = SHRT_MAX / 2, term = 1 << 22;
};
template <> struct limits<Graph<float, float, float>> {
    static constexpr long long arc = 1000, term = 1000;
};
template <> struct limits<Graph<double, double, double>> {
    static constexpr long long arc = 1LL << 30, term = 1LL << 30;
};
template <> struct limits<Graph<long long, long long, long long>> {
    static constexpr long long arc = 1LL << 40, term = 1LL << 40;
};

constexpr int MAX_NODES = 40;
constexpr int MAX_ADDS_PER_NODE = 4;

struct Pair {
    int i, j;
    long long fwd, rev; // residual capacities of i->j and j->i
};

// The network as the test knows it: residual capacities, terminal capacities and the flow so far.
struct Model {
    int n = 0;
    std::vector<long long> tr;
    std::vector<int> adds;
    std::vector<Pair> pairs;
    long long flow = 0;

    // The terminal-weight rule: the part common to the node's source and sink links is flow at once.
    void add_tweights(int i, long long cs, long long cd) {
        const long long delta = tr[i];
        if (delta > 0)
            cs += delta;
        else
            cd -= delta;
        flow += std::min(cs, cd);
        tr[i] = cs - cd;
    }
};

// Maximum flow from the source s = n to the sink t = n + 1 on a capacity matrix, with the residual sets.
typedef ReferenceFlow Reference;

Reference reference(const Model& m) {
    const int n = m.n, s = n, t = n + 1, N = n + 2;
    std::vector<long long> R(static_cast<size_t>(N) * N, 0);
    auto r = [&](int a, int b) -> long long& { return R[static_cast<size_t>(a) * N + b]; };
    for (int i = 0; i < n; ++i) {
        if (m.tr[i] > 0) r(s, i) += m.tr[i];
        if (m.tr[i] < 0) r(i, t) -= m.tr[i];
    }
    for (const Pair& p : m.pairs) {
        if (p.i == p.j) continue;
        r(p.i, p.j) += p.fwd;
        r(p.j, p.i) += p.rev;
    }
    return reference_flow(N, s, t, R);
}

enum Membership { FREE, IN_SOURCE_TREE, IN_SINK_TREE };

template <class G> Membership membership(const G& g, int i) {
    const termtype a = g.what_segment(i, SOURCE), b = g.what_segment(i, SINK);
    if (a == SINK && b == SINK) return IN_SINK_TREE;
    if (a == SOURCE && b == SOURCE) return IN_SOURCE_TREE;
    if (a != SOURCE || b != SINK) fail("what_segment of node %i reports the default the wrong way round", i);
    return FREE;
}

template <class G> struct types;
template <class A, class T, class F> struct types<Graph<A, T, F>> {
    typedef A arc_cap;
    typedef T term_cap;
};

// Solves, checks the result against the reference and the model, and brings the model up to date. listed
// holds the nodes whose change-list flag is set; a node whose flag is clear must be recorded when its tree
// membership changes, and no node may be recorded twice.
template <class G>
void solve_and_check(G& g, Model& m, bool reuse, Block<int>* list, std::vector<Membership>& before,
                     std::vector<char>& listed) {
    const Reference ref = reference(m);
    const long long got = static_cast<long long>(g.maxflow(reuse, list));
    if (got != m.flow + ref.value)
        fail("maxflow returned %lld, expected %lld + %lld (reuse %i)", got, m.flow, ref.value, int(reuse));
    if (g.get_arc_num() != 2 * static_cast<int>(m.pairs.size())) fail("arc count %i", g.get_arc_num());

    std::vector<char> recorded(m.n, 0);
    if (list)
        for (int* p = list->ScanFirst(); p; p = list->ScanNext()) {
            if (*p < 0 || *p >= m.n) fail("change list holds %i", *p);
            if (recorded[*p] || listed[*p]) fail("node %i recorded again", *p);
            recorded[*p] = 1;
        }

    std::vector<long long> out(m.n, 0); // flow leaving each node through arcs
    typename G::arc* a = g.get_first_arc();
    for (size_t k = 0; k < m.pairs.size(); ++k) {
        Pair& p = m.pairs[k];
        typename G::arc* b = g.get_next_arc(a);
        int ti, hi, tj, hj;
        g.get_arc_ends(a, ti, hi);
        g.get_arc_ends(b, tj, hj);
        if (ti != p.i || hi != p.j || tj != p.j || hj != p.i) fail("arc pair %zu has the wrong ends", k);
        const long long fa = static_cast<long long>(g.get_rcap(a)), fb = static_cast<long long>(g.get_rcap(b));
        if (fa < 0 || fb < 0 || fa + fb != p.fwd + p.rev)
            fail("arc pair %zu: residuals %lld and %lld, capacity sum %lld", k, fa, fb, p.fwd + p.rev);
        out[p.i] += p.fwd - fa;
        out[p.j] += p.rev - fb;
        p.fwd = fa;
        p.rev = fb;
        a = g.get_next_arc(b);
    }
    for (int i = 0; i < m.n; ++i) {
        const long long t0 = m.tr[i], t1 = static_cast<long long>(g.get_trcap(i));
        if ((t0 > 0 && (t1 < 0 || t1 > t0)) || (t0 < 0 && (t1 > 0 || t1 < t0)) || (t0 == 0 && t1 != 0))
            fail("node %i: terminal capacity %lld became %lld", i, t0, t1);
        if (t0 - t1 != out[i]) fail("node %i: %lld in from its terminal, %lld out through arcs", i, t0 - t1, out[i]);
        m.tr[i] = t1;
        const Membership now = membership(g, i);
        if ((now == IN_SOURCE_TREE) != bool(ref.from_source[i]))
            fail("node %i: in the source tree %i, reachable from the source %i", i, int(now == IN_SOURCE_TREE),
                 int(ref.from_source[i]));
        if ((now == IN_SINK_TREE) != bool(ref.to_sink[i]))
            fail("node %i: in the sink tree %i, reaches the sink %i", i, int(now == IN_SINK_TREE), int(ref.to_sink[i]));
        if (list && now != before[i] && !listed[i] && !recorded[i])
            fail("node %i changed its tree but is not in the change list", i);
        before[i] = now;
        if (recorded[i]) listed[i] = 1;
    }
    m.flow = got;
}

template <class G> void run(FuzzedDataProvider& in) {
    typedef limits<G> L;
    typedef typename types<G>::arc_cap arc_t;
    typedef typename types<G>::term_cap term_t;
    const bool small = in.ConsumeBool();
    const long long arc_max = small ? 8 : L::arc, term_max = small ? 8 : L::term;
    auto arc_cap = [&]() { return in.ConsumeIntegralInRange(0, 3) == 0 ? 0 : in.ConsumeIntegralInRange(0LL, arc_max); };
    auto term_cap = [&]() {
        const long long c = in.ConsumeIntegralInRange(0LL, term_max);
        return in.ConsumeIntegralInRange(0, 7) == 0 ? -c : c;
    };

    G g(in.ConsumeIntegralInRange(0, 50), in.ConsumeIntegralInRange(0, 50), engine_error);
    Model m;
    std::vector<Membership> before;
    std::vector<char> listed;

    // Adds nodes, arc pairs and terminal weights in a random order; allowed on a new or emptied graph and
    // after any solve (growth re-bases arcs, and the next solve is one from scratch).
    auto build = [&](int ops) {
        for (int k = 0; k < ops && in.remaining_bytes() > 0; ++k) {
            const int op = in.ConsumeIntegralInRange(0, 9);
            if (op == 0 || m.n == 0) {
                if (m.n == MAX_NODES) continue;
                const int num = in.ConsumeIntegralInRange(1, MAX_NODES - m.n);
                const int first = g.add_node(num);
                if (first != m.n) fail("add_node(%i) returned %i, expected %i", num, first, m.n);
                m.n += num;
                m.tr.resize(m.n, 0);
                m.adds.resize(m.n, 0);
            } else if (op < 7) {
                int i = in.ConsumeIntegralInRange(0, m.n - 1), j = in.ConsumeIntegralInRange(0, m.n - 1);
                if (i == j && in.ConsumeIntegralInRange(0, 7) != 0) j = (i + 1) % m.n;
                const long long c = arc_cap(), r = arc_cap();
                g.add_edge(i, j, static_cast<arc_t>(c), static_cast<arc_t>(r));
                m.pairs.push_back({i, j, c, r});
            } else {
                const int i = in.ConsumeIntegralInRange(0, m.n - 1);
                if (m.adds[i] == MAX_ADDS_PER_NODE) continue;
                ++m.adds[i];
                const long long cs = term_cap(), cd = term_cap();
                g.add_tweights(i, static_cast<term_t>(cs), static_cast<term_t>(cd));
                m.add_tweights(i, cs, cd);
            }
        }
        if (static_cast<long long>(g.get_node_num()) != m.n) fail("node count %i, expected %i", g.get_node_num(), m.n);
        for (int i = 0; i < m.n; ++i)
            if (static_cast<long long>(g.get_trcap(i)) != m.tr[i])
                fail("node %i: terminal capacity %lld, expected %lld", i, static_cast<long long>(g.get_trcap(i)), m.tr[i]);
        before.resize(m.n, FREE);
        // A solve from scratch clears every change-list flag.
        listed.assign(m.n, 0);
        solve_and_check(g, m, false, nullptr, before, listed);
    };

    Block<int> changed(in.ConsumeIntegralInRange(1, 8), engine_error);
    const int lives = in.ConsumeIntegralInRange(1, 2);
    for (int life = 0; life < lives; ++life) {
        if (life > 0) {
            // Emptied for re-use, keeping its arrays.
            g.reset();
            m = Model();
            before.clear();
        }
        build(in.ConsumeIntegralInRange(0, 200));
        const int rounds = in.ConsumeIntegralInRange(0, 3);
        for (int round = 0; round < rounds && m.n > 0; ++round) {
            if (in.ConsumeIntegralInRange(0, 7) == 0) {
                build(in.ConsumeIntegralInRange(0, 20));
                continue;
            }
            const int changes = in.ConsumeIntegralInRange(0, 6);
            for (int c = 0; c < changes; ++c) {
                const int kind = in.ConsumeIntegralInRange(0, 3);
                if (kind == 0) {
                    const int i = in.ConsumeIntegralInRange(0, m.n - 1);
                    const long long v = term_cap();
                    g.set_trcap(i, static_cast<term_t>(v));
                    m.tr[i] = v;
                    g.mark_node(i);
                } else if (kind == 1) {
                    const int i = in.ConsumeIntegralInRange(0, m.n - 1);
                    if (m.adds[i] == MAX_ADDS_PER_NODE) continue;
                    ++m.adds[i];
                    const long long cs = term_cap(), cd = term_cap();
                    g.add_tweights(i, static_cast<term_t>(cs), static_cast<term_t>(cd));
                    m.add_tweights(i, cs, cd);
                    g.mark_node(i);
                } else if (kind == 2 && !m.pairs.empty()) {
                    const int k = in.ConsumeIntegralInRange(0, static_cast<int>(m.pairs.size()) - 1);
                    Pair& p = m.pairs[k];
                    typename G::arc* a = g.get_first_arc() + 2 * k;
                    const bool sister = in.ConsumeBool();
                    // The pair's two residuals together stay within what two fresh capacities may sum to.
                    const long long v = in.ConsumeIntegralInRange(0LL, 2 * arc_max - (sister ? p.fwd : p.rev));
                    g.set_rcap(sister ? a + 1 : a, static_cast<arc_t>(v));
                    (sister ? p.rev : p.fwd) = v;
                    g.mark_node(p.i);
                    g.mark_node(p.j);
                } else {
                    g.mark_node(in.ConsumeIntegralInRange(0, m.n - 1));
                }
            }
            // One list serves every round, emptied for re-use with its blocks kept.
            changed.Reset();
            Block<int>* list = in.ConsumeBool() ? &changed : nullptr;
            solve_and_check(g, m, true, list, before, listed);
            // The owner of the list consumes some of the recorded nodes, which may then be recorded again.
            for (int i = 0; i < m.n; ++i)
                if (listed[i] && in.ConsumeBool()) {
                    g.remove_from_changed_list(i);
                    listed[i] = 0;
                }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    switch (in.ConsumeIntegralInRange(0, 5)) {
    case 0: run<Graph<int, int, long long>>(in); break;
    case 1: run<Graph<int, int, int>>(in); break;
    case 2: run<Graph<short, int, int>>(in); break;
    case 3: run<Graph<float, float, float>>(in); break;
    case 4: run<Graph<double, double, double>>(in); break;
    default: run<Graph<long long, long long, long long>>(in); break;
    }
    return 0;
}
