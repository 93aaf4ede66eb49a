// The reduction end to end (int32 arrays to the released labelling) through its two engines, on identical
// problems in one process: calls alternate between the engines, the order swapping every round, and the
// labellings must agree. A third column solves the same problem from its one shared table.
//
//   bench_paths [--rounds N] [--only name,name] [--phases] [--level] [--photo SIDE,...] [--late]
//
// With --phases, both engines are timed step by step instead. With --level, the level path (1 and 8
// threads) runs against the chain path with its default engine on the problems of its class, and the
// problems outside it against themselves on the automatic path. --photo times the K = 256 photo-like
// denoising at the given sides for 1, 2, 4 and 8 threads, with the peak resident memory of the call.
// --late times the class test of problems that fail it late (their last vertex or table) or early
// against their whole call.
// Every call polls for interrupts as it does in Octave.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/flow/network.h"
#include "code/debug/interrupt.h"
#include "code/maxflow/level_split.h"
#include "code/maxflow/rungcut.h"

#if defined(__linux__)
#include <fstream>
#endif

namespace {

// The module's interrupt query reads a flag of the host; this one is never set, so that every call pays
// exactly the polling a call from Octave pays.
volatile int interrupt_flag = 0;
// The flag is volatile, so each poll does a real load; otherwise the compiler could fold the test
// to false, as nothing here writes the flag.
bool read_interrupt_flag() { return interrupt_flag > 0; }

// The epoch of the steady clock is arbitrary, so only differences of two readings mean anything.
// It never steps back, which keeps those differences from going negative.
double now_s() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Case {
    const char* name;
    int w, h, K;
    bool quadratic;
    int boost; // pairwise costs multiplied by this factor: strong regularisation
};

// The names double as keys for --only: a case runs when its whole name occurs inside the option's
// text. The commas in that text are therefore never split on, and a partial name such as "K=8"
// selects nothing.
const Case CASES[] = {
    {"L1 K=8 256x256", 256, 256, 8, false, 1},       {"L1 K=16 256x256", 256, 256, 16, false, 1},
    {"L1 K=32 256x256", 256, 256, 32, false, 1},     {"L1 K=8 512x512", 512, 512, 8, false, 1},
    {"L1 K=16 512x512", 512, 512, 16, false, 1},     {"L1 K=32 512x512", 512, 512, 32, false, 1},
    {"quadratic K=8 256x256", 256, 256, 8, true, 1}, {"quadratic K=16 256x256", 256, 256, 16, true, 1},
    {"L1 x30 K=8 256x256", 256, 256, 8, false, 30},  {"L1 x30 K=8 384x384", 384, 384, 8, false, 30},
    {"L1 K=3 512x512", 512, 512, 3, false, 1},       {"L1 K=4 512x512", 512, 512, 4, false, 1},
    {"K=2 seg 512x512", 512, 512, 2, false, 1},      {"K=2 seg 1024x1024", 1024, 1024, 2, false, 1},
    {"K=2 stress 512x512", 512, 512, 2, false, 30},  {"K=2 stress 1024x1024", 1024, 1024, 2, false, 30},
};

// Returns a std::string, so the text outlives the local buffer; snprintf cuts it at 63 characters
// rather than overrun.
std::string txt_ratio(double r) {
    char b[64];
    std::snprintf(b, sizeof b, "; chain / level 1: %.2f", r);
    return b;
}

// Takes a copy, so sorting leaves the caller's run order alone. For an even count it gives the
// upper of the two middle values (v[2] of four), and for no values 0, which is what --phases
// prints with --rounds 0.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Solves p once from end to end and leaves the seconds in t. The wrappers around the arrays are
// built before the clock starts, so they are not part of the time.
std::vector<int> call(bench::LabelProblem& p, flow_engine engine, bool shared, double& t) {
    dynamic::DataSet<int, 2> E(kvec::intn<2>(2, p.nE()), p.E.data());
    dynamic::DataSet<int, 2> f1(kvec::intn<2>(p.K, p.nV), p.f1.data());
    dynamic::DataSet<int, 3> f2(kvec::intn<3>(p.K, p.K, p.nE()), p.f2.data());
    const double t0 = now_s();
    std::vector<int> x;
    {
        // The shared form is handed the start of f2, where the K*K table of edge 0 lies, and uses
        // it for every edge. It solves the same problem only if all edges carry that same table;
        // main checks this by comparing labellings.
        intf y = rungcut(
            E, f1, shared ? pair_tables::shared(p.f2.data(), p.K, nullptr) : pair_tables::stack(f2), engine);
        // The clock stops before the copy into x and before y is destroyed at the end of the
        // block, so neither is charged to the engine.
        t = now_s() - t0;
        x.assign(y.begin(), y.end());
    }
    return x;
}

// One path step by step: multigraph, sizing (with the per-node counts for the breadth-first engine),
// filling, solve, reading out and releasing; d receives the six times.
void phases(bench::LabelProblem& p, flow_engine engine, double d[6]) {
    dynamic::DataSet<int, 2> f1(kvec::intn<2>(p.K, p.nV), p.f1.data());
    dynamic::DataSet<int, 3> f2(kvec::intn<3>(p.K, p.K, p.nE()), p.f2.data());
    const pair_tables tables = pair_tables::stack(f2);
    double t[7];
    t[0] = now_s();
    {
        datastruct::mgraph G;
        G.set_edges(p.nV, p.E.data(), p.nE());
        G.edge_index();
        t[1] = now_s();
        if (engine == flow_engine::two_tree) {
            const chain_network_size n = chain_size(G, tables, p.K);
            tgraph g(n.nodes, n.arc_pairs, err_func);
            g.add_node(n.nodes);
            t[2] = now_s();
            fill_network(g, G, f1, tables);
            t[3] = now_s();
            g.maxflow(false, nullptr);
            t[4] = now_s();
            intf x = read_labelling(g, p.nV, p.K);
            t[5] = now_s();
        } else {
            BfsGraph g(err_func);
            g.reset(p.nV * (p.K - 1));
            chain_size(G, tables, p.K, g.arc_counts());
            g.allocate();
            t[2] = now_s();
            fill_network(g, G, f1, tables);
            t[3] = now_s();
            g.maxflow();
            t[4] = now_s();
            intf x = read_labelling(g, p.nV, p.K);
            t[5] = now_s();
        }
    }
    t[6] = now_s();
    for (int k = 0; k < 6; ++k)
        d[k] = t[k + 1] - t[k];
}

// The K = 256 photo-like denoising: the piecewise-constant image of the denoising generator at 0..255,
// Gaussian noise of sigma 20, rounded and clamped (obs); f1 = (k - obs)^2 and one shared table |a - b|
// with weight 20 on every edge of the 4-connected grid.
struct Photo {
    // K must stay declared before T: members are initialised in declaration order, and T(K * K)
    // reads K to get its 65536 entries.
    int K = 256, nV;
    std::vector<int> E, f1, T, w;
    Photo(int side, std::uint64_t seed) : nV(side * side), T(K * K) {
        // One generator feeds the background, then the rectangles, then the noise. Moving or
        // adding a draw changes every later value and so the image, even for the same seed.
        bench::Rng rng(seed);
        std::vector<int> level(nV, rng.uniform(0, K - 1));
        for (int r = 0; r < 12; ++r) {
            // Rectangles may overlap, in which case the later one wins, and they are clipped at
            // the right and bottom border. For side 512 the bounds of the drawn extents are 51 and
            // 170.
            const int x0 = rng.uniform(0, side - 1), y0 = rng.uniform(0, side - 1);
            const int x1 = std::min(side, x0 + rng.uniform(side / 10, side / 3)),
                      y1 = std::min(side, y0 + rng.uniform(side / 10, side / 3));
            const int l = rng.uniform(0, K - 1);
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                    level[y * side + x] = l;
        }
        // The product is formed in size_t because it outgrows int for large sides: at side 4096 it
        // is 256 * 16777216 = 2^32 entries. Side 1024 already needs 2^28 ints, 1 GiB. The index
        // below is widened for the same reason.
        f1.resize(static_cast<size_t>(K) * nV);
        for (int v = 0; v < nV; ++v) {
            // A level of 250 with a normal draw of 1.2 gives 274, clamped to 255. With obs inside
            // 0..255 no unary cost exceeds 255 * 255 = 65025.
            const int obs =
                std::max(0, std::min(255, static_cast<int>(std::lround(level[v] + 20 * rng.normal()))));
            for (int k = 0; k < K; ++k)
                f1[static_cast<size_t>(K) * v + k] = (k - obs) * (k - obs);
        }
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                // Each vertex adds only its right and its lower neighbour, so every grid edge
                // appears once, as two consecutive entries of E. A 3x3 image gets 12 edges, hence
                // 24 entries.
                const int v = y * side + x;
                if (x + 1 < side) E.push_back(v), E.push_back(v + 1);
                if (y + 1 < side) E.push_back(v), E.push_back(v + side);
            }
        for (int a = 0; a < K; ++a)
            for (int b = 0; b < K; ++b)
                T[a + K * b] = std::abs(a - b);
        // One weight per edge; E holds two entries per edge, hence the halving.
        w.assign(E.size() / 2, 20);
    }
};

// Resident memory in bytes: the current one, and the peak since the last reset_peak().
long long resident(const char* field) {
#if defined(__linux__)
    // The status lines look like "VmRSS:   1234 kB". The rfind at position 0 is a prefix test,
    // atoll skips the blanks and stops at the unit, and the factor 1024 turns kB into bytes.
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::atoll(line.c_str() + std::strlen(field)) * 1024;
#endif
    (void)field;
    // Reached off Linux or when the field is absent; the memory column then shows 0 instead of
    // failing.
    return 0;
}
void reset_peak() {
#if defined(__linux__)
    // Writing 5 sets the process's peak (VmHWM) back to its current resident size. The temporary
    // stream is closed at the end of the statement, so the reset is done before the function
    // returns.
    std::ofstream("/proc/self/clear_refs") << "5";
#endif
}

// Times one solve and, if bytes is given, reports how far the peak rose above the resident size at
// the start. Without reset_peak the high-water mark of an earlier, larger call would be read
// instead.
std::vector<int> call_photo(Photo& p, solve_path path, int threads, double& t, long long* bytes = nullptr) {
    dynamic::DataSet<int, 2> E(kvec::intn<2>(2, static_cast<int>(p.E.size() / 2)), p.E.data());
    dynamic::DataSet<int, 2> f1(kvec::intn<2>(p.K, p.nV), p.f1.data());
    const long long before = resident("VmRSS:");
    reset_peak();
    const double t0 = now_s();
    std::vector<int> x;
    {
        intf y = rungcut(E, f1, pair_tables::shared(p.T.data(), p.K, p.w.data()), flow_engine::automatic,
                         path, threads);
        t = now_s() - t0;
        // Read after the clock has stopped, so that parsing /proc costs no measured time, and
        // before x is filled, so that the copy cannot raise the peak.
        if (bytes) *bytes = resident("VmHWM:") - before;
        x.assign(y.begin(), y.end());
    }
    return x;
}

// Like call(), but with the engine left on automatic and the path and thread count chosen by the
// caller.
std::vector<int> call_path(bench::LabelProblem& p, solve_path path, int threads, double& t) {
    dynamic::DataSet<int, 2> E(kvec::intn<2>(2, p.nE()), p.E.data());
    dynamic::DataSet<int, 2> f1(kvec::intn<2>(p.K, p.nV), p.f1.data());
    dynamic::DataSet<int, 3> f2(kvec::intn<3>(p.K, p.K, p.nE()), p.f2.data());
    const double t0 = now_s();
    std::vector<int> x;
    {
        intf y = rungcut(E, f1, pair_tables::stack(f2), flow_engine::automatic, path, threads);
        t = now_s() - t0;
        x.assign(y.begin(), y.end());
    }
    return x;
}

bool in_class(bench::LabelProblem& p) {
    datastruct::mgraph G;
    G.set_edges(p.nV, p.E.data(), p.nE());
    G.edge_index();
    dynamic::DataSet<int, 2> f1(kvec::intn<2>(p.K, p.nV), p.f1.data());
    dynamic::DataSet<int, 3> f2(kvec::intn<3>(p.K, p.K, p.nE()), p.f2.data());
    return level_path_applies(G, f1, pair_tables::stack(f2));
}

// v must hold at least one value.
double min_of(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// Level path against the chain path on the problems of the class, alternating in every round.
int level_table(int rounds, const std::string& only) {
    std::printf("| problem | chain (ms) | level, 1 thread (ms) | level, 8 threads (ms) | chain / level 1 | "
                "chain / level 8 | level 1 / level 8 |\n|---|---:|---:|---:|---:|---:|---:|\n");
    for (const Case& c : CASES) {
        // Cases with two labels are left out before any problem is generated.
        if (c.K < 3 || (!only.empty() && only.find(c.name) == std::string::npos)) continue;
        bench::LabelProblem p = bench::make_denoise(c.w, c.h, c.K, c.quadratic, 17);
        for (int& v : p.f2)
            v *= c.boost;
        // Tested after the boost, so the decision is made on the costs that are actually solved.
        if (!in_class(p)) continue;
        double t;
        // The chain labelling is the reference for both level runs. These three calls also serve
        // as warm-up: their times are overwritten and never recorded.
        const std::vector<int> want = call_path(p, solve_path::chain_network, 1, t);
        if (call_path(p, solve_path::level_splitting, 1, t) != want ||
            call_path(p, solve_path::level_splitting, 8, t) != want) {
            std::fprintf(stderr, "%s: the paths give different labellings\n", c.name);
            return 1;
        }
        std::vector<double> tc, t1, t8;
        for (int r = 0; r < rounds; ++r) {
            const solve_path order[3] = {solve_path::chain_network, solve_path::level_splitting,
                                         solve_path::level_splitting};
            const int threads[3] = {1, 1, 8};
            for (int k = 0; k < 3; ++k) {
                // Rotates the starting configuration: round 0 runs 0, 1, 2 and round 1 runs 1, 2,
                // 0. Over three rounds each one takes each position once, so drift in machine
                // speed does not favour one of them.
                const int j = (k + r) % 3;
                call_path(p, order[j], threads[j], t);
                (j == 0 ? tc : j == 1 ? t1 : t8).push_back(t);
            }
        }
        // The times are medians but the ratios come from minima, so a ratio need not equal the
        // quotient of the printed times.
        std::printf("| %s | %.1f | %.1f | %.1f | %.2f | %.2f | %.2f |\n", c.name, 1e3 * median(tc),
                    1e3 * median(t1), 1e3 * median(t8), min_of(tc) / min_of(t1), min_of(tc) / min_of(t8),
                    min_of(t1) / min_of(t8));
        std::fflush(stdout);
    }
    return 0;
}

int photo_table(int rounds, const std::string& sides) {
    std::printf("| photo K=256 | path | threads | time (ms, min) | peak memory of the call (bytes/vertex) |\n"
                "|---|---|---:|---:|---:|\n");
    // Walks the comma-separated list in place, as atoi stops at the comma. For "256,512" it reads
    // 256 at 0, moves to 4, reads 512, finds no further comma and sets at to 7, the length, which
    // ends the loop.
    for (size_t at = 0; at < sides.size();) {
        const int side = std::atoi(sides.c_str() + at);
        at = sides.find(',', at);
        at = at == std::string::npos ? sides.size() : at + 1;
        Photo p(side, 17);
        double t;
        long long bytes = 0;
        const std::vector<int> want = call_photo(p, solve_path::level_splitting, 1, t);
        // Larger sides run the level path alone; their rows have no chain line and no chain ratio.
        const bool chain = side <= 512;
        std::vector<double> tc;
        if (chain) {
            // The chain path is timed once per side, not once per round, so its row and the ratio
            // built on it rest on a single run.
            if (call_photo(p, solve_path::chain_network, 1, t, &bytes) != want) {
                std::fprintf(stderr, "photo %d: the paths give different labellings\n", side);
                return 1;
            }
            std::printf("| %dx%d | chain | 1 | %.1f | %.0f |\n", side, side, 1e3 * t,
                        static_cast<double>(bytes) / p.nV);
            tc.push_back(t);
        }
        const int counts[4] = {1, 2, 4, 8};
        std::vector<double> tl[4];
        long long mem[4] = {0, 0, 0, 0};
        for (int r = 0; r < rounds; ++r)
            for (int k = 0; k < 4; ++k) {
                // Rotates the thread counts as level_table does: round 1 runs 2, 4, 8, 1.
                const int j = (k + r) % 4;
                long long b;
                if (call_photo(p, solve_path::level_splitting, counts[j], t, &b) != want) {
                    std::fprintf(stderr, "photo %d: %d threads give another labelling\n", side, counts[j]);
                    return 1;
                }
                tl[j].push_back(t);
                // Memory keeps the largest value over the rounds, whereas the time printed is the
                // smallest.
                mem[j] = std::max(mem[j], b);
            }
        for (int j = 0; j < 4; ++j)
            std::printf("| %dx%d | level | %d | %.1f | %.0f |\n", side, side, counts[j], 1e3 * min_of(tl[j]),
                        static_cast<double>(mem[j]) / p.nV);
        // The string from txt_ratio is a temporary that lives until the end of this full
        // statement, so its c_str() stays valid while printf reads it.
        std::printf("| %dx%d | speed-ups | | level 1 / level 8: %.2f%s | |\n", side, side,
                    min_of(tl[0]) / min_of(tl[3]),
                    chain ? txt_ratio(min_of(tc) / min_of(tl[0])).c_str() : "");
        std::fflush(stdout);
    }
    return 0;
}

// A problem of the class but for its last vertex or its last table, and ones that fail early: the class
// test alone (from the edge list, as a call runs it) against the whole call, which then takes the chain
// path, and the whole call against the chain path alone (forced, without the test: what the test costs
// the call once the chain path has used what it found); minima over alternating rounds, one thread.
int late_table(int rounds) {
    std::printf(
        "| problem | class test (ms) | whole call (ms) | share | chain path alone (ms) | whole call / chain "
        "path alone - 1 |\n|---|---:|---:|---:|---:|---:|\n");
    struct Spoil {
        const char* name;
        int side, K;
        bool quadratic;
        void (*spoil)(bench::LabelProblem&);
    };
    auto last_vertex = [](bench::LabelProblem& p) {
        int* Q = p.f1.data() + static_cast<std::size_t>(p.K) * (p.nV - 1);
        for (int k = 0; k < p.K; ++k)
            Q[k] = k == p.K / 2 ? -1000000 : 0;
    };
    // The last table keeps its second differences at most 0 (still submodular) but one diagonal one
    // differs from the others.
    auto last_table = [](bench::LabelProblem& p) {
        p.f2[static_cast<std::size_t>(p.K) * p.K * p.nE() - 1] -= 1;
    };
    const Spoil cases[] = {
        {"L1 K=8 512x512, last vertex not convex", 512, 8, false, last_vertex},
        {"L1 K=8 512x512, last table off the form", 512, 8, false, last_table},
        {"L1 K=16 256x256, last vertex not convex", 256, 16, false, last_vertex},
        {"L1 K=16 256x256, last table off the form", 256, 16, false, last_table},
        {"quadratic K=16 256x256 (fails at the first table)", 256, 16, true, [](bench::LabelProblem&) {}},
    };
    for (const Spoil& c : cases) {
        bench::LabelProblem p = bench::make_denoise(c.side, c.side, c.K, c.quadratic, 17);
        c.spoil(p);
        dynamic::DataSet<int, 2> E(kvec::intn<2>(2, p.nE()), p.E.data());
        dynamic::DataSet<int, 2> f1(kvec::intn<2>(p.K, p.nV), p.f1.data());
        dynamic::DataSet<int, 3> f2(kvec::intn<3>(p.K, p.K, p.nE()), p.f2.data());
        const pair_tables tables = pair_tables::stack(f2);
        std::vector<double> tt, tc, tn;
        for (int r = 0; r < rounds; ++r) {
            double t0 = now_s();
            {
                vertex_ends A = ends_of(p.nV, p.E.data(), 2, p.nE());
                level_gather g;
                g.rounds = 4;
                if (test_level_path(A, p.nE(), f1, tables, &g, 1).refusal == level_refusal::none) {
                    std::fprintf(stderr, "%s: the class test admits it\n", c.name);
                    return 1;
                }
            }
            tt.push_back(now_s() - t0);
            t0 = now_s();
            { intf x = rungcut(E, f1, tables, flow_engine::automatic, solve_path::automatic, 1); }
            tc.push_back(now_s() - t0);
            t0 = now_s();
            { intf x = rungcut(E, f1, tables, flow_engine::automatic, solve_path::chain_network, 1); }
            tn.push_back(now_s() - t0);
        }
        std::printf("| %s | %.1f | %.1f | %.1f %% | %.1f | %.1f %% |\n", c.name, 1e3 * min_of(tt),
                    1e3 * min_of(tc), 100 * min_of(tt) / min_of(tc), 1e3 * min_of(tn),
                    100 * (min_of(tc) / min_of(tn) - 1));
        std::fflush(stdout);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    debug::scoped_interrupt_query interrupts(read_interrupt_flag);
    int rounds = 5;
    std::string only;
    bool phase_view = false;
    for (int k = 1; k < argc; ++k) {
        if (!std::strcmp(argv[k], "--rounds") && k + 1 < argc) rounds = std::atoi(argv[++k]);
        if (!std::strcmp(argv[k], "--only") && k + 1 < argc) only = argv[++k];
        if (!std::strcmp(argv[k], "--phases")) phase_view = true;
        if (!std::strcmp(argv[k], "--level")) return level_table(rounds, only);
        if (!std::strcmp(argv[k], "--photo") && k + 1 < argc) return photo_table(rounds, argv[k + 1]);
        if (!std::strcmp(argv[k], "--late")) return late_table(rounds);
    }
    if (phase_view) {
        std::printf(
            "| problem | engine | multigraph | sizing | filling | solve | reading | releasing (ms) |\n"
            "|---|---|---:|---:|---:|---:|---:|---:|\n");
        for (const Case& c : CASES) {
            if (!only.empty() && only.find(c.name) == std::string::npos) continue;
            bench::LabelProblem p = bench::make_denoise(c.w, c.h, c.K, c.quadratic, 17);
            for (int& v : p.f2)
                v *= c.boost;
            // Alternating, as the end-to-end columns.
            std::vector<std::vector<double>> col[2] = {std::vector<std::vector<double>>(6),
                                                       std::vector<std::vector<double>>(6)};
            const flow_engine engines[2] = {flow_engine::two_tree, flow_engine::breadth_first};
            for (int r = 0; r <= rounds; ++r)
                for (int k = 0; k < 2; ++k) {
                    double d[6];
                    phases(p, engines[(k + r) % 2], d);
                    if (r > 0)
                        for (int q = 0; q < 6; ++q)
                            col[(k + r) % 2][q].push_back(d[q]);
                }
            for (int k = 0; k < 2; ++k) {
                std::printf("| %s | %s |", c.name, k == 0 ? "two-tree" : "breadth-first");
                for (int q = 0; q < 6; ++q)
                    std::printf(" %.1f |", 1e3 * median(col[k][q]));
                std::printf("\n");
            }
        }
        return 0;
    }
    std::printf("| problem | two-tree (ms) | breadth-first (ms) | ratio of minima | median of ratios | "
                "breadth-first, one table (ms) |\n|---|---:|---:|---:|---:|---:|\n");
    for (const Case& c : CASES) {
        if (!only.empty() && only.find(c.name) == std::string::npos) continue;
        bench::LabelProblem p = bench::make_denoise(c.w, c.h, c.K, c.quadratic, 17);
        for (int& v : p.f2)
            v *= c.boost;
        std::vector<double> tt, tb, ts, ratio;
        double t;
        std::vector<int> want = call(p, flow_engine::two_tree, false, t); // warm-up of both
        if (call(p, flow_engine::breadth_first, false, t) != want) {
            std::fprintf(stderr, "%s: the engines give different labellings\n", c.name);
            return 1;
        }
        for (int r = 0; r < rounds; ++r) {
            double a, b, s;
            if (r % 2 == 0) {
                call(p, flow_engine::two_tree, false, a);
                call(p, flow_engine::breadth_first, false, b);
            } else {
                call(p, flow_engine::breadth_first, false, b);
                call(p, flow_engine::two_tree, false, a);
            }
            if (call(p, flow_engine::breadth_first, true, s) != want) {
                std::fprintf(stderr, "%s: the shared table gives a different labelling\n", c.name);
                return 1;
            }
            tt.push_back(a), tb.push_back(b), ts.push_back(s), ratio.push_back(a / b);
        }
        std::printf("| %s | %.1f | %.1f | %.2f | %.2f | %.1f |\n", c.name, 1e3 * median(tt), 1e3 * median(tb),
                    *std::min_element(tt.begin(), tt.end()) / *std::min_element(tb.begin(), tb.end()),
                    median(ratio), 1e3 * median(ts));
        std::fflush(stdout);
    }
    return 0;
}
