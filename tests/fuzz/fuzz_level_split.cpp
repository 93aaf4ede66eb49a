// The level path on fuzzed problems of its class, and of its edge: tables g(a) + h(b) + p*max(a - b, 0) +
// r*max(b - a, 0) (stack or shared with weights), loops and parallel edges, data terms convex once the
// tables' per-label parts are folded in, with costs up to the int32 range; now and then one entry spoiled.
// Whenever the level path applies it must give the chain path's labelling (where the chain path solves)
// and brute force's (on tiny problems); where it does not apply, automatic must behave as the chain path,
// and forcing the level path must throw. Nothing may stay in the pool.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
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

Result solve(Problem& p, solve_path path, int threads) {
    dynamic::DataSet<int, 2> E(kvec::intn<2>(2, p.nE()), p.E.data());
    dynamic::DataSet<int, 2> f1(kvec::intn<2>(p.K, p.nV), p.f1.data());
    dynamic::DataSet<int, 3> f2(kvec::intn<3>(p.K, p.K, p.shared ? 0 : p.nE()), p.f2.data());
    const pair_tables t =
        p.shared ? pair_tables::shared(p.T.data(), p.K, p.w.data()) : pair_tables::stack(f2);
    Result r;
    try {
        intf x = rungcut(E, f1, t, flow_engine::automatic, path, threads);
        r.x.assign(x.begin(), x.end());
    } catch (const std::exception& e) {
        r.error = e.what();
    }
    return r;
}

int clamp32(wide v) { return static_cast<int>(std::max<wide>(INT32_MIN, std::min<wide>(INT32_MAX, v))); }

Problem make(FuzzedDataProvider& in) {
    Problem p;
    p.K = in.ConsumeIntegralInRange(3, 7);
    p.nV = in.ConsumeIntegralInRange(1, 7);
    p.shared = in.ConsumeBool();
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
    if (p.shared) {
        p.T.resize(static_cast<size_t>(K) * K);
        tv_table(p.T.data());
        for (int e = 0; e < nE; ++e)
            p.w.push_back(in.ConsumeBool() ? in.ConsumeIntegralInRange(0, 5)
                                           : in.ConsumeIntegral<int>() & INT32_MAX);
    } else {
        p.f2.resize(static_cast<size_t>(K) * K * nE);
        for (int e = 0; e < nE; ++e)
            tv_table(p.f2.data() + static_cast<size_t>(K) * K * e);
    }
    // A convex data term minus what the tables add per label.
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
        std::vector<int>& a = in.ConsumeBool() ? p.f1 : p.shared ? p.T : p.f2;
        if (!a.empty())
            a[in.ConsumeIntegralInRange<size_t>(0, a.size() - 1)] += in.ConsumeIntegralInRange(-3, 3);
    }
    return p;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    Problem p = make(in);
    const Result chain = solve(p, solve_path::chain_network, 1);
    const Result automatic = solve(p, solve_path::automatic, 1);
    const Result level = solve(p, solve_path::level_splitting, 2);
    const bool tiny = p.nV <= 5 && p.K <= 5;

    bool applies;
    {
        datastruct::mgraph G;
        G._nV = p.nV;
        G.E.resize(p.nE(), kvec::intn<2>(0, 0));
        for (int e = 0; e < p.nE(); ++e)
            G.E[e] = kvec::intn<2>(p.E[2 * e], p.E[2 * e + 1]);
        G.edge_index();
        dynamic::DataSet<int, 2> f1(kvec::intn<2>(p.K, p.nV), p.f1.data());
        dynamic::DataSet<int, 3> f2(kvec::intn<3>(p.K, p.K, p.shared ? 0 : p.nE()), p.f2.data());
        applies = level_path_applies(
            G, f1, p.shared ? pair_tables::shared(p.T.data(), p.K, p.w.data()) : pair_tables::stack(f2));
    }
    if (applies) {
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
