#include "code/maxflow/terms.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "code/debug/interrupt.h"
#include "code/geom/exact_sum.h"
#include "code/maxflow/prefetch.h"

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

bool shared_table_is_tv(const pair_tables& f2, int K, long long& D) {
    if (!f2.is_offset()) return table_is_tv(f2.table(0), f2.d0(), K, D);
    // The second difference of the table at (i, j) is -(p(d-1) - 2 p(d) + p(d+1)) with d = i - j.
    D = -(f2.prior(-1) - 2 * f2.prior(0) + f2.prior(1));
    for (int d = 2 - K; d <= K - 2; ++d)
        if (d != 0 && f2.prior(d - 1) - 2 * f2.prior(d) + f2.prior(d + 1) != 0) return false;
    return true;
}

bool offset_not_convex(const pair_tables& f2, int K, int& d, long long& second) {
    for (d = 2 - K; d <= K - 2; ++d) {
        second = f2.prior(d - 1) - 2 * f2.prior(d) + f2.prior(d + 1);
        if (second < 0) return true;
    }
    return false;
}

int offset_out_of_range(const unary_terms& f1) {
    if (f1.form() != unary_terms::offsets || !f1.weights() || f1.nV() == 0) return -1;
    const int K = f1.K();
    const int* D = f1.data();
    // Vertex v reads D[K-1-y .. 2K-2-y], a window that always holds D[K-1]: its extremes are those of the
    // part left of K-1 and of the part right of it.
    std::vector<int> left_min(K), left_max(K), right_min(K), right_max(K);
    left_min[K - 1] = left_max[K - 1] = right_min[0] = right_max[0] = D[K - 1];
    for (int a = K - 2; a >= 0; --a) {
        left_min[a] = std::min(left_min[a + 1], D[a]);
        left_max[a] = std::max(left_max[a + 1], D[a]);
    }
    for (int b = 1; b < K; ++b) {
        right_min[b] = std::min(right_min[b - 1], D[K - 1 + b]);
        right_max[b] = std::max(right_max[b - 1], D[K - 1 + b]);
    }
    const int* s = f1.weights();
    debug::interrupt_poller poll;
    for (int v = 0; v < f1.nV(); ++v) {
        poll.tick();
        if (s[v] <= 1) continue;
        const int y = f1.pick(v), a = K - 1 - y, b = K - 1 - y;
        const long long lo = std::min(left_min[a], right_min[b]), hi = std::max(left_max[a], right_max[b]);
        if (s[v] * hi > INT_MAX || s[v] * lo < INT_MIN) return v;
    }
    return -1;
}

double labelling_energy(const dynamic::DataSet<int, 2>& E, const unary_terms& f1, const pair_tables& f2,
                        const int* x) {
    const int nE = E.size()[1], nV = f1.nV();
    const long long r = E.size()[0], d0 = f2.d0();
    const int* e = E.getBuffer().begin();
    geom::exact_sum sum;
    for (int v = 0; v < nV; ++v) {
        debug::check_interrupt_at(v);
        sum.add(f1.cost(v, x[v]));
    }
    // Each term is a product of two 32-bit numbers, exact in 64 bits; only the total needs more.
    for (int k = 0; k < nE; ++k) {
        debug::check_interrupt_at(k);
        const int s = e[r * k], t = e[r * k + 1];
        sum.add(f2.weight(k) * f2.table(k)[x[s] + d0 * x[t]]);
    }
    return sum.value();
}
