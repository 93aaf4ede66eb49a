#include "code/maxflow/rungcut.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <utility>
#include <vector>

#include "code/debug/except.h"
#include "code/debug/interrupt.h"
#include "code/debug/performance.h"
#include "code/geom/exact_sum.h"
#include "code/maxflow/level_split.h"
#include "code/maxflow/prefetch.h"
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

    shared_terms(const int* F, long long d0, int K) : row(K > 0 ? K : 0), col(K > 0 ? K : 0) {
        for (int i = 1; i < K; ++i)
            for (int j = 1; j < K; ++j) {
                const long long c = second_difference(F, d0, i, j);
                if (c != 0) pairs.push_back({i, j, c});
            }
        const long long last = d0 * (K - 1);
        for (int i = 1; i < K; ++i)
            row[i] = static_cast<long long>(F[i + last]) - F[i - 1 + last] + F[i] - F[i - 1];
        for (int j = 1; j < K; ++j)
            col[j] = static_cast<long long>(F[K - 1 + d0 * j]) - F[K - 1 + d0 * (j - 1)] + F[d0 * j] -
                     F[d0 * (j - 1)];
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
void add_chain_and_unary(Network& g, const dynamic::DataSet<int, 2>& f1, int nV, int K) {
    // Chain arcs keep the sink-side levels of every vertex a prefix.
    for (int v = 0; v < nV; ++v)
        for (int i = 2; i < K; ++i)
            add_chain_arc(g, u(v, i, K));

    // Unary weights, doubled to match the pairwise part of the cut, which counts every table twice.
    const int* q = f1.getBuffer().begin();
    for (int v = 0; v < nV; ++v) {
        debug::check_interrupt_at(v);
        const int* Q = q + static_cast<long long>(K) * v;
        for (int i = 1; i < K; ++i)
            add_checked_weight(g, u(v, i, K), 2 * (static_cast<long long>(Q[i]) - Q[i - 1]), v);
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
long long largest_unary(const dynamic::DataSet<int, 2>& f1, int nV, int K) {
    const int* q = f1.getBuffer().begin();
    long long m = 0;
    for (int v = 0; v < nV; ++v) {
        const int* Q = q + static_cast<long long>(K) * v;
        for (int i = 1; i < K; ++i) {
            const long long w = 2 * (static_cast<long long>(Q[i]) - Q[i - 1]);
            m = std::max(m, w < 0 ? -w : w);
        }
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
        const shared_terms T(f2.table(0), d0, K);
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
void fill_network(Network& g, const datastruct::mgraph& G, const dynamic::DataSet<int, 2>& f1,
                  const pair_tables& f2, int tv_edges) {
    const int nV = G.nV(), nE = G.nE(), K = f1.size()[0];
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
        const shared_terms T(f2.table(0), d0, K);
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

template void fill_network(tgraph&, const datastruct::mgraph&, const dynamic::DataSet<int, 2>&,
                           const pair_tables&, int);
template void fill_network(BfsGraph&, const datastruct::mgraph&, const dynamic::DataSet<int, 2>&,
                           const pair_tables&, int);

namespace {

// Tables are read column by column, and the hardware's prefetch stops at each page: with tables of a
// page or more (K >= 32), the test prefetches the column it will read about 4 KB later, in this table or
// in the next one to be tested (ahead). Smaller tables are left to the hardware: prefetching them was
// slower at K = 16.
inline void prefetch_column(const int* F, long long d0, int K, int b, const int* ahead) {
    const int later = b + std::min(K, std::max(1, 1024 / K));
    const int* C = later < K ? F + d0 * later : ahead ? ahead + d0 * (later - K) : nullptr;
    if (C) prefetch_range(C, 4LL * K);
}

// The form test of table_is_tv in 32-bit lanes, twice as many per instruction as in 64 bits. The
// sums wrap, which is exact here: with every entry of row 0 and column 0 in [-2^29, 2^29) and |D| * (K - 1)
// below 2^29, the value that the form gives an entry, F(a, 0) + F(0, b) - F(0, 0) + D * min(a, b), lies
// within the int range, and so does the entry itself; two ints with equal remainders mod 2^32 are equal.
// Returns 1 on the form, 0 off it, -1 when row 0 or column 0 leaves that range.
int table_is_tv_narrow(const int* F, long long d0, int K, unsigned D, const int* ahead) {
    constexpr unsigned HALF = 1u << 29, HIGH = 3u << 30;
    unsigned range = 0;
    for (int a = 0; a < K; ++a)
        range |= static_cast<unsigned>(F[a]) + HALF;
    if (range & HIGH) return -1;
    const bool prefetch = K >= 32;
    if (prefetch) prefetch_column(F, d0, K, 0, ahead);
    // Column by column against the one before: column b minus column b - 1 is the step of row 0 above the
    // diagonal and that step plus D from the diagonal on. Summed over the columns, that is the form.
    for (int b = 1; b < K; ++b) {
        if (prefetch) prefetch_column(F, d0, K, b, ahead);
        const unsigned* A = reinterpret_cast<const unsigned*>(F + d0 * b);
        const unsigned* P = reinterpret_cast<const unsigned*>(F + d0 * (b - 1));
        const unsigned step = A[0] - P[0], below = step + D;
        if ((A[0] + HALF) & HIGH) return -1;
        unsigned off = 0;
        for (int a = 1; a < b; ++a)
            off |= A[a] - P[a] - step;
        for (int a = b; a < K; ++a)
            off |= A[a] - P[a] - below;
        if (off != 0) return 0;
    }
    return 1;
}

// The same with the size known at compile time, for tables of up to 8 labels stored densely (d0 = K):
// each column takes a few vector operations, without the early exits (measured 1.2x faster at K = 8; from
// K = 16 on the general loops are as fast).
template <int K> int table_is_tv_narrow(const int* F, unsigned D) {
    constexpr unsigned HALF = 1u << 29, HIGH = 3u << 30;
    unsigned range = 0;
    for (int a = 0; a < K; ++a)
        range |= static_cast<unsigned>(F[a]) + HALF;
    for (int b = 1; b < K; ++b)
        range |= static_cast<unsigned>(F[K * b]) + HALF;
    if (range & HIGH) return -1;
    unsigned off = 0;
    for (int b = 1; b < K; ++b) {
        const unsigned* A = reinterpret_cast<const unsigned*>(F + K * b);
        const unsigned* P = reinterpret_cast<const unsigned*>(F + K * (b - 1));
        const unsigned step = A[0] - P[0];
        for (int a = 1; a < K; ++a)
            off |= A[a] - P[a] - step - (a >= b ? D : 0u);
    }
    return off == 0;
}

int table_is_tv_narrow_dense(const int* F, int K, unsigned D, const int* ahead) {
    switch (K) {
    case 3:
        return table_is_tv_narrow<3>(F, D);
    case 4:
        return table_is_tv_narrow<4>(F, D);
    case 5:
        return table_is_tv_narrow<5>(F, D);
    case 6:
        return table_is_tv_narrow<6>(F, D);
    case 7:
        return table_is_tv_narrow<7>(F, D);
    case 8:
        return table_is_tv_narrow<8>(F, D);
    default:
        return table_is_tv_narrow(F, K, K, D, ahead);
    }
}

} // namespace

bool table_is_tv(const int* F, long long d0, int K, long long& D, const int* ahead) {
    D = K > 1 ? second_difference(F, d0, 1, 1) : 0;
    const long long magnitude = D < 0 ? -D : D;
    if (magnitude < (1LL << 29) / (K > 1 ? K - 1 : 1)) {
        const unsigned d = static_cast<unsigned>(D);
        const int narrow =
            d0 == K ? table_is_tv_narrow_dense(F, K, d, ahead) : table_is_tv_narrow(F, d0, K, d, ahead);
        if (narrow >= 0) return narrow == 1;
    }
    // Summed over the rectangle [1, a] x [1, b], the second differences give F(a, b) - F(a, 0) - F(0, b)
    // + F(0, 0); they are D on the diagonal and 0 elsewhere exactly when that sum is D * min(a, b) for
    // every a and b. Tested column by column, exact in 64 bits, one subtraction per entry.
    for (int b = 1; b < K; ++b) {
        const int* A = F + d0 * b;
        const long long base = static_cast<long long>(A[0]) - F[0];
        long long off = 0;
        for (int a = 1; a < b; ++a)
            off |= static_cast<long long>(A[a]) - F[a] - base - D * a;
        const long long diagonal = base + D * b;
        for (int a = b; a < K; ++a)
            off |= static_cast<long long>(A[a]) - F[a] - diagonal;
        if (off != 0) return false;
    }
    return true;
}

flow_engine choose_engine(int K) {
    // Measured end to end: with two labels the network is a binary grid, where the two-tree engine is
    // as fast or faster on segmentation-like data (the breadth-first engine took up to 1.2x its time at
    // 512 x 512 and 1024 x 1024) and the breadth-first one gains 1.0x to 1.2x only on strongly
    // regularised grids; from three labels on, the label chains favour the breadth-first engine.
    return K <= 2 ? flow_engine::two_tree : flow_engine::breadth_first;
}

intf rungcut(dynamic::DataSet<int, 2>& E, dynamic::DataSet<int, 2>& f1, dynamic::DataSet<int, 3>& f2) {
    return rungcut(E, f1, pair_tables::stack(f2));
}

intf rungcut(datastruct::mgraph& G, dynamic::DataSet<int, 2>& f1, dynamic::DataSet<int, 3>& f2) {
    return rungcut(G, f1, pair_tables::stack(f2));
}

namespace {

void check_call(int nV, int K, int threads) {
    if (threads < 1)
        throw debug_exception(
            txt::String::Format("invalid thread count %i: at least one thread is needed", threads));
    if (K < 1 && nV > 0)
        throw debug_exception(txt::String::Format(
            "invalid label count %i: f1 must have at least one row, one cost per label", K));
}

// The level path when the class test admits the problem: true with x set. A refusal is thrown when the
// path is forced; otherwise tv_edges receives the count of leading tables the test found on the form.
// The test reads the ends that `make_ends` builds, and gathers for the rounds the weights of `rounds`
// rounds.
template <class MakeEnds>
bool try_level_path(MakeEnds make_ends, int nE, dynamic::DataSet<int, 2>& f1, const pair_tables& f2,
                    solve_path path, int threads, int rounds, intf& x, int& tv_edges) {
    tv_edges = 0;
    if (path == solve_path::chain_network) return false;
    level_gather gather;
    // No more rounds than the labels need.
    const int K = f1.size()[0];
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
intf chain_path(datastruct::mgraph& G, dynamic::DataSet<int, 2>& f1, const pair_tables& f2,
                flow_engine engine, int threads, int tv_edges) {
    const int nV = G.nV(), K = f1.size()[0];
    if (engine == flow_engine::automatic) engine = choose_engine(K);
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
    g.reset(checked_size(static_cast<long long>(nV) * (K - 1), 0).nodes);
    chain_size(G, f2, K, g.arc_counts(), tv_edges);
    g.allocate();
    counter.start();
    fill_network(g, G, f1, f2, tv_edges);
    counter.start();
    g.maxflow(threads);
    return read_labelling(g, nV, K);
}

// Rounds whose weights the level path gathers: four when the call holds no multigraph (its memory is
// then free for them), two beside a caller's multigraph.
constexpr int ROUNDS_WITHOUT_GRAPH = 4, ROUNDS_BESIDE_GRAPH = 2;

} // namespace

intf rungcut(dynamic::DataSet<int, 2>& E, dynamic::DataSet<int, 2>& f1, const pair_tables& f2,
             flow_engine engine, solve_path path, int threads) {
    const int nE = E.size()[1], nV = f1.size()[1], r = E.size()[0];
    check_call(nV, f1.size()[0], threads);
    const int* e = E.getBuffer().begin();
    // The level path reads the ends straight from E; the multigraph is built only for the chain path.
    intf x;
    int tv_edges;
    if (try_level_path([&] { return ends_of(nV, e, r, nE); }, nE, f1, f2, path, threads, ROUNDS_WITHOUT_GRAPH,
                       x, tv_edges))
        return x;
    datastruct::mgraph G;
    G._nV = nV;
    G.E.resize(nE, kvec::intn<2>(0, 0));
    for (int k = 0; k < nE; ++k)
        G.E[k] = kvec::intn<2>(e[static_cast<long long>(r) * k], e[static_cast<long long>(r) * k + 1]);
    G.edge_index();
    return chain_path(G, f1, f2, engine, threads, tv_edges);
}

intf rungcut(datastruct::mgraph& G, dynamic::DataSet<int, 2>& f1, const pair_tables& f2, flow_engine engine,
             solve_path path, int threads) {
    check_call(G.nV(), f1.size()[0], threads);
    intf x;
    int tv_edges;
    if (try_level_path([&] { return ends_of(G); }, G.nE(), f1, f2, path, threads, ROUNDS_BESIDE_GRAPH, x,
                       tv_edges))
        return x;
    return chain_path(G, f1, f2, engine, threads, tv_edges);
}

double labelling_energy(const dynamic::DataSet<int, 2>& E, const dynamic::DataSet<int, 2>& f1,
                        const pair_tables& f2, const int* x) {
    const int nE = E.size()[1], nV = f1.size()[1], K = f1.size()[0];
    const long long r = E.size()[0], d0 = f2.d0();
    const int* e = E.getBuffer().begin();
    const int* q = f1.getBuffer().begin();
    geom::exact_sum sum;
    for (int v = 0; v < nV; ++v) {
        debug::check_interrupt_at(v);
        sum.add(q[x[v] + static_cast<long long>(K) * v]);
    }
    // Each term is a product of two 32-bit numbers, exact in 64 bits; only the total needs more.
    for (int k = 0; k < nE; ++k) {
        debug::check_interrupt_at(k);
        const int s = e[r * k], t = e[r * k + 1];
        sum.add(f2.weight(k) * f2.table(k)[x[s] + d0 * x[t]]);
    }
    return sum.value();
}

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
