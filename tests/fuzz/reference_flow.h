#pragma once
// The fuzz targets' independent reference: a plain Edmonds-Karp maximum flow on a capacity matrix.

#include <algorithm>
#include <climits>
#include <queue>
#include <vector>

/// A maximum flow and the residual sets it leaves.
struct ReferenceFlow {
    long long value = 0;
    std::vector<char> from_source, to_sink; ///< reachable from the source / able to reach the sink
};

/// \brief Maximum flow from node s to node t of the N x N residual capacity matrix R (row-major, R[a*N + b]
/// the capacity of a -> b), by shortest augmenting paths; R is left residual.
inline ReferenceFlow reference_flow(int N, int s, int t, std::vector<long long>& R) {
    auto r = [&](int a, int b) -> long long& { return R[static_cast<size_t>(a) * N + b]; };
    ReferenceFlow res;
    std::vector<int> prev(N);
    for (;;) {
        std::fill(prev.begin(), prev.end(), -1);
        prev[s] = s;
        std::queue<int> q;
        q.push(s);
        while (!q.empty() && prev[t] < 0) {
            const int a = q.front();
            q.pop();
            for (int b = 0; b < N; ++b)
                if (prev[b] < 0 && r(a, b) > 0) {
                    prev[b] = a;
                    q.push(b);
                }
        }
        if (prev[t] < 0) break;
        long long push = LLONG_MAX;
        for (int b = t; b != s; b = prev[b])
            push = std::min(push, r(prev[b], b));
        for (int b = t; b != s; b = prev[b]) {
            r(prev[b], b) -= push;
            r(b, prev[b]) += push;
        }
        res.value += push;
    }
    auto reach = [&](int start, bool forward) {
        std::vector<char> seen(N, 0);
        std::vector<int> stack{start};
        seen[start] = 1;
        while (!stack.empty()) {
            const int a = stack.back();
            stack.pop_back();
            for (int b = 0; b < N; ++b)
                if (!seen[b] && (forward ? r(a, b) : r(b, a)) > 0) {
                    seen[b] = 1;
                    stack.push_back(b);
                }
        }
        return seen;
    };
    res.from_source = reach(s, true);
    res.to_sink = reach(t, false);
    return res;
}
