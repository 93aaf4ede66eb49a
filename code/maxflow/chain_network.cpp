#include "code/maxflow/chain_network.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "code/debug/except.h"
#include "code/debug/interrupt.h"
#include "code/maxflow/task_pool.h"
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

// Unary weights, doubled to match the pairwise part of the cut, which counts every table twice.
template <class Network> void add_unary(Network& g, const unary_terms& f1, int nV, int K) {
    for (int v = 0; v < nV; ++v) {
        debug::check_interrupt_at(v);
        const int* Q = f1.row(v);
        const long long s = 2 * f1.scale(v);
        for (int i = 1; i < K; ++i)
            add_checked_weight(g, u(v, i, K), s * (static_cast<long long>(Q[i]) - Q[i - 1]), v);
    }
}

template <class Network>
void add_chain_and_unary(Network& g, const unary_terms& f1, int nV, int K) {
    // Chain arcs keep the sink-side levels of every vertex a prefix.
    for (int v = 0; v < nV; ++v)
        for (int i = 2; i < K; ++i)
            add_chain_arc(g, u(v, i, K));
    add_unary(g, f1, nV, K);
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

// Largest magnitude of a unary weight (doubled first difference) of f1 at the vertices v0 .. v1 - 1.
long long largest_unary(const unary_terms& f1, int v0, int v1, int K) {
    long long m = 0;
    for (int v = v0; v < v1; ++v) {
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

// First vertex (or edge) of range k of n over m items.
int range_start(int m, int k, int n) { return static_cast<int>(static_cast<long long>(m) * k / n); }

// Where a shared table's arcs lie at the nodes of an edge's ends: an edge between two vertices adds row[i]
// arcs at level i of its first vertex and col[i] at level i of its second, a loop loop[i] at level i of its
// vertex, each in the order of the table's pairs. Pair k's arcs are the tail[k]-th and head[k]-th of its
// edge at their nodes, in a loop the loop_tail[k]-th and loop_head[k]-th (pairs from a node to itself
// left out).
struct shared_layout {
    std::vector<int> row, col, loop;
    std::vector<int> tail, head, loop_tail, loop_head;

    shared_layout(const shared_terms& T, int K) : row(K), col(K), loop(K) {
        const std::size_t n = T.pairs.size();
        tail.resize(n), head.resize(n), loop_tail.assign(n, -1), loop_head.assign(n, -1);
        for (std::size_t k = 0; k < n; ++k) {
            const shared_terms::pair_term& p = T.pairs[k];
            tail[k] = row[p.i]++;
            head[k] = col[p.j]++;
            if (p.i != p.j) loop_tail[k] = loop[p.i]++, loop_head[k] = loop[p.j]++;
        }
    }

    // Arcs that a vertex's earlier edges put at its level i: a edges of which it is the first end, b of
    // which it is the second, l loops.
    int offset(int a, int b, int l, int i) const { return a * row[i] + b * col[i] + l * loop[i]; }
};

// Whether vertex v lies in v0 .. v1 - 1.
inline bool owns(int v, int v0, int v1) {
    return static_cast<unsigned>(v - v0) < static_cast<unsigned>(v1 - v0);
}

// The vertices that blocks of EDGE_BLOCK consecutive edges join: both ends of every edge of block b lie in
// lo[b] .. hi[b]. A pass over the edge ends in a range of vertices skips the blocks outside it, most of them
// when the edges are ordered by their ends (as in grids); it visits every edge when they are not.
constexpr int EDGE_BLOCK = 1024;
struct edge_blocks {
    std::vector<int> lo, hi;

    explicit edge_blocks(const datastruct::mgraph& G) {
        const int nE = G.nE(), blocks = (nE + EDGE_BLOCK - 1) / EDGE_BLOCK;
        lo.resize(static_cast<std::size_t>(blocks)), hi.resize(lo.size());
        for (int b = 0; b < blocks; ++b) {
            debug::check_interrupt_at(b);
            int l = INT_MAX, h = -1;
            for (int e = b * EDGE_BLOCK, end = std::min(nE, e + EDGE_BLOCK); e < end; ++e) {
                const int s = G.E[e][0], t = G.E[e][1];
                l = std::min(l, std::min(s, t));
                h = std::max(h, std::max(s, t));
            }
            lo[b] = l, hi[b] = h;
        }
    }

    // Calls f(e) in increasing order for every edge e of the blocks that may have an end in v0 .. v1 - 1,
    // ticking the poller once per edge.
    template <class F> void visit(int nE, int v0, int v1, debug::interrupt_poller& poll, F f) const {
        const int blocks = static_cast<int>(lo.size());
        for (int b = 0; b < blocks; ++b) {
            if (hi[b] < v0 || lo[b] >= v1) continue;
            const int end = std::min(nE, (b + 1) * EDGE_BLOCK);
            poll.tick(static_cast<unsigned>(end - b * EDGE_BLOCK));
            for (int e = b * EDGE_BLOCK; e < end; ++e)
                f(e);
        }
    }
};

// chain_size with node counts for a shared table on threads: each task owns a range of vertices, visits
// the edges with an end there in their order and adds the arcs at its own vertices' levels, and counts the
// pairs of the edges whose first end it owns. The same counts as on one thread.
chain_network_size shared_size_on_threads(const datastruct::mgraph& G, const pair_tables& f2, int K,
                                          int* node_arcs, int threads) {
    const int nV = G.nV(), nE = G.nE();
    const shared_terms T(f2, K);
    const shared_layout A(T, K);
    const edge_blocks B(G);
    const long long all = static_cast<long long>(T.pairs.size()), loop = T.loop_pairs();
    std::vector<long long> pairs(static_cast<std::size_t>(threads), 0);
    parallel::task_pool(threads).run(threads, [&](int k, int) {
        const int v0 = range_start(nV, k, threads), v1 = range_start(nV, k + 1, threads);
        debug::interrupt_poller poll;
        long long p = 0;
        auto add = [node_arcs, K](int v, const int* c) {
            int* N = node_arcs + u(v, 1, K) - 1;
            for (int i = 1; i < K; ++i)
                N[i] += c[i];
        };
        B.visit(nE, v0, v1, poll, [&](int e) {
            if (f2.weight(e) == 0) return;
            const int s = G.E[e][0], t = G.E[e][1];
            const bool own_s = owns(s, v0, v1);
            if (s == t) {
                if (own_s) p += loop, add(s, A.loop.data());
                return;
            }
            if (own_s) p += all, add(s, A.row.data());
            if (owns(t, v0, v1)) add(t, A.col.data());
        });
        pairs[k] = p;
    });
    long long total = K > 2 ? static_cast<long long>(K - 2) * nV : 0;
    for (long long p : pairs)
        total += p;
    return checked_size(static_cast<long long>(nV) * (K - 1), total);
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
                              int tv_edges, int threads, int node_share) {
    const int nV = G.nV(), nE = G.nE();
    const int T = parallel::build_threads(static_cast<long long>(nV) * (K - 1), threads, node_share);
    if (node_arcs && f2.is_shared() && T > 1) return shared_size_on_threads(G, f2, K, node_arcs, T);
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
    const long long U = largest_unary(f1, 0, nV, K);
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

// An edge end's rank: the numbers of earlier edges of weight > 0 of which its vertex is the first end (a),
// the second end (b), and which are loops at it (l). Also a vertex's running counts while the ranks are
// given, with its ends of edges of weight 0 (z).
template <class R> struct end_rank { R a, b, l; };
template <class R> struct vertex_count { R a, b, l, z; };

// A vertex's weights of its edges of weight > 0 for their terminal terms, those of which it is the first end
// (row) and the second (col), summed modulo 2^32: exact whenever the terms are added unchecked.
struct vertex_sums {
    unsigned row, col;
};

// What a task learns of its range of vertices while giving the ranks.
struct range_facts {
    bool overflow = false; // a count exceeds the rank type
    bool weighted = false; // an edge of weight > 0 has its first end here
    int degree = 0;        // most edge ends at one of its vertices (a loop counts twice)
    long long unary = 0;   // largest magnitude of a unary weight
    long long wmax = 0;    // largest weight of an edge whose first end lies here
};

// Pass 1 over ranges of vertices: ranks of every edge end (the first end's at rank[2e], the second's at
// rank[2e + 1]; a loop's at rank[2e]), the weight sums, degrees, unary bound and largest weight. False when
// a count exceeds R.
template <class R>
bool rank_ends(const datastruct::mgraph& G, const unary_terms& f1, const pair_tables& f2,
               const edge_blocks& B, end_rank<R>* rank, vertex_sums* W, std::vector<range_facts>& facts,
               parallel::task_pool& pool) {
    const int nV = G.nV(), nE = G.nE(), K = f1.K(), tasks = static_cast<int>(facts.size());
    std::unique_ptr<vertex_count<R>[]> count(new vertex_count<R>[static_cast<std::size_t>(nV)]);
    constexpr int top = std::numeric_limits<R>::max();
    pool.run(tasks, [&](int k, int) {
        const int v0 = range_start(nV, k, tasks), v1 = range_start(nV, k + 1, tasks);
        vertex_count<R>* c = count.get();
        std::fill(c + v0, c + v1, vertex_count<R>{0, 0, 0, 0});
        std::fill(W + v0, W + v1, vertex_sums{0, 0});
        range_facts f;
        debug::interrupt_poller poll;
        B.visit(nE, v0, v1, poll, [&](int e) {
            const int s = G.E[e][0], t = G.E[e][1];
            const bool own_s = owns(s, v0, v1), own_t = owns(t, v0, v1);
            if (f.overflow || (!own_s && !own_t)) return;
            const unsigned w = static_cast<unsigned>(f2.weight(e));
            if (w == 0) {
                // A loop's two ends count twice toward the degree.
                if (own_s) f.overflow |= c[s].z == top, ++c[s].z;
                if (own_t) f.overflow |= c[t].z == top, ++c[t].z;
                return;
            }
            if (s == t) {
                vertex_count<R>& cs = c[s];
                rank[2 * static_cast<std::size_t>(e)] = {cs.a, cs.b, cs.l};
                f.overflow |= cs.l == top, ++cs.l;
                W[s].row += w, W[s].col += w;
            } else {
                if (own_s) {
                    vertex_count<R>& cs = c[s];
                    rank[2 * static_cast<std::size_t>(e)] = {cs.a, cs.b, cs.l};
                    f.overflow |= cs.a == top, ++cs.a;
                    W[s].row += w;
                }
                if (own_t) {
                    vertex_count<R>& ct = c[t];
                    rank[2 * static_cast<std::size_t>(e) + 1] = {ct.a, ct.b, ct.l};
                    f.overflow |= ct.b == top, ++ct.b;
                    W[t].col += w;
                }
            }
            if (own_s) f.weighted = true, f.wmax = std::max(f.wmax, static_cast<long long>(w));
        });
        if (!f.overflow) {
            for (int v = v0; v < v1; ++v)
                f.degree = std::max(f.degree, c[v].a + c[v].b + 2 * c[v].l + c[v].z);
            f.unary = largest_unary(f1, v0, v1, K);
        }
        facts[k] = f;
    });
    for (const range_facts& f : facts)
        if (f.overflow) return false;
    return true;
}

// Pass 2 over ranges of edges, each with a range of vertices for the chain links: every edge's pairs go to
// the slots its ends' ranks give. Then the terminal capacities: when the bound holds, each node's total at
// once, on the threads (a node's flow constant depends only on its final capacity); otherwise the checks in
// their order, on this thread.
template <class R>
void place_arcs(BfsGraph& g, const datastruct::mgraph& G, const unary_terms& f1, const pair_tables& f2,
                const shared_terms& T, const end_rank<R>* rank, const vertex_sums* W, bool proven,
                parallel::task_pool& pool) {
    const int nV = G.nV(), nE = G.nE(), K = f1.K();
    const shared_layout A(T, K);
    const int* first = g.arc_offsets();
    const std::size_t P = T.pairs.size();
    // The first chain link allocates the links: set on this thread.
    if (K > 2) g.add_chain(u(0, 2, K), CHAIN_CAP, 0);
    const int chunks = 4 * pool.size();
    pool.run(chunks, [&](int k, int) {
        debug::interrupt_poller poll;
        for (int e = range_start(nE, k, chunks), e1 = range_start(nE, k + 1, chunks); e < e1; ++e) {
            poll.tick();
            const long long w = f2.weight(e);
            if (w == 0) continue;
            const int s0 = G.E[e][0], t0 = G.E[e][1];
            const end_rank<R>& r = rank[2 * static_cast<std::size_t>(e)];
            if (s0 == t0) {
                for (std::size_t q = 0; q < P; ++q) {
                    const shared_terms::pair_term& p = T.pairs[q];
                    if (p.i == p.j) continue;
                    const int s = u(s0, p.i, K), t = u(s0, p.j, K), cap = static_cast<int>(-p.c * w);
                    g.add_edge_at(s, first[s] + A.offset(r.a, r.b, r.l, p.i) + A.loop_tail[q], t,
                                  first[t] + A.offset(r.a, r.b, r.l, p.j) + A.loop_head[q], cap, cap);
                }
                continue;
            }
            const end_rank<R>& h = rank[2 * static_cast<std::size_t>(e) + 1];
            for (std::size_t q = 0; q < P; ++q) {
                const shared_terms::pair_term& p = T.pairs[q];
                const int s = u(s0, p.i, K), t = u(t0, p.j, K), cap = static_cast<int>(-p.c * w);
                g.add_edge_at(s, first[s] + A.offset(r.a, r.b, r.l, p.i) + A.tail[q], t,
                              first[t] + A.offset(h.a, h.b, h.l, p.j) + A.head[q], cap, cap);
            }
        }
        for (int v = range_start(nV, k, chunks), v1 = range_start(nV, k + 1, chunks); v < v1; ++v)
            for (int i = v ? 2 : 3; i < K; ++i)
                g.add_chain(u(v, i, K), CHAIN_CAP, 0);
    });

    if (!proven) {
        add_unary(g, f1, nV, K);
        add_checked_terms(g, G, f2, K);
        return;
    }
    // Each node's capacity is set once, on the threads; the flow constants are summed per range and added
    // here.
    std::vector<long long> constant(chunks, 0);
    pool.run(chunks, [&](int k, int) {
        debug::interrupt_poller poll;
        long long c = 0;
        for (int v = range_start(nV, k, chunks), v1 = range_start(nV, k + 1, chunks); v < v1; ++v) {
            poll.tick(K);
            const int* Q = f1.row(v);
            const long long s = 2 * f1.scale(v), wr = W[v].row, wc = W[v].col;
            for (int i = 1; i < K; ++i)
                c += g.add_tweights_apart(
                    u(v, i, K), wr * T.row[i] + wc * T.col[i] + s * (static_cast<long long>(Q[i]) - Q[i - 1]), 0);
        }
        constant[k] = c;
    });
    for (const long long c : constant)
        g.add_flow_constant(c);
}

// The shared table's network on threads, or false before anything is written when it must be filled on one
// thread: an edge fails a pairwise check (the one-thread fill then gives the first refusal) or a vertex has
// too many edge ends for 16-bit ranks. The ranks are tried in 8 bits first.
bool fill_shared_on_threads(BfsGraph& g, const datastruct::mgraph& G, const unary_terms& f1,
                            const pair_tables& f2, int threads) {
    const int nV = G.nV(), nE = G.nE(), K = f1.K();
    const shared_terms T(f2, K);
    const edge_blocks B(G);
    parallel::task_pool pool(threads);
    std::unique_ptr<vertex_sums[]> W(new vertex_sums[static_cast<std::size_t>(nV)]);
    std::vector<range_facts> facts(static_cast<std::size_t>(threads));
    const std::size_t ends = 2 * static_cast<std::size_t>(nE);
    std::unique_ptr<end_rank<std::uint8_t>[]> r8(new end_rank<std::uint8_t>[ends]);
    std::unique_ptr<end_rank<std::uint16_t>[]> r16;
    if (!rank_ends(G, f1, f2, B, r8.get(), W.get(), facts, pool)) {
        r8.reset();
        r16.reset(new end_rank<std::uint16_t>[ends]);
        if (!rank_ends(G, f1, f2, B, r16.get(), W.get(), facts, pool)) return false;
    }

    // The one-thread fill's checks and bound from the ranges' facts: an edge of weight w > 0 is refused when
    // a pair has a positive second difference or one beyond PAIR_CAP_MAX / w, and its terms are added
    // unchecked when none exceeds lim / w; both bounds fall with w, so the largest weight decides.
    bool positive = false, weighted = false;
    long long cmax = 0, big = 0, U = 0, wmax = 0;
    int degree = 0;
    for (const shared_terms::pair_term& p : T.pairs)
        positive |= p.c > 0, cmax = std::max(cmax, -p.c);
    for (int i = 1; i < K; ++i)
        big = std::max({big, std::abs(T.row[i]), std::abs(T.col[i])});
    for (const range_facts& f : facts) {
        weighted |= f.weighted;
        degree = std::max(degree, f.degree);
        U = std::max(U, f.unary);
        wmax = std::max(wmax, f.wmax);
    }
    if ((positive && weighted) || (wmax > 0 && cmax > PAIR_CAP_MAX / wmax)) return false;
    const long long lim = (TERM_CAP_MAX - U) / std::max(1, degree);
    const bool proven = U <= TERM_CAP_MAX && !(wmax > 0 && big > lim / wmax);
    if (r16)
        place_arcs(g, G, f1, f2, T, r16.get(), W.get(), proven, pool);
    else
        place_arcs(g, G, f1, f2, T, r8.get(), W.get(), proven, pool);
    return true;
}

} // namespace

void fill_network(BfsGraph& g, const datastruct::mgraph& G, const unary_terms& f1, const pair_tables& f2,
                  int tv_edges, int threads, int node_share) {
    const int T = parallel::build_threads(static_cast<long long>(G.nV()) * (f1.K() - 1), threads, node_share);
    if (f2.is_shared() && T > 1 && fill_shared_on_threads(g, G, f1, f2, T)) return;
    fill_network<BfsGraph>(g, G, f1, f2, tv_edges);
}

namespace {

[[noreturn]] void fail_chain_cut(int v) {
    throw debug_exception(txt::String::Format(
        "costs too large: the minimum cut crosses the label chain of vertex %i; cost differences must stay "
        "well below %i",
        v, CHAIN_CAP));
}

// Per vertex v0 .. v1 - 1, the number of its levels on the sink side, into x[v]; they must form a prefix.
// Returns the first vertex where they do not (x is then incomplete), or -1.
template <class SinkSide> int sink_levels(int v0, int v1, int K, SinkSide sink_side, int* x) {
    for (int v = v0; v < v1; ++v) {
        int label = 0;
        bool gap = false;
        for (int i = 1; i < K; ++i) {
            if (sink_side(u(v, i, K))) {
                if (gap) return v;
                ++label;
            } else {
                gap = true;
            }
        }
        x[v] = label;
    }
    return -1;
}

template <class SinkSide> intf count_sink_levels(int nV, int K, SinkSide sink_side) {
    intf x(nV);
    const int bad = sink_levels(0, nV, K, sink_side, x.begin());
    if (bad >= 0) fail_chain_cut(bad);
    return x;
}

} // namespace

intf read_labelling(const tgraph& g, int nV, int K) {
    return count_sink_levels(nV, K, [&g](int n) { return g.what_segment(n, SOURCE) == SINK; });
}

intf read_labelling(const BfsGraph& g, int nV, int K, int threads, int node_share) {
    auto sink_side = [&g](int n) { return g.is_sink_side(n); };
    threads = parallel::build_threads(static_cast<long long>(nV) * (K - 1), threads, node_share);
    if (threads <= 1) return count_sink_levels(nV, K, sink_side);
    // Ranges of vertices; the lowest vertex whose chain the cut crosses lies in the first range that has one.
    intf x(nV);
    int* X = x.begin();
    const int tasks = 4 * threads;
    std::vector<int> bad(static_cast<std::size_t>(tasks), -1);
    parallel::task_pool(threads).run(tasks, [&](int k, int) {
        bad[k] = sink_levels(range_start(nV, k, tasks), range_start(nV, k + 1, tasks), K, sink_side, X);
    });
    for (int v : bad)
        if (v >= 0) fail_chain_cut(v);
    return x;
}
