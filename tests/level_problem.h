#pragma once
// A problem of the level path's tests and fuzz target: a stack of tables or one table scaled per edge, its
// exact energy in 128-bit arithmetic, and its smallest minimiser by enumeration.

#include <algorithm>
#include <cstddef>
#include <vector>

namespace testlevel {

typedef __int128 wide;

/// A problem with a stack of tables (f2) or one table T scaled per edge by w.
struct Problem {
    int nV = 0, K = 0;
    bool shared = false;
    std::vector<int> E, f1, f2, T, w;
    int nE() const { return static_cast<int>(E.size() / 2); }
    wide table(int a, int b, int e) const {
        if (shared) return static_cast<wide>(w[e]) * T[a + K * b];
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

} // namespace testlevel
