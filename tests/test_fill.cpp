// Filling the label-chain network, through both engines and both forms of the pairwise tables, against a
// model of the construction in its plain order: every edge's pairwise arcs (the first second difference
// that is positive or beyond the arc range refuses the problem), the chain arcs, then the terminal
// weights, unary weights first and then edge after edge its row and column terms, each single weight and
// each node's running sum checked against the 32-bit range. The model gives the refusal, or the network,
// which the test builds itself in that order on a second network of the same engine: arcs, terminal
// capacities and the flow value (which includes the constant the terminal weights contribute) must agree.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "code/debug/except.h"
#include "code/maxflow/rungcut.h"
#include "code/streams/xstring.h"
#include "tests/test_util.h"

namespace {

constexpr long long ARC_MAX = INT_MAX / 2;

// A problem in plain numbers. Stack: f2 is K x K x nE. Shared: f2 is one K x K table and w holds the
// weight of every edge.
struct Problem {
    int K = 2, nV = 0;
    std::vector<int> E, f1, f2, w;
    bool shared = false;
    int nE() const { return static_cast<int>(E.size() / 2); }
    long long F(int a, int b, int e) const { return f2[a + K * (b + (shared ? 0 : K * e))]; }
    long long weight(int e) const { return shared ? w[e] : 1; }
    long long q(int k, int v) const { return f1[k + K * v]; }
};

struct Arc {
    int from, to, cap, rev;
    bool chain = false; // a chain arc: a chain link of the breadth-first engine
};
struct Weight {
    int node;
    long long w;
};

// The construction in its plain order: the refusal text, or the arc pairs and terminal weights in order.
struct Model {
    std::string error;
    std::vector<Arc> arcs;
    std::vector<Weight> weights;
    std::vector<long long> term; // every node's total
    long long largest_sum = 0;   // largest sum of magnitudes of one node's weights
};

Model model(const Problem& p) {
    Model m;
    const int K = p.K, L = K - 1;
    auto node = [L](int v, int i) { return v * L + i - 1; };
    for (int e = 0; e < p.nE(); ++e) {
        const __int128 we = p.weight(e);
        if (we == 0) continue;
        const int s0 = p.E[2 * e], t0 = p.E[2 * e + 1];
        for (int i = 1; i < K; ++i)
            for (int j = 1; j < K; ++j) {
                const long long c = p.F(i, j, e) + p.F(i - 1, j - 1, e) - p.F(i - 1, j, e) - p.F(i, j - 1, e);
                const int s = node(s0, i), t = node(t0, j);
                if (c > 0) {
                    m.error = txt::String::Format("negative capacity at edge %i=(%i,%i)", e, s, t);
                    return m;
                }
                if (c == 0) continue;
                if (-c * we > ARC_MAX) {
                    m.error =
                        txt::String::Format("cost too large at edge %i: a second difference of its costs "
                                            "exceeds 1073741823, the network's arc range",
                                            e);
                    return m;
                }
                const int cap = static_cast<int>(-c * we);
                if (s != t) m.arcs.push_back({s, t, cap, cap});
            }
    }
    for (int v = 0; v < p.nV; ++v)
        for (int i = 2; i < K; ++i)
            m.arcs.push_back({node(v, i - 1), node(v, i), 536870912, 0, true});

    m.term.assign(p.nV * L, 0);
    std::vector<long long> mag(m.term.size(), 0);
    auto add = [&](int v, int i, __int128 w) {
        const int n = node(v, i);
        if (m.error.empty() &&
            (w > INT_MAX || w < -INT_MAX || m.term[n] + w > INT_MAX || m.term[n] + w < -INT_MAX))
            m.error = txt::String::Format(
                "cost too large at vertex %i: its accumulated terminal capacity exceeds the 32-bit range", v);
        if (!m.error.empty()) return;
        m.term[n] += static_cast<long long>(w);
        mag[n] += static_cast<long long>(w < 0 ? -w : w);
        m.largest_sum = std::max(m.largest_sum, mag[n]);
        m.weights.push_back({n, static_cast<long long>(w)});
    };
    for (int v = 0; v < p.nV; ++v)
        for (int i = 1; i < K; ++i)
            add(v, i, 2 * (p.q(i, v) - p.q(i - 1, v)));
    for (int e = 0; e < p.nE(); ++e) {
        const __int128 we = p.weight(e);
        if (we == 0) continue;
        const int s0 = p.E[2 * e], t0 = p.E[2 * e + 1];
        for (int i = 1; i < K; ++i)
            add(s0, i, we * (p.F(i, L, e) - p.F(i - 1, L, e) + p.F(i, 0, e) - p.F(i - 1, 0, e)));
        for (int j = 1; j < K; ++j)
            add(t0, j, we * (p.F(L, j, e) - p.F(L, j - 1, e) + p.F(0, j, e) - p.F(0, j - 1, e)));
    }
    return m;
}

// The network of a model, built call by call in the model's order.
void build(tgraph& g, const Model& m) {
    for (const Arc& a : m.arcs)
        g.add_edge(a.from, a.to, a.cap, a.rev);
    for (const Weight& w : m.weights)
        g.add_tweights(w.node, static_cast<int>(w.w), 0);
}

void build(BfsGraph& g, const Model& m) {
    for (const Arc& a : m.arcs)
        if (!a.chain) {
            g.count_arcs(a.from);
            g.count_arcs(a.to);
        }
    g.allocate();
    for (const Arc& a : m.arcs)
        if (a.chain)
            g.add_chain(a.to, a.cap, a.rev);
        else
            g.add_edge(a.from, a.to, a.cap, a.rev);
    for (const Weight& w : m.weights)
        g.add_tweights(w.node, w.w, 0);
}

// Arcs as (tail, head, residual capacity), in the engine's storage order.
std::vector<std::vector<long long>> arcs_of(tgraph& g) {
    std::vector<std::vector<long long>> r;
    tgraph::arc* a = g.get_first_arc();
    for (int k = 0; k < g.get_arc_num(); ++k, a = g.get_next_arc(a)) {
        int i, j;
        g.get_arc_ends(a, i, j);
        r.push_back({i, j, g.get_rcap(a)});
    }
    return r;
}

// Arcs of the breadth-first network, and its chain links as (lower node, upper node, both residuals).
std::vector<std::vector<long long>> arcs_of(BfsGraph& g) {
    std::vector<std::vector<long long>> r;
    for (int i = 0; i < g.get_node_num(); ++i) {
        for (int a = g.first_arc(i); a < g.first_arc(i + 1); ++a)
            r.push_back({i, g.get_head(a), g.get_rcap(a)});
        if (g.has_chain(i)) r.push_back({i - 1, i, g.get_chain_up(i), g.get_chain_down(i)});
    }
    return r;
}

// The labelling of a solved network, or the refusal of reading it.
template <class Network> std::string labelling(const Network& g, int nV, int K) {
    try {
        const intf x = read_labelling(g, nV, K);
        std::string s;
        for (int v = 0; v < nV; ++v)
            s += std::to_string(x[v]) + " ";
        return s;
    } catch (const std::exception& e) {
        return e.what();
    }
}

tgraph* new_network(tgraph*, const datastruct::mgraph& G, const pair_tables& f2, int K) {
    const chain_network_size n = chain_size(G, f2, K);
    tgraph* g = new tgraph(n.nodes, n.arc_pairs, err_func);
    g->add_node(n.nodes);
    return g;
}

BfsGraph* new_network(BfsGraph*, const datastruct::mgraph& G, const pair_tables& f2, int K) {
    BfsGraph* g = new BfsGraph(err_func);
    g->reset(G.nV() * (K - 1));
    chain_size(G, f2, K, g->arc_counts());
    g->allocate();
    return g;
}

BfsGraph* new_reference(BfsGraph*, int nodes) {
    BfsGraph* g = new BfsGraph(err_func);
    g->reset(nodes);
    return g;
}

tgraph* new_reference(tgraph*, int nodes) {
    tgraph* g = new tgraph(nodes, 1, err_func);
    g->add_node(nodes);
    return g;
}

// Fills the network of engine Network from p and compares it with the model: the same refusal, or the
// same arcs, terminal capacities, flow value and labelling as the network built in the model's order.
template <class Network> void expect_model(const Problem& p, const Model& m, const char* what) {
    datastruct::mgraph G;
    testutil::edge_list_mgraph(p.nV, p.E, G);
    dynamic::DataSet<int, 2> f1(kvec::intn<2>(p.K, p.nV), const_cast<int*>(p.f1.data()));
    dynamic::DataSet<int, 3> stack(kvec::intn<3>(p.K, p.K, p.shared ? 0 : p.nE()),
                                   const_cast<int*>(p.f2.data()));
    const pair_tables tables =
        p.shared ? pair_tables::shared(p.f2.data(), p.K, p.w.data()) : pair_tables::stack(stack);

    std::unique_ptr<Network> g(new_network(static_cast<Network*>(nullptr), G, tables, p.K));
    std::string error;
    try {
        fill_network(*g, G, f1, tables);
    } catch (const std::exception& e) {
        error = e.what();
    }
    ASSERT_EQ(error, m.error) << what;
    if (!error.empty()) return;

    const int nodes = p.nV * (p.K - 1);
    std::unique_ptr<Network> r(new_reference(static_cast<Network*>(nullptr), nodes));
    build(*r, m);
    EXPECT_EQ(arcs_of(*g), arcs_of(*r)) << what;
    for (int n = 0; n < nodes; ++n) {
        EXPECT_EQ(g->get_trcap(n), r->get_trcap(n)) << what << ": node " << n;
        EXPECT_EQ(g->get_trcap(n), m.term[n]) << what << ": node " << n;
    }
    EXPECT_EQ(g->maxflow(), r->maxflow()) << what;
    EXPECT_EQ(labelling(*g, p.nV, p.K), labelling(*r, p.nV, p.K)) << what;
}

void expect_model(const Problem& p, const char* what) {
    const Model m = model(p);
    expect_model<tgraph>(p, m, what);
    expect_model<BfsGraph>(p, m, what);
}

// One K = 2 table with second difference c, row term 2x + c and column term 2y + c.
std::vector<int> table2(int x, int y, int c) { return {0, x, y, x + y + c}; }

// Unary costs of one vertex with K = 2 whose doubled difference is d.
std::vector<int> unary2(int d) { return {0, d / 2}; }

std::vector<int> concat(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> r;
    for (const std::vector<int>& p : parts)
        r.insert(r.end(), p.begin(), p.end());
    return r;
}

// A hand-made case: the model must give the expected refusal (a prefix of its text) or none, and the
// engines must agree with the model.
void expect_case(const Problem& p, const char* what, const char* error) {
    const Model m = model(p);
    if (error)
        EXPECT_EQ(m.error.rfind(error, 0), 0u) << what << ": the model gives " << m.error;
    else
        EXPECT_EQ(m.error, "") << what;
    expect_model(p, what);
}

TEST(Fill, RefusalsAndTotalsFollowTheOrderOfTheChecks) {
    const int B = 1000000000;
    struct Case {
        const char* what;
        std::vector<int> f1, E, f2;
        const char* error; // beginning of the expected refusal, or null
    };
    const Case cases[] = {
        // Vertex 0 leaves the range at edge 1's row term; vertex 1 would leave it at edge 1's column
        // term, which comes later, but first if the unary weights were added last.
        {"the first node out of range in the order of checks",
         concat({unary2(B / 2 * 3), unary2(0)}),
         {0, 1, 0, 1},
         concat({table2(0, B / 4 * 3, 0), table2(B / 2, B / 2, 0)}),
         "cost too large at vertex 0:"},
        // Vertex 0: 1.5e9, then 2.5e9 (refused) and back to 1.5e9; its total fits.
        {"a running sum out of range that comes back",
         concat({unary2(B / 2 * 3), unary2(0)}),
         {0, 1, 0, 1},
         concat({table2(B / 2, 0, 0), table2(-B / 2, 0, 0)}),
         "cost too large at vertex 0:"},
        // Vertex 0: 2e9, 0, 2e9: within range in this order, beyond it were the last term added first.
        {"in range only in the order of checks",
         concat({unary2(2 * B), unary2(0)}),
         {0, 1, 0, 1},
         concat({table2(-B, 0, 0), table2(B, 0, 0)}),
         nullptr},
        // Small terms added at once beside large ones that wait for the checks.
        {"small and large terms",
         concat({unary2(0), unary2(-2)}),
         {0, 1, 0, 1, 1, 0},
         concat({table2(1, 2, -3), table2(B, -B / 2, 0), table2(-B / 2, 3, -1)}),
         nullptr},
        {"one term beyond the range",
         concat({unary2(0), unary2(0)}),
         {0, 1},
         table2(0, INT_MAX / 2 + 1, 0),
         "cost too large at vertex 1:"},
        // Pairwise refusals come before every terminal one, also after an edge whose terms are out of range.
        {"a non-submodular edge after terms out of range",
         concat({unary2(0), unary2(0)}),
         {0, 1, 1, 0},
         concat({table2(1100000000, 0, 0), table2(0, 0, 1)}),
         "negative capacity at edge 1=(1,0)"},
        {"a second difference beyond the arc range after terms out of range",
         concat({unary2(0), unary2(0)}),
         {0, 1, 0, 1},
         concat({table2(1100000000, 0, 0), table2(0, 0, -(INT_MAX / 2) - 1)}),
         "cost too large at edge 1:"},
        {"a non-submodular edge and a unary weight out of range",
         {INT_MIN, INT_MAX, 0, 0},
         {0, 1},
         table2(0, 0, 5),
         "negative capacity at edge 0=(0,1)"},
        {"a unary weight out of range without edges",
         {INT_MIN, INT_MAX, 0, 0},
         {},
         {},
         "cost too large at vertex 0:"},
        {"a loop's terms reach the range",
         concat({unary2(B), unary2(0)}),
         {0, 0},
         table2(B / 2, B / 2 + 1, 0),
         "cost too large at vertex 0:"},
        // Second differences must be exact: in 32-bit arithmetic these wrap into the arc range or out of it.
        {"a difference of 2^31 - 2 from entries within +-2^29",
         concat({unary2(0), unary2(0)}),
         {0, 1},
         {(1 << 29) - 1, -(1 << 29), -(1 << 29), (1 << 29) - 1},
         "negative capacity at edge 0=(0,1)"},
        {"a difference of 2^32 - 2 from entries within +-2^30",
         concat({unary2(0), unary2(0)}),
         {0, 1},
         {(1 << 30) - 1, -(1 << 30), -(1 << 30), (1 << 30) - 1},
         "negative capacity at edge 0=(0,1)"},
        {"a difference of 2^32 - 6 from the first column and row",
         concat({unary2(0), unary2(0)}),
         {0, 1},
         {INT_MAX, INT_MIN, 5, 0},
         "negative capacity at edge 0=(0,1)"},
        {"a difference of 2^32 - 2^29 - 2 from one large entry",
         concat({unary2(0), unary2(0)}),
         {0, 1},
         {(1 << 29) - 1, -(1 << 29), -(1 << 29), INT_MAX},
         "negative capacity at edge 0=(0,1)"},
        {"a difference of -2^32 + 2",
         concat({unary2(0), unary2(0)}),
         {0, 1},
         {INT_MIN, INT_MAX, INT_MAX, INT_MIN},
         "cost too large at edge 0:"},
        {"entries at the ends of +-2^29",
         concat({unary2(0), unary2(0)}),
         {0, 1},
         {(1 << 29) - 1, (1 << 29) - 1, -(1 << 29), -(1 << 29)},
         nullptr},
        {"a loop's diagonal pair is left out",
         concat({unary2(2), unary2(0)}),
         {0, 0, 1, 1},
         concat({table2(1, 2, -3), table2(-1, 0, -2)}),
         nullptr},
        {"a loop's terms stay in range",
         concat({unary2(B), unary2(0)}),
         {0, 0},
         table2(B / 2, -B / 2, 0),
         nullptr},
    };
    for (const Case& c : cases) {
        Problem p;
        p.nV = 2;
        p.f1 = c.f1;
        p.E = c.E;
        p.f2 = c.f2;
        expect_case(p, c.what, c.error);
    }
}

TEST(Fill, SharedTableRefusalsFollowTheOrderOfTheChecks) {
    const int B = 1000000000;
    struct Case {
        const char* what;
        std::vector<int> f1, E, T, w;
        const char* error;
    };
    const Case cases[] = {
        // Row term 2 and column term 4 per unit of weight.
        {"weighted terms leave the range at the second edge",
         concat({unary2(B), unary2(0)}),
         {0, 1, 1, 0, 0, 1},
         table2(1, 2, 0),
         {B / 2, B / 4, 0},
         "cost too large at vertex 1:"},
        // Vertex 0: 2e9, 0, 2e9 (row term -2, column term 2 per unit of weight).
        {"weighted terms in range only in the order of checks",
         concat({unary2(2 * B), unary2(0)}),
         {0, 1, 1, 0},
         table2(-1, 1, 0),
         {B, B},
         nullptr},
        {"a weighted difference beyond the arc range after terms out of range",
         concat({unary2(0), unary2(0)}),
         {0, 1, 0, 1},
         table2(B, 0, -1),
         {3, INT_MAX / 2 + 1},
         "cost too large at edge 1:"},
        {"weight 0 hides a non-submodular table",
         concat({unary2(4), unary2(0)}),
         {0, 1},
         table2(0, 0, 1),
         {0},
         nullptr},
    };
    for (const Case& c : cases) {
        Problem p;
        p.nV = 2;
        p.shared = true;
        p.f1 = c.f1;
        p.E = c.E;
        p.f2 = c.T;
        p.w = c.w;
        expect_case(p, c.what, c.error);
    }
}

// A step of a table's boundary or a cost difference up to scale, with extreme often near the limits of
// the checks.
long long step(std::mt19937& rng, long long scale, bool extreme) {
    static const long long near[] = {
        0,       1,           1000,           1 << 28, 1 << 29, (1 << 29) + 12345, (1 << 30) - 1,
        1 << 30, INT_MAX / 2, INT_MAX / 2 + 1};
    const long long x =
        extreme && rng() % 3 == 0 ? near[rng() % 10] : static_cast<long long>(rng() % (scale + 1));
    return rng() % 2 ? x : -x;
}

// A K x K table: boundary steps of the given scale and second differences mostly 0 or negative, now and
// then positive or (extreme) beyond the arc range; false when an entry leaves the int range.
bool random_table(std::mt19937& rng, int K, long long scale, bool extreme, int* T) {
    std::vector<long long> f(static_cast<size_t>(K) * K);
    auto F = [&](int a, int b) -> long long& { return f[a + static_cast<size_t>(K) * b]; };
    F(0, 0) = step(rng, scale, extreme);
    for (int a = 1; a < K; ++a)
        F(a, 0) = F(a - 1, 0) + step(rng, scale, extreme);
    for (int b = 1; b < K; ++b)
        F(0, b) = F(0, b - 1) + step(rng, scale, extreme);
    for (int b = 1; b < K; ++b)
        for (int a = 1; a < K; ++a) {
            const unsigned r = rng() % 40;
            const long long c = r < 20   ? 0
                                : r < 37 ? -static_cast<long long>(rng() % (scale + 1))
                                : r < 39 ? (extreme ? -ARC_MAX - static_cast<long long>(rng() % 2) : 0)
                                         : 1;
            F(a, b) = F(a - 1, b) + F(a, b - 1) - F(a - 1, b - 1) + c;
        }
    for (size_t k = 0; k < f.size(); ++k) {
        if (f[k] < INT_MIN || f[k] > INT_MAX) return false;
        T[k] = static_cast<int>(f[k]);
    }
    return true;
}

Problem random_problem(std::mt19937& rng, bool shared) {
    Problem p;
    p.shared = shared;
    const unsigned k = rng() % 20;
    // Mostly few labels; 33 fills the widest row mask, 34 and 40 take the general pass.
    p.K = k < 17 ? 2 + static_cast<int>(k % 3) : k == 17 ? 33 : k == 18 ? 34 : 40;
    p.nV = 1 + static_cast<int>(rng() % (p.K > 4 ? 2 : 4));
    const int nE = static_cast<int>(rng() % (p.K > 4 ? 3 : 6));
    const bool extreme = p.K <= 4;
    const long long scale = !extreme ? 1000 : rng() % 2 ? 1000 : 1LL << 30;
    for (int e = 0; e < nE; ++e) {
        const int s = static_cast<int>(rng() % p.nV);
        p.E.push_back(s);
        p.E.push_back(rng() % 5 == 0 ? s : static_cast<int>(rng() % p.nV));
    }
    p.f1.resize(static_cast<size_t>(p.K) * p.nV);
    for (int v = 0; v < p.nV; ++v) {
        long long q = step(rng, scale, extreme) / 2;
        for (int i = 0; i < p.K; ++i, q += step(rng, scale, extreme) / 2)
            p.f1[i + p.K * v] =
                static_cast<int>(std::max<long long>(INT_MIN, std::min<long long>(INT_MAX, q)));
    }
    const int tables = shared ? 1 : nE;
    p.f2.resize(static_cast<size_t>(p.K) * p.K * tables);
    for (int e = 0; e < tables; ++e)
        while (!random_table(rng, p.K, shared ? 1000 : scale, extreme && !shared,
                             p.f2.data() + static_cast<size_t>(p.K) * p.K * e)) {
        }
    if (shared) {
        static const int weights[] = {0, 1, 2, 1000, 1 << 20, 1 << 24, INT_MAX / 2, INT_MAX};
        for (int e = 0; e < nE; ++e)
            p.w.push_back(rng() % 2 ? weights[rng() % 8] : static_cast<int>(rng() % (1 << 21)));
    }
    return p;
}

// Random problems near the limits against the model, counting how they end: refused at a vertex, refused
// at an edge, solved although some node's weights add up in magnitude beyond the range (so that the order
// of the checks decides), and solved plainly. Every outcome must occur.
void expect_random_problems(bool shared) {
    std::mt19937 rng(shared ? 8128 : 496);
    int vertex = 0, edge = 0, ordered = 0, plain = 0;
    for (int round = 0; round < 20000; ++round) {
        const Problem p = random_problem(rng, shared);
        const Model m = model(p);
        expect_model(p, ("round " + std::to_string(round)).c_str());
        if (::testing::Test::HasFailure()) return;
        if (m.error.rfind("cost too large at vertex", 0) == 0)
            ++vertex;
        else if (!m.error.empty())
            ++edge;
        else
            ++(m.largest_sum > INT_MAX ? ordered : plain);
    }
    EXPECT_GT(vertex, 0);
    EXPECT_GT(edge, 0);
    EXPECT_GT(ordered, 0);
    EXPECT_GT(plain, 0);
}

TEST(Fill, RandomStacksNearTheLimitsMatchTheModel) { expect_random_problems(false); }

TEST(Fill, RandomSharedTablesNearTheLimitsMatchTheModel) { expect_random_problems(true); }

} // namespace
