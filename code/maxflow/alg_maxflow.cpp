#include "code/maxflow/alg_maxflow.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

#include "code/debug/except.h"
#include "code/maxflow/rungcut.h"
#include "code/streams/xstring.h"

namespace {

// The largest scanned magnitude is scaled to 2^22, which leaves the chain capacity 128 times larger.
constexpr double SCALE_TARGET = 4194304.0;

// A scaled terminal term truncated toward zero; values beyond the int range (or NaN) cannot enter the
// network and are refused before the conversion, which would otherwise be undefined.
inline long long truncated_weight(double x, int v) {
    if (!(x > -static_cast<double>(TERM_CAP_MAX) - 1.0 && x < static_cast<double>(TERM_CAP_MAX) + 1.0))
        fail_term_range(v);
    return static_cast<long long>(x);
}

// Copies F into M. A function that leaves get_matrix to the do-nothing default would otherwise hand
// over whatever M held before (the previous edge's function); the entries it leaves unset are taken from
// Q instead, so the network always carries the function's own values.
void load_matrix(const tropix::pair_func& F, tropix::pf_matrix<double>& M, int K) {
    std::fill(M.begin(), M.end(), std::numeric_limits<double>::quiet_NaN());
    F.get_matrix(&M);
    for (int j = 0; j < K; ++j)
        for (int i = 0; i < K; ++i)
            if (std::isnan(M.q(i, j))) M.q(i, j) = F.Q(i, j);
}

// The capacity of the arc pair for the second difference D of an edge's function, scaled by mult and
// truncated toward zero; the sizing pass and the construction both take it from here, so that they agree
// on every pair.
inline tcap pair_capacity(double D, double mult, int e, int s, int t) {
    const double c = D * mult;
    if (std::isnan(c)) fail_pair_range(e);
    if (c <= -1) throw debug_exception(txt::String::Format("negative capacity at edge %i=(%i,%i)", e, s, t));
    if (c >= static_cast<double>(PAIR_CAP_MAX) + 1.0) fail_pair_range(e);
    return static_cast<tcap>(c);
}

inline double second_difference(const tropix::pf_matrix<double>& M, int i, int j) {
    return M.q(i, j) + M.q(i - 1, j - 1) - M.q(i - 1, j) - M.q(i, j - 1);
}

} // namespace

// The factor that maps the largest magnitude among the unary values and the second differences of the
// pair functions to SCALE_TARGET.
double alg_scale_factor(const tropix::gibbs_energy& E) {
    const int nV = E.G.nV(), nE = E.G.nE(), K = E.maxK;
    double vmax = 0, vmin = 0;
    for (int v = 0; v < nV; ++v) {
        const double hi = E.f1[v].max().first, lo = E.f1[v].min().first;
        if (!std::isfinite(hi) || !std::isfinite(lo))
            throw debug_exception(txt::String::Format("cost not finite at vertex %i", v));
        if (hi > vmax) vmax = hi;
        if (lo < vmin) vmin = lo;
    }
    for (int e = 0; e < nE; ++e) {
        const tropix::pair_func& F = *E.f2[e];
        for (int i = 1; i < K; ++i)
            for (int j = 1; j < K; ++j) {
                const double q11 = F.Q(i, j), q00 = F.Q(i - 1, j - 1), q01 = F.Q(i - 1, j),
                             q10 = F.Q(i, j - 1);
                const double d = q11 + q00 - q01 - q10;
                if (!std::isfinite(d))
                    throw debug_exception(txt::String::Format("cost not finite at edge %i", e));
                if (d > vmax) vmax = d;
                if (d < vmin) vmin = d;
            }
    }
    // All scanned values 0: the model is a sum of per-vertex terms carried by the pair functions' first
    // differences alone, which still decide the labelling; they are taken at their own scale.
    const double range = vmax - vmin;
    if (range == 0) return 1;
    const double mult = SCALE_TARGET / range;
    if (!(std::isfinite(mult) && mult > 0))
        throw debug_exception(txt::String::Format(
            "cost range %g of the model cannot be scaled to the network's integers", range));
    return mult;
}

chain_network_size alg_network_size(const tropix::gibbs_energy& E, double mult, int* node_arcs) {
    const int nV = E.G.nV(), nE = E.G.nE(), K = E.maxK;
    const long long nodes = static_cast<long long>(nV) * (K - 1);
    long long pairs = K > 2 ? static_cast<long long>(K - 2) * nV : 0;
    const chain_network_size chain = checked_size(nodes, pairs); // before the pass over the functions
    if (nE == 0) return chain;
    tropix::pf_matrix<double> M(kvec::mint2(K, K));
    for (int e = 0; e < nE; ++e) {
        load_matrix(*E.f2[e], M, K);
        const int s0 = E.G.E[e][0], t0 = E.G.E[e][1];
        for (int i = 1; i < K; ++i)
            for (int j = 1; j < K; ++j) {
                const int s = u(s0, i, K), t = u(t0, j, K);
                if (pair_capacity(second_difference(M, i, j), mult, e, s, t) != 0 && s != t) {
                    ++pairs;
                    if (node_arcs) ++node_arcs[s], ++node_arcs[t];
                }
            }
    }
    return checked_size(nodes, pairs);
}

template <class Network> void alg_fill_network(Network& g, const tropix::gibbs_energy& E, double mult) {
    const int nV = E.G.nV(), nE = E.G.nE(), K = E.maxK;
    // Each edge's function is copied once per phase into this dense matrix, so that the construction
    // reads plain storage instead of calling Q; without edges none is needed.
    tropix::pf_matrix<double> M(nE > 0 ? kvec::mint2(K, K) : kvec::mint2(0, 0));

    // Pairwise arcs, one pair per non-zero scaled second difference; a loop's pairs from a node to itself
    // would never be cut, so they are left out.
    for (int e = 0; e < nE; ++e) {
        load_matrix(*E.f2[e], M, K);
        const int s0 = E.G.E[e][0], t0 = E.G.E[e][1];
        for (int i = 1; i < K; ++i) {
            const int s = u(s0, i, K);
            for (int j = 1; j < K; ++j) {
                const int t = u(t0, j, K);
                const tcap cap = pair_capacity(second_difference(M, i, j), mult, e, s, t);
                if (cap != 0 && s != t) g.add_edge(s, t, cap, cap);
            }
        }
    }

    // Chain arcs keep the sink-side levels of every vertex a prefix.
    for (int v = 0; v < nV; ++v)
        for (int i = 2; i < K; ++i)
            add_chain_arc(g, u(v, i, K));

    // Unary weights of the negated costs, doubled to match the pairwise part of the cut, which counts
    // every function twice. Each difference is truncated before the factor.
    for (int v = 0; v < nV; ++v) {
        const tropix::single_func& f = E.f1[v];
        for (int i = 1; i < K; ++i) {
            const long long w = truncated_weight((f[i] - f[i - 1]) * mult, v);
            add_checked_weight(g, u(v, i, K), -2 * w, v);
        }
    }

    // Edge weights: the row and column boundary terms of each function.
    for (int e = 0; e < nE; ++e) {
        load_matrix(*E.f2[e], M, K);
        const int s0 = E.G.E[e][0], t0 = E.G.E[e][1];
        for (int i = 1; i < K; ++i) {
            const double x = (M.q(i, K - 1) - M.q(i - 1, K - 1) + M.q(i, 0) - M.q(i - 1, 0)) * mult;
            add_checked_weight(g, u(s0, i, K), -truncated_weight(x, s0), s0);
        }
        for (int j = 1; j < K; ++j) {
            const double x = (M.q(K - 1, j) - M.q(K - 1, j - 1) + M.q(0, j) - M.q(0, j - 1)) * mult;
            add_checked_weight(g, u(t0, j, K), -truncated_weight(x, t0), t0);
        }
    }
}

template void alg_fill_network(tgraph&, const tropix::gibbs_energy&, double);
template void alg_fill_network(BfsGraph&, const tropix::gibbs_energy&, double);

intf alg_maxflow(tropix::gibbs_energy& E, flow_engine engine) {
    const int nV = E.G.nV();
    if (nV == 0) return intf();
    const int K = E.maxK;
    if (K < 1)
        throw debug_exception(txt::String::Format("invalid label count %i: the model needs maxK >= 1", K));
    if (engine == flow_engine::automatic) engine = choose_engine(K);

    const double mult = alg_scale_factor(E);
    // Sized by the exact pair count, so the network takes only the memory it uses and a problem is
    // refused only when its actual network would not fit. The working matrix of the construction is
    // released before the labelling is allocated, which lets the stack-like pool reclaim it at once.
    if (engine == flow_engine::two_tree) {
        const chain_network_size n = alg_network_size(E, mult);
        tgraph g(n.nodes, n.arc_pairs, err_func);
        g.add_node(n.nodes);
        alg_fill_network(g, E, mult);
        g.maxflow(false, nullptr);
        return read_labelling(g, nV, K);
    }
    BfsGraph g(err_func);
    g.reset(checked_size(static_cast<long long>(nV) * (K - 1), 0).nodes);
    alg_network_size(E, mult, g.arc_counts());
    g.allocate();
    alg_fill_network(g, E, mult);
    g.maxflow(1);
    return read_labelling(g, nV, K);
}
