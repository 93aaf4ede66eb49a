#include "code/maxflow/rungcut.h"

#include <climits>

#include "code/debug/except.h"
#include "code/debug/performance.h"
#include "code/streams/xstring.h"

[[noreturn]] void fail_pair_range(int e) {
    throw debug_exception(txt::String::Format(
        "cost too large at edge %i: a second difference of its costs exceeds %lli, the network's arc range",
        e, PAIR_CAP_MAX));
}

[[noreturn]] void fail_term_range(int v) {
    throw debug_exception(txt::String::Format(
        "cost too large at vertex %i: its accumulated terminal capacity exceeds the 32-bit range", v));
}

void err_func(char* err) { throw debug_exception(err); }

namespace {

// Second difference at (i, j) of a table whose columns j and j-1 start at A and B, wrapped to 32 bits.
inline unsigned wrapped_difference(const int* A, const int* B, int i) {
    return static_cast<unsigned>(A[i]) + static_cast<unsigned>(B[i - 1]) - static_cast<unsigned>(A[i - 1]) -
           static_cast<unsigned>(B[i]);
}

chain_network_size checked_size(long long nodes, long long pairs) {
    if (nodes > INT_MAX)
        throw debug_exception("problem too large: nV*(K-1) network nodes exceed the int range");
    // The network allocates two arcs per announced pair, counted in int.
    if (2 * pairs > INT_MAX)
        throw debug_exception("problem too large: the network's arc pairs exceed the int range");
    return {static_cast<int>(nodes), static_cast<int>(pairs < 0 ? 0 : pairs)};
}

} // namespace

chain_network_size chain_size(int nV, int nE, int K) {
    const long long L = K - 1;
    return checked_size(static_cast<long long>(nV) * L, L * L * nE + (L - 1) * nV);
}

chain_network_size chain_size(const datastruct::mgraph& G, const dynamic::DataSet<int, 3>& f2, int K) {
    const int nV = G.nV(), nE = G.nE();
    const int* t2 = f2.getBuffer().begin();
    const long long d0 = f2.size()[0], d01 = d0 * f2.size()[1];
    long long pairs = K > 2 ? static_cast<long long>(K - 2) * nV : 0;
    for (int e = 0; e < nE; ++e) {
        const int* F = t2 + d01 * e;
        // Column by column in storage order and in wrapping 32-bit arithmetic, so that the loop
        // vectorises. A difference that wraps to 0 is a multiple of 2^32 and thus beyond the arc range:
        // filling stops at it before the network could outgrow the count.
        int cnt = 0;
        for (int j = 1; j < K; ++j) {
            const int* A = F + d0 * j;
            for (int i = 1; i < K; ++i) cnt += wrapped_difference(A, A - d0, i) != 0;
        }
        // A loop's diagonal pairs join a node to itself and are left out. They are taken off with the
        // same wrapped arithmetic, so that exactly the counted ones go.
        if (G.E[e][0] == G.E[e][1])
            for (int i = 1; i < K; ++i) {
                const int* A = F + d0 * i;
                cnt -= wrapped_difference(A, A - d0, i) != 0;
            }
        pairs += cnt;
    }
    return checked_size(static_cast<long long>(nV) * (K - 1), pairs);
}

void fill_network(tgraph& g, const datastruct::mgraph& G, const dynamic::DataSet<int, 2>& f1,
                  const dynamic::DataSet<int, 3>& f2) {
    const int nV = G.nV(), nE = G.nE(), K = f1.size()[0];
    const int* q = f1.getBuffer().begin();
    const int* t2 = f2.getBuffer().begin();
    const long long d0 = f2.size()[0], d01 = d0 * f2.size()[1];

    // Pairwise arcs, one pair per non-zero second difference; a loop's pairs from a node to itself would
    // never be cut, so they are left out.
    for (int e = 0; e < nE; ++e) {
        const int s0 = G.E[e][0], t0 = G.E[e][1];
        const int* F = t2 + d01 * e; // F[a + d0*b] = f2(a, b, e)
        for (int i = 1; i < K; ++i) {
            const int s = u(s0, i, K);
            for (int j = 1; j < K; ++j) {
                const long long c = second_difference(F, d0, i, j);
                const int t = u(t0, j, K);
                if (c > 0)
                    throw debug_exception(
                        txt::String::Format("negative capacity at edge %i=(%i,%i)", e, s, t));
                if (c == 0) continue;
                if (-c > PAIR_CAP_MAX) fail_pair_range(e);
                if (s != t) g.add_edge(s, t, static_cast<tcap>(-c), static_cast<tcap>(-c));
            }
        }
    }

    // Chain arcs keep the sink-side levels of every vertex a prefix.
    for (int v = 0; v < nV; ++v)
        for (int i = 2; i < K; ++i)
            g.add_edge(u(v, i, K) - 1, u(v, i, K), CHAIN_CAP, 0);

    // Unary weights, doubled to match the pairwise part of the cut, which counts every table twice.
    for (int v = 0; v < nV; ++v) {
        const int* Q = q + static_cast<long long>(K) * v;
        for (int i = 1; i < K; ++i)
            add_checked_weight(g, u(v, i, K), 2 * (static_cast<long long>(Q[i]) - Q[i - 1]), v);
    }

    // Edge weights: the row and column boundary terms of each table.
    for (int e = 0; e < nE; ++e) {
        const int s0 = G.E[e][0], t0 = G.E[e][1];
        const int* F = t2 + d01 * e;
        const long long last = d0 * (K - 1); // column K-1
        for (int i = 1; i < K; ++i) {
            const long long w = static_cast<long long>(F[i + last]) - F[i - 1 + last] + F[i] - F[i - 1];
            add_checked_weight(g, u(s0, i, K), w, s0);
        }
        for (int j = 1; j < K; ++j) {
            const long long w = static_cast<long long>(F[K - 1 + d0 * j]) - F[K - 1 + d0 * (j - 1)] +
                                F[d0 * j] - F[d0 * (j - 1)];
            add_checked_weight(g, u(t0, j, K), w, t0);
        }
    }
}

intf rungcut(dynamic::DataSet<int, 2>& E, dynamic::DataSet<int, 2>& f1, dynamic::DataSet<int, 3>& f2) {
    const int nE = E.size()[1], nV = f1.size()[1], r = E.size()[0];
    const int* e = E.getBuffer().begin();
    datastruct::mgraph G;
    G._nV = nV;
    G.E.resize(nE, kvec::intn<2>(0, 0));
    for (int k = 0; k < nE; ++k)
        G.E[k] = kvec::intn<2>(e[static_cast<long long>(r) * k], e[static_cast<long long>(r) * k + 1]);
    G.edge_index();
    return rungcut(G, f1, f2);
}

intf rungcut(datastruct::mgraph& G, dynamic::DataSet<int, 2>& f1, dynamic::DataSet<int, 3>& f2) {
    const int nV = G.nV(), K = f1.size()[0];
    if (K < 1 && nV > 0)
        throw debug_exception(txt::String::Format(
            "invalid label count %i: f1 must have at least one row, one cost per label", K));
    const chain_network_size n = chain_size(G, f2, K);

    debug::PerformanceCounter counter;
    tgraph g(n.nodes, n.arc_pairs, err_func);
    g.add_node(n.nodes);
    counter.start();
    fill_network(g, G, f1, f2);
    counter.start();
    g.maxflow(false, nullptr);

    return read_labelling(g, nV, K);
}

intf read_labelling(const tgraph& g, int nV, int K) {
    intf x(nV);
    for (int v = 0; v < nV; ++v) {
        int label = 0;
        bool gap = false;
        for (int i = 1; i < K; ++i) {
            if (g.what_segment(u(v, i, K), SOURCE) == SINK) {
                if (gap)
                    throw debug_exception(txt::String::Format(
                        "costs too large: the minimum cut crosses the label chain of vertex %i; cost "
                        "differences must stay well below %i",
                        v, CHAIN_CAP));
                ++label;
            } else {
                gap = true;
            }
        }
        x[v] = label;
    }
    return x;
}
