#pragma once
// The terms of a multi-label problem: the unary costs of every vertex and the pairwise tables of every edge,
// read through views over the caller's arrays, in whichever form the caller stores them; and the tests of a
// table's form that both solve paths make.

#include "code/data/dataset.h"

/// The unary costs of a problem: cost(v, k) of label k (0 .. K-1) at vertex v (0 .. nV-1). Every form gives
/// each vertex K consecutive ints and a weight, cost(v, k) = scale(v) * row(v)[k]:
/// - dense: a K x nV matrix f1, row(v) its column v, weight 1;
/// - offsets: a vector D of 2K - 1 costs of the label's offset from an observation y(v) in 0 .. K-1 and
///   weights s(v) >= 0, cost(v, k) = s(v) * D[k - y(v) + K - 1] (s = 1 when absent);
/// - columns: a K x M matrix F and a column idx(v) in 0 .. M-1 per vertex, cost(v, k) = F[k + K * idx(v)].
/// The compact forms pick each vertex's row from a few: by observation (K rows) or by column (M rows).
/// \pre (checked by offset_out_of_range) every product s(v) * D[...] that a vertex uses fits an int.
class unary_terms {
public:
    enum form_t { dense, offsets, columns };

    /// \brief No vertices and no labels.
    unary_terms() = default;
    /// \brief The dense costs f1 (K x nV). Implicit, so that every call with a matrix f1 takes it.
    unary_terms(const dynamic::DataSet<int, 2>& f1)
        : kind(dense), k_(f1.size()[0]), n_(f1.size()[1]), base(f1.getBuffer().begin()) {}
    /// \brief Offsets: D holds 2K - 1 costs, y and s (null for weight 1) one entry per vertex.
    static unary_terms by_offset(const int* D, int K, const int* y, const int* s, int nV) {
        unary_terms t;
        t.kind = offsets, t.k_ = K, t.n_ = nV, t.base = D, t.pick_ = y, t.weights_ = s, t.rows_ = K;
        return t;
    }
    /// \brief Columns: F holds M columns of K costs, idx one column per vertex.
    static unary_terms by_column(const int* F, int K, int M, const int* idx, int nV) {
        unary_terms t;
        t.kind = columns, t.k_ = K, t.n_ = nV, t.base = F, t.pick_ = idx, t.rows_ = M;
        return t;
    }

    int K() const { return k_; }
    int nV() const { return n_; }
    form_t form() const { return kind; }
    bool is_dense() const { return kind == dense; }

    /// \brief The K costs of vertex v before its weight.
    const int* row(int v) const {
        return kind == dense ? base + static_cast<long long>(k_) * v : picked_row(pick_[v]);
    }
    /// \brief The weight of vertex v: s(v) in the offset form with weights, 1 otherwise.
    long long scale(int v) const { return weights_ ? weights_[v] : 1; }
    /// \brief Cost of label k at vertex v.
    long long cost(int v, int k) const { return scale(v) * row(v)[k]; }

    /// \brief For the compact forms: the number of rows that vertices pick from, and row r of them (the
    /// costs of observation r, or column r of F), and the row that vertex v picks.
    int rows() const { return rows_; }
    const int* picked_row(int r) const {
        return kind == offsets ? base + (k_ - 1 - r) : base + static_cast<long long>(k_) * r;
    }
    int pick(int v) const { return pick_[v]; }
    /// \brief D (offsets), F (columns) or f1 (dense).
    const int* data() const { return base; }
    /// \brief s, or null.
    const int* weights() const { return weights_; }

private:
    form_t kind = dense;
    int k_ = 0, n_ = 0;
    const int* base = nullptr;
    const int* pick_ = nullptr;
    const int* weights_ = nullptr;
    int rows_ = 0;
};

/// \brief The first vertex of the offset form whose weight s(v) takes a cost of its row beyond the int
/// range, or -1. Cost: O(K) for the rows, then O(1) per vertex.
int offset_out_of_range(const unary_terms& f1);

/// The pairwise costs of a problem: the K x K table of edge e, times the edge's weight. Either a stack of
/// one table per edge (weight 1), one table shared by every edge, or one function of the label offset
/// a - b shared by every edge, each of these two scaled per edge by a weight >= 0.
class pair_tables {
public:
    /// \brief No tables: the costs of a problem without edges.
    pair_tables() : first(nullptr), col(0), stride(0), w(nullptr) {}
    /// \brief The stack f2 (K x K x nE): edge e has table f2(:, :, e) and weight 1.
    static pair_tables stack(const dynamic::DataSet<int, 3>& f2) {
        return pair_tables(f2.getBuffer().begin(), f2.size()[0],
                           static_cast<long long>(f2.size()[0]) * f2.size()[1], nullptr);
    }
    /// \brief One table T (element (a, b) at T[a + d0 * b]) for every edge, scaled by w[e] when w is set.
    /// \pre w is null or holds one weight >= 0 per edge.
    static pair_tables shared(const int* T, long long d0, const int* w) { return pair_tables(T, d0, 0, w); }
    /// \brief The table p(a - b) for K labels, p holding the 2K - 1 values for a - b = -(K-1) .. K-1, for
    /// every edge, scaled by w[e] when w is set. Element (a, b) lies at p[K - 1 + a - b]: the table is
    /// read through the same accessors as any other, with a column stride of -1.
    static pair_tables by_offset(const int* p, int K, const int* w) {
        pair_tables t(p + (K - 1), -1, 0, w);
        t.offset_form = true;
        return t;
    }

    /// \brief Table of edge e: element (a, b) at table(e)[a + d0() * b].
    const int* table(int e) const { return first + stride * e; }
    long long d0() const { return col; }
    /// \brief Weight of edge e (1 for a stack).
    long long weight(int e) const { return w ? w[e] : 1; }
    /// \brief True for one table shared by every edge (the offset form included).
    bool is_shared() const { return stride == 0; }
    /// \brief True for the offset form; prior(d) is then the cost of a - b = d.
    bool is_offset() const { return offset_form; }
    long long prior(int d) const { return first[d]; }

private:
    pair_tables(const int* first, long long col, long long stride, const int* w)
        : first(first), col(col), stride(stride), w(w) {}
    const int* first;
    long long col, stride;
    const int* w;
    bool offset_form = false;
};

/// \brief Second difference f2(i,j) + f2(i-1,j-1) - f2(i-1,j) - f2(i,j-1) of the table F (column stride d0),
/// in 64-bit arithmetic.
inline long long second_difference(const int* F, long long d0, int i, int j) {
    const int* Fi = F + i;
    return static_cast<long long>(Fi[d0 * j]) + Fi[d0 * (j - 1) - 1] - Fi[d0 * j - 1] - Fi[d0 * (j - 1)];
}

/// \brief The boundary terms of table F (column stride d0) that the chain network adds to the terminal
/// weights: the row term of the first vertex's level i and the column term of the second vertex's level j.
inline long long table_row_term(const int* F, long long d0, int K, int i) {
    const long long last = d0 * (K - 1);
    return static_cast<long long>(F[i + last]) - F[i - 1 + last] + F[i] - F[i - 1];
}
inline long long table_col_term(const int* F, long long d0, int K, int j) {
    return static_cast<long long>(F[K - 1 + d0 * j]) - F[K - 1 + d0 * (j - 1)] + F[d0 * j] - F[d0 * (j - 1)];
}

/// \brief Whether table F (column stride d0, K >= 2) is total variation up to per-label terms: every
/// second difference off the diagonal is 0 and those on it are one value, stored in D (which may be
/// positive: the table is then not submodular). Stops at the first column off the form. ahead, when not
/// null, is the table to be tested next (same stride), whose lines are prefetched along the way.
bool table_is_tv(const int* F, long long d0, int K, long long& D, const int* ahead = nullptr);

/// \brief The same for the table that every edge of a shared form carries (K >= 2): for the offset form
/// p, every second difference of p but the one at offset 0 is 0, in O(K); D = -(p(1) - 2 p(0) + p(-1)).
bool shared_table_is_tv(const pair_tables& f2, int K, long long& D);

/// \brief For the offset form: the first offset d in -(K-2) .. K-2 where p(d-1) - 2 p(d) + p(d+1) < 0
/// (the table is then not submodular), and that difference; false when p is convex. Cost: O(K).
bool offset_not_convex(const pair_tables& f2, int K, int& d, long long& second);

/// \brief The energy sum_v cost(v, x_v) + sum_e weight(e) * table(e)(x_s, x_t) of the labelling x (nV
/// labels in 0..K-1), summed exactly in integers and rounded once to the nearest double.
double labelling_energy(const dynamic::DataSet<int, 2>& E, const unary_terms& f1, const pair_tables& f2,
                        const int* x);
