// Fuzz target: [x, en] = rungcut_mex(E, f1, f2), rungcut_mex(E, f1, T[, w]) and rungcut_mex(E, f1, p[, w]),
// with f1 dense or a cell {D, y}, {D, y, s} or {F, idx}, through the in-process test host.
//
// Half of the inputs are arbitrary argument lists (any count, class, number of dimensions, extents that are
// empty or beyond the int range, int32 contents up to the extremes, cells of such arrays); the other half
// are problems that are valid or nearly so (every form of the data term and of the prior, submodular and
// other tables, convex and other p, costs and weights of every magnitude, ids, extents, cell lengths,
// classes and observations slightly off). Every call must end in exactly the error its arguments call
// for, or in the lower-cut labelling, which is compared with brute force whenever the labellings can be
// enumerated and otherwise checked for optimality and minimality against every single-vertex change; the
// energy output must be the exact energy of the labelling, rounded once. A compact form must end as the
// same call with the dense f1 and the dense table of p does. The model computes in 128-bit integers, since
// a weight times a term of the table leaves the 64-bit range. No call may leave an array or pool memory
// behind, or print anything but the exception line of a failed solve.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "code/dynamic/block_allocator.h"
#include "tests/host/mexhost.h"

namespace {

constexpr int64_t MAX_ELEMENTS = 4096;
constexpr long long BRUTE_FORCE_LIMIT = 20000;
constexpr long long PAIR_LIMIT = INT_MAX / 2;
constexpr long long CHAIN_CAP = 536870912;

const std::string PREFIX = "maxflow::mex::maxflow(E,q,g)::input error:\n";
const std::string USAGE = "Input: int32 E[2:n_edges], int32 f1[K:n_verticies], int32 f2[K:K:n_edges].\n"
                          "Output: int32 x[n_verticies] is a lower cut.";

std::string format(const char* fmt, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "\nfuzz_gateway: %s\n", what.c_str());
    std::abort();
}

void require(bool ok, const std::string& what) {
    if (!ok) fail(what);
}

// One argument as the test builds it, or an element of a cell argument.
struct Arg {
    mxClassID cls = mxINT32_CLASS;
    bool sparse = false;
    bool unset = false; // an element of a cell that was never set: the platform hands out a null pointer
    std::vector<int64_t> dims;
    std::vector<int> data;  // int32 contents, column-major
    std::vector<Arg> cells; // the elements of a 1 x n cell (class mxCELL_CLASS)

    bool is_int32() const { return !unset && cls == mxINT32_CLASS; }

    // The extents as the platform reports them: at least two, trailing extents of 1 after the second dropped.
    std::vector<int64_t> shape() const {
        std::vector<int64_t> d = dims;
        while (d.size() < 2)
            d.push_back(1);
        while (d.size() > 2 && d.back() == 1)
            d.pop_back();
        return d;
    }
};

Arg cell_of(std::vector<Arg> parts) {
    Arg a;
    a.cls = mxCELL_CLASS;
    a.dims = {1, static_cast<int64_t>(parts.size())};
    a.cells = std::move(parts);
    return a;
}

int64_t numel(const std::vector<int64_t>& d) {
    int64_t n = 1;
    for (int64_t x : d) {
        if (x == 0) return 0;
        n = n > MAX_ELEMENTS * 4 || x > MAX_ELEMENTS * 4 ? MAX_ELEMENTS * 4 : n * x;
    }
    return n;
}

const int64_t HUGE_EXTENTS[] = {INT_MAX,          int64_t(INT_MAX) + 1,
                                int64_t(1) << 32, (int64_t(1) << 32) + 2,
                                int64_t(1) << 40, int64_t(1) << 62};

// Extents whose products leave the int range, for arrays that are empty through another extent.
const int64_t LARGE_EXTENTS[] = {46341, 65536, 1 << 20, 1 << 24};

int64_t extent(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange(0, 63)) {
    case 0:
    case 1:
        return in.PickValueInArray(HUGE_EXTENTS);
    case 2:
        return in.PickValueInArray(LARGE_EXTENTS);
    default:
        return in.ConsumeIntegralInRange(0, 8);
    }
}

// An array with more than MAX_ELEMENTS elements is made empty, keeping its huge extents.
void limit(FuzzedDataProvider& in, std::vector<int64_t>& d) {
    if (numel(d) > MAX_ELEMENTS && !d.empty()) d[in.ConsumeIntegralInRange<size_t>(0, d.size() - 1)] = 0;
    if (numel(d) > MAX_ELEMENTS) d.assign(1, 0);
}

const int EXTREMES[] = {INT_MIN,
                        INT_MIN + 1,
                        INT_MAX,
                        INT_MAX - 1,
                        INT_MAX / 2,
                        INT_MAX / 2 + 1,
                        -(INT_MAX / 2) - 1,
                        -(INT_MAX / 2),
                        1 << 29,
                        -(1 << 29),
                        1 << 28,
                        (1 << 30) + 7,
                        0,
                        -1};

// A cost of the given scale: 0 small, 1 hundreds, 2 up to 2^28, 3 any int, 4 near the limits.
int value(FuzzedDataProvider& in, int scale) {
    switch (scale) {
    case 0:
        return in.ConsumeIntegralInRange(-4, 4);
    case 1:
        return in.ConsumeIntegralInRange(-1000, 1000);
    case 2:
        return in.ConsumeIntegralInRange(-(1 << 28), 1 << 28);
    case 3:
        return in.ConsumeIntegral<int>();
    default:
        return in.PickValueInArray(EXTREMES);
    }
}

const mxClassID OTHER_CLASSES[] = {mxDOUBLE_CLASS, mxSINGLE_CLASS,  mxINT8_CLASS,   mxUINT8_CLASS,
                                   mxINT16_CLASS,  mxUINT16_CLASS,  mxUINT32_CLASS, mxINT64_CLASS,
                                   mxUINT64_CLASS, mxLOGICAL_CLASS, mxCHAR_CLASS};

// An arbitrary argument; at the top level now and then a cell of arbitrary elements, some of them unset.
Arg arbitrary_arg(FuzzedDataProvider& in, bool top = true) {
    Arg a;
    const int kind = in.ConsumeIntegralInRange(0, 16);
    if (kind == 16 && top) {
        std::vector<Arg> parts(in.ConsumeIntegralInRange(0, 4));
        for (Arg& part : parts) {
            part = arbitrary_arg(in, false);
            part.unset = in.ConsumeIntegralInRange(0, 7) == 0;
        }
        return cell_of(std::move(parts));
    }
    if (kind == 0) {
        a.cls = in.ConsumeBool() ? mxDOUBLE_CLASS : mxLOGICAL_CLASS;
        a.sparse = true;
        a.dims = {in.ConsumeIntegralInRange(0, 4), in.ConsumeIntegralInRange(0, 4)};
        return a;
    }
    if (kind < 4) a.cls = in.PickValueInArray(OTHER_CLASSES);
    const int nd = in.ConsumeIntegralInRange(0, 5);
    for (int k = 0; k < nd; ++k)
        a.dims.push_back(extent(in));
    limit(in, a.dims);
    if (a.cls == mxINT32_CLASS) {
        const int scale = in.ConsumeIntegralInRange(0, 4);
        a.data.resize(static_cast<size_t>(numel(a.dims)));
        for (int& x : a.data)
            x = value(in, scale);
    }
    return a;
}

// A table f(a, b) with the given second differences c(i, j) <= 0 and boundary row and column, wrapped to
// int32 (so that huge costs may still break submodularity, which the prediction accounts for).
void submodular_table(FuzzedDataProvider& in, int K, int scale, int* F) {
    std::vector<long long> f(static_cast<size_t>(K) * K);
    for (int a = 0; a < K; ++a)
        f[a] = value(in, scale);
    for (int b = 1; b < K; ++b)
        f[static_cast<size_t>(K) * b] = value(in, scale);
    const bool sparse_c = in.ConsumeBool();
    for (int b = 1; b < K; ++b)
        for (int a = 1; a < K; ++a) {
            long long c = (sparse_c && in.ConsumeBool()) ? 0 : -std::llabs(value(in, scale));
            if (in.ConsumeIntegralInRange(0, 63) == 0) c = in.ConsumeIntegralInRange(1, 3);
            f[a + K * b] = c + f[a - 1 + K * b] + f[a + K * (b - 1)] - f[a - 1 + K * (b - 1)];
        }
    for (size_t k = 0; k < f.size(); ++k)
        F[k] = static_cast<int>(static_cast<uint32_t>(f[k]));
}

void table(FuzzedDataProvider& in, int K, int* F) {
    const int scale = in.ConsumeIntegralInRange(0, 4);
    switch (in.ConsumeIntegralInRange(0, 4)) {
    case 0:
    case 1:
        submodular_table(in, K, scale, F);
        break;
    case 2: {
        // Convex or linear in the label difference: submodular.
        const long long w = std::llabs(value(in, scale < 3 ? scale : 1));
        const bool square = in.ConsumeBool();
        for (int b = 0; b < K; ++b)
            for (int a = 0; a < K; ++a) {
                const long long d = a - b;
                F[a + K * b] = static_cast<int>(static_cast<uint32_t>(w * (square ? d * d : std::llabs(d))));
            }
        break;
    }
    case 3: {
        // Potts: submodular for two labels only.
        const int w = value(in, scale);
        for (int b = 0; b < K; ++b)
            for (int a = 0; a < K; ++a)
                F[a + K * b] = a == b ? 0 : w;
        break;
    }
    default:
        for (int k = 0; k < K * K; ++k)
            F[k] = value(in, scale);
    }
}

// n values whose increments do not decrease, wrapped to int32 (so that huge ones may still break convexity,
// which the prediction accounts for).
std::vector<int> convex_values(FuzzedDataProvider& in, int n, int scale) {
    std::vector<long long> inc(n > 1 ? n - 1 : 0);
    for (long long& x : inc)
        x = value(in, scale);
    std::sort(inc.begin(), inc.end());
    std::vector<int> v(n > 0 ? n : 0);
    long long at = value(in, scale);
    for (int k = 0; k < n; ++k) {
        v[k] = static_cast<int>(static_cast<uint32_t>(at));
        if (k + 1 < n) at += inc[k];
    }
    return v;
}

// A weight >= 0 of the given scale, 0 a quarter of the time, now and then negative.
int weight(FuzzedDataProvider& in, int scale) {
    int x = in.ConsumeIntegralInRange(0, 3) == 0 ? 0 : value(in, scale);
    if (x < 0 && in.ConsumeIntegralInRange(0, 15) != 0) x = x == INT_MIN ? INT_MAX : -x;
    return x;
}

// The extents of n observations or columns: a row, a column, an image or three dimensions.
std::vector<int64_t> pick_shape(FuzzedDataProvider& in, int n) {
    int a = 1;
    for (int f = 2; f * f <= n; ++f)
        if (n % f == 0) a = f;
    switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
        return {1, n};
    case 1:
        return {n, 1};
    case 2:
        return {a, n / std::max(a, 1)};
    default:
        return {1, a, n / std::max(a, 1)};
    }
}

// The data term of K labels and nV vertices: the dense f1, or a cell {D, y}, {D, y, s} or {F, idx} (F with
// 1 to 4 columns, so that a one-column or one-row F reads as D), now and then with a cell of another length
// or one part of another class, unset, of another length or shape, or with a value out of its range.
Arg data_term(FuzzedDataProvider& in, int K, int nV, int off) {
    const int form = in.ConsumeIntegralInRange(0, 3);
    const int scale = in.ConsumeIntegralInRange(0, 4);
    if (form == 0) {
        Arg f1;
        f1.dims = {K, nV};
        if (off == 2 && K * nV == 0)
            f1.dims[K == 0 ? 1 : 0] =
                in.ConsumeBool() ? in.PickValueInArray(HUGE_EXTENTS) : in.PickValueInArray(LARGE_EXTENTS);
        for (int k = 0; k < K * nV; ++k)
            f1.data.push_back(value(in, scale));
        return f1;
    }
    std::vector<Arg> parts(2);
    int picks = K; // the observations or columns lie in 0 .. picks - 1
    if (form == 3) {
        picks = in.ConsumeIntegralInRange(1, 4);
        parts[0].dims = {K, picks};
        for (int k = 0; k < K * picks; ++k)
            parts[0].data.push_back(value(in, scale));
    } else {
        const int n = std::max(2 * K - 1, 0);
        parts[0].dims = in.ConsumeBool() ? std::vector<int64_t>{1, n} : std::vector<int64_t>{n, 1};
        if (in.ConsumeBool()) {
            parts[0].data = convex_values(in, n, scale);
        } else {
            for (int k = 0; k < n; ++k)
                parts[0].data.push_back(value(in, scale));
        }
    }
    parts[1].dims = pick_shape(in, nV);
    for (int v = 0; v < nV; ++v)
        parts[1].data.push_back(picks > 0 ? in.ConsumeIntegralInRange(0, picks - 1) : 0);
    if (form == 2) {
        Arg s;
        s.dims = parts[1].dims;
        const int wscale = in.ConsumeIntegralInRange(0, 4);
        for (int v = 0; v < nV; ++v)
            s.data.push_back(weight(in, wscale));
        parts.push_back(s);
    }
    Arg& part = parts[in.ConsumeIntegralInRange<size_t>(0, parts.size() - 1)];
    switch (in.ConsumeIntegralInRange(0, 15)) {
    case 0:
        if (in.ConsumeBool())
            parts.resize(in.ConsumeIntegralInRange(0, 1));
        else
            parts.push_back(parts.back());
        break;
    case 1:
        part = in.ConsumeIntegralInRange(0, 7) == 0 ? cell_of({}) : Arg();
        if (part.cls != mxCELL_CLASS) {
            part.cls = in.PickValueInArray(OTHER_CLASSES);
            part.dims = {1, 3};
        }
        break;
    case 2:
        part.unset = true;
        break;
    case 3: {
        // One value more or fewer.
        if (in.ConsumeBool() || part.data.empty())
            part.data.push_back(value(in, 0));
        else
            part.data.pop_back();
        part.dims = {1, static_cast<int64_t>(part.data.size())};
        break;
    }
    case 4: {
        // The same values as a matrix or in three dimensions, or twice as many.
        const int n = static_cast<int>(part.data.size());
        int a = 1;
        for (int f = 2; f * f <= n; ++f)
            if (n % f == 0) a = f;
        if (a > 1) {
            part.dims = in.ConsumeBool() ? std::vector<int64_t>{a, n / a} : std::vector<int64_t>{1, a, n / a};
        } else {
            part.data.insert(part.data.end(), part.data.begin(), part.data.end());
            part.dims = {n, 1, 2};
        }
        break;
    }
    case 5:
        if (!part.data.empty()) {
            const int odd[] = {-1, picks, picks + 1, INT_MIN, INT_MAX};
            part.data[in.ConsumeIntegralInRange<size_t>(0, part.data.size() - 1)] = in.PickValueInArray(odd);
        }
        break;
    default:
        break;
    }
    return cell_of(std::move(parts));
}

// The prior p of n values: total variation plus a linear term, convex, or arbitrary.
std::vector<int> offset_prior(FuzzedDataProvider& in, int n) {
    const int scale = in.ConsumeIntegralInRange(0, 4);
    std::vector<int> p(n > 0 ? n : 0);
    switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
    case 1: {
        const long long c = std::llabs(value(in, scale < 3 ? scale : 1));
        const long long l = in.ConsumeIntegralInRange(-c, c), base = value(in, 0);
        for (int k = 0; k < n; ++k) {
            const long long d = k - (n - 1) / 2;
            p[k] = static_cast<int>(static_cast<uint32_t>(c * std::llabs(d) + l * d + base));
        }
        break;
    }
    case 2:
        p = convex_values(in, n, scale);
        break;
    default:
        for (int& x : p)
            x = value(in, scale);
    }
    return p;
}

std::vector<Arg> problem(FuzzedDataProvider& in) {
    const int nV = in.ConsumeIntegralInRange(0, 7), K = in.ConsumeIntegralInRange(0, 5),
              nE = in.ConsumeIntegralInRange(0, 8);
    const int off = in.ConsumeIntegralInRange(0, 15);
    int rows = 2;
    if (off == 1) rows = in.ConsumeIntegralInRange(0, 3);
    Arg E, f2;
    E.dims = {rows, nE};
    for (int k = 0; k < rows * nE; ++k) {
        int id = nV > 0 ? in.ConsumeIntegralInRange(0, nV - 1) : 0;
        if (in.ConsumeIntegralInRange(0, 63) == 0) {
            const int odd[] = {-1, nV, INT_MIN, INT_MAX};
            id = in.PickValueInArray(odd);
        }
        E.data.push_back(id);
    }
    const Arg f1 = data_term(in, K, nV, off);
    int d0 = K, d1 = K, d2 = nE;
    if (off == 3) d0 += in.ConsumeIntegralInRange(-1, 1);
    if (off == 4) d1 += in.ConsumeIntegralInRange(-1, 1);
    if (off == 5) d2 += in.ConsumeIntegralInRange(-1, 1);
    if (d0 < 0) d0 = 0;
    if (d1 < 0) d1 = 0;
    if (d2 < 0) d2 = 0;
    // The stack, one table for every edge (2-d) or p, the last two with or without weights.
    const int form = in.ConsumeIntegralInRange(0, 4);
    if (form >= 3) {
        int n = 2 * K - 1;
        if (off == 3) n += in.ConsumeIntegralInRange(-1, 1);
        f2.data = offset_prior(in, n);
        f2.dims = in.ConsumeBool() ? std::vector<int64_t>{1, static_cast<int64_t>(f2.data.size())}
                                   : std::vector<int64_t>{static_cast<int64_t>(f2.data.size()), 1};
    } else {
        if (form > 0) d2 = 1;
        f2.dims = {d0, d1, d2};
        f2.data.assign(static_cast<size_t>(d0) * d1 * d2, 0);
        for (int e = 0; e < d2; ++e) {
            if (d0 == K && d1 == K)
                table(in, K, f2.data.data() + static_cast<size_t>(K) * K * e);
            else
                for (int k = 0; k < d0 * d1; ++k)
                    f2.data[static_cast<size_t>(d0) * d1 * e + k] = value(in, 0);
        }
    }
    if (form == 0 || form == 1 || form == 3) return {E, f1, f2};
    Arg w;
    int n = nE;
    if (off == 6) n += in.ConsumeIntegralInRange(-1, 1);
    if (n < 0) n = 0;
    w.dims = in.ConsumeBool() ? std::vector<int64_t>{1, n} : std::vector<int64_t>{n, 1};
    if (n == 0 && in.ConsumeBool()) w.dims = {0, 0};
    const int wscale = in.ConsumeIntegralInRange(0, 4);
    for (int k = 0; k < n; ++k)
        w.data.push_back(weight(in, wscale));
    return {E, f1, f2, w};
}

// What a call must end in.
struct Outcome {
    enum Kind { ERROR, ERROR_PREFIX, SOLVE_FAILS, SOLVES } kind = SOLVES;
    std::string error;   // exact text or its required beginning
    std::string id;      // the error's identifier
    std::string printed; // for SOLVE_FAILS: the exception line, exact or its beginning
    bool printed_prefix = false;
    bool chain_cross_allowed = false;
};

Outcome error(const std::string& msg, bool prefix = false, const char* id = "rungcut:argument") {
    Outcome o;
    o.kind = prefix ? Outcome::ERROR_PREFIX : Outcome::ERROR;
    o.error = msg;
    o.id = id;
    return o;
}

Outcome solve_fails(const std::string& msg, bool prefix, const char* id) {
    Outcome o;
    o.kind = Outcome::SOLVE_FAILS;
    o.error = "\nterminated.";
    o.id = id;
    o.printed = "exception " + msg;
    o.printed_prefix = prefix;
    return o;
}

typedef __int128 wide;

// The problem as plain numbers, once the arguments passed every check. The table of edge e is f2(:, :, e)
// of a stack, or w(e) times the one table. A compact data term and p are read through their dense
// equivalents.
struct Problem {
    int nV = 0, K = 0, nE = 0, rows = 0;
    bool stack = true;
    const std::vector<int>* E = nullptr;
    const std::vector<int>* f1 = nullptr;
    const std::vector<int>* f2 = nullptr;
    const std::vector<int>* w = nullptr; // null: weight 1
    const char* source = "rows of f1";   // where K comes from, as the messages name it
    // {D, y} and {D, y, s} (s null without weights), and p; null when absent.
    const std::vector<int>* D = nullptr;
    const std::vector<int>* y = nullptr;
    const std::vector<int>* s_ = nullptr;
    const std::vector<int>* prior = nullptr;
    std::vector<int> dense_f1, dense_T;
    bool compact() const { return f1 == &dense_f1 || prior; }
    int s(int e) const { return (*E)[static_cast<size_t>(rows) * e]; }
    int t(int e) const { return (*E)[static_cast<size_t>(rows) * e + 1]; }
    wide q(int k, int v) const { return (*f1)[static_cast<size_t>(K) * v + k]; }
    wide weight(int e) const { return w ? (*w)[e] : 1; }
    wide g(int a, int b, int e) const {
        const size_t table = stack ? static_cast<size_t>(K) * K * e : 0;
        return weight(e) * (*f2)[a + static_cast<size_t>(K) * b + table];
    }
    wide energy(const std::vector<int>& x) const {
        wide sum = 0;
        for (int v = 0; v < nV; ++v)
            sum += q(x[v], v);
        for (int e = 0; e < nE; ++e)
            sum += g(x[s(e)], x[t(e)], e);
        return sum;
    }
};

// Whether the level path takes the problem, from the definition of its class: K >= 3, every table with
// a positive weight g(a) + h(b) + c*|a - b| with c >= 0 and 2c times the weight within the pair range, the
// chain network's terminal weights d_v(i) not decreasing in i, and for every node the magnitudes of the
// parts of d_v(i) plus the capacities of v's edges (loops left out) at most 2^62, as is their sum.
bool level_class(const Problem& p) {
    const int K = p.K;
    if (K < 3) return false;
    const wide BOUND = static_cast<wide>(1) << 62;
    auto D = [&](int e) { return p.g(1, 1, e) + p.g(0, 0, e) - p.g(0, 1, e) - p.g(1, 0, e); };
    for (int e = 0; e < p.nE; ++e) {
        if (p.weight(e) == 0) continue;
        if (D(e) > 0 || -D(e) > PAIR_LIMIT) return false;
        for (int i = 1; i < K; ++i)
            for (int j = 1; j < K; ++j)
                if (p.g(i, j, e) + p.g(i - 1, j - 1, e) - p.g(i - 1, j, e) - p.g(i, j - 1, e) != (i == j ? D(e) : 0))
                    return false;
    }
    auto mag = [](wide a) { return a < 0 ? -a : a; };
    wide total = 0;
    for (int v = 0; v < p.nV; ++v) {
        wide caps = 0;
        for (int e = 0; e < p.nE; ++e)
            if (p.s(e) != p.t(e) && (p.s(e) == v || p.t(e) == v)) caps -= D(e);
        wide before = 0;
        for (int i = 1; i < K; ++i) {
            const wide u = 2 * (p.q(i, v) - p.q(i - 1, v));
            wide d = u, b = mag(u), W[2] = {0, 0};
            for (int e = 0; e < p.nE; ++e) {
                // A shared table's boundary terms count once per vertex with the sum of its weights.
                const wide r = p.g(i, K - 1, e) - p.g(i - 1, K - 1, e) + p.g(i, 0, e) - p.g(i - 1, 0, e);
                const wide c = p.g(K - 1, i, e) - p.g(K - 1, i - 1, e) + p.g(0, i, e) - p.g(0, i - 1, e);
                if (p.s(e) == v) d += r, W[0] += p.weight(e), b += p.stack ? mag(r) : 0;
                if (p.t(e) == v) d += c, W[1] += p.weight(e), b += p.stack ? mag(c) : 0;
            }
            if (!p.stack) {
                const std::vector<int>& T = *p.f2;
                const wide r = static_cast<wide>(T[i + K * (K - 1)]) - T[i - 1 + K * (K - 1)] + T[i] - T[i - 1];
                const wide c = static_cast<wide>(T[K - 1 + K * i]) - T[K - 1 + K * (i - 1)] + T[K * i] - T[K * (i - 1)];
                b += W[0] * mag(r) + W[1] * mag(c);
            }
            b += caps;
            total += b;
            if (b > BOUND || total > BOUND || (i > 1 && d < before)) return false;
            before = d;
        }
    }
    return true;
}

Outcome predict_reduction(const Problem& p) {
    const int nV = p.nV, K = p.K, nE = p.nE;
    if (level_class(p)) {
        Outcome o;
        o.kind = Outcome::SOLVES;
        return o;
    }
    const long long L = K - 1;
    if (nV * L > INT_MAX) return solve_fails("problem too large: ", true, "rungcut:tooLarge");
    if (2 * (L * L * nE + (L - 1) * nV) > INT_MAX) return solve_fails("problem too large: ", true, "rungcut:tooLarge");
    auto node = [&](int v, int i) { return v * (K - 1) + i - 1; };
    for (int e = 0; e < nE; ++e)
        for (int i = 1; i < K; ++i)
            for (int j = 1; j < K; ++j) {
                const wide c = p.g(i, j, e) + p.g(i - 1, j - 1, e) - p.g(i - 1, j, e) - p.g(i, j - 1, e);
                if (c > 0)
                    return solve_fails(
                        format("negative capacity at edge %i=(%i,%i)", e, node(p.s(e), i), node(p.t(e), j)), false,
                        "rungcut:notSubmodular");
                if (-c > PAIR_LIMIT)
                    return solve_fails(format("cost too large at edge %i:", e), true, "rungcut:range");
            }
    // Terminal weights accumulate per node in this order; each sum must stay within +-INT_MAX.
    std::vector<wide> acc(static_cast<size_t>(nV) * (K - 1), 0);
    auto add = [&](int v, int i, wide w) {
        wide& a = acc[node(v, i)];
        a += w;
        return w <= INT_MAX && w >= -INT_MAX && a <= INT_MAX && a >= -INT_MAX;
    };
    for (int v = 0; v < nV; ++v)
        for (int i = 1; i < K; ++i)
            if (!add(v, i, 2 * (p.q(i, v) - p.q(i - 1, v))))
                return solve_fails(format("cost too large at vertex %i:", v), true, "rungcut:range");
    for (int e = 0; e < nE; ++e) {
        for (int i = 1; i < K; ++i)
            if (!add(p.s(e), i, p.g(i, K - 1, e) - p.g(i - 1, K - 1, e) + p.g(i, 0, e) - p.g(i - 1, 0, e)))
                return solve_fails(format("cost too large at vertex %i:", p.s(e)), true, "rungcut:range");
        for (int j = 1; j < K; ++j)
            if (!add(p.t(e), j, p.g(K - 1, j, e) - p.g(K - 1, j - 1, e) + p.g(0, j, e) - p.g(0, j - 1, e)))
                return solve_fails(format("cost too large at vertex %i:", p.t(e)), true, "rungcut:range");
    }
    // A cut that crosses a chain costs at least the chain capacity; putting every node on one side costs
    // the sum of that side's terminal links. Only when both sums reach the chain capacity may the minimum
    // cut cross a chain.
    wide to_source = 0, to_sink = 0;
    for (wide a : acc)
        (a > 0 ? to_source : to_sink) += a > 0 ? a : -a;
    Outcome o;
    o.kind = Outcome::SOLVES;
    o.chain_cross_allowed = to_source >= CHAIN_CAP && to_sink >= CHAIN_CAP;
    return o;
}

bool is_vector(const std::vector<int64_t>& d) {
    int64_t longer = 0;
    for (int64_t x : d)
        if (x != 1) {
            if (longer) return false;
            longer = x;
        }
    return longer > 1;
}

// The gateway's reading of a cell data term: true with K, nV and the parts set in p, false with the error
// in o.
bool read_cell(const Arg& A, Problem& p, Outcome& o) {
    const size_t n = A.cells.size();
    if (n != 2 && n != 3) {
        o = error(format("f1 as a cell must be {D, y}, {D, y, s} or {F, idx}; it has %lli elements",
                         static_cast<long long>(n)));
        return false;
    }
    const Arg &a = A.cells[0], &b = A.cells[1];
    const Arg* c = n == 3 ? &A.cells[2] : nullptr;
    const std::vector<int64_t> da = a.shape();
    const int64_t na = numel(da), nb = numel(b.shape());
    // {F, idx}: a first element of two rows and two columns or more; anything else is {D, y}.
    if (n == 2 && !a.unset && da[0] >= 2 && na / da[0] >= 2) {
        if (!a.is_int32()) return o = error("F must be int32"), false;
        if (da.size() != 2) return o = error("F must be a K x M matrix: K labels, M columns"), false;
        if (!b.is_int32()) return o = error("idx must be int32"), false;
        const int K = static_cast<int>(da[0]), M = static_cast<int>(na / K);
        for (int64_t k = 0; k < nb; ++k)
            if (b.data[k] < 0 || b.data[k] >= M)
                return o = error(format("idx(%lli) = %i is outside the columns 0..M-1 = 0..%i of F (%i x %i)",
                                        static_cast<long long>(k + 1), b.data[k], M - 1, K, M)),
                       false;
        p.K = K;
        p.nV = static_cast<int>(nb);
        p.source = "rows of F";
        p.dense_f1.resize(static_cast<size_t>(K) * nb);
        for (int v = 0; v < p.nV; ++v)
            for (int k = 0; k < K; ++k)
                p.dense_f1[k + static_cast<size_t>(K) * v] = a.data[k + static_cast<size_t>(K) * b.data[v]];
        p.f1 = &p.dense_f1;
        return true;
    }
    if (!a.is_int32()) return o = error("D must be int32"), false;
    if (na > 1 && !is_vector(da)) {
        std::string ext;
        for (size_t k = 0; k < da.size(); ++k)
            ext += (k ? " x " : "") + std::to_string(da[k]);
        o = error("D must be a vector of 2K - 1 costs; it is " + ext +
                  (n == 3 && da.size() == 2 ? " (a K x M table F goes in {F, idx}, without s)" : ""));
        return false;
    }
    if (na % 2 == 0)
        return o = error(format("D must be a vector of 2K - 1 costs, an odd number; it has %lli elements",
                                static_cast<long long>(na))),
               false;
    if (!b.is_int32()) return o = error("y must be int32"), false;
    if (c && !c->is_int32()) return o = error("s must be int32"), false;
    const int64_t nc = c ? numel(c->shape()) : 0;
    if (c && nc != nb)
        return o = error(format("s has %lli elements but y has %lli: one weight per vertex",
                                static_cast<long long>(nc), static_cast<long long>(nb))),
               false;
    const int K = static_cast<int>((na + 1) / 2);
    for (int64_t k = 0; k < nb; ++k)
        if (b.data[k] < 0 || b.data[k] >= K)
            return o = error(format("y(%lli) = %i is outside the labels 0..K-1 = 0..%i (K = %i from the %lli "
                                    "elements of D)",
                                    static_cast<long long>(k + 1), b.data[k], K - 1, K,
                                    static_cast<long long>(na))),
                   false;
    for (int64_t k = 0; k < nc; ++k)
        if (c->data[k] < 0)
            return o = error(format("s(%lli) = %i is negative: the weights must be 0 or more",
                                    static_cast<long long>(k + 1), c->data[k])),
                   false;
    p.K = K;
    p.nV = static_cast<int>(nb);
    p.source = "labels of D";
    p.D = &a.data;
    p.y = &b.data;
    p.s_ = c ? &c->data : nullptr;
    p.f1 = &p.dense_f1; // filled once the range check passed
    return true;
}

// A non-convex p on an edge of positive weight: its first negative second difference and that edge.
bool not_convex(const Problem& p, int& d, long long& second, int& edge) {
    if (!p.prior) return false;
    const std::vector<int>& P = *p.prior;
    for (d = 2 - p.K; d <= p.K - 2; ++d) {
        second = static_cast<long long>(P[d - 2 + p.K]) - 2LL * P[d - 1 + p.K] + P[d + p.K];
        if (second < 0) break;
    }
    if (d > p.K - 2) return false;
    for (edge = 0; edge < p.nE; ++edge)
        if (p.weight(edge) > 0) return true;
    return false;
}

Outcome predict(const std::vector<Arg>& args, Problem& p) {
    auto usage = [](const char* what) { return error(PREFIX + what + ".\n" + USAGE); };
    if (args.size() != 3 && args.size() != 4) return usage("3 input arguments expected");
    const char* names[] = {"E", "q", "g"};
    const bool cell = args[1].cls == mxCELL_CLASS;
    for (int k = 0; k < 3; ++k) {
        if (k == 1 && cell) continue;
        if (args[k].cls != mxINT32_CLASS) return usage((std::string(names[k]) + " must be int32").c_str());
        const size_t nd = args[k].shape().size();
        if (k < 2 && nd != 2) return usage((std::string(names[k]) + " must be 2d").c_str());
        if (k == 2 && nd != 2 && nd != 3) return usage("g must be 3d");
    }
    p.stack = args[2].shape().size() == 3;
    if (args.size() == 4) {
        if (p.stack) return usage("w cannot be given with a 3d g: w scales one K x K table g");
        if (args[3].cls != mxINT32_CLASS) return usage("w must be int32");
        const std::vector<int64_t> dw = args[3].shape();
        if (dw.size() != 2 || (dw[0] > 1 && dw[1] > 1)) return usage("w must be a vector");
    }
    // The views in the order the gateway makes them: E, a dense f1 (a cell is read instead), g, w.
    auto too_large = [](const Arg& a) {
        for (int64_t d : a.shape())
            if (d > INT_MAX) return true;
        return false;
    };
    const Outcome large =
        error("array extent or index exceeds the 32-bit int range of this module", false, "rungcut:tooLarge");
    if (too_large(args[0]) || (!cell && too_large(args[1]))) return large;
    const std::vector<int64_t> dE = args[0].shape(), d2 = args[2].shape();
    p.rows = static_cast<int>(dE[0]);
    p.nE = static_cast<int>(dE[1]);
    p.E = &args[0].data;
    if (cell) {
        Outcome o;
        if (!read_cell(args[1], p, o)) return o;
    } else {
        const std::vector<int64_t> d1 = args[1].shape();
        p.K = static_cast<int>(d1[0]);
        p.nV = static_cast<int>(d1[1]);
        p.f1 = &args[1].data;
    }
    if (too_large(args[2]) || (args.size() == 4 && too_large(args[3]))) return large;
    p.f2 = &args[2].data;
    int vmax = 0;
    for (int r = 0; r < p.rows; ++r)
        for (int c = 0; c < p.nE; ++c) {
            const int id = (*p.E)[r + static_cast<size_t>(p.rows) * c];
            if (id < 0) return error("Negative vertex index in E");
            if (id > vmax) vmax = id;
        }
    if (p.stack && p.nE != d2[2]) return error("f2 has wrong number of edges");
    if (p.stack) {
        if (d2[0] != p.K || d2[1] != p.K)
            return error(cell ? format("f2(:,:,i) must be K x K with K = %i %s; f2 is %i x %i x %i", p.K,
                                       p.source, static_cast<int>(d2[0]), static_cast<int>(d2[1]),
                                       static_cast<int>(d2[2]))
                              : std::string("f2(:,:,i) must be K x K"));
    } else {
        const int64_t np = d2[0] * d2[1];
        const bool offset = np > 0 && is_vector(d2);
        if (offset && np != 2LL * p.K - 1)
            return error(format("p has %lli elements but must have 2K - 1 = %lli for the K = %i %s",
                                static_cast<long long>(np), 2LL * p.K - 1, p.K, p.source));
        if (!offset && (d2[0] != p.K || d2[1] != p.K)) {
            const bool transposed = !cell && d2[0] == d2[1] && d2[0] == p.nV;
            return error(format("T must be K x K with K = %i %s; T is %i x %i", p.K, p.source,
                                static_cast<int>(d2[0]), static_cast<int>(d2[1])) +
                         (transposed ? " (is f1 transposed?)" : ""));
        }
        if (offset) {
            p.prior = &args[2].data;
            p.dense_T.resize(static_cast<size_t>(p.K) * p.K);
            for (int b = 0; b < p.K; ++b)
                for (int a = 0; a < p.K; ++a)
                    p.dense_T[a + static_cast<size_t>(p.K) * b] = (*p.prior)[a - b + p.K - 1];
            p.f2 = &p.dense_T;
        }
    }
    if (args.size() == 4) {
        const int64_t nw = numel(args[3].shape());
        if (nw != p.nE)
            return error(format("w has %lli weights but E has %i edges (columns)", static_cast<long long>(nw), p.nE) +
                         (p.nE == 2 && p.rows == nw ? " (is E transposed? E must be 2 x nE)" : ""));
        p.w = &args[3].data;
        for (int e = 0; e < p.nE; ++e)
            if ((*p.w)[e] < 0) return error(format("Negative weight in w at edge %i", e));
    }
    if (vmax >= p.nV) return error("Maximal vertex index in E exeeds size of f1");
    if (p.rows < 2 && p.nE > 0) return error("E must have 2 rows", true);
    if (p.K == 0) return error("f1 must have at least one row", true);
    if (p.D) {
        // Every product of a weight with a cost of D that its vertex reads must fit int32.
        const std::vector<int>& D = *p.D;
        p.dense_f1.resize(static_cast<size_t>(p.K) * p.nV);
        for (int v = 0; v < p.nV; ++v) {
            const long long s = p.s_ ? (*p.s_)[v] : 1;
            for (int k = 0; k < p.K; ++k) {
                const long long c = s * D[k - (*p.y)[v] + p.K - 1];
                if (c > INT_MAX || c < INT_MIN)
                    return error(
                        format("cost too large at vertex %i: its weight s(%i) = %i times a cost of D leaves "
                               "the int32 range",
                               v, v + 1, static_cast<int>(s)),
                        false, "rungcut:range");
                p.dense_f1[k + static_cast<size_t>(p.K) * v] = static_cast<int>(c);
            }
        }
    }
    int d, edge;
    long long second;
    if (not_convex(p, d, second, edge))
        return solve_fails(
            format("p is not convex: its second difference p(d-1) - 2 p(d) + p(d+1) at offset d = "
                   "%i is %lli < 0, so its table is not submodular (edge %i is the first with a "
                   "weight above 0)",
                   d, second, edge),
            false, "rungcut:notSubmodular");
    return predict_reduction(p);
}

bool starts_with(const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

std::string shown(const std::string& s) {
    std::string r;
    for (char ch : s)
        r += ch == '\n' ? std::string("\\n") : std::string(1, ch);
    return "[" + r + "]";
}

// The labelling must be the minimiser with the smallest label at every vertex.
void check_labelling(const Problem& p, const std::vector<int>& x) {
    for (int v = 0; v < p.nV; ++v)
        require(x[v] >= 0 && x[v] < p.K, format("label %i of vertex %i out of range", x[v], v));
    long long count = 1;
    for (int v = 0; v < p.nV && count <= BRUTE_FORCE_LIMIT; ++v)
        count *= p.K;
    const wide ex = p.energy(x);
    if (count <= BRUTE_FORCE_LIMIT) {
        std::vector<int> y(p.nV, 0), lowest(p.nV, p.K);
        wide best = 0;
        bool first = true;
        for (long long n = 0; n < count; ++n) {
            const wide ey = p.energy(y);
            if (first || ey < best) {
                first = false;
                best = ey;
                lowest = y;
            } else if (ey == best) {
                for (int v = 0; v < p.nV; ++v)
                    lowest[v] = std::min(lowest[v], y[v]);
            }
            for (int v = 0; v < p.nV && ++y[v] == p.K; ++v)
                y[v] = 0;
        }
        require(ex == best, format("energy %g of the labelling, minimum %g", static_cast<double>(ex),
                                   static_cast<double>(best)));
        require(x == lowest, "the labelling is a minimiser but not the lowest one");
        return;
    }
    std::vector<int> y = x;
    for (int v = 0; v < p.nV; ++v) {
        for (int k = 0; k < p.K; ++k) {
            y[v] = k;
            const wide ey = p.energy(y);
            require(ey >= ex, format("relabelling vertex %i to %i lowers the energy", v, k));
            require(k >= x[v] || ey > ex,
                    format("relabelling vertex %i to the smaller %i keeps the energy", v, k));
        }
        y[v] = x[v];
    }
}

mxArray* make(const Arg& a) {
    if (a.unset) return nullptr;
    if (a.cls == mxCELL_CLASS) {
        std::vector<mxArray*> parts;
        for (const Arg& part : a.cells)
            parts.push_back(make(part));
        return host::cell(parts);
    }
    if (a.sparse) {
        std::vector<int64_t> jc(static_cast<size_t>(a.dims[1]) + 1, 0);
        return host::sparse(a.cls, a.dims[0], a.dims[1], jc, {}, {});
    }
    if (a.cls == mxINT32_CLASS) return host::int32(a.dims, a.data);
    return host::numeric(a.cls, a.dims);
}

// How a call ended: the error with what was printed, or the labelling and the energy.
struct Ended {
    bool raised = false;
    std::string err, id, printed;
    std::vector<int> x;
    double en = 0;
};

// [x, en] of the problem that passed the checks, with the dense f1 and, for p, its dense table: a compact
// form must end as this call does.
Ended dense_call(const std::vector<Arg>& args, const Problem& p) {
    std::vector<Arg> dense = args;
    dense[1] = Arg();
    dense[1].dims = {p.K, p.nV};
    dense[1].data = *p.f1;
    if (p.prior) {
        dense[2] = Arg();
        dense[2].dims = {p.K, p.K};
        dense[2].data = p.dense_T;
    }
    std::vector<mxArray*> arrays;
    for (const Arg& a : dense)
        arrays.push_back(make(a));
    std::vector<const mxArray*> prhs(arrays.begin(), arrays.end());
    mxArray* plhs[2] = {nullptr, nullptr};
    Ended r;
    host::take_printed();
    try {
        mexFunction(2, plhs, static_cast<int>(prhs.size()), prhs.data());
    } catch (const host::mex_error& e) {
        r.raised = true;
        r.err = e.msg;
        r.id = e.id;
    }
    r.printed = host::take_printed();
    if (plhs[0]) {
        const int* xp = static_cast<const int*>(mxGetData(plhs[0]));
        r.x.assign(xp, xp + p.nV);
        r.en = *mxGetPr(plhs[1]);
    }
    host::destroy(plhs[0]);
    host::destroy(plhs[1]);
    for (mxArray* a : arrays)
        host::destroy(a);
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    std::vector<Arg> args;
    if (in.ConsumeBool()) {
        args = problem(in);
        // Now and then one argument too few or too many, or one of another class.
        const int twist = in.ConsumeIntegralInRange(0, 31);
        if (twist == 0) args.pop_back();
        if (twist == 1) args.push_back(args.back());
        if (twist == 2)
            args[in.ConsumeIntegralInRange<size_t>(0, args.size() - 1)].cls =
                in.PickValueInArray(OTHER_CLASSES);
        if (twist == 3 && args.size() == 3) args.push_back(arbitrary_arg(in));
    } else {
        const int n = in.ConsumeIntegralInRange(0, 5);
        for (int k = 0; k < n; ++k)
            args.push_back(arbitrary_arg(in));
    }
    const int nlhs = in.ConsumeIntegralInRange(0, 2);
    Problem p;
    const Outcome want = predict(args, p);

    std::vector<mxArray*> arrays;
    for (const Arg& a : args)
        arrays.push_back(make(a));
    std::vector<const mxArray*> prhs(arrays.begin(), arrays.end());
    mxArray* plhs[2] = {nullptr, nullptr};
    host::take_printed();
    std::string err, id;
    bool raised = false;
    try {
        mexFunction(nlhs, plhs, static_cast<int>(prhs.size()), prhs.data());
    } catch (const host::mex_error& e) {
        err = e.msg;
        id = e.id;
        raised = true;
    } catch (...) {
        fail("an exception other than the platform's error left mexFunction");
    }
    const std::string printed = host::take_printed();

    switch (want.kind) {
    case Outcome::ERROR:
    case Outcome::ERROR_PREFIX:
        require(raised, "the call succeeded; expected the error " + shown(want.error));
        require(want.kind == Outcome::ERROR ? err == want.error : starts_with(err, want.error),
                "error " + shown(err) + ", expected " + shown(want.error));
        require(id == want.id, "identifier " + id + ", expected " + want.id);
        require(printed.empty(), "printed " + shown(printed));
        require(plhs[0] == nullptr && plhs[1] == nullptr, "an output was assigned by a failed call");
        break;
    case Outcome::SOLVE_FAILS:
        require(raised, "the call succeeded; expected the exception " + shown(want.printed));
        require(err == want.error, "error " + shown(err) + ", expected " + shown(want.error));
        require(id == want.id, "identifier " + id + ", expected " + want.id);
        require(want.printed_prefix ? starts_with(printed, want.printed) : printed == want.printed,
                "printed " + shown(printed) + ", expected " + shown(want.printed));
        require(plhs[0] == nullptr && plhs[1] == nullptr, "an output was assigned by a failed call");
        break;
    case Outcome::SOLVES:
        if (raised) {
            require(want.chain_cross_allowed &&
                        starts_with(printed,
                                    "exception costs too large: the minimum cut crosses the label chain"),
                    "error " + shown(err) + " after printing " + shown(printed) + " for a solvable problem");
            require(err == "\nterminated." && id == "rungcut:range", "error " + id + " " + shown(err));
            require(plhs[0] == nullptr && plhs[1] == nullptr, "an output was assigned by a failed call");
            break;
        }
        require(printed.empty(), "printed " + shown(printed));
        require(plhs[0] != nullptr, "no output assigned");
        require(mxIsInt32(plhs[0]) && mxGetNumberOfDimensions(plhs[0]) == 2 &&
                    static_cast<int64_t>(mxGetDimensions(plhs[0])[0]) == p.nV &&
                    mxGetDimensions(plhs[0])[1] == 1,
                "the output is not an int32 nV x 1 column");
        {
            const int* xp = static_cast<const int*>(mxGetData(plhs[0]));
            const std::vector<int> x(xp, xp + p.nV);
            check_labelling(p, x);
            if (nlhs == 2) {
                require(plhs[1] && mxGetClassID(plhs[1]) == mxDOUBLE_CLASS &&
                            mxGetM(plhs[1]) * mxGetN(plhs[1]) == 1,
                        "the energy is not a double scalar");
                require(*mxGetPr(plhs[1]) == static_cast<double>(p.energy(x)),
                        format("energy output %.17g, exact %.17g", *mxGetPr(plhs[1]),
                               static_cast<double>(p.energy(x))));
            } else {
                require(plhs[1] == nullptr, "an energy was assigned without being asked for");
            }
        }
        break;
    }
    // A compact form past its checks ends as the same call with the dense f1 and table does (a p that is not
    // convex has its own message).
    if (p.compact() &&
        (want.kind == Outcome::SOLVES ||
         (want.kind == Outcome::SOLVE_FAILS && !starts_with(want.printed, "exception p is not convex")))) {
        const Ended dense = dense_call(args, p);
        require(dense.raised == raised && dense.err == err && dense.id == id && dense.printed == printed,
                "the compact form ended in " + shown(err + printed) + ", the dense one in " +
                    shown(dense.err + dense.printed));
        if (!raised) {
            const int* xp = static_cast<const int*>(mxGetData(plhs[0]));
            require(std::vector<int>(xp, xp + p.nV) == dense.x,
                    "the labelling differs from the dense form's");
            require(nlhs < 2 || *mxGetPr(plhs[1]) == dense.en, "the energy differs from the dense form's");
        }
    }

    host::destroy(plhs[0]);
    host::destroy(plhs[1]);
    for (mxArray* a : arrays)
        host::destroy(a);
    require(host::live_arrays() == 0, "arrays left behind");
    require(dynamic::block_allocator::global.buffer_count() == 0, "pool memory left in use after the call");
    return 0;
}
