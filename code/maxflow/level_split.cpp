#include "code/maxflow/level_split.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <memory>
#include <numeric>
#include <vector>

#include "code/debug/except.h"
#include "code/debug/interrupt.h"
#include "code/maxflow/prefetch.h"
#include "code/maxflow/task_pool.h"
#include "code/maxflow/thread_policy.h"
#include "code/streams/xstring.h"

namespace {

// Terminal weights and flows of the binary networks stay within this bound, far inside 64 bits.
constexpr long long LEVEL_BOUND = 1LL << 62;
constexpr long long OVER = LEVEL_BOUND + 1;

// Sums and products of magnitudes (0 .. OVER), saturated at OVER.
inline long long bounded_sum(long long a, long long b) { return a > LEVEL_BOUND - b ? OVER : a + b; }
inline long long bounded_product(long long a, long long b) {
    // Below 2^31 each, the product stays below the bound: no division.
    if ((a | b) < (1LL << 31)) return a * b;
    return b != 0 && a > LEVEL_BOUND / b ? OVER : a * b;
}
inline long long magnitude(long long a) { return a < 0 ? -a : a; }

// The cached slots: the groups of the first `rounds` rounds, numbered as a complete binary tree (the first
// group 0, the lower and upper parts of group s 2s + 1 and 2s + 2).
int cache_slots(int rounds) { return (1 << rounds) - 1; }

// The level that each slot's group cuts (m + 1 for its middle m), 0 for a slot without a group to cut.
std::vector<int> cached_levels(int K, int rounds) {
    const int slots = cache_slots(rounds);
    std::vector<int> level(slots, 0), lo(slots, 0), hi(slots, -1);
    hi[0] = K - 1;
    for (int s = 0; s < slots; ++s) {
        if (lo[s] >= hi[s]) continue;
        const int m = lo[s] + (hi[s] - lo[s]) / 2;
        level[s] = m + 1;
        if (2 * s + 2 < slots) {
            lo[2 * s + 1] = lo[s], hi[2 * s + 1] = m;
            lo[2 * s + 2] = m + 1, hi[2 * s + 2] = hi[s];
        }
    }
    return level;
}

level_test refused(level_refusal r, int where, int tv_edges) { return {r, where, tv_edges}; }

// The terms of a shared table: its diagonal difference and its boundary terms per level (entry 0 unused).
struct shared_boundary {
    std::vector<long long> row, col;
    long long row_max = 0, col_max = 0; // their largest magnitudes
    bool constant = true;               // the same at every level, as for c*|a - b| plus a linear term
    shared_boundary(const pair_tables& f2, int K) : row(K), col(K) {
        const int* T = f2.table(0);
        for (int i = 1; i < K; ++i) {
            row[i] = table_row_term(T, f2.d0(), K, i);
            col[i] = table_col_term(T, f2.d0(), K, i);
            row_max = std::max(row_max, magnitude(row[i]));
            col_max = std::max(col_max, magnitude(col[i]));
            constant = constant && row[i] == row[1] && col[i] == col[1];
        }
    }
};

// The rows that the vertices of a compact unary form pick from, profiled once for the class test: per row,
// the largest and the summed magnitude of its steps R[i] - R[i-1] (i = 1..K-1) and whether they never
// decrease. With a shared table whose boundary terms are the same at every level, these decide a vertex's
// checks: its terminal weights are its weight times twice its row's steps plus one constant.
struct row_profile {
    std::vector<long long> largest, sum;
    std::vector<char> convex;

    explicit row_profile(const unary_terms& f1)
        : largest(f1.rows(), 0), sum(f1.rows(), 0), convex(f1.rows(), 1) {
        const int K = f1.K(), n = f1.rows();
        if (f1.form() == unary_terms::columns) {
            for (int r = 0; r < n; ++r) {
                const int* R = f1.picked_row(r);
                for (int i = 1; i < K; ++i) {
                    const long long step = static_cast<long long>(R[i]) - R[i - 1];
                    largest[r] = std::max(largest[r], magnitude(step));
                    sum[r] += magnitude(step);
                    if (i > 1 && step < static_cast<long long>(R[i - 1]) - R[i - 2]) convex[r] = 0;
                }
            }
            return;
        }
        if (K < 2) return;
        // The offset form: row r = y reads D[K-1-y .. 2K-2-y], so its steps are those of D at j = K-y ..
        // 2K-2-y: windows of K - 1 steps, one per observation, profiled together in O(K) with prefix sums
        // and a sliding maximum.
        const int* D = f1.data();
        const int J = 2 * K - 2; // steps j = 1..J
        std::vector<long long> step(J + 1, 0), prefix(J + 1, 0);
        std::vector<int> falls(J + 1, 0); // falls[j]: the steps up to j that are below the one before
        for (int j = 1; j <= J; ++j) {
            step[j] = static_cast<long long>(D[j]) - D[j - 1];
            prefix[j] = prefix[j - 1] + magnitude(step[j]);
            falls[j] = falls[j - 1] + (j > 1 && step[j] < step[j - 1]);
        }
        // Windows [a, a + K - 2] for a = 1..K; observation y = K - a.
        std::vector<int> window(J + 1);
        int head = 0, tail = 0;
        for (int j = 1; j <= J; ++j) {
            while (tail > head && magnitude(step[window[tail - 1]]) <= magnitude(step[j]))
                --tail;
            window[tail++] = j;
            const int a = j - (K - 2);
            if (a < 1) continue;
            while (window[head] < a)
                ++head;
            const int y = K - a;
            largest[y] = magnitude(step[window[head]]);
            sum[y] = prefix[j] - prefix[a - 1];
            convex[y] = falls[j] - falls[a] == 0;
        }
    }
};

// The checks of one vertex, in the order that decides which refusal a problem gets: for a stack, the form
// of the tables whose edges it owns (it is their lower end; a loop's vertex owns it), then the pair range of
// its edges, then level by level the bound of its node, the convexity and the running bound of the flow.
// A table on the form g(a) + h(b) + c*|a - b| has the row term 2*(g(i) - g(i-1)) = 2*(F(i, 0) -
// F(i-1, 0)) + D and the column term 2*(F(0, j) - F(0, j-1)) + D: two entries each. An edge's other end
// reads those entries before its owner's verdict may be known (on another thread); were the table off the
// form, the owner, an earlier vertex, would give the outcome.
class vertex_check {
public:
    vertex_check(const vertex_ends& A, const pair_tables& f2, const unary_terms& f1, std::vector<int>& diag,
                 const shared_boundary* S, long long shared_D, const std::vector<int>& level,
                 const row_profile* rows)
        : A(A), f2(f2), f1(f1), K(f1.K()), term_max(LEVEL_BOUND / (K - 1)), diag(diag), S(S),
          shared_D(shared_D), level(level), rows(rows), d(K), b(K) {}

    // Checks vertex v with its ends E[0 .. n); adds its nodes' bounds to total. Writes its cached weights
    // to out (unless null) and clears fits when one does not fit in an int.
    level_test run(int v, const edge_end* E, int n, long long& total, int* out, bool& fits) {
        if (!S)
            for (int k = 0; k < n; ++k) {
                if (E[k].other < v || (E[k].other == v && (E[k].end & 1))) continue;
                const int e = E[k].end >> 1;
                // Tables of a page or more are prefetched one ahead.
                const int* ahead = K >= 32 ? next_owned_table(v, E, n, k) : nullptr;
                long long D;
                if (!table_is_tv(f2.table(e), f2.d0(), K, D, ahead) || D > 0)
                    return {level_refusal::table_form, e, 0};
                // Clamped below: beyond the pair range either way.
                diag[e] = static_cast<int>(std::max<long long>(D, INT_MIN));
            }
        // caps: the capacities of v's edges to other vertices, which may become terminal arcs of v.
        long long caps = 0;
        long long W[2] = {0, 0};
        if (rows && !out) {
            for (int k = 0; k < n; ++k) {
                const int e = E[k].end >> 1;
                const long long w = f2.weight(e);
                if (w == 0) continue;
                if (w == 1 ? -shared_D > PAIR_CAP_MAX : -shared_D > PAIR_CAP_MAX / w)
                    return {level_refusal::pair_range, e, 0};
                if (E[k].other != v) caps += -shared_D * w;
                W[E[k].end & 1] += w;
            }
            if (passes_by_profile(v, W, caps, total)) return {level_refusal::none, -1, 0};
            caps = 0, W[0] = W[1] = 0;
        }
        const int* Q = f1.row(v);
        const long long s = f1.scale(v);
        if (s == 1)
            for (int i = 1; i < K; ++i) {
                const long long u2 = 2 * (static_cast<long long>(Q[i]) - Q[i - 1]);
                d[i] = static_cast<unsigned long long>(u2);
                b[i] = magnitude(u2);
            }
        else
            for (int i = 1; i < K; ++i) {
                const long long u2 = 2 * s * (static_cast<long long>(Q[i]) - Q[i - 1]);
                d[i] = static_cast<unsigned long long>(u2);
                b[i] = magnitude(u2);
            }
        for (int k = 0; k < n; ++k) {
            const int e = E[k].end >> 1, side = E[k].end & 1;
            const long long w = f2.weight(e);
            if (w == 0) continue;
            const int* F = f2.table(e);
            const long long D = S ? shared_D : second_difference(F, f2.d0(), 1, 1);
            if (w == 1 ? -D > PAIR_CAP_MAX : -D > PAIR_CAP_MAX / w) return {level_refusal::pair_range, e, 0};
            if (E[k].other != v) caps += -D * w;
            if (S) {
                W[side] += w;
                continue;
            }
            // A stack's boundary terms, each below 2^35 in magnitude: below 2^26 ends their magnitudes add
            // up to less than 2^62 without saturating.
            const long long step = side == 0 ? 1 : f2.d0();
            if (n < (1 << 26)) {
                unsigned long long* dd = d.data();
                long long* bb = b.data();
                long long prev = F[0];
                for (int i = 1; i < K; ++i) {
                    const long long x = F[step * i], t = 2 * (x - prev) + D;
                    prev = x;
                    dd[i] += static_cast<unsigned long long>(t);
                    bb[i] += magnitude(t);
                }
            } else
                for (int i = 1; i < K; ++i) {
                    const long long t = 2 * (static_cast<long long>(F[step * i]) - F[step * (i - 1)]) + D;
                    d[i] += static_cast<unsigned long long>(t);
                    b[i] = bounded_sum(b[i], magnitude(t));
                }
        }
        // A shared table without per-label parts (as |a - b| times a weight) adds no boundary terms.
        if (S && (S->row_max != 0 || S->col_max != 0)) {
            // While the weighted terms stay below 2^61, they add up without saturating; a sum beyond the
            // bound is refused below all the same.
            const long long w0 = W[0], w1 = W[1];
            if (bounded_sum(bounded_product(w0, S->row_max), bounded_product(w1, S->col_max)) <=
                LEVEL_BOUND / 2) {
                for (int i = 1; i < K; ++i) {
                    const long long r = S->row[i], c = S->col[i];
                    b[i] += w0 * magnitude(r) + w1 * magnitude(c);
                    d[i] += static_cast<unsigned long long>(w0 * r + w1 * c);
                }
            } else {
                for (int i = 1; i < K; ++i) {
                    const long long r = S->row[i], c = S->col[i];
                    b[i] = bounded_sum(bounded_sum(b[i], bounded_product(w0, magnitude(r))),
                                       bounded_product(w1, magnitude(c)));
                    if (b[i] <= LEVEL_BOUND)
                        d[i] +=
                            static_cast<unsigned long long>(w0 * r) + static_cast<unsigned long long>(w1 * c);
                }
            }
        }
        // Most vertices pass every check: one pass without early exits tells, and only a vertex that may
        // fail one is checked level by level.
        long long largest = 0;
        unsigned long long plain = 0;
        bool falls = false;
        for (int i = 1; i < K; ++i) {
            largest = std::max(largest, b[i]);
            plain += static_cast<unsigned long long>(b[i]);
            falls |= i > 1 && static_cast<long long>(d[i]) < static_cast<long long>(d[i - 1]);
        }
        // The plain sum is exact (and within the bound) when no term can take it beyond the bound.
        long long sum = static_cast<long long>(plain);
        if (largest > term_max) {
            sum = 0;
            for (int i = 1; i < K; ++i)
                sum = bounded_sum(sum, b[i]);
        }
        const long long after = bounded_sum(total, bounded_sum(sum, bounded_product(K - 1, caps)));
        if (!falls && bounded_sum(largest, caps) <= LEVEL_BOUND && after <= LEVEL_BOUND) {
            total = after;
        } else {
            long long prev = LLONG_MIN;
            for (int i = 1; i < K; ++i) {
                const long long bound = bounded_sum(b[i], caps);
                if (bound > LEVEL_BOUND) return {level_refusal::term_range, v, 0};
                const long long di = static_cast<long long>(d[i]);
                if (di < prev) return {level_refusal::not_convex, v, 0};
                prev = di;
                total = bounded_sum(total, bound);
                if (total > LEVEL_BOUND) return {level_refusal::term_range, v, 0};
            }
        }
        if (out && fits)
            for (std::size_t k = 0; k < level.size(); ++k) {
                const long long di = static_cast<long long>(d[level[k]]);
                if (di < INT_MIN || di > INT_MAX) fits = false;
                out[k] = static_cast<int>(di);
            }
        return {level_refusal::none, -1, 0};
    }

private:
    // The checks of run from the profile of the row that v picks, in O(1), for a shared table whose
    // boundary terms are the same at every level: the same sums as run's, level by level, give the same
    // outcome. True when v passes them (total then holds its bounds); otherwise run checks v level by
    // level, which finds its refusal.
    bool passes_by_profile(int v, const long long W[2], long long caps, long long& total) const {
        const int r = f1.pick(v);
        const long long s = f1.scale(v);
        const long long B = bounded_sum(bounded_product(W[0], magnitude(S->row[1])),
                                        bounded_product(W[1], magnitude(S->col[1])));
        const long long largest = bounded_sum(bounded_product(2 * s, rows->largest[r]), B);
        const long long sum = bounded_sum(bounded_product(2 * s, rows->sum[r]), bounded_product(K - 1, B));
        const bool falls = s > 0 && !rows->convex[r];
        const long long after = bounded_sum(total, bounded_sum(sum, bounded_product(K - 1, caps)));
        if (falls || bounded_sum(largest, caps) > LEVEL_BOUND || after > LEVEL_BOUND) return false;
        total = after;
        return true;
    }

    // Whether v owns the edge of end x.
    static bool owns(int v, const edge_end& x) { return x.other > v || (x.other == v && !(x.end & 1)); }
    // The table tested after that of v's end E[k] (of E[0 .. n)): v's next one, else vertex v + 1's first
    // one; null if neither exists. table_is_tv prefetches it.
    const int* next_owned_table(int v, const edge_end* E, int n, int k) const {
        for (++k; k < n; ++k)
            if (owns(v, E[k])) return f2.table(E[k].end >> 1);
        if (++v >= A.nV()) return nullptr;
        E = A.at.data() + A.first[v];
        n = A.first[v + 1] - A.first[v];
        for (k = 0; k < n; ++k)
            if (owns(v, E[k])) return f2.table(E[k].end >> 1);
        return nullptr;
    }

    const vertex_ends& A;
    const pair_tables& f2;
    const unary_terms& f1;
    int K;
    long long term_max; // below it at every level, K - 1 level bounds add up without reaching the bound
    std::vector<int>& diag;
    const shared_boundary* S;
    long long shared_D;
    const std::vector<int>& level;
    const row_profile* rows; // set when passes_by_profile applies
    std::vector<unsigned long long> d;
    std::vector<long long> b;
};

// Marks a table in the gathered diagonals that no owner has found on the form (diagonals are <= 0).
constexpr int UNCHECKED = 1;

} // namespace

vertex_ends ends_of(const datastruct::mgraph& G) {
    const int nV = G.nV();
    vertex_ends A;
    A.first.assign(static_cast<std::size_t>(nV) + 1, 0);
    for (int v = 0; v < nV; ++v)
        A.first[v + 1] = A.first[v] + G.out[v].size() + G.in[v].size();
    A.at.resize(A.first[nV]);
    debug::interrupt_poller poll;
    for (int v = 0; v < nV; ++v) {
        poll.tick();
        edge_end* at = A.at.data() + A.first[v];
        for (int k = 0; k < G.out[v].size(); ++k)
            *at++ = {2 * G.out[v][k], G.E[G.out[v][k]][1]};
        for (int k = 0; k < G.in[v].size(); ++k)
            *at++ = {2 * G.in[v][k] + 1, G.E[G.in[v][k]][0]};
    }
    return A;
}

vertex_ends ends_of(int nV, const int* E, long long rows, int nE) {
    vertex_ends A;
    // Counted per vertex as first and as second vertex; the second counts then become where each vertex's
    // ends as second vertex start.
    std::vector<int> second(static_cast<std::size_t>(nV), 0);
    A.first.assign(static_cast<std::size_t>(nV) + 1, 0);
    debug::interrupt_poller poll;
    for (int e = 0; e < nE; ++e) {
        poll.tick();
        ++A.first[E[rows * e] + 1];
        ++second[E[rows * e + 1]];
    }
    for (int v = 0; v < nV; ++v) {
        const int out = A.first[v + 1];
        A.first[v + 1] = A.first[v] + out + second[v];
        second[v] = A.first[v] + out;
    }
    A.at.resize(A.first[nV]);
    std::vector<int> next(A.first.begin(), A.first.end() - 1);
    for (int e = 0; e < nE; ++e) {
        poll.tick();
        const int s = E[rows * e], t = E[rows * e + 1];
        A.at[next[s]++] = {2 * e, t};
        A.at[second[t]++] = {2 * e + 1, s};
    }
    return A;
}

level_test test_level_path(const datastruct::mgraph& G, const unary_terms& f1, const pair_tables& f2,
                           level_gather* gather, int threads, vertex_ends* A) {
    vertex_ends own;
    vertex_ends& ends = A ? *A : own;
    if (level_test_reads_ends(f1.K(), G.nE())) ends = ends_of(G);
    return test_level_path(ends, G.nE(), f1, f2, gather, threads);
}

level_test test_level_path(const vertex_ends& A, int nE, const unary_terms& f1, const pair_tables& f2,
                           level_gather* gather, int threads) {
    const int nV = A.nV(), K = f1.K();
    const long long d0 = f2.d0();
    if (K < 3) return refused(level_refusal::few_labels, -1, 0);
    if (2LL * nE > INT_MAX) return refused(level_refusal::too_large, -1, 0);
    parallel::task_pool pool(threads);
    debug::interrupt_poller poll;

    // A shared table first, once.
    long long shared_D = 0;
    level_gather own;
    level_gather& gathered = gather ? *gather : own;
    std::vector<int>& diag = gathered.diagonals;
    if (f2.is_shared()) {
        long long D;
        const bool form = shared_table_is_tv(f2, K, D) && D <= 0;
        for (int e = 0; e < nE && !form; ++e) {
            poll.tick();
            if (f2.weight(e) != 0) return refused(level_refusal::table_form, e, 0);
        }
        // With every weight 0 the table adds nothing, whatever its form.
        shared_D = form ? D : 0;
    } else {
        diag.assign(nE, UNCHECKED);
    }

    // Then vertex by vertex.
    std::unique_ptr<shared_boundary> S;
    if (f2.is_shared()) S.reset(new shared_boundary(f2, K));
    // Rows of a compact unary form are profiled once when the shared table's boundary terms allow it.
    std::unique_ptr<row_profile> rows;
    if (S && S->constant && !f1.is_dense()) rows.reset(new row_profile(f1));
    const int slots = cache_slots(gathered.rounds);
    const std::vector<int> level = cached_levels(K, gathered.rounds);
    std::vector<int>* cache = gather && !f2.is_shared() ? &gather->weights : nullptr;
    if (cache) cache->resize(static_cast<std::size_t>(nV) * slots);
    auto out = [&](int v) { return cache ? cache->data() + static_cast<std::size_t>(v) * slots : nullptr; };
    bool fits = true;
    long long total = 0;
    // A refusal at vertex v: for a stack, the leading tables on the form are those before the first one
    // that no vertex before v owns (v's own are left out, so that the count is the same for every thread
    // count, whatever the threads checked beyond v), and then those that the chain path's sizing and
    // filling would otherwise scan in full: a table found on the form here is read once instead of twice.
    auto at_vertex = [&](level_test t, int v) {
        if (f2.is_shared()) return t;
        for (int u = v; u < nV; ++u)
            for (int k = A.first[u]; k < A.first[u + 1]; ++k)
                if (A.at[k].other > u || (A.at[k].other == u && !(A.at[k].end & 1)))
                    diag[A.at[k].end >> 1] = UNCHECKED;
        int e = static_cast<int>(std::find(diag.begin(), diag.end(), UNCHECKED) - diag.begin());
        for (long long D; e < nE; ++e) {
            poll.tick(K);
            if (diag[e] == UNCHECKED && (!table_is_tv(f2.table(e), d0, K, D) || D > 0)) break;
        }
        t.tv_edges = e;
        return t;
    };
    auto ends = [&](int v) { return A.at.data() + A.first[v]; };
    auto degree = [&](int v) { return A.first[v + 1] - A.first[v]; };

    // The first vertices, or all of them on one thread.
    vertex_check check(A, f2, f1, diag, S.get(), shared_D, level, rows.get());
    const int serial = pool.size() == 1 ? nV : std::min(nV, parallel::TEST_SERIAL_PREFIX);
    for (int v = 0; v < serial; ++v) {
        poll.tick(K);
        const level_test t = check.run(v, ends(v), degree(v), total, out(v), fits);
        if (t.refusal != level_refusal::none) return at_vertex(t, v);
    }
    if (serial < nV) {
        // The rest in ranges on the threads. A range that meets a refusal, or whose bounds would take the
        // running total beyond the bound, is checked again on this thread from the running total, so that
        // the outcome is the one-thread outcome.
        const int chunks = (nV - serial + parallel::TEST_CHUNK - 1) / parallel::TEST_CHUNK;
        struct range_result {
            bool refused = false, fits = true;
            long long total = 0;
        };
        std::vector<range_result> R(chunks);
        std::vector<std::unique_ptr<vertex_check>> checks(pool.size());
        for (auto& c : checks)
            c.reset(new vertex_check(A, f2, f1, diag, S.get(), shared_D, level, rows.get()));
        // The first range with a refusal, so that later ones stop early (their partial results are never
        // used: the outcome is that range's).
        std::atomic<int> first_refused{chunks};
        auto run_range = [&](vertex_check& c, int r, long long& sum, bool& ok, int& where) {
            debug::interrupt_poller tick;
            const int end = std::min(nV, serial + (r + 1) * parallel::TEST_CHUNK);
            for (int v = serial + r * parallel::TEST_CHUNK; v < end; ++v) {
                tick.tick(K);
                if (first_refused.load(std::memory_order_relaxed) < r)
                    return level_test{level_refusal::none, -1, 0};
                const level_test t = c.run(v, ends(v), degree(v), sum, out(v), ok);
                if (t.refusal != level_refusal::none) {
                    where = v;
                    return t;
                }
            }
            return level_test{level_refusal::none, -1, 0};
        };
        pool.run(chunks, [&](int r, int worker) {
            int where;
            R[r].refused =
                run_range(*checks[worker], r, R[r].total, R[r].fits, where).refusal != level_refusal::none;
            if (R[r].refused) {
                int seen = first_refused.load(std::memory_order_relaxed);
                while (r < seen && !first_refused.compare_exchange_weak(seen, r, std::memory_order_relaxed)) {
                }
            }
        });
        for (int r = 0; r < chunks; ++r) {
            const long long after = bounded_sum(total, R[r].total);
            if (!R[r].refused && after <= LEVEL_BOUND) {
                total = after;
                fits = fits && R[r].fits;
                continue;
            }
            int where = -1;
            const level_test t = run_range(check, r, total, fits, where);
            if (t.refusal != level_refusal::none) return at_vertex(t, where);
        }
    }
    if (cache && !fits) std::vector<int>().swap(*cache);
    return {level_refusal::none, -1, f2.is_shared() ? 0 : nE};
}

bool level_path_applies(const datastruct::mgraph& G, const unary_terms& f1, const pair_tables& f2) {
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
    long long d0;
    unary_terms f1;
    pair_tables f2;
    std::vector<int> first; // vertex v's incidences are adj[first[v] .. first[v + 1])
    std::vector<incidence> adj;
    // Boundary terms: of a shared table, per level, with each vertex's sums of weights as first and as
    // second vertex (wsum, two per vertex); of a stack whose rounds are not all gathered, each vertex's
    // edge ends (2e for the first vertex of edge e, 2e + 1 for the second).
    std::unique_ptr<shared_boundary> S;
    std::vector<long long> wsum;
    std::vector<int> end_first, ends;
    std::vector<int> diag; // a stack's diagonal differences, kept with the ends

    // Built from the ends and the gathered diagonals, which it releases (or keeps) as soon as it holds
    // what it reads of them.
    level_problem(vertex_ends&& A, const unary_terms& q, const pair_tables& tables,
                  std::vector<int>&& diagonals, bool all_gathered)
        : nV(A.nV()), K(q.K()), d0(tables.d0()), f1(q), f2(tables),
          first(static_cast<std::size_t>(nV) + 1, 0), diag(std::move(diagonals)) {
        long long D = 0;
        if (f2.is_shared() && !shared_table_is_tv(f2, K, D)) D = 0;
        auto cap = [&](int v, const edge_end& x) {
            if (x.other == v) return 0LL;
            const int e = x.end >> 1;
            return f2.is_shared() ? -D * f2.weight(e) : -static_cast<long long>(diag[e]);
        };
        debug::interrupt_poller poll;
        for (int v = 0; v < nV; ++v) {
            poll.tick();
            int n = 0;
            for (int k = A.first[v]; k < A.first[v + 1]; ++k)
                n += cap(v, A.at[k]) != 0;
            first[v + 1] = first[v] + n;
        }
        adj.resize(first[nV]);
        for (int v = 0; v < nV; ++v) {
            poll.tick();
            int at = first[v];
            for (int k = A.first[v]; k < A.first[v + 1]; ++k) {
                const long long c = cap(v, A.at[k]);
                if (c != 0) adj[at++] = {A.at[k].other, static_cast<int>(c)};
            }
        }
        if (f2.is_shared()) {
            S.reset(new shared_boundary(f2, K));
            wsum.assign(2 * static_cast<std::size_t>(nV), 0);
            for (int v = 0; v < nV; ++v) {
                poll.tick();
                for (int k = A.first[v]; k < A.first[v + 1]; ++k)
                    wsum[2 * static_cast<std::size_t>(v) + (A.at[k].end & 1)] += f2.weight(A.at[k].end >> 1);
            }
        } else if (!all_gathered) {
            ends.resize(A.at.size());
            for (std::size_t k = 0; k < A.at.size(); ++k)
                ends[k] = A.at[k].end;
            end_first.swap(A.first);
        } else {
            std::vector<int>().swap(diag);
        }
        std::vector<int>().swap(A.first);
        std::vector<edge_end>().swap(A.at);
    }

    // The memory of its arrays.
    std::size_t bytes() const {
        return sizeof(int) * (first.capacity() + end_first.capacity() + ends.capacity() + diag.capacity()) +
               sizeof(incidence) * adj.capacity() + sizeof(long long) * wsum.capacity();
    }

    // d_v(i): the terminal weight of vertex v's node at level i in the chain network.
    long long weight(int v, int i) const {
        const int* Q = f1.row(v);
        long long d = 2 * f1.scale(v) * (static_cast<long long>(Q[i]) - Q[i - 1]);
        if (S)
            return d + wsum[2 * static_cast<std::size_t>(v)] * S->row[i] +
                   wsum[2 * static_cast<std::size_t>(v) + 1] * S->col[i];
        // Each end adds its row or column term, 2 * (F(i, 0) - F(i-1, 0)) + D or the same along row 0 (see
        // test_level_path).
        long long t = 0, D = 0;
        const long long row = i, col = d0 * i;
        for (int k = end_first[v]; k < end_first[v + 1]; ++k) {
            const int* F = f2.table(ends[k] >> 1);
            const long long at = ends[k] & 1 ? col : row, step = ends[k] & 1 ? d0 : 1;
            t += static_cast<long long>(F[at]) - F[at - step];
            D += diag[ends[k] >> 1];
        }
        return d + 2 * t + D;
    }

    // Asks for the lines that weight(v, i) reads: the rounds visit a group's vertices in increasing but
    // irregular steps, each row of f1 K ints apart, and a stack's tables are a table apart or more, which
    // the hardware does not foresee.
    void prefetch(int v, int i) const {
        __builtin_prefetch(f1.row(v) + i - 1);
        if (S || end_first.empty()) return;
        const long long row = i, col = d0 * i;
        for (int k = end_first[v]; k < end_first[v + 1]; ++k) {
            const int* F = f2.table(ends[k] >> 1);
            const long long at = ends[k] & 1 ? col : row, step = ends[k] & 1 ? d0 : 1;
            prefetch_range(F + at - step, 4);
            if (step != 1) prefetch_range(F + at, 4);
        }
    }
};

// A group of vertices, order[begin .. end), that keep the labels lo .. hi.
struct group {
    int begin, end, lo, hi;
    int slot; // in the cached weights, or -1
    int mid() const { return lo + (hi - lo) / 2; }
};

// The rounds' state: per vertex the lowest label of its group (written between rounds only), its node in
// its group's network, and the vertices ordered by group (read from order, written to next); and the flow
// that the rounds so far have found, as residual capacities, which the next round starts from.
//
// A round's cut separates a group where the arcs from its source side to its sink side are saturated, so
// that the maximum flow, restricted to either part, is a flow of that part's network once those arcs become
// the terminal arcs they stand for (saturated too). A part's network is therefore the residual network of
// the flow so far: its arcs' residual capacities, and per vertex the residual of its terminal capacity,
// which moves with the level cut by d_v(new) - d_v(old). Its maximum flow is what the part still needs, so
// that a group that moves little flow from round to round (strong priors, or data terms whose weights
// change at few vertices between levels) costs little; the cut is that of the part's own network. A
// network solved in bands is built as the part's own network instead; the flow it finds is kept all the
// same, its terminal arcs to other groups then part of base.
// The residual terminal capacity is at most |d_v| plus v's pairwise capacities, within 2^62 by the class
// test; base = residual - d_v(level cut) is kept modulo 2^64, exact once the next d_v is added.
struct level_state {
    std::vector<int> lo, pos, order, next;
    // Once the rounds keep their flow (keep_flow): per incidence (P.adj) of v to a later vertex, the
    // residual capacity from v; per vertex, base.
    std::vector<int> res;
    std::vector<unsigned long long> base;
    explicit level_state(int nV) : lo(nV, 0), pos(nV), order(nV), next(nV) {
        std::iota(order.begin(), order.end(), 0);
    }
    void keep_flow(std::size_t incidences) {
        res.resize(incidences);
        base.resize(lo.size());
    }
    std::size_t bytes() const {
        return sizeof(int) * (lo.size() + pos.size() + order.size() + next.size() + res.size()) +
               sizeof(unsigned long long) * base.size();
    }
};

// Whether a group's network of n nodes is solved in bands.
inline bool in_bands(const BfsGraph&, int n, int threads) {
    return parallel::band_split(n, threads).blocks > 1;
}

// Solves a group's network on up to `threads` threads, in the bands of parallel::band_split. The network
// has no chain links, so any bounds will do.
template <class Network> void solve_in_bands(Network& net, int n, int threads) {
    const parallel::split sp = parallel::band_split(n, threads);
    const int blocks = sp.blocks;
    if (blocks < 2) {
        net.maxflow();
        return;
    }
    std::vector<int> bounds(static_cast<std::size_t>(blocks) + 1);
    for (int b = 0; b <= blocks; ++b)
        bounds[b] = static_cast<int>(static_cast<long long>(n) * b / blocks);
    net.maxflow(sp.threads, bounds.data(), blocks);
}

// The two-tree engine with 64-bit terminal capacities, behind the part of the breadth-first network's
// interface that cut_group uses. Its arrays are kept from network to network and grow only in allocate,
// never while a network is built or solved.
class tree_net {
public:
    typedef Graph<int, long long, long long> graph;
    // The memory of a network of n nodes and `arcs` arcs (both directions counted).
    static std::size_t bytes(int n, long long arcs) {
        return sizeof(graph::node) * static_cast<std::size_t>(n) +
               sizeof(graph::arc) * static_cast<std::size_t>(arcs);
    }
    void release() {
        g.reset();
        node_room = arc_room = 0;
    }
    // Room for n nodes and `arcs` arcs.
    void reserve(int n, int arcs) {
        nodes = n, this->arcs = arcs;
        grow();
    }
    void reset(int n) { nodes = n, arcs = 0; }
    void count_arcs(int, int k) { arcs += k; }
    void allocate() {
        grow();
        g->reset();
        g->add_node(nodes);
    }
    void add_edge(int i, int j, int cap, int rev_cap) { g->add_edge(i, j, cap, rev_cap); }
    void add_tweights(int i, long long source, long long sink) { g->add_tweights(i, source, sink); }
    void maxflow() { g->maxflow(); }
    long long get_trcap(int i) const { return g->get_trcap(i); }
    // The residual capacity from i to j of the p-th pair added by add_edge(i, j, ...).
    int pair_residual(int p) { return g->get_rcap(g->get_first_arc() + 2 * p); }
    // The nodes that can reach the sink in the residual network are the sink tree's when the solve ends.
    bool is_sink_side(int i) const { return g->what_segment(i, SOURCE) == SINK; }

private:
    void grow() {
        if (g && nodes <= node_room && arcs <= arc_room) return;
        g.reset();
        node_room = std::max(nodes, node_room);
        arc_room = std::max(arcs, arc_room);
        g.reset(new graph(node_room, arc_room / 2 + 1, err_func));
    }

    std::unique_ptr<graph> g;
    int node_room = 0, arc_room = 0, nodes = 0, arcs = 0;
};

// The two-tree engine has no parallel solve: it takes only the groups cut on one thread.
void solve_in_bands(tree_net& net, int, int) { net.maxflow(); }
bool in_bands(const tree_net&, int, int) { return false; }

// After group g's solve: its vertices' residual terminal capacities, less the weights d_v of the level cut,
// and the residual capacities of its arcs into the state, which the groups of the next round start from.
// In the breadth-first network a node's arcs lie in the order they were added at it; those to later
// vertices were added from it, in the order of its incidences.
template <class Weight>
void keep_residuals(BfsGraph& net, const level_problem& P, level_state& st, const group& g, Weight weight) {
    const int* vs = st.order.data() + g.begin;
    const int* lo = st.lo.data();
    for (int k = 0; k < g.end - g.begin; ++k) {
        const int v = vs[k];
        st.base[v] =
            static_cast<unsigned long long>(net.get_trcap(k)) - static_cast<unsigned long long>(weight(v));
        int a = P.first[v];
        for (int r = net.first_arc(k); r < net.first_arc(k + 1); ++r) {
            if (vs[net.get_head(r)] < v) continue;
            while (P.adj[a].other < v || lo[P.adj[a].other] != g.lo)
                ++a;
            st.res[a++] = net.get_rcap(r);
        }
    }
}
// In the two-tree network the pairs lie in the order they were added.
template <class Weight>
void keep_residuals(tree_net& net, const level_problem& P, level_state& st, const group& g, Weight weight) {
    const int* vs = st.order.data() + g.begin;
    const int* lo = st.lo.data();
    int pair = 0;
    for (int k = 0; k < g.end - g.begin; ++k) {
        const int v = vs[k];
        st.base[v] =
            static_cast<unsigned long long>(net.get_trcap(k)) - static_cast<unsigned long long>(weight(v));
        for (int a = P.first[v]; a < P.first[v + 1]; ++a)
            if (v < P.adj[a].other && lo[P.adj[a].other] == g.lo) st.res[a] = net.pair_residual(pair++);
    }
}

// How many vertices ahead a cut asks for the data it reads to weigh them.
constexpr int WEIGHT_AHEAD = 8;

// Cuts group g at its middle level m: builds the slice of the chain network at level m+1 on the group's
// vertices, an edge to a vertex outside becoming a terminal arc of the group's vertex, solves it on up to
// `threads` threads and writes the group's vertices to next, those below m+1 first. Returns how many are
// below. Touches only the group's entries of pos and next. The vertices' terminal weights at level m+1 are
// at w[v * stride] or, without w, read from the tables.
template <class Network>
int cut_group(Network& net, const level_problem& P, const int* w, int stride, level_state& st, const group& g,
              int threads, bool keep, bool from_flow) {
    const int n = g.end - g.begin, m = g.mid();
    const int* vs = st.order.data() + g.begin;
    const int* lo = st.lo.data();
    int* pos = st.pos.data();
    debug::interrupt_poller poll;
    for (int k = 0; k < n; ++k)
        pos[vs[k]] = k;
    net.reset(n);
    // A group of every vertex (the first round's) has every neighbour inside.
    const bool whole = n == P.nV;
    for (int k = 0; k < n; ++k) {
        poll.tick();
        const int v = vs[k];
        int inside = whole ? P.first[v + 1] - P.first[v] : 0;
        for (int a = P.first[v]; a < P.first[v + 1] && !whole; ++a)
            inside += lo[P.adj[a].other] == g.lo;
        net.count_arcs(k, inside);
    }
    net.allocate();
    const int* res = st.res.data();
    const unsigned long long* base = st.base.data();
    // With from_flow, the residual network of the flow so far (see level_state): the arcs inside the group,
    // those to other groups carrying no residual capacity; but in bands the group's own network, each edge
    // to another group a terminal arc towards the side that group's labels lie on: bands lose more on
    // residual networks than they gain (L1 x30 K=8 384 x 384, 8 threads: 1.4x the instructions).
    const bool residual = from_flow && !in_bands(net, n, threads);
    auto weight = [&](int v) { return w ? w[static_cast<std::size_t>(v) * stride] : P.weight(v, m + 1); };
    for (int k = 0; k < n; ++k) {
        poll.tick();
        const int v = vs[k];
        if (!w && k + WEIGHT_AHEAD < n) P.prefetch(vs[k + WEIGHT_AHEAD], m + 1);
        long long t = residual ? static_cast<long long>(base[v] + static_cast<unsigned long long>(weight(v)))
                               : weight(v);
        for (int a = P.first[v]; a < P.first[v + 1]; ++a) {
            const int o = P.adj[a].other, c = P.adj[a].cap;
            if (lo[o] == g.lo) {
                if (v < o) net.add_edge(k, pos[o], residual ? res[a] : c, residual ? 2 * c - res[a] : c);
            } else if (!residual) {
                // Groups hold disjoint label ranges: another group's lowest label lies above hi or below
                // lo, and so does that vertex's level m+1, on the sink or on the source side.
                t += lo[o] > g.lo ? -c : c;
            }
        }
        net.add_tweights(k, t > 0 ? t : 0, t < 0 ? -t : 0);
    }
    solve_in_bands(net, n, threads);
    // The parts of a group of two labels keep one label each: no round starts from this flow.
    if (keep && g.hi - g.lo > 1) keep_residuals(net, P, st, g, weight);
    int* out = st.next.data() + g.begin;
    int below = 0;
    for (int k = 0; k < n; ++k)
        if (!net.is_sink_side(k)) out[below++] = vs[k];
    for (int k = 0, above = below; k < n; ++k)
        if (net.is_sink_side(k)) out[above++] = vs[k];
    return below;
}

// Vertices of one task of a pass over them in the rounds.
constexpr int ROUND_CHUNK = 16384;

// Before a round that the gathered weights do not cover: every active vertex's terminal weight at the level
// its group cuts, into w, computed in vertex order on the pool's threads, so that a stack's tables are read
// in the order they lie in memory rather than group by group across all of them. False when one does not
// fit in an int; the round then reads the tables as it cuts.
bool weights_in_vertex_order(const level_problem& P, const level_state& st, const std::vector<group>& groups,
                             std::vector<int>& w, parallel::task_pool& pool) {
    // First the level each vertex's group cuts, 0 for the vertices of finished groups.
    w.assign(P.nV, 0);
    debug::interrupt_poller poll;
    for (const group& g : groups)
        for (int k = g.begin; k < g.end; ++k) {
            poll.tick();
            w[st.order[k]] = g.mid() + 1;
        }
    const int chunks = (P.nV + ROUND_CHUNK - 1) / ROUND_CHUNK;
    std::vector<char> fits(chunks, 1);
    pool.run(chunks, [&](int c, int) {
        debug::interrupt_poller tick;
        const int end = std::min(P.nV, (c + 1) * ROUND_CHUNK);
        for (int v = c * ROUND_CHUNK; v < end; ++v) {
            tick.tick();
            if (v + WEIGHT_AHEAD < end && w[v + WEIGHT_AHEAD] != 0)
                P.prefetch(v + WEIGHT_AHEAD, w[v + WEIGHT_AHEAD]);
            if (w[v] == 0) continue;
            const long long x = P.weight(v, w[v]);
            if (x < INT_MIN || x > INT_MAX) fits[c] = 0;
            w[v] = static_cast<int>(x);
        }
    });
    return std::find(fits.begin(), fits.end(), 0) == fits.end();
}

// How strongly the pairwise terms weigh against the data: the mean pairwise capacity of an edge end over
// the mean magnitude of a vertex's terminal weight at the first round's level, from every 64th vertex
// (first_weight(v)). About 0.2 for quadratic data of a photograph under total variation of weight 25, 25
// for L1 data, and thousands where each round's cut moves flow across the whole image.
template <class Weight> double regularisation(const level_problem& P, Weight first_weight) {
    double caps = 0, weights = 0;
    long long ends = 0, vertices = 0;
    for (int v = 0; v < P.nV; v += 64) {
        weights += std::abs(static_cast<double>(first_weight(v)));
        ++vertices;
        for (int a = P.first[v]; a < P.first[v + 1]; ++a)
            caps += P.adj[a].cap;
        ends += P.first[v + 1] - P.first[v];
    }
    if (ends == 0) return 0;
    return caps / ends / std::max(1.0, weights / std::max<long long>(1, vertices));
}

// Regularisation beyond which later rounds prefer two-tree networks to bands of two or three threads, and
// beyond which bands never pay (see level_split).
constexpr double STRONG_PRIOR = 10, EXTREME_PRIOR = 1000;

// The two-tree networks take about twice the memory of the breadth-first ones (176 against 93 bytes per
// vertex on a 4-connected grid): they are used only while the rounds' arrays and theirs stay within this
// many bytes per vertex, so that the level path stays within 300 on a grid.
constexpr std::size_t TREE_BUDGET_PER_VERTEX = 288;

} // namespace

intf level_split(vertex_ends&& A, const unary_terms& f1, const pair_tables& f2, int threads,
                 level_gather&& gather) {
    const int nV = A.nV(), K = f1.K();
    const int slots = cache_slots(gather.rounds);
    // With every round's weights gathered, the rounds never read the tables.
    std::vector<int>& cache = gather.weights;
    const bool all_gathered = !cache.empty() && (1 << gather.rounds) >= K;
    const level_problem P(std::move(A), f1, f2, std::move(gather.diagonals), all_gathered);
    level_state st(nV);
    parallel::task_pool pool(threads);
    std::vector<std::unique_ptr<BfsGraph>> nets;
    for (int w = 0; w < pool.size(); ++w)
        nets.emplace_back(new BfsGraph(err_func));
    std::vector<tree_net> trees(pool.size());
    int round = 0;
    const double strength = regularisation(P, [&](int v) {
        return cache.empty() ? P.weight(v, (K - 1) / 2 + 1) : cache[static_cast<std::size_t>(v) * slots];
    });
    // Whether the rounds start from the flow of the rounds before (see level_state): from K = 16 on, and
    // for fewer labels under an extreme prior. With few rounds the old flow gains least and its upkeep
    // costs most: with it, 512 x 512 grids of K = 3 and 4 took up to 1.2x the time, x30 K=8 up to 1.1x.
    const bool extreme = strength >= EXTREME_PRIOR, carry = K >= 16 || extreme;
    if (carry) st.keep_flow(P.adj.size());

    std::vector<group> groups;
    if (nV > 0) groups.push_back({0, nV, 0, K - 1, 0});
    std::vector<int> below, by_size, now;
    std::vector<long long> load;
    std::vector<std::vector<int>> bin;
    std::vector<std::pair<int, int>> room;
    debug::interrupt_poller poll;
    while (!groups.empty()) {
        const int n = static_cast<int>(groups.size());
        below.assign(n, 0);
        by_size.resize(n);
        std::iota(by_size.begin(), by_size.end(), 0);
        std::stable_sort(by_size.begin(), by_size.end(), [&](int a, int b) {
            return groups[a].end - groups[a].begin > groups[b].end - groups[b].begin;
        });
        long long active = 0;
        for (const group& g : groups)
            active += g.end - g.begin;
        // The weights of this round's cut: gathered by the class test, computed in vertex order, or read
        // from the tables while cutting.
        const bool gathered = groups[0].slot >= 0 && !cache.empty();
        if (!gathered) std::vector<int>().swap(cache);
        const bool in_order = !gathered && !P.S && weights_in_vertex_order(P, st, groups, now, pool);

        // The groups go to bins, the largest first, each to the least loaded bin: a bin's groups are cut
        // one after another in the bin's network, on one thread, and the bins finish about together.
        const int bins = parallel::round_bins(active, n, pool.size());
        load.assign(bins, 0);
        bin.resize(bins);
        for (std::vector<int>& b : bin)
            b.clear();
        for (const int gi : by_size) {
            const int b = static_cast<int>(std::min_element(load.begin(), load.end()) - load.begin());
            bin[b].push_back(gi);
            load[b] += groups[gi].end - groups[gi].begin;
        }
        // The engine: the breadth-first one in the first two rounds and wherever a bin's network is solved
        // in bands on several threads; from the third round on the two-tree one, one thread per bin, for
        // the bins with one thread each, and for those with up to three under a strong prior, and for all
        // under an extreme one, while the networks fit the memory budget. The later rounds start from the
        // flow of the earlier ones (see level_state), and on those residual networks the two-tree engine
        // gains most where the prior is strong, the bands least. Measured, 512 x 512 photo with total
        // variation of weight 25 (regularisation 25 with L1 data), 15 threads: two-tree bins took 0.6x of
        // the time of bands with L1 data in the rounds of 2 and 3 threads per bin; at 16 bits under a weight
        // of 25 * 257 (regularisation 6425), where every round cuts one group of all pixels, 0.35x of
        // bands on 15 threads; but L1 x30 K=8 384 x 384 (regularisation 23), whose third round cuts one
        // group, took 1.3x with one two-tree network instead of bands on 8 threads, and L1 families of
        // regularisation below 1 lose up to 8 % with two-tree bins of two threads each.
        // Under an extreme prior bands never pay (at 16 bits, L1 data under a weight of 25 * 257, a first
        // round of 1.7 s in bands on 15 threads against 1.4 s on one): every bin has one thread.
        const int per_bin = extreme ? 1 : std::max(1, pool.size() / bins);
        bool two_tree = round >= 2 && (per_bin == 1 || (strength >= STRONG_PRIOR && per_bin <= 3));
        const bool from_flow = carry && round > 0;
        ++round;
        // Each bin's room: its largest group and its most arcs.
        room.assign(bins, {0, 0});
        for (int b = 0; b < bins && (two_tree || bins > 1); ++b)
            for (const int gi : bin[b]) {
                const group& g = groups[gi];
                int a = 0;
                for (int k = g.begin; k < g.end; ++k) {
                    poll.tick();
                    const int v = st.order[k];
                    a += P.first[v + 1] - P.first[v];
                }
                room[b].first = std::max(room[b].first, g.end - g.begin);
                room[b].second = std::max(room[b].second, a);
            }
        if (two_tree) {
            // With the labelling, allocated before the networks go.
            std::size_t bytes =
                P.bytes() + st.bytes() + sizeof(int) * (cache.capacity() + now.capacity() + nV);
            for (int b = 0; b < bins; ++b)
                bytes += tree_net::bytes(room[b].first, room[b].second);
            two_tree = bytes <= TREE_BUDGET_PER_VERTEX * nV;
        }
        // Sized here, so that workers never allocate them: the networks of a round hold together at most
        // every active vertex and its arcs, and their memory comes back to the next round's from one heap,
        // not from one per thread. Each bin holds one engine's arrays at a time, the other's released
        // first; a single bin keeps its two-tree arrays from round to round, as its groups only shrink.
        for (int b = 0; b < pool.size(); ++b)
            if (!two_tree)
                trees[b].release();
            else {
                nets[b].reset(new BfsGraph(err_func));
                if (bins > 1 || b > 0) trees[b].release();
            }
        for (int b = 0; b < bins && (two_tree || bins > 1); ++b) {
            if (two_tree) {
                trees[b].reserve(room[b].first, room[b].second);
                continue;
            }
            nets[b].reset(new BfsGraph(err_func));
            nets[b]->reset(room[b].first);
            nets[b]->count_arcs(0, room[b].second);
            nets[b]->allocate();
        }
        // Threads the bins leave over solve each bin's networks in blocks: the first round, one group, is
        // cut on all of them.
        pool.run(bins, [&](int b, int) {
            for (const int gi : bin[b]) {
                const int* w = gathered ? cache.data() + groups[gi].slot : in_order ? now.data() : nullptr;
                const int stride = gathered ? slots : 1;
                const group& g = groups[gi];
                below[gi] = two_tree ? cut_group(trees[b], P, w, stride, st, g, 1, carry, from_flow)
                                     : cut_group(*nets[b], P, w, stride, st, g, per_bin, carry, from_flow);
            }
        });
        st.order.swap(st.next);

        std::vector<group> after;
        for (int gi = 0; gi < n; ++gi) {
            const group& g = groups[gi];
            const int m = g.mid(), split = g.begin + below[gi];
            const bool cached = g.slot >= 0 && 2 * g.slot + 2 < slots;
            if (split > g.begin && g.lo < m)
                after.push_back({g.begin, split, g.lo, m, cached ? 2 * g.slot + 1 : -1});
            for (int k = split; k < g.end; ++k) {
                poll.tick();
                st.lo[st.order[k]] = m + 1;
            }
            if (split < g.end && m + 1 < g.hi)
                after.push_back({split, g.end, m + 1, g.hi, cached ? 2 * g.slot + 2 : -1});
        }
        groups.swap(after);
    }

    intf x(nV);
    for (int v = 0; v < nV; ++v)
        x[v] = st.lo[v];
    return x;
}
