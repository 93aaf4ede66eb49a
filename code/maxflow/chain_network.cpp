#include "code/maxflow/chain_network.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <utility>
#include <vector>

#include "code/debug/except.h"
#include "code/debug/interrupt.h"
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

// The terms of a table shared by every edge, computed once in 64-bit arithmetic: its non-zero second
// differences in the order the pairwise loop visits them (i outer, j inner), and its boundary terms.
struct shared_terms {
    struct pair_term {
        int i, j;
        long long c;
    };
    std::vector<pair_term> pairs;
    std::vector<long long> row, col; // row[i], col[j] for 1..K-1; entry 0 unused

    shared_terms(const pair_tables& f2, int K) : row(K > 0 ? K : 0), col(K > 0 ? K : 0) {
        const int* F = f2.table(0);
        const long long d0 = f2.d0();
        if (f2.is_offset()) {
            // The difference at (i, j) depends on d = i - j alone: those of the offsets that have one, in
            // decreasing d, give each row's pairs in increasing j.
            std::vector<std::pair<int, long long>> by_offset;
            for (int d = K - 2; d >= 2 - K; --d) {
                const long long c = -(f2.prior(d - 1) - 2 * f2.prior(d) + f2.prior(d + 1));
                if (c != 0) by_offset.push_back({d, c});
            }
            for (int i = 1; i < K; ++i)
                for (const auto& o : by_offset)
                    if (i - o.first >= 1 && i - o.first < K) pairs.push_back({i, i - o.first, o.second});
        } else {
            for (int i = 1; i < K; ++i)
                for (int j = 1; j < K; ++j) {
                    const long long c = second_difference(F, d0, i, j);
                    if (c != 0) pairs.push_back({i, j, c});
                }
        }
        for (int i = 1; i < K; ++i)
            row[i] = table_row_term(F, d0, K, i);
        for (int j = 1; j < K; ++j)
            col[j] = table_col_term(F, d0, K, j);
    }

    // Pairs of a loop: those joining a node to itself are left out.
    long long loop_pairs() const {
        long long n = 0;
        for (const pair_term& p : pairs)
            n += p.i != p.j;
        return n;
    }
};

template <class Network>
void add_chain_and_unary(Network& g, const unary_terms& f1, int nV, int K) {
    // Chain arcs keep the sink-side levels of every vertex a prefix.
    for (int v = 0; v < nV; ++v)
        for (int i = 2; i < K; ++i)
            add_chain_arc(g, u(v, i, K));

    // Unary weights, doubled to match the pairwise part of the cut, which counts every table twice.
    for (int v = 0; v < nV; ++v) {
        debug::check_interrupt_at(v);
        const int* Q = f1.row(v);
        const long long s = 2 * f1.scale(v);
        for (int i = 1; i < K; ++i)
            add_checked_weight(g, u(v, i, K), s * (static_cast<long long>(Q[i]) - Q[i - 1]), v);
    }
}

// Pairwise arcs of edge e = (s0, t0) of weight w > 0 from a shared table, in the loop order of the
// stack's. Each product of the weight with a term is checked before it is formed, so that nothing
// overflows; the checks are those of the stack holding the scaled tables.
template <class Network>
void add_shared_pairs(Network& g, int e, int s0, int t0, long long w, const shared_terms& T, int K) {
    const long long lim = PAIR_CAP_MAX / w;
    for (const shared_terms::pair_term& p : T.pairs) {
        const int s = u(s0, p.i, K), t = u(t0, p.j, K);
        if (p.c > 0)
            throw debug_exception(txt::String::Format("negative capacity at edge %i=(%i,%i)", e, s, t));
        if (-p.c > lim) fail_pair_range(e);
        if (s != t) g.add_edge(s, t, static_cast<tcap>(-p.c * w), static_cast<tcap>(-p.c * w));
    }
}

// Largest magnitude of a unary weight (doubled first difference) of f1.
long long largest_unary(const unary_terms& f1, int nV, int K) {
    long long m = 0;
    for (int v = 0; v < nV; ++v) {
        const int* Q = f1.row(v);
        long long r = 0;
        for (int i = 1; i < K; ++i) {
            const long long w = static_cast<long long>(Q[i]) - Q[i - 1];
            r = std::max(r, w < 0 ? -w : w);
        }
        m = std::max(m, 2 * f1.scale(v) * r);
    }
    return m;
}

// Largest number of edge ends at one vertex (a loop counts twice): each end adds one boundary term to
// every level of the vertex.
int largest_degree(const datastruct::mgraph& G) {
    std::vector<int> ends(G.nV(), 0);
    int m = 0;
    for (int e = 0; e < G.nE(); ++e) {
        m = std::max(m, ++ends[G.E[e][0]]);
        m = std::max(m, ++ends[G.E[e][1]]);
    }
    return m;
}

// The edges' terminal weights in the order they are checked, after the unary weights: edge after edge
// (those of weight 0 left out) its row and its column terms times the edge's weight. A term beyond
// TERM_CAP_MAX / w is refused before its product with the weight is formed.
template <class Network>
void add_checked_terms(Network& g, const datastruct::mgraph& G, const pair_tables& f2, int K) {
    const long long d0 = f2.d0();
    for (int e = 0; e < G.nE(); ++e) {
        debug::check_interrupt_at(e);
        const long long w = f2.weight(e);
        if (w == 0) continue;
        const long long lim = TERM_CAP_MAX / w;
        const int s0 = G.E[e][0], t0 = G.E[e][1];
        const int* F = f2.table(e);
        for (int i = 1; i < K; ++i) {
            const long long r = table_row_term(F, d0, K, i);
            if (r > lim || r < -lim) fail_term_range(s0);
            add_checked_weight(g, u(s0, i, K), r * w, s0);
        }
        for (int j = 1; j < K; ++j) {
            const long long c = table_col_term(F, d0, K, j);
            if (c > lim || c < -lim) fail_term_range(t0);
            add_checked_weight(g, u(t0, j, K), c * w, t0);
        }
    }
}

} // namespace

chain_network_size checked_size(long long nodes, long long pairs) {
    if (nodes > INT_MAX)
        throw debug_exception(txt::String::Format(
            "problem too large: nV*(K-1) = %lli network nodes exceed the int range 2147483647", nodes));
    // The network allocates two arcs per announced pair, counted in int.
    if (2 * pairs > INT_MAX)
        throw debug_exception(txt::String::Format(
            "problem too large: the network's %lli arc pairs need twice as many arcs, beyond the int "
            "range 2147483647",
            pairs));
    return {static_cast<int>(nodes), static_cast<int>(pairs < 0 ? 0 : pairs)};
}

chain_network_size chain_size(int nV, int nE, int K) {
    const long long L = K - 1;
    return checked_size(static_cast<long long>(nV) * L, L * L * nE + (L - 1) * nV);
}

chain_network_size chain_size(const datastruct::mgraph& G, const dynamic::DataSet<int, 3>& f2, int K) {
    return chain_size(G, pair_tables::stack(f2), K);
}

chain_network_size chain_size(const datastruct::mgraph& G, const pair_tables& f2, int K) {
    return chain_size(G, f2, K, nullptr);
}

chain_network_size chain_size(const datastruct::mgraph& G, const pair_tables& f2, int K, int* node_arcs,
                              int tv_edges) {
    const int nV = G.nV(), nE = G.nE();
    const long long d0 = f2.d0();
    long long pairs = K > 2 ? static_cast<long long>(K - 2) * nV : 0;
    // Arcs of one edge per level of its first vertex (row) and of its second vertex (column).
    std::vector<int> row(node_arcs && K > 0 ? K : 0), col(row.size());
    auto add_node_arcs = [&](int e, const std::vector<int>& r, const std::vector<int>& c) {
        int* S = node_arcs + u(G.E[e][0], 1, K) - 1;
        int* T = node_arcs + u(G.E[e][1], 1, K) - 1;
        for (int i = 1; i < K; ++i)
            S[i] += r[i];
        for (int j = 1; j < K; ++j)
            T[j] += c[j];
    };
    if (f2.is_shared()) {
        // One table: its pairs are counted once, exactly, and added for every edge that carries it; so are
        // its arcs per level, once for an edge between two vertices and once for a loop.
        const shared_terms T(f2, K);
        const long long all = static_cast<long long>(T.pairs.size()), loop = T.loop_pairs();
        std::vector<int> loop_row(row.size()), loop_col(row.size());
        if (node_arcs)
            for (const shared_terms::pair_term& p : T.pairs) {
                ++row[p.i], ++col[p.j];
                if (p.i != p.j) ++loop_row[p.i], ++loop_col[p.j];
            }
        for (int e = 0; e < nE; ++e) {
            debug::check_interrupt_at(e);
            if (f2.weight(e) == 0) continue;
            const bool is_loop = G.E[e][0] == G.E[e][1];
            pairs += is_loop ? loop : all;
            if (!node_arcs) continue;
            if (is_loop)
                add_node_arcs(e, loop_row, loop_col);
            else
                add_node_arcs(e, row, col);
        }
        return checked_size(static_cast<long long>(nV) * (K - 1), pairs);
    }
    for (int e = 0; e < nE; ++e) {
        debug::check_interrupt_at(e);
        const int* F = f2.table(e);
        if (e < tv_edges) {
            // One non-zero difference per level, on the diagonal, or none; a loop's would join a node to
            // itself.
            const int nz = G.E[e][0] != G.E[e][1] && wrapped_difference(F + d0, F, 1) != 0;
            pairs += nz * (K - 1);
            if (node_arcs && nz) {
                std::fill(row.begin(), row.end(), 1);
                std::copy(row.begin(), row.end(), col.begin());
                add_node_arcs(e, row, col);
            }
            continue;
        }
        // Column by column in storage order and in wrapping 32-bit arithmetic, so that the loop
        // vectorises. A difference that wraps to 0 is a multiple of 2^32 and thus beyond the arc range:
        // filling stops at it before the network could outgrow the count.
        int cnt = 0;
        if (node_arcs) {
            std::fill(row.begin(), row.end(), 0);
            for (int j = 1; j < K; ++j) {
                const int* A = F + d0 * j;
                int c = 0;
                for (int i = 1; i < K; ++i) {
                    const int nz = wrapped_difference(A, A - d0, i) != 0;
                    row[i] += nz;
                    c += nz;
                }
                col[j] = c;
                cnt += c;
            }
        } else {
            for (int j = 1; j < K; ++j) {
                const int* A = F + d0 * j;
                for (int i = 1; i < K; ++i)
                    cnt += wrapped_difference(A, A - d0, i) != 0;
            }
        }
        // A loop's diagonal pairs join a node to itself and are left out. They are taken off with the
        // same wrapped arithmetic, so that exactly the counted ones go.
        if (G.E[e][0] == G.E[e][1])
            for (int i = 1; i < K; ++i) {
                const int* A = F + d0 * i;
                const int nz = wrapped_difference(A, A - d0, i) != 0;
                cnt -= nz;
                if (node_arcs) row[i] -= nz, col[i] -= nz;
            }
        pairs += cnt;
        if (node_arcs) add_node_arcs(e, row, col);
    }
    return checked_size(static_cast<long long>(nV) * (K - 1), pairs);
}

void fill_network(tgraph& g, const datastruct::mgraph& G, const dynamic::DataSet<int, 2>& f1,
                  const dynamic::DataSet<int, 3>& f2) {
    fill_network(g, G, f1, pair_tables::stack(f2));
}

template <class Network>
void fill_network(Network& g, const datastruct::mgraph& G, const unary_terms& f1, const pair_tables& f2,
                  int tv_edges) {
    const int nV = G.nV(), nE = G.nE(), K = f1.K();
    const long long d0 = f2.d0();

    // The terminal weights are checked one by one against the range, in the order unary weights, then edge
    // after edge; the running sums make the outcome order dependent. When every unary weight is at most U
    // and every boundary term at most lim in magnitude, a level's weights sum to at most U + degree * lim
    // in magnitude in any order, so none of those checks can fail and the terms are added unchecked while
    // the table is read for its pairs. A term beyond lim is left out, and the checks are made afterwards
    // in their order.
    const long long U = largest_unary(f1, nV, K);
    const long long lim = U > TERM_CAP_MAX ? -1 : (TERM_CAP_MAX - U) / std::max(1, largest_degree(G));
    bool proven = U <= TERM_CAP_MAX;

    if (f2.is_shared()) {
        // Pairwise arcs, then the edge's terms, which the shared table has computed once.
        const shared_terms T(f2, K);
        long long big = 0;
        for (int i = 1; i < K; ++i)
            big = std::max({big, std::abs(T.row[i]), std::abs(T.col[i])});
        for (int e = 0; e < nE; ++e) {
            debug::check_interrupt_at(e);
            const long long w = f2.weight(e);
            if (w == 0) continue;
            const int s0 = G.E[e][0], t0 = G.E[e][1];
            add_shared_pairs(g, e, s0, t0, w, T, K);
            if (big > lim / w) {
                proven = false;
                continue;
            }
            for (int i = 1; i < K; ++i)
                g.add_tweights(u(s0, i, K), static_cast<tcap>(T.row[i] * w), 0);
            for (int j = 1; j < K; ++j)
                g.add_tweights(u(t0, j, K), static_cast<tcap>(T.col[j] * w), 0);
        }
    } else {
        // Pairwise arcs, one pair per non-zero second difference; a loop's pairs from a node to itself
        // would never be cut, so they are left out. Then the edge's row and column boundary terms, while
        // its table is in cache.
        for (int e = 0; e < nE; ++e) {
            debug::check_interrupt_at(e);
            const int s0 = G.E[e][0], t0 = G.E[e][1];
            const int* F = f2.table(e); // F[a + d0*b] = f2(a, b, e)
            if (e < tv_edges) {
                // On the form: the diagonal pairs alone, in the same order, with the same refusal.
                const long long c = second_difference(F, d0, 1, 1);
                if (c != 0 && -c > PAIR_CAP_MAX) fail_pair_range(e);
                for (int i = 1; i < K && c != 0 && s0 != t0; ++i)
                    g.add_edge(u(s0, i, K), u(t0, i, K), static_cast<tcap>(-c), static_cast<tcap>(-c));
            }
            for (int i = 1; i < K && e >= tv_edges; ++i) {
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
            for (int i = 1; i < K; ++i) {
                const long long w = table_row_term(F, d0, K, i);
                if (w > lim || w < -lim)
                    proven = false;
                else
                    g.add_tweights(u(s0, i, K), static_cast<tcap>(w), 0);
            }
            for (int j = 1; j < K; ++j) {
                const long long w = table_col_term(F, d0, K, j);
                if (w > lim || w < -lim)
                    proven = false;
                else
                    g.add_tweights(u(t0, j, K), static_cast<tcap>(w), 0);
            }
        }
    }

    // Unless the bound holds, the terminal capacities go back to 0 and the checks are made in their order
    // on the capacities they meet there; the terms added so far sum to at most TERM_CAP_MAX in magnitude
    // per node. A node's flow constant depends only on its final capacity.
    if (!proven)
        for (int n = 0; n < nV * (K - 1); ++n)
            g.add_tweights(n, static_cast<tcap>(-g.get_trcap(n)), 0);
    add_chain_and_unary(g, f1, nV, K);
    if (!proven) add_checked_terms(g, G, f2, K);
}

template void fill_network(tgraph&, const datastruct::mgraph&, const unary_terms&, const pair_tables&, int);
template void fill_network(BfsGraph&, const datastruct::mgraph&, const unary_terms&, const pair_tables&, int);

namespace {

// Per vertex, the number of its levels on the sink side; they must form a prefix.
template <class SinkSide> intf count_sink_levels(int nV, int K, SinkSide sink_side) {
    intf x(nV);
    for (int v = 0; v < nV; ++v) {
        int label = 0;
        bool gap = false;
        for (int i = 1; i < K; ++i) {
            if (sink_side(u(v, i, K))) {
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

} // namespace

intf read_labelling(const tgraph& g, int nV, int K) {
    return count_sink_levels(nV, K, [&g](int n) { return g.what_segment(n, SOURCE) == SINK; });
}

intf read_labelling(const BfsGraph& g, int nV, int K) {
    return count_sink_levels(nV, K, [&g](int n) { return g.is_sink_side(n); });
}
