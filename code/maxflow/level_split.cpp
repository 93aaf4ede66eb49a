#include "code/maxflow/level_split.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <numeric>
#include <vector>

#include "code/debug/except.h"
#include "code/debug/interrupt.h"
#include "code/maxflow/task_pool.h"
#include "code/streams/xstring.h"

namespace {

// Terminal weights and flows of the binary networks stay within this bound, far inside 64 bits.
constexpr long long LEVEL_BOUND = 1LL << 62;
constexpr long long OVER = LEVEL_BOUND + 1;

// Sums and products of magnitudes (0 .. OVER), saturated at OVER.
inline long long bounded_sum(long long a, long long b) { return a > LEVEL_BOUND - b ? OVER : a + b; }
inline long long bounded_product(long long a, long long b) {
    return b != 0 && a > LEVEL_BOUND / b ? OVER : a * b;
}
inline long long magnitude(long long a) { return a < 0 ? -a : a; }

level_test refused(level_refusal r, int where, int tv_edges) { return {r, where, tv_edges}; }

// The terms of a shared table: its diagonal difference and its boundary terms per level (entry 0 unused).
struct shared_boundary {
    long long D = 0;
    std::vector<long long> row, col;
    shared_boundary(const pair_tables& f2, int K) : row(K), col(K) {
        const int* T = f2.table(0);
        for (int i = 1; i < K; ++i) {
            row[i] = table_row_term(T, f2.d0(), K, i);
            col[i] = table_col_term(T, f2.d0(), K, i);
        }
    }
};

} // namespace

level_test test_level_path(const datastruct::mgraph& G, const dynamic::DataSet<int, 2>& f1,
                           const pair_tables& f2) {
    const int nV = G.nV(), nE = G.nE(), K = f1.size()[0];
    const long long d0 = f2.d0();
    if (K < 3) return refused(level_refusal::few_labels, -1, 0);
    debug::interrupt_poller poll;

    // The tables first: a stack's in one pass that stops at the first one off the form.
    int tv_edges = nE;
    long long shared_D = 0;
    if (f2.is_shared()) {
        tv_edges = 0;
        long long D;
        const bool form = table_is_tv(f2.table(0), d0, K, D) && D <= 0;
        for (int e = 0; e < nE && !form; ++e) {
            poll.tick();
            if (f2.weight(e) != 0) return refused(level_refusal::table_form, e, 0);
        }
        // With every weight 0 the table adds nothing, whatever its form.
        shared_D = form ? D : 0;
    } else {
        const unsigned table_size = static_cast<unsigned>(K) * static_cast<unsigned>(K);
        for (int e = 0; e < nE; ++e) {
            poll.tick(table_size);
            long long D;
            if (!table_is_tv(f2.table(e), d0, K, D) || D > 0) return refused(level_refusal::table_form, e, e);
        }
    }
    if (2LL * nE > INT_MAX) return refused(level_refusal::too_large, -1, tv_edges);

    // Then vertex by vertex: the pairwise capacities of its edges, the bound of every node, the convexity.
    std::unique_ptr<shared_boundary> S;
    if (f2.is_shared()) S.reset(new shared_boundary(f2, K));
    std::vector<unsigned long long> d(K);
    std::vector<long long> b(K);
    const int* q = f1.getBuffer().begin();
    long long total = 0;
    for (int v = 0; v < nV; ++v) {
        poll.tick(K);
        const int* Q = q + static_cast<long long>(K) * v;
        for (int i = 1; i < K; ++i) {
            const long long u2 = 2 * (static_cast<long long>(Q[i]) - Q[i - 1]);
            d[i] = static_cast<unsigned long long>(u2);
            b[i] = magnitude(u2);
        }
        // caps: the capacities of v's edges to other vertices, which may become terminal arcs of v.
        long long caps = 0;
        const int ends[2] = {G.out[v].size(), G.in[v].size()};
        long long W[2] = {0, 0};
        for (int side = 0; side < 2; ++side)
            for (int k = 0; k < ends[side]; ++k) {
                const int e = side == 0 ? G.out[v][k] : G.in[v][k];
                const long long w = f2.weight(e);
                if (w == 0) continue;
                const int* F = f2.table(e);
                const long long D = S ? shared_D : second_difference(F, d0, 1, 1);
                if (-D > PAIR_CAP_MAX / w) return refused(level_refusal::pair_range, e, tv_edges);
                if (G.E[e][0] != G.E[e][1]) caps += -D * w;
                if (S) {
                    W[side] += w;
                    continue;
                }
                // A stack's boundary terms, in wrapping arithmetic: exact once the bound holds.
                for (int i = 1; i < K; ++i) {
                    const long long t = side == 0 ? table_row_term(F, d0, K, i) : table_col_term(F, d0, K, i);
                    d[i] += static_cast<unsigned long long>(t);
                    b[i] = bounded_sum(b[i], magnitude(t));
                }
            }
        if (S)
            for (int i = 1; i < K; ++i) {
                const long long r = S->row[i], c = S->col[i];
                b[i] = bounded_sum(bounded_sum(b[i], bounded_product(W[0], magnitude(r))),
                                   bounded_product(W[1], magnitude(c)));
                if (b[i] <= LEVEL_BOUND)
                    d[i] +=
                        static_cast<unsigned long long>(W[0] * r) + static_cast<unsigned long long>(W[1] * c);
            }
        long long prev = LLONG_MIN;
        for (int i = 1; i < K; ++i) {
            const long long bound = bounded_sum(b[i], caps);
            if (bound > LEVEL_BOUND) return refused(level_refusal::term_range, v, tv_edges);
            const long long di = static_cast<long long>(d[i]);
            if (di < prev) return refused(level_refusal::not_convex, v, tv_edges);
            prev = di;
            total = bounded_sum(total, bound);
            if (total > LEVEL_BOUND) return refused(level_refusal::term_range, v, tv_edges);
        }
    }
    return {level_refusal::none, -1, tv_edges};
}

bool level_path_applies(const datastruct::mgraph& G, const dynamic::DataSet<int, 2>& f1,
                        const pair_tables& f2) {
    return test_level_path(G, f1, f2).refusal == level_refusal::none;
}

std::string level_refusal_text(const level_test& t) {
    const char* p = "level splitting does not apply: ";
    switch (t.refusal) {
    case level_refusal::none:
        return "";
    case level_refusal::few_labels:
        return std::string(p) + "it needs at least 3 labels";
    case level_refusal::table_form:
        return txt::String::Format("%sthe table of edge %i is not g(a) + h(b) + c*|a - b| with c >= 0", p,
                                   t.where);
    case level_refusal::pair_range:
        return txt::String::Format("%sa pairwise capacity of edge %i exceeds %lli", p, t.where, PAIR_CAP_MAX);
    case level_refusal::not_convex:
        return txt::String::Format(
            "%sthe terminal weights of vertex %i decrease along its labels (its costs are not convex)", p,
            t.where);
    case level_refusal::term_range:
        return txt::String::Format("%sthe costs at vertex %i exceed the 2^62 bound of its networks", p,
                                   t.where);
    case level_refusal::too_large:
        return std::string(p) + "the edges' arcs exceed the int range of a network";
    }
    return "";
}

namespace {

// A vertex's edge to another vertex that carries a pairwise capacity.
struct incidence {
    int other;
    int cap;
};

// The problem as the rounds read it, on the general heap, so that workers never touch the block allocator;
// f1 and the tables are read where they are.
struct level_problem {
    int nV, K;
    const int* f1;
    pair_tables f2;
    std::vector<int> first; // vertex v's incidences are adj[first[v] .. first[v + 1])
    std::vector<incidence> adj;
    // Boundary terms: of a shared table, per level, with each vertex's sums of weights as first and as
    // second vertex; of a stack, each vertex's edge ends (2e for the first vertex of edge e, 2e + 1 for the
    // second).
    std::unique_ptr<shared_boundary> S;
    std::vector<long long> wsum;
    std::vector<int> end_first, ends;

    level_problem(const datastruct::mgraph& G, const dynamic::DataSet<int, 2>& q, const pair_tables& tables)
        : nV(G.nV()), K(q.size()[0]), f1(q.getBuffer().begin()), f2(tables), first(nV + 1, 0) {
        const long long D = f2.is_shared() ? shared_diagonal() : 0;
        auto cap = [&](int e) {
            const long long w = f2.weight(e);
            if (w == 0 || G.E[e][0] == G.E[e][1]) return 0LL;
            return -(f2.is_shared() ? D : second_difference(f2.table(e), f2.d0(), 1, 1)) * w;
        };
        debug::interrupt_poller poll;
        for (int v = 0; v < nV; ++v) {
            poll.tick();
            int n = 0;
            for (int side = 0; side < 2; ++side) {
                const auto& list = side == 0 ? G.out[v] : G.in[v];
                for (int k = 0; k < list.size(); ++k)
                    n += cap(list[k]) != 0;
            }
            first[v + 1] = first[v] + n;
        }
        adj.resize(first[nV]);
        for (int v = 0; v < nV; ++v) {
            poll.tick();
            int at = first[v];
            for (int side = 0; side < 2; ++side) {
                const auto& list = side == 0 ? G.out[v] : G.in[v];
                for (int k = 0; k < list.size(); ++k) {
                    const int e = list[k];
                    const long long c = cap(e);
                    if (c != 0) adj[at++] = {G.E[e][1 - side], static_cast<int>(c)};
                }
            }
        }
        if (f2.is_shared()) {
            S.reset(new shared_boundary(f2, K));
            wsum.assign(2 * static_cast<std::size_t>(nV), 0);
            for (int e = 0; e < G.nE(); ++e) {
                poll.tick();
                wsum[2 * static_cast<std::size_t>(G.E[e][0])] += f2.weight(e);
                wsum[2 * static_cast<std::size_t>(G.E[e][1]) + 1] += f2.weight(e);
            }
        } else {
            end_first.assign(nV + 1, 0);
            for (int v = 0; v < nV; ++v)
                end_first[v + 1] = end_first[v] + G.out[v].size() + G.in[v].size();
            ends.resize(end_first[nV]);
            for (int v = 0; v < nV; ++v) {
                poll.tick();
                int at = end_first[v];
                for (int k = 0; k < G.out[v].size(); ++k)
                    ends[at++] = 2 * G.out[v][k];
                for (int k = 0; k < G.in[v].size(); ++k)
                    ends[at++] = 2 * G.in[v][k] + 1;
            }
        }
    }

    long long shared_diagonal() const {
        long long D;
        return table_is_tv(f2.table(0), f2.d0(), K, D) ? D : 0;
    }

    // d_v(i): the terminal weight of vertex v's node at level i in the chain network.
    long long weight(int v, int i) const {
        const int* Q = f1 + static_cast<long long>(K) * v;
        long long d = 2 * (static_cast<long long>(Q[i]) - Q[i - 1]);
        if (S)
            return d + wsum[2 * static_cast<std::size_t>(v)] * S->row[i] +
                   wsum[2 * static_cast<std::size_t>(v) + 1] * S->col[i];
        for (int k = end_first[v]; k < end_first[v + 1]; ++k) {
            const int* F = f2.table(ends[k] >> 1);
            d += ends[k] & 1 ? table_col_term(F, f2.d0(), K, i) : table_row_term(F, f2.d0(), K, i);
        }
        return d;
    }
};

// A group of vertices, order[begin .. end), that keep the labels lo .. hi.
struct group {
    int begin, end, lo, hi;
    int mid() const { return lo + (hi - lo) / 2; }
};

// The rounds' state: per vertex the lowest label of its group (written between rounds only), its node in
// its group's network, and the vertices ordered by group (read from order, written to next).
struct level_state {
    std::vector<int> lo, pos, order, next;
    explicit level_state(int nV) : lo(nV, 0), pos(nV), order(nV), next(nV) {
        std::iota(order.begin(), order.end(), 0);
    }
};

// Cuts group g at its middle level m: builds the slice of the chain network at level m+1 on the group's
// vertices, an edge to a vertex outside becoming a terminal arc of the group's vertex, solves it and writes
// the group's vertices to next, those below m+1 first. Returns how many are below. Touches only the group's
// entries of pos and next.
template <class Network>
int cut_group(Network& net, const level_problem& P, level_state& st, const group& g) {
    const int n = g.end - g.begin, m = g.mid();
    const int* vs = st.order.data() + g.begin;
    const int* lo = st.lo.data();
    int* pos = st.pos.data();
    debug::interrupt_poller poll;
    for (int k = 0; k < n; ++k)
        pos[vs[k]] = k;
    net.reset(n);
    for (int k = 0; k < n; ++k) {
        poll.tick();
        const int v = vs[k];
        int inside = 0;
        for (int a = P.first[v]; a < P.first[v + 1]; ++a)
            inside += lo[P.adj[a].other] == g.lo;
        net.count_arcs(k, inside);
    }
    net.allocate();
    for (int k = 0; k < n; ++k) {
        poll.tick();
        const int v = vs[k];
        long long t = P.weight(v, m + 1);
        for (int a = P.first[v]; a < P.first[v + 1]; ++a) {
            const int o = P.adj[a].other, c = P.adj[a].cap;
            // Groups hold disjoint label ranges: another group's lowest label lies above hi or below lo,
            // and so does that vertex's level m+1, on the sink or on the source side.
            if (lo[o] == g.lo) {
                if (v < o) net.add_edge(k, pos[o], c, c);
            } else if (lo[o] > g.lo) {
                t -= c;
            } else {
                t += c;
            }
        }
        net.add_tweights(k, t > 0 ? t : 0, t < 0 ? -t : 0);
    }
    net.maxflow();
    int* out = st.next.data() + g.begin;
    int below = 0;
    for (int k = 0; k < n; ++k)
        if (!net.is_sink_side(k)) out[below++] = vs[k];
    for (int k = 0, above = below; k < n; ++k)
        if (net.is_sink_side(k)) out[above++] = vs[k];
    return below;
}

// Rounds with fewer active vertices than this are solved on the calling thread: starting threads would
// cost more than their share of the work.
constexpr int PARALLEL_MIN_VERTICES = 8192;

} // namespace

intf level_split(const datastruct::mgraph& G, const dynamic::DataSet<int, 2>& f1, const pair_tables& f2,
                 int threads) {
    const int nV = G.nV(), K = f1.size()[0];
    const level_problem P(G, f1, f2);
    level_state st(nV);
    parallel::task_pool pool(threads);
    std::vector<std::unique_ptr<BfsGraph>> nets;
    for (int w = 0; w < pool.size(); ++w)
        nets.emplace_back(new BfsGraph(err_func));

    std::vector<group> groups;
    if (nV > 0) groups.push_back({0, nV, 0, K - 1});
    std::vector<int> below, by_size;
    debug::interrupt_poller poll;
    while (!groups.empty()) {
        const int n = static_cast<int>(groups.size());
        below.assign(n, 0);
        // The largest groups first, so that the threads finish together.
        by_size.resize(n);
        std::iota(by_size.begin(), by_size.end(), 0);
        std::stable_sort(by_size.begin(), by_size.end(), [&](int a, int b) {
            return groups[a].end - groups[a].begin > groups[b].end - groups[b].begin;
        });
        long long active = 0;
        for (const group& g : groups)
            active += g.end - g.begin;
        auto task = [&](int k, int worker) {
            const int gi = by_size[k];
            below[gi] = cut_group(*nets[worker], P, st, groups[gi]);
        };
        if (active < PARALLEL_MIN_VERTICES)
            parallel::task_pool(1).run(n, task);
        else
            pool.run(n, task);
        st.order.swap(st.next);

        std::vector<group> after;
        for (int gi = 0; gi < n; ++gi) {
            const group& g = groups[gi];
            const int m = g.mid(), split = g.begin + below[gi];
            if (split > g.begin && g.lo < m) after.push_back({g.begin, split, g.lo, m});
            for (int k = split; k < g.end; ++k) {
                poll.tick();
                st.lo[st.order[k]] = m + 1;
            }
            if (split < g.end && m + 1 < g.hi) after.push_back({split, g.end, m + 1, g.hi});
        }
        groups.swap(after);
    }

    intf x(nV);
    for (int v = 0; v < nV; ++v)
        x[v] = st.lo[v];
    return x;
}
