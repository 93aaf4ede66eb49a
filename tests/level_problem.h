#pragma once
// A problem of the level path's tests and fuzz target: a stack of tables, or one table or one function of the
// label offset scaled per edge, its exact energy in 128-bit arithmetic, its smallest minimiser by
// enumeration, and a 128-bit solver that cuts every level of the chain network on its own.

#include <algorithm>
#include <cstddef>
#include <vector>

namespace testlevel {

typedef __int128 wide;

/// A problem with a stack of tables (f2) or one table T scaled per edge by w; T is p(a - b) when p holds the
/// 2K - 1 values of the offset form (and T is then left empty).
struct Problem {
    int nV = 0, K = 0;
    bool shared = false;
    std::vector<int> E, f1, f2, T, w, p;
    int nE() const { return static_cast<int>(E.size() / 2); }
    wide table(int a, int b, int e) const {
        if (shared && !p.empty()) return static_cast<wide>(w[e]) * p[a - b + K - 1];
        if (shared) return static_cast<wide>(w[e]) * T[a + static_cast<size_t>(K) * b];
        return f2[a + K * (b + static_cast<size_t>(K) * e)];
    }
    wide energy(const std::vector<int>& x) const {
        wide s = 0;
        for (int v = 0; v < nV; ++v)
            s += f1[x[v] + static_cast<size_t>(K) * v];
        for (int e = 0; e < nE(); ++e)
            s += table(x[E[2 * e]], x[E[2 * e + 1]], e);
        return s;
    }
};

/// \brief The smallest minimiser at every vertex, by enumeration of all K^nV labellings.
inline std::vector<int> brute_force(const Problem& p) {
    std::vector<int> y(p.nV, 0), lowest(p.nV, 0);
    wide best = 0;
    bool first = true;
    for (;;) {
        const wide ey = p.energy(y);
        if (first || ey < best) {
            best = ey;
            lowest = y;
            first = false;
        } else if (ey == best) {
            for (int v = 0; v < p.nV; ++v)
                lowest[v] = std::min(lowest[v], y[v]);
        }
        int v = 0;
        while (v < p.nV && ++y[v] == p.K)
            y[v++] = 0;
        if (v == p.nV) return lowest;
    }
}

// The chain network's terminal weight d_v(i) and the edges' pairwise capacities, from their definitions.
inline wide level_weight(const Problem& p, int v, int i) {
    const int K = p.K;
    wide d = 2 * (static_cast<wide>(p.f1[i + static_cast<size_t>(K) * v]) -
                  p.f1[i - 1 + static_cast<size_t>(K) * v]);
    for (int e = 0; e < p.nE(); ++e) {
        if (p.E[2 * e] == v)
            d += p.table(i, K - 1, e) - p.table(i - 1, K - 1, e) + p.table(i, 0, e) - p.table(i - 1, 0, e);
        if (p.E[2 * e + 1] == v)
            d += p.table(K - 1, i, e) - p.table(K - 1, i - 1, e) + p.table(0, i, e) - p.table(0, i - 1, e);
    }
    return d;
}
inline wide pair_cap(const Problem& p, int e) {
    return -(p.table(1, 1, e) + p.table(0, 0, e) - p.table(0, 1, e) - p.table(1, 0, e));
}

// Every level of the chain network cut on its own, by shortest augmenting paths on a capacity matrix:
// x_v counts the levels at which v can still reach the sink. Exact for the class, where the levels' lowest
// cuts nest.
inline std::vector<int> cut_every_level(const Problem& p) {
    const int n = p.nV + 2, s = p.nV, t = p.nV + 1;
    std::vector<int> x(p.nV, 0);
    for (int i = 1; i < p.K; ++i) {
        std::vector<wide> r(static_cast<size_t>(n) * n, 0);
        auto R = [&](int a, int b) -> wide& { return r[static_cast<size_t>(a) * n + b]; };
        for (int v = 0; v < p.nV; ++v) {
            const wide d = level_weight(p, v, i);
            if (d > 0) R(s, v) += d;
            if (d < 0) R(v, t) -= d;
        }
        for (int e = 0; e < p.nE(); ++e)
            if (p.E[2 * e] != p.E[2 * e + 1]) {
                R(p.E[2 * e], p.E[2 * e + 1]) += pair_cap(p, e);
                R(p.E[2 * e + 1], p.E[2 * e]) += pair_cap(p, e);
            }
        for (;;) {
            std::vector<int> from(n, -1), queue{s};
            from[s] = s;
            for (size_t k = 0; k < queue.size() && from[t] < 0; ++k)
                for (int b = 0; b < n; ++b)
                    if (from[b] < 0 && R(queue[k], b) > 0) from[b] = queue[k], queue.push_back(b);
            if (from[t] < 0) break;
            wide f = -1;
            for (int b = t; b != s; b = from[b])
                f = f < 0 || R(from[b], b) < f ? R(from[b], b) : f;
            for (int b = t; b != s; b = from[b])
                R(from[b], b) -= f, R(b, from[b]) += f;
        }
        // Sink side: the nodes that can still reach the sink.
        std::vector<bool> reach(n, false);
        std::vector<int> queue{t};
        reach[t] = true;
        for (size_t k = 0; k < queue.size(); ++k)
            for (int a = 0; a < n; ++a)
                if (!reach[a] && R(a, queue[k]) > 0) reach[a] = true, queue.push_back(a);
        for (int v = 0; v < p.nV; ++v)
            x[v] += reach[v];
    }
    return x;
}

} // namespace testlevel
