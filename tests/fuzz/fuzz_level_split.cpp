// The level path on fuzzed problems of its class, and of its edge: tables g(a) + h(b) + p*max(a - b, 0) +
// r*max(b - a, 0) (stack or shared with weights) or that function of a - b alone as the offset form p, loops
// and parallel edges, data terms convex once the tables' per-label parts are folded in, dense or by offset
// (convex D, observations y, weights s) or by column (F, idx), with costs up to the int32 range; now and
// then one entry spoiled. Whenever the level path applies it must give the chain path's labelling (where
// the chain path solves) and brute force's (on tiny problems); where it does not apply, automatic must
// behave as the chain path, and forcing the level path must throw. A compact form must be solved as its
// dense equivalent is. Nothing may stay in the pool.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "code/dynamic/block_allocator.h"
#include "code/maxflow/rungcut.h"
#include "tests/level_problem.h"

namespace {

using testlevel::brute_force;
using testlevel::Problem;
using testlevel::wide;

void require(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "fuzz_level_split: %s\n", what);
    std::abort();
}

// x, or the message of the exception the call threw.
struct Result {
    std::vector<int> x;
    std::string error;
    bool operator==(const Result& o) const { return x == o.x && error == o.error; }
};

// The data term as the solver reads it: dense (p.f1), by offset or by column; p.f1 holds the dense
// equivalent in every form.
struct Data {
    unary_terms::form_t form = unary_terms::dense;
    std::vector<int> D, y, s, F, idx;
    int M = 0;
};

unary_terms terms(const Data& d, Problem& p) {
    if (d.form == unary_terms::offsets)
        return unary_terms::by_offset(d.D.data(), p.K, d.y.data(), d.s.empty() ? nullptr : d.s.data(), p.nV);
    if (d.form == unary_terms::columns)
        return unary_terms::by_column(d.F.data(), p.K, d.M, d.idx.data(), p.nV);
    return dynamic::DataSet<int, 2>(kvec::intn<2>(p.K, p.nV), p.f1.data());
}

// The pairwise terms as the solver reads them; dense_T, when set, replaces p by its table.
pair_tables tables(Problem& p, dynamic::DataSet<int, 3>& f2, std::vector<int>* dense_T = nullptr) {
    if (p.shared && !p.p.empty() && !dense_T) return pair_tables::by_offset(p.p.data(), p.K, p.w.data());
    if (p.shared) return pair_tables::shared(dense_T ? dense_T->data() : p.T.data(), p.K, p.w.data());
    return pair_tables::stack(f2);
}

Result solve(Problem& p, const Data& d, solve_path path, int threads, std::vector<int>* dense_T = nullptr) {
    dynamic::DataSet<int, 2> E(kvec::intn<2>(2, p.nE()), p.E.data());
    dynamic::DataSet<int, 3> f2(kvec::intn<3>(p.K, p.K, p.shared ? 0 : p.nE()), p.f2.data());
    const pair_tables t = tables(p, f2, dense_T);
    Result r;
    try {
        intf x = rungcut(E, terms(d, p), t, flow_engine::automatic, path, threads);
        r.x.assign(x.begin(), x.end());
    } catch (const std::exception& e) {
        r.error = e.what();
    }
    return r;
}

int clamp32(wide v) { return static_cast<int>(std::max<wide>(INT32_MIN, std::min<wide>(INT32_MAX, v))); }

Problem make(FuzzedDataProvider& in, Data& data) {
    Problem p;
    p.K = in.ConsumeIntegralInRange(3, 7);
    p.nV = in.ConsumeIntegralInRange(1, 7);
    // A stack, one table with weights, or p with weights.
    const int prior = in.ConsumeIntegralInRange(0, 2);
    p.shared = prior > 0;
    const int nE = in.ConsumeIntegralInRange(0, 10);
    for (int e = 0; e < nE; ++e) {
        p.E.push_back(in.ConsumeIntegralInRange(0, p.nV - 1));
        p.E.push_back(in.ConsumeIntegralInRange(0, p.nV - 1));
    }
    const int bits = in.ConsumeIntegralInRange(1, 30);
    const int K = p.K;
    auto cost = [&]() { return in.ConsumeIntegralInRange(-(1 << bits), 1 << bits) >> 1; };
    auto tv_table = [&](int* F) {
        std::vector<int> g(K), h(K);
        for (int a = 0; a < K; ++a)
            g[a] = cost() / K, h[a] = cost() / K;
        const int pp = std::abs(cost()) / K, rr = std::abs(cost()) / K;
        for (int a = 0; a < K; ++a)
            for (int b = 0; b < K; ++b)
                F[a + K * b] =
                    clamp32(static_cast<wide>(g[a]) + h[b] + static_cast<wide>(pp) * std::max(a - b, 0) +
                            static_cast<wide>(rr) * std::max(b - a, 0));
    };
    if (prior == 2) {
        const int pp = std::abs(cost()) / K, rr = std::abs(cost()) / K, base = cost();
        p.p.resize(2 * K - 1);
        for (int d = 1 - K; d < K; ++d)
            p.p[d + K - 1] = clamp32(static_cast<wide>(pp) * std::max(d, 0) +
                                     static_cast<wide>(rr) * std::max(-d, 0) + base);
    }
    if (p.shared) {
        if (prior == 1) {
            p.T.resize(static_cast<size_t>(K) * K);
            tv_table(p.T.data());
        }
        for (int e = 0; e < nE; ++e)
            p.w.push_back(in.ConsumeBool() ? in.ConsumeIntegralInRange(0, 5)
                                           : in.ConsumeIntegral<int>() & INT32_MAX);
    } else {
        p.f2.resize(static_cast<size_t>(K) * K * nE);
        for (int e = 0; e < nE; ++e)
            tv_table(p.f2.data() + static_cast<size_t>(K) * K * e);
    }
    // A convex data term minus what the tables add per label; in the compact forms only convex, with the
    // spoil in D or F.
    const int form = in.ConsumeIntegralInRange(0, 2);
    if (form > 0) {
        auto convex = [&](int n) {
            std::vector<wide> st(n - 1);
            for (wide& s : st)
                s = cost();
            std::sort(st.begin(), st.end());
            std::vector<int> v(n);
            wide val = cost();
            for (int k = 0; k < n; ++k) {
                v[k] = clamp32(val);
                if (k + 1 < n) val += st[k];
            }
            return v;
        };
        std::vector<int>* spoilt = nullptr;
        if (form == 1) {
            data.form = unary_terms::offsets;
            data.D = convex(2 * K - 1);
            spoilt = &data.D;
        } else {
            data.form = unary_terms::columns;
            data.M = in.ConsumeIntegralInRange(1, 4);
            for (int c = 0; c < data.M; ++c) {
                const std::vector<int> col = convex(K);
                data.F.insert(data.F.end(), col.begin(), col.end());
            }
            spoilt = &data.F;
        }
        if (in.ConsumeIntegralInRange(0, 3) == 0) {
            int& x = (*spoilt)[in.ConsumeIntegralInRange<size_t>(0, spoilt->size() - 1)];
            x = clamp32(static_cast<wide>(x) + in.ConsumeIntegralInRange(-3, 3));
        }
        // Weights whose products with D stay within int32, as the gateway requires.
        long long big = 1;
        for (int x : data.D)
            big = std::max(big, std::llabs(x));
        const int smax = static_cast<int>(std::min<long long>(5, INT_MAX / big));
        const bool weighted = form == 1 && in.ConsumeBool();
        p.f1.resize(static_cast<size_t>(K) * p.nV);
        for (int v = 0; v < p.nV; ++v) {
            const int pick = in.ConsumeIntegralInRange(0, form == 1 ? K - 1 : data.M - 1);
            const int s = weighted ? in.ConsumeIntegralInRange(0, smax) : 1;
            (form == 1 ? data.y : data.idx).push_back(pick);
            if (weighted) data.s.push_back(s);
            for (int k = 0; k < K; ++k)
                p.f1[k + static_cast<size_t>(K) * v] =
                    form == 1 ? s * data.D[k - pick + K - 1] : data.F[k + static_cast<size_t>(K) * pick];
        }
        std::vector<int>& t = !p.p.empty() ? p.p : p.shared ? p.T : p.f2;
        if (in.ConsumeIntegralInRange(0, 3) == 0 && !t.empty()) {
            int& x = t[in.ConsumeIntegralInRange<size_t>(0, t.size() - 1)];
            x = clamp32(static_cast<wide>(x) + in.ConsumeIntegralInRange(-3, 3));
        }
        return p;
    }
    std::vector<wide> per_label(static_cast<size_t>(K) * p.nV, 0);
    for (int e = 0; e < nE; ++e)
        for (int a = 0; a < K; ++a) {
            per_label[a + static_cast<size_t>(K) * p.E[2 * e]] += p.table(a, 0, e) - p.table(0, 0, e);
            per_label[a + static_cast<size_t>(K) * p.E[2 * e + 1]] += p.table(0, a, e) - p.table(0, 0, e);
        }
    p.f1.resize(static_cast<size_t>(K) * p.nV);
    for (int v = 0; v < p.nV; ++v) {
        std::vector<wide> st(K - 1);
        for (wide& s : st)
            s = cost();
        std::sort(st.begin(), st.end());
        wide val = cost();
        for (int k = 0; k < K; ++k) {
            p.f1[k + static_cast<size_t>(K) * v] = clamp32(val - per_label[k + static_cast<size_t>(K) * v]);
            if (k + 1 < K) val += st[k];
        }
    }
    // Now and then one entry off by a little.
    if (in.ConsumeIntegralInRange(0, 3) == 0) {
        std::vector<int>& a = in.ConsumeBool() ? p.f1 : !p.p.empty() ? p.p : p.shared ? p.T : p.f2;
        if (!a.empty()) {
            int& x = a[in.ConsumeIntegralInRange<size_t>(0, a.size() - 1)];
            x = clamp32(static_cast<wide>(x) + in.ConsumeIntegralInRange(-3, 3));
        }
    }
    return p;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    Data form;
    Problem p = make(in, form);
    const Result chain = solve(p, form, solve_path::chain_network, 1);
    const Result automatic = solve(p, form, solve_path::automatic, 1);
    const Result level = solve(p, form, solve_path::level_splitting, 2);
    const bool tiny = p.nV <= 5 && p.K <= 5;
    // A p that is not convex, on an edge of positive weight, is refused before either path.
    bool not_convex = false;
    for (int d = 2 - p.K; d <= p.K - 2 && !p.p.empty(); ++d)
        if (static_cast<long long>(p.p[d - 2 + p.K]) - 2LL * p.p[d - 1 + p.K] + p.p[d + p.K] < 0) {
            for (int e = 0; e < p.nE(); ++e)
                not_convex = not_convex || p.w[e] > 0;
            break;
        }
    if (not_convex) {
        require(chain.error.rfind("p is not convex: ", 0) == 0, "a p that is not convex was not refused");
        require(automatic == chain && level == chain, "the paths refuse a p that is not convex differently");
    }

    bool applies;
    {
        datastruct::mgraph G;
        G.set_edges(p.nV, p.E.data(), p.nE());
        G.edge_index();
        dynamic::DataSet<int, 3> f2(kvec::intn<3>(p.K, p.K, p.shared ? 0 : p.nE()), p.f2.data());
        applies = level_path_applies(G, terms(form, p), tables(p, f2));
    }
    // The dense equivalent: f1 and the table of p. A p that is not convex has a refusal of its own.
    const bool compact = form.form != unary_terms::dense || !p.p.empty();
    if (compact) {
        std::vector<int> T;
        if (!p.p.empty())
            for (int b = 0; b < p.K; ++b)
                for (int a = 0; a < p.K; ++a)
                    T.push_back(p.p[a - b + p.K - 1]);
        const Result dense = solve(p, Data(), solve_path::automatic, 1, p.p.empty() ? nullptr : &T);
        require(automatic == dense || automatic.error.rfind("p is not convex: ", 0) == 0,
                "a compact form differs from its dense equivalent");
    }
    if (not_convex) {
        require(!applies, "the class test admits a p that is not convex");
    } else if (applies) {
        require(level.error.empty(), "the level path failed on a problem it applies to");
        require(automatic == level, "automatic differs from the level path");
        require(!chain.error.empty() || chain == level, "the level path differs from the chain path");
        if (tiny) require(level.x == brute_force(p), "the level path is not the lowest minimiser");
    } else {
        require(automatic == chain, "automatic differs from the chain path outside the class");
        require(level.error.rfind("level splitting does not apply: ", 0) == 0, "forcing did not throw");
    }
    require(dynamic::block_allocator::global.buffer_count() == 0, "pool memory left in use");
    return 0;
}
