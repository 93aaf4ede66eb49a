// Maximum-flow benchmark: the project's network against Boost's push-relabel, LEMON's preflow and
// igraph on grid and label-chain networks generated from fixed seeds; the reduction end to end against
// the same job done with Boost; the cost of the call from Octave; peak memory per solve.
//
// Every solve runs in its own child process (fresh memory, its own peak, a time cap). Figures are
// medians over the repetitions; every finished solver must report the engine's flow value, or the
// program ends with status 1.
//
//   bench_flow [--reps N] [--cap SECONDS] [--out FILE] [--smoke] [--only FAMILY[,FAMILY]]
//              [--solvers SOLVER[,SOLVER]] [--match TEXT] [--inproc] [--octave PROGRAM] [--mex-dir DIR]
//              [--script-dir DIR] [--no-octave]
//
// Families: rand, seg, vol, chain, stress, e2e, octave, ab (the two-tree engine against the breadth-first
// excess engine on identical networks, alternating in one process). Solvers: engine, boost-csr, boost-list, lemon,
// igraph. --match keeps the instances whose name contains TEXT. --inproc runs every measurement in this
// process, without caps and without memory figures, for profilers (perf record -g bench_flow --inproc --only
// seg --solvers engine).

#include <sys/stat.h>
#include <sys/utsname.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/flow/child.h"
#include "bench/flow/clock.h"
#include "bench/flow/engine.h"
#include "bench/flow/network.h"
#include "bench/flow/peers.h"
#include "code/debug/except.h"
#include "code/maxflow/rungcut.h"
#include "code/streams/xstring.h"

#ifndef RUNGCUT_BENCH_FLAGS
// Text for the report header when the build does not pass its compiler flags in.
#define RUNGCUT_BENCH_FLAGS "unknown"
#endif
#ifndef RUNGCUT_BENCH_BINARY_DIR
// Default for --mex-dir, where run_octave looks for the built modules.
#define RUNGCUT_BENCH_BINARY_DIR "."
#endif
#ifndef RUNGCUT_BENCH_SOURCE_DIR
// Must stay a string literal, because Options joins it to "/bench" by literal concatenation.
#define RUNGCUT_BENCH_SOURCE_DIR "."
#endif

using namespace bench;

namespace {

// Filled by parse before the first measurement and only read after that, also inside the
// measurement functions, which take their repetition count from here. An empty only, solvers or
// match places no restriction.
struct Options {
    int reps = 3;
    // Base time limit in seconds, scaled by each user: the engine gets 3 times as much in the
    // families, an end-to-end measurement 20 times and an alternating A/B case 60 times. The
    // default of 5 thus gives 15, 100 and 300 seconds.
    double cap = 5;
    bool smoke = false;
    bool octave_enabled = true;
    std::string out;
    std::string only;
    std::string solvers;
    std::string match;
    bool inproc = false;
    std::string octave = "octave-cli";
    std::string mex_dir = RUNGCUT_BENCH_BINARY_DIR;
    std::string script_dir = RUNGCUT_BENCH_SOURCE_DIR "/bench";
};

// State shared by all sections: the options, the text emitted so far, which main writes to the
// --out file, and the failure flag. The flag is only ever raised, so one mismatch anywhere decides
// the exit status while later sections still run.
Options opt;
std::string report;
bool failed = false;

// Everything meant for the report must pass through here, or the --out file will lack it. The
// flush shows each row as soon as it is measured, which matters when one row can take minutes.
void emit(const std::string& s) {
    std::fputs(s.c_str(), stdout);
    std::fflush(stdout);
    report += s;
}

// The attribute lets the compiler check the arguments against the format. It sits on a separate
// declaration because GCC does not accept it in this position on a definition.
std::string fmt(const char* f, ...) __attribute__((format(printf, 1, 2)));
// The result is cut at 1023 characters, so a long fixed text without arguments is better given to
// emit directly, as the end-to-end introduction is.
std::string fmt(const char* f, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, f);
    std::vsnprintf(buf, sizeof buf, f, ap);
    va_end(ap);
    return buf;
}

// Takes a copy because it sorts. An even count averages the middle two, so 4, 1, 2, 3 gives 2.5.
// An empty list gives NAN, which callers rely on for engines that did not run.
double median(std::vector<double> v) {
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// Compares whole entries between commas, without trimming blanks: "boost-csr,lemon" lists lemon,
// while "boost" matches neither Boost solver. An empty list accepts every name.
bool listed(const std::string& list, const std::string& name) {
    if (list.empty()) return true;
    std::stringstream ss(list);
    std::string f;
    while (std::getline(ss, f, ','))
        if (f == name) return true;
    return false;
}

bool wanted(const std::string& family) { return listed(opt.only, family); }

// Stands in for the hook where a run must not signal anything: the untimed warm-up solves and
// measurements under --inproc.
void no_hook() {}

// A measurement in a child process, or here with --inproc.
Sample measure(measurement m, const void* arg, double cap) {
    // The in-process path has no use for cap and leaves the memory figure at its initial value. An
    // exception from m passes through to the caller here instead of becoming a failed Sample.
    if (!opt.inproc) return in_child(m, arg, cap);
    Sample s;
    m(arg, no_hook, s);
    s.status = Sample::OK;
    return s;
}

// The first three fields of the file are the averages over 1, 5 and 15 minutes; the rest of the
// line is ignored.
std::string load_average() {
    std::ifstream f("/proc/loadavg");
    std::string a, b, c;
    f >> a >> b >> c;
    return a + " " + b + " " + c;
}

// Uses the first "model name" line, so one core speaks for all. The + 2 steps over the colon and
// the blank after it. Systems whose cpuinfo has no such line report "unknown".
std::string cpu_model() {
    std::ifstream f("/proc/cpuinfo");
    std::string line;
    while (std::getline(f, line))
        if (line.compare(0, 10, "model name") == 0) return line.substr(line.find(':') + 2);
    return "unknown";
}

// ---------------------------------------------------------------------------------------------------
// Solvers on a Network.

enum SolverId { ENGINE, BOOST_CSR, BOOST_LIST, LEMON, IGRAPH, SOLVERS };
// This table and solver_run are indexed by SolverId, so a new solver needs an entry at the same
// position in the enum and both tables. ENGINE must stay first, because the comparison in
// run_family treats every later index as a peer.
const char* const solver_name[SOLVERS] = {"engine", "boost-csr", "boost-list", "lemon", "igraph"};
Run (*const solver_run[SOLVERS])(const Network&, built_hook) = {run_engine, run_boost_csr, run_boost_list,
                                                                run_lemon, run_igraph};

// A measurement receives one untyped pointer, so the network and the solver index travel together.
// The network is borrowed and must outlive the call to measure.
struct SolverArg {
    const Network* g;
    int solver;
};

// Networks up to this many nodes are solved once untimed in the child before the measured solve: a
// solve of a few milliseconds in a fresh process otherwise also measures the process's cold start
// (caches, branch history, clock ramp), which weighs most on the fastest solver.
const int WARM_UP_NODES = 70000;

// The warm-up result is dropped and uses no_hook, so only the second solve signals through the
// real hook and fills the sample. A grid of 256 x 256 nodes, 65536 in all, is warmed up; one of
// 512 x 512 is not.
void measure_solver(const void* arg, built_hook hook, Sample& out) {
    const SolverArg* a = static_cast<const SolverArg*>(arg);
    if (a->g->n <= WARM_UP_NODES) solver_run[a->solver](*a->g, no_hook);
    out.run = solver_run[a->solver](*a->g, hook);
}

// The name must end in a blank and the size, because run_family cuts it at the last blank to group
// sizes into a series.
struct Instance {
    std::string family, name;
    Network net;
};

// One solver on one instance. solve and build grow together, one entry for each successful
// repetition; the first repetition that does not succeed sets status and ends the series.
struct Result {
    int status = Sample::OK; // worst over the repetitions
    bool single = false;     // a slow peer measured once
    std::vector<double> solve, build;
    long long value = 0, peak_kb = 0;
    // Needed because status starts as OK: without this flag a solver that was never tried would
    // look like a finished one.
    bool ran = false;
    double med_solve() const { return median(solve); }
};

// r is indexed by SolverId and keeps an entry for unselected solvers too, which the tables print
// as "-".
struct FamilyRow {
    std::string name;
    int nodes;
    long long pairs;
    Result r[SOLVERS];
};

// The order of the tests matters: a solver that never ran has no times, and one stopped by the cap
// may still hold times from earlier repetitions, which must not be shown as its result. A median
// of 0.0123 s prints as 12.3, or 12.3* after a single run.
std::string cell_ms(const Result& r, double cap) {
    if (!r.ran) return "-";
    if (r.status == Sample::TIMEOUT) return fmt("> %.0f s", cap);
    if (r.status == Sample::FAILED) return "failed";
    return fmt("%.1f%s", 1e3 * r.med_solve(), r.single ? "*" : "");
}

// A peer stopped by the cap gives only a lower bound: with a cap of 5 s and an engine median of
// 0.02 s the cell reads "> 250". Without a finished engine solve there is nothing to divide by, so
// the cell stays "-".
std::string cell_ratio(const Result& peer, const Result& engine, double cap) {
    if (!peer.ran || !engine.ran || engine.status != Sample::OK) return "-";
    if (peer.status == Sample::TIMEOUT) return fmt("> %.0f", cap / engine.med_solve());
    if (peer.status == Sample::FAILED) return "-";
    return fmt("%.1f", peer.med_solve() / engine.med_solve());
}

// Least-squares slope of log(time) against log(nodes).
double growth_exponent(const std::vector<double>& n, const std::vector<double>& t) {
    // At least two points with different node counts are needed, or the denominator below is zero.
    // The result is the power p in time ~ nodes^p: four times the nodes in eight times the time
    // gives log 8 / log 4 = 1.5.
    if (n.size() < 2) return NAN;
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    const double k = static_cast<double>(n.size());
    for (size_t i = 0; i < n.size(); ++i) {
        const double x = std::log(n[i]), y = std::log(t[i]);
        sx += x, sy += y, sxx += x * x, sxy += x * y;
    }
    return (k * sxy - sx * sy) / (k * sxx - sx * sx);
}

// Runs every solver on each instance of a family, repetition after repetition, so that slow drifts of
// the machine hit all solvers alike. A solver that hit the cap is not run on larger instances.
std::vector<FamilyRow> run_family(const std::string& title, std::vector<Instance> (*make)(), double cap) {
    std::vector<FamilyRow> rows;
    // The whole family is generated up front, outside every timing, and stays in memory until the
    // function returns. Skipping after a cap assumes that make lists its instances in roughly
    // growing size.
    const std::vector<Instance> inst = make();
    // Holds for the whole family and has one entry per solver, in SolverId order.
    bool capped[SOLVERS] = {false, false, false, false, false};
    emit(fmt("\n### %s\n\n", title.c_str()));
    emit("| instance | nodes | arc pairs | engine ms | boost-csr ms | boost-list ms | lemon ms | igraph ms | "
         "boost-csr / engine | boost-list / engine | lemon / engine | igraph / engine | engine ns/node | "
         "engine build ms | flow |\n");
    emit("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    for (const Instance& I : inst) {
        FamilyRow row;
        row.name = I.name;
        row.nodes = I.net.n;
        row.pairs = I.net.pairs();
        for (int rep = 0; rep < opt.reps; ++rep)
            for (int s = 0; s < SOLVERS; ++s) {
                Result& R = row.r[s];
                if (!listed(opt.solvers, solver_name[s])) continue;
                // Skips the solver on instances it has not yet started. On the instance where it
                // hit the cap, ran is already true and the status test on the next line ends its
                // repetitions.
                if (capped[s] && !R.ran) continue;
                if (R.status != Sample::OK || R.single) continue;
                SolverArg a = {&I.net, s};
                // The engine may take longer than the peers' cap: the growth of its own time is measured.
                const Sample x = measure(measure_solver, &a, s == ENGINE ? 3 * cap : cap);
                // Set before the status is looked at, so that a solver that fails or hits the cap
                // on its first repetition shows that in its cell and not "-".
                R.ran = true;
                // A failed or stopped repetition adds no time. Only a stop at the cap also bars
                // the solver from later instances; a failure concerns this instance alone and its
                // message goes to stderr.
                if (x.status != Sample::OK) {
                    R.status = x.status;
                    if (x.status == Sample::TIMEOUT) capped[s] = true;
                    if (x.status == Sample::FAILED)
                        std::fprintf(stderr, "%s on %s failed: %s\n", solver_name[s], I.name.c_str(),
                                     x.message);
                    continue;
                }
                R.solve.push_back(x.run.solve);
                R.build.push_back(x.run.build);
                R.peak_kb = std::max(R.peak_kb, x.peak_kb);
                // The new time has already been stored, so a size above 1 means that R.value holds
                // the flow of an earlier repetition. The test must come before the assignment
                // below, which replaces that value.
                if (!R.solve.empty() && R.solve.size() > 1 && R.value != x.run.value) {
                    std::fprintf(stderr, "%s on %s: flow %lld differs from its earlier %lld\n",
                                 solver_name[s], I.name.c_str(), x.run.value, R.value);
                    failed = true;
                }
                R.value = x.run.value;
                // Peers that are far behind are not repeated: one run settles their ratio.
                if ((s == BOOST_LIST || s == LEMON || s == IGRAPH) && x.run.solve > 1.0) R.single = true;
            }
        const Result& E = row.r[ENGINE];
        // Without a finished engine solve there is no reference flow: the cell shows "?" and the
        // loop below compares no peer.
        std::string flow = E.status == Sample::OK ? fmt("%lld", E.value) : "?";
        // Starts at 1 to leave out the engine itself. Each disagreeing peer is added to the flow
        // cell, so the report itself shows who differs and by what value.
        for (int s = 1; s < SOLVERS; ++s)
            if (row.r[s].ran && row.r[s].status == Sample::OK && E.status == Sample::OK &&
                row.r[s].value != E.value) {
                std::fprintf(stderr, "FLOW MISMATCH on %s: engine %lld, %s %lld\n", I.name.c_str(), E.value,
                             solver_name[s], row.r[s].value);
                flow += fmt(" (MISMATCH: %s %lld)", solver_name[s], row.r[s].value);
                failed = true;
            }
        // An engine stopped by its cap is an accepted outcome, shown in its cell; only a real
        // failure of the engine fails the run. A failing peer leaves the exit status alone.
        if (E.status == Sample::FAILED) failed = true;
        // The time per node is in nanoseconds: 0.02 s on a million nodes gives 20. It makes sizes
        // comparable, since linear growth keeps it constant.
        emit(fmt("| %s | %d | %lld | %s | %s | %s | %s | %s | %s | %s | %s | %s | %.0f | %.1f | %s |\n",
                 I.name.c_str(), row.nodes, row.pairs, cell_ms(E, cap).c_str(),
                 cell_ms(row.r[BOOST_CSR], cap).c_str(), cell_ms(row.r[BOOST_LIST], cap).c_str(),
                 cell_ms(row.r[LEMON], cap).c_str(), cell_ms(row.r[IGRAPH], cap).c_str(),
                 cell_ratio(row.r[BOOST_CSR], E, cap).c_str(), cell_ratio(row.r[BOOST_LIST], E, cap).c_str(),
                 cell_ratio(row.r[LEMON], E, cap).c_str(), cell_ratio(row.r[IGRAPH], E, cap).c_str(),
                 E.status == Sample::OK ? 1e9 * E.med_solve() / row.nodes : NAN, 1e3 * median(E.build),
                 flow.c_str()));
        // E refers into row, so the move has to come after its last use.
        rows.push_back(std::move(row));
    }
    // Growth of the engine's time over the sizes of each series (the name without its size), from 64K nodes.
    std::vector<std::string> series;
    // Collects the distinct series in order of first appearance: "L1 K=8 256x256" belongs to "L1
    // K=8" and "vol 64^3" to "vol".
    for (const FamilyRow& r : rows) {
        const std::string key = r.name.substr(0, r.name.rfind(' '));
        if (std::find(series.begin(), series.end(), key) == series.end()) series.push_back(key);
    }
    for (const std::string& key : series) {
        // n and t stay parallel, one entry per size at which the engine finished. The smaller
        // networks are left out of the fit.
        std::vector<double> n, t;
        for (const FamilyRow& r : rows)
            if (r.name.substr(0, r.name.rfind(' ')) == key && r.r[ENGINE].status == Sample::OK &&
                r.nodes >= 65536)
                n.push_back(r.nodes), t.push_back(r.r[ENGINE].med_solve());
        // A slope could be had from two points, but a growth line is printed only for three sizes
        // or more. In a smoke run each grid family has a single size, so none appears there.
        if (n.size() >= 3)
            emit(fmt("\n%s: engine solve time grows as nodes^%.2f from %d to %d nodes.\n", key.c_str(),
                     growth_exponent(n, t), static_cast<int>(n.front()), static_cast<int>(n.back())));
    }
    return rows;
}

// ---------------------------------------------------------------------------------------------------
// Instance families.

bool keep(const std::string& name) { return name.find(opt.match) != std::string::npos; }

// Both lists come from the caller, so each family keeps its full and its smoke sizes side by side;
// the larger sizes go last, as the cap rule of run_family expects.
std::vector<int> sides(std::initializer_list<int> full, std::initializer_list<int> smoke) {
    return opt.smoke ? std::vector<int>(smoke) : std::vector<int>(full);
}

// The seed depends on the side alone, so --match or a different list of sizes leaves each network
// unchanged. Side 512 gives seed 1512, as in ab_rand, so both sections solve the same network. The
// name is tested first because generating a large network that is then dropped costs time.
std::vector<Instance> fam_rand() {
    std::vector<Instance> v;
    for (int s : sides({128, 256, 512, 1024}, {64}))
        if (keep(fmt("rand %dx%d", s, s)))
            v.push_back({"rand", fmt("rand %dx%d", s, s), make_rand(s, s, 1000 + s)});
    return v;
}

// Same scheme as fam_rand with seeds from 2000, shared with ab_seg.
std::vector<Instance> fam_seg() {
    std::vector<Instance> v;
    for (int s : sides({128, 256, 512, 1024}, {64}))
        if (keep(fmt("seg %dx%d", s, s)))
            v.push_back({"seg", fmt("seg %dx%d", s, s), make_seg(s, s, 2000 + s)});
    return v;
}

// The side counts three times here: 128^3 is already 2097152 grid points, twice as many as a 1024
// x 1024 image.
std::vector<Instance> fam_vol() {
    std::vector<Instance> v;
    for (int s : sides({32, 64, 96, 128}, {16}))
        if (keep(fmt("vol %d^3", s))) v.push_back({"vol", fmt("vol %d^3", s), make_vol(s, 3000 + s)});
    return v;
}

// More sizes than the other grid families, in smaller steps, which gives the growth fit more
// points.
std::vector<Instance> fam_stress() {
    std::vector<Instance> v;
    for (int s : sides({128, 192, 256, 384, 512}, {64}))
        if (keep(fmt("stress %dx%d", s, s)))
            v.push_back({"stress", fmt("stress %dx%d", s, s), make_stress(s, s, 4000 + s)});
    return v;
}

// A square image of the given side with K labels; quadratic chooses the quadratic pairwise cost
// over the L1 one.
struct ChainCase {
    int side, K;
    bool quadratic;
};

// The size comes last, so that everything before the last blank, such as "quad K=16", names the
// series. --match is also tested against this text.
std::string chain_name(const ChainCase& c) {
    return fmt("%s K=%d %dx%d", c.quadratic ? "quad" : "L1", c.K, c.side, c.side);
}

std::vector<ChainCase> chain_cases() {
    if (opt.smoke) return {{32, 4, false}, {24, 4, true}};
    // Only L1 with K = 8 occurs at three sides, so it is the one chain series that can get a
    // growth line; the others vary K or the cost at a single side.
    return {{128, 8, false},  {256, 8, false}, {512, 8, false}, {256, 16, false},
            {256, 32, false}, {256, 8, true},  {128, 16, true}};
}

std::vector<Instance> fam_chain() {
    std::vector<Instance> v;
    int k = 0;
    for (const ChainCase& c : chain_cases()) {
        // Counted before the --match test, so a case keeps its seed whichever others are skipped:
        // the seventh case has seed 5006 even when it runs alone.
        const int seed = 5000 + k++;
        if (!keep(chain_name(c))) continue;
        const LabelProblem p = make_denoise(c.side, c.side, c.K, c.quadratic, seed);
        v.push_back({"chain", chain_name(c), chain_network(p)});
    }
    return v;
}

// ---------------------------------------------------------------------------------------------------
// The reduction end to end. Each child makes one warm-up call and then opt.reps timed calls, as
// repeated calls from the platform do, and reports the medians.

struct EndToEndArg {
    // Both pointers are borrowed from run_end_to_end. net is the ready chain network of p, and
    // only measure_paired reads it.
    const LabelProblem* p;
    const Network* net;
};

// The problem's arrays as the reduction's views.
struct Views {
    // Views onto the arrays of q without a copy, so q must outlive them and its vectors must not
    // be resized meanwhile. The first index runs fastest: in f2 the labels of the first end are
    // adjacent, and each edge has its own K x K table. The const_cast is there because the views
    // take plain pointers.
    dynamic::DataSet<int, 2> E, f1;
    dynamic::DataSet<int, 3> f2;
    explicit Views(const LabelProblem& q)
        : E(kvec::intn<2>(2, q.nE()), const_cast<int*>(q.E.data())),
          f1(kvec::intn<2>(q.K, q.nV), const_cast<int*>(q.f1.data())),
          f2(kvec::intn<3>(q.K, q.K, q.nE()), const_cast<int*>(q.f2.data())) {}
};

// One call of the reduction; returns the energy of its labelling, sets t to its time.
long long call_rungcut(const LabelProblem& p, Views& v, double& t) {
    // The time covers the reduction, the copy of the labels and the release of its result;
    // computing the energy comes after the clock has stopped.
    const double t0 = now_s();
    std::vector<int> x;
    {
        // The inner block destroys y before the second clock reading, so its release is part of
        // the call's time. The labels therefore have to be copied into x first.
        intf y = rungcut(v.E, v.f1, v.f2);
        x.assign(y.begin(), y.end());
    }
    t = now_s() - t0;
    return energy(p, x);
}

// The steps of the reduction one by one, through its public parts, to see where the time goes:
// d = multigraph and index, sizing, network allocation, filling, solve, reading the cut and releasing.
long long call_phases(const LabelProblem& p, Views& v, double d[6]) {
    // x and the clock readings are declared outside the block because they are used after
    // everything inside it has been destroyed.
    std::vector<int> x;
    const double t0 = now_s();
    double t1, t2, t3, t4, t5;
    {
        datastruct::mgraph G;
        // The steps depend on each other: sizing reads the multigraph, the network is allocated to
        // exactly that size, and the nodes must be added before fill_network puts arcs between
        // them. Adding the nodes counts as allocation.
        make_mgraph(p, G);
        t1 = now_s();
        const chain_network_size n = chain_size(G, v.f2, p.K);
        t2 = now_s();
        tgraph g(n.nodes, n.arc_pairs, err_func);
        g.add_node(n.nodes);
        t3 = now_s();
        fill_network(g, G, v.f1, v.f2);
        t4 = now_s();
        g.maxflow(false, nullptr);
        t5 = now_s();
        intf y = read_labelling(g, p.nV, p.K);
        x.assign(y.begin(), y.end());
    }
    // Read after the closing brace, so the last phase contains the destructors of the network and
    // the multigraph besides reading the cut.
    const double t6 = now_s();
    d[0] = t1 - t0, d[1] = t2 - t1, d[2] = t3 - t2, d[3] = t4 - t3, d[4] = t5 - t4, d[5] = t6 - t5;
    return energy(p, x);
}

// The reduction against the engine's own work on the same network (built from ready arc lists, solved,
// released), call after call in one process so that both see the same machine; one warm-up round.
// extra: rungcut, engine, median of the per-round ratios, six phases, three engine parts (medians).
void measure_paired(const void* arg, built_hook hook, Sample& out) {
    const EndToEndArg& a = *static_cast<const EndToEndArg*>(arg);
    const LabelProblem& p = *a.p;
    Views v(p);
    // Called once, before any work. The engine runs further down get nullptr, since the start has
    // then been signalled.
    hook();
    // The column numbers are the positions in out.extra, which run_end_to_end reads by number: 0
    // to 2 for the totals and their ratio, 3 to 8 for the phases, 9 to 11 for the engine's parts.
    std::vector<std::vector<double>> col(12);
    // Round 0 is the warm-up, so there are opt.reps + 1 rounds and opt.reps of them are recorded.
    for (int r = 0; r <= opt.reps; ++r) {
        double t_rc, d[6];
        const long long e1 = call_rungcut(p, v, t_rc);
        const Run en = run_engine(*a.net, nullptr);
        const long long e2 = call_phases(p, v, d);
        // Checked before the warm-up round is dropped, so that round is verified too. It guards
        // the hand-written steps of call_phases against drifting away from what rungcut does.
        if (e1 != e2) throw debug_exception("the reduction and its phases give different energies");
        out.run.value = e1;
        if (r == 0) continue;
        // Release is included because the time of rungcut contains it as well; otherwise the ratio
        // would charge it to one side only.
        const double t_en = en.build + en.solve + en.release;
        col[0].push_back(t_rc);
        col[1].push_back(t_en);
        // Each ratio comes from two neighbouring runs, so a slow spell of the machine affects both
        // parts. For that reason the median of this column can differ from the ratio of the two
        // medians.
        col[2].push_back(t_rc / t_en);
        for (int k = 0; k < 6; ++k)
            col[3 + k].push_back(d[k]);
        col[9].push_back(en.build);
        col[10].push_back(en.solve);
        col[11].push_back(en.release);
    }
    for (int k = 0; k < 12; ++k)
        out.extra[k] = median(col[k]);
}

// One call, for its peak memory.
void measure_rungcut_once(const void* arg, built_hook hook, Sample& out) {
    // Without a warm-up or a second engine, the peak reflects a single call. The pointer is an
    // EndToEndArg here as well, although only its problem is used.
    const LabelProblem& p = *static_cast<const EndToEndArg*>(arg)->p;
    Views v(p);
    hook();
    out.run.value = call_rungcut(p, v, out.run.solve);
}

// The route without this project: one warm-up call, then the repetitions; medians of total and parts.
void measure_route(const void* arg, built_hook hook, Sample& out) {
    const LabelProblem& p = *static_cast<const EndToEndArg*>(arg)->p;
    hook();
    // Column 0 is the sum and columns 1 to 3 are its parts. The sum is formed per call before the
    // median is taken, so the three part medians need not add up to it exactly.
    std::vector<std::vector<double>> col(4);
    for (int r = 0; r <= opt.reps; ++r) {
        const RouteRun x = boost_label_route(p);
        out.run.value = energy(p, x.x);
        if (r == 0) continue;
        col[0].push_back(x.build + x.solve + x.read);
        col[1].push_back(x.build);
        col[2].push_back(x.solve);
        col[3].push_back(x.read);
    }
    // The whole route is reported as the solve time, which run_end_to_end sets against the whole
    // time of rungcut; the parts follow in extra, shifted down by one.
    out.run.solve = median(col[0]);
    for (int k = 0; k < 3; ++k)
        out.extra[k] = median(col[k + 1]);
}

void run_end_to_end() {
    std::vector<ChainCase> cases =
        opt.smoke
            ? std::vector<ChainCase>{{32, 4, false}}
            : std::vector<ChainCase>{{256, 8, false}, {256, 16, false}, {128, 32, false}, {256, 8, true}};
    emit("\n### rungcut end to end\n\n");
    emit("rungcut: int32 arrays to labelling, everything released. engine: the same network built from ready "
         "arc lists, solved and released. The two run in turn in one process after a warm-up round, as "
         "repeated "
         "calls from the platform do; rungcut / engine is the median of the per-round ratios. boost route: "
         "the "
         "chain network built by hand into a Boost adjacency_list, push-relabel, labels read from the "
         "residual "
         "graph (one warm-up call, then the repetitions). Phases of rungcut (ms): multigraph and index / "
         "sizing "
         "/ network allocation / filling / maxflow / reading the cut and releasing. Engine (ms): build / "
         "solve / "
         "release. Peak memory: one call in a fresh process.\n\n");
    emit("| problem | nodes | arc pairs | rungcut ms | engine ms | rungcut / engine | boost route ms | "
         "route / rungcut | rungcut phases ms | engine parts ms | rungcut peak MB | route peak MB | energy "
         "|\n");
    emit("|---|---:|---:|---:|---:|---:|---:|---:|---|---|---:|---:|---:|\n");
    int k = 0;
    for (const ChainCase& c : cases) {
        // As in fam_chain, the counter moves on before the filter, so the problem of a case does
        // not depend on --match.
        const int seed = 6000 + k++;
        if (!keep(chain_name(c))) continue;
        const LabelProblem p = make_denoise(c.side, c.side, c.K, c.quadratic, seed);
        const Network net = chain_network(p);
        const EndToEndArg a = {&p, &net};
        // One such measurement holds a warm-up and all repetitions, each with several solves, so
        // it needs far more room than the cap for a single solve.
        const double cap = 20 * opt.cap;
        const Sample pr = measure(measure_paired, &a, cap), ro = measure(measure_route, &a, cap);
        // Memory gets a child of its own because the paired measurement also builds the engine's
        // network and repeats the reduction, which would raise the peak.
        const Sample mem = measure(measure_rungcut_once, &a, cap);
        std::string energy_cell = fmt("%lld", pr.run.value);
        // All three measurements are needed for a full row. If one is missing the row is still
        // printed, with "FAILED" in place of the energy.
        if (pr.status != Sample::OK || ro.status != Sample::OK || mem.status != Sample::OK) {
            failed = true;
            energy_cell = "FAILED";
            std::fprintf(stderr, "end-to-end measurement on %s failed: %s%s\n", chain_name(c).c_str(),
                         pr.message, ro.message);
        } else if (pr.run.value != ro.run.value || pr.run.value != mem.run.value) {
            // The energies are compared and not the labels, since different labellings can share
            // the same minimum.
            failed = true;
            energy_cell += fmt(" (MISMATCH: route %lld)", ro.run.value);
            std::fprintf(stderr, "ENERGY MISMATCH on %s\n", chain_name(c).c_str());
        }
        // Laid out as the columns of measure_paired. In the route / rungcut column a value above 1
        // means that rungcut was faster.
        const double* q = pr.extra;
        emit(fmt(
            "| %s | %d | %d | %.1f | %.1f | %.2f | %.1f | %.1f | %.1f / %.1f / %.1f / %.1f / %.1f / %.1f | "
            "%.1f / %.1f / %.1f | %.1f | %.1f | %s |\n",
            chain_name(c).c_str(), net.n, net.pairs(), 1e3 * q[0], 1e3 * q[1], q[2], 1e3 * ro.run.solve,
            ro.run.solve / q[0], 1e3 * q[3], 1e3 * q[4], 1e3 * q[5], 1e3 * q[6], 1e3 * q[7], 1e3 * q[8],
            1e3 * q[9], 1e3 * q[10], 1e3 * q[11], mem.peak_kb / 1024.0, ro.peak_kb / 1024.0,
            energy_cell.c_str()));
    }
}

// ---------------------------------------------------------------------------------------------------
// The call from Octave against the same call in process.

bool read_ints(const std::string& path, std::vector<int>& v, size_t n) {
    // Raw ints in the machine's own byte order, as write_ints stores them. v always ends up with n
    // entries; a file that cannot be opened or is too short gives false.
    v.assign(n, 0);
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    const bool ok = std::fread(v.data(), sizeof(int), n, f) == n;
    std::fclose(f);
    return ok;
}

// The C++ side of the Octave comparison, in a process of its own like the Octave session: reads the
// problem files of dir, makes one warm-up call and then calls timed calls to rungcut; prints what
// bench/octave_call.m prints.
int repeat_from_files(const std::string& dir, int calls) {
    LabelProblem p;
    int nE = 0;
    // The order K, nV, nE must match the line that run_octave writes, because the sizes of the
    // three arrays are worked out from it.
    std::ifstream(dir + "/dims.txt") >> p.K >> p.nV >> nE;
    if (!read_ints(dir + "/E.bin", p.E, 2 * static_cast<size_t>(nE)) ||
        !read_ints(dir + "/f1.bin", p.f1, static_cast<size_t>(p.K) * p.nV) ||
        !read_ints(dir + "/f2.bin", p.f2, static_cast<size_t>(p.K) * p.K * nE)) {
        std::fprintf(stderr, "cannot read the problem in %s\n", dir.c_str());
        return 2;
    }
    Views v(p);
    std::vector<int> x;
    // Call 0 is the warm-up and prints nothing, so exactly calls lines appear; run_octave counts
    // them to tell whether the session succeeded.
    for (int c = 0; c <= calls; ++c) {
        const double t0 = now_s();
        intf y = rungcut(v.E, v.f1, v.f2);
        // Taken while y is still alive, so this time excludes the release of the result and the
        // copy into x, unlike that of call_rungcut.
        const double t = now_s() - t0;
        if (c > 0) std::printf("call_s %.9f\n", t);
        x.assign(y.begin(), y.end());
    }
    std::printf("energy %lld\n", energy(p, x));
    return 0;
}

// fclose stands on the left of the && so that the file is closed even after a short write. Its
// result counts because buffered data may fail to reach the disk only then.
bool write_ints(const std::string& path, const std::vector<int>& v) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(v.data(), sizeof(int), v.size(), f) == v.size();
    return std::fclose(f) == 0 && ok;
}

// Runs cmd, which prints one line "call_s <seconds>" per timed call (and "bare_s <seconds>" for the
// call without the gateway), "same <0|1>" and "energy <value>"; appends the times and returns the energy.
std::vector<double> tiny_call, tiny_bare;

// Everything is appended or combined, so the caller can pass the same containers for each session.
// same can only go from true to false, and -1 comes back when no energy line was seen.
// Unrecognised lines, error messages included, are gathered in output for the failure report.
long long timed_session(const std::string& cmd, std::vector<double>& times, std::vector<double>& bare,
                        bool& same, std::string& output) {
    long long energy_seen = -1;
    if (FILE* f = popen(cmd.c_str(), "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, f)) {
            double x;
            long long en;
            int k;
            if (std::sscanf(line, "call_s %lf", &x) == 1)
                times.push_back(x);
            else if (std::sscanf(line, "bare_s %lf", &x) == 1)
                bare.push_back(x);
            else if (std::sscanf(line, "tiny_call_us %lf", &x) == 1)
                tiny_call.push_back(x);
            else if (std::sscanf(line, "tiny_bare_us %lf", &x) == 1)
                tiny_bare.push_back(x);
            else if (std::sscanf(line, "same %d", &k) == 1)
                same = same && k == 1;
            else if (std::sscanf(line, "energy %lld", &en) == 1)
                energy_seen = en;
            else
                output += line;
        }
        // Waits for the program to end, so two sessions never overlap. The caller judges success
        // by the number of times received.
        pclose(f);
    }
    return energy_seen;
}

void run_octave() {
    const int side = opt.smoke ? 32 : 256, K = opt.smoke ? 4 : 16, calls = opt.smoke ? 2 : 7;
    // At least three sessions in a full run, even with --reps 1, so that the medians do not rest
    // on a single process.
    const int rounds = opt.smoke ? 1 : std::max(3, opt.reps);
    emit(fmt(
        "\n### rungcut_mex from Octave\n\n%dx%d, K=%d, L1 prior. %d rounds, each an Octave session that "
        "calls "
        "rungcut_mex and rungcut_bare_mex (the same reduction without the gateway: no argument checks, no "
        "log "
        "channel) in turn, %d timed calls each after one warm-up call, then a fresh C++ process that reads "
        "the same files and calls rungcut %d times.\n\n",
        side, side, K, rounds, calls, calls));
    const std::string mex = opt.mex_dir + "/rungcut_mex.mex", bare_dir = opt.mex_dir + "/bench";
    struct stat st;
    // Missing modules only skip the section, with a note in the report; the run does not count as
    // failed, so the benchmark works without an Octave build.
    if (stat(mex.c_str(), &st) != 0 || stat((bare_dir + "/rungcut_bare_mex.mex").c_str(), &st) != 0) {
        emit(fmt("Skipped: %s or %s/rungcut_bare_mex.mex not found (build the targets rungcut_mex and "
                 "rungcut_bare_mex).\n",
                 mex.c_str(), bare_dir.c_str()));
        return;
    }
    LabelProblem p = make_denoise(side, side, K, false, 7000);
    // mkdtemp replaces the X characters in place, which is why this is a writable array and not a
    // string constant.
    char tmpl[] = "/tmp/rungcut_bench_XXXXXX";
    const char* dir = mkdtemp(tmpl);
    if (!dir) {
        emit("Skipped: no temporary directory.\n");
        return;
    }
    const std::string d = dir;
    mkdir((d + "/log").c_str(), 0755);
    // Read back by repeat_from_files in this order. The unnamed stream is destroyed at the end of
    // the statement, so the file is complete before any session opens it.
    std::ofstream(d + "/dims.txt") << p.K << " " << p.nV << " " << p.nE() << "\n";
    if (!write_ints(d + "/E.bin", p.E) || !write_ints(d + "/f1.bin", p.f1) ||
        !write_ints(d + "/f2.bin", p.f2)) {
        emit("Skipped: could not write the problem files.\n");
        return;
    }
    // The session runs inside the temporary directory. Its error stream is merged into its output,
    // so that messages from Octave reach timed_session and can be shown if the timings are
    // missing.
    const std::string octave_cmd = fmt(
        "cd '%s' && '%s' --no-gui --quiet --norc --eval \"addpath('%s'); octave_call('%s', '%s', '%s', %d)\" "
        "2>&1",
        d.c_str(), opt.octave.c_str(), opt.script_dir.c_str(), d.c_str(), opt.mex_dir.c_str(),
        bare_dir.c_str(), calls);
    // readlink does not terminate the text, hence the byte kept free and the zero written after
    // it. A failure returns -1 and leaves an empty path.
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    self[n > 0 ? n : 0] = 0;
    // The same program is started again in the mode that main handles first. With exactly these
    // three arguments it goes straight to repeat_from_files.
    const std::string cpp_cmd =
        fmt("cd '%s' && '%s' --repeat-from '%s' %d 2>&1", d.c_str(), self, d.c_str(), calls);
    // unused takes the place of the bare times for the C++ process, which prints none.
    std::vector<double> oct, bare, cpp, unused;
    std::string output;
    bool ok = true, same = true;
    long long energy_octave = -1, energy_cpp = -1;
    for (int r = 0; r < rounds && ok; ++r) {
        // The sizes before the round let the check below demand exactly calls new entries from
        // each source. With 7 calls, oct must grow from 7 to 14 in the second round; the first
        // incomplete round ends the loop.
        const size_t o = oct.size(), b = bare.size(), c = cpp.size();
        energy_octave = timed_session(octave_cmd, oct, bare, same, output);
        energy_cpp = timed_session(cpp_cmd, cpp, unused, same, output);
        ok = oct.size() == o + calls && bare.size() == b + calls && cpp.size() == c + calls;
    }
    // Done before the results are judged, so the directory is removed after both a good and a
    // failed series.
    std::system(fmt("rm -rf '%s'", d.c_str()).c_str());
    if (!ok) {
        emit("Failed: the Octave session or the C++ process gave no timings.\n");
        std::fprintf(stderr, "output:\n%s\n", output.c_str());
        failed = true;
        return;
    }
    // The energies are those of the last round, while same covers all of them. The timing table
    // still follows a mismatch, but the run is marked as failed.
    if (energy_octave != energy_cpp || !same) {
        emit(fmt("MISMATCH: energy %lld from Octave, %lld in C++; the two modules %s.\n", energy_octave,
                 energy_cpp, same ? "agree" : "disagree"));
        failed = true;
    }
    // Call i with the gateway is paired with call i without it, which ran next to it in the same
    // session. The equal lengths are ensured by the count check in the loop.
    std::vector<double> diff;
    for (size_t i = 0; i < oct.size(); ++i)
        diff.push_back(oct[i] - bare[i]);
    auto row = [&](const char* name, const std::vector<double>& t) {
        emit(fmt("| %s | %.2f | %.2f |\n", name, 1e3 * median(t),
                 1e3 * *std::min_element(t.begin(), t.end())));
    };
    emit("| | median ms | min ms |\n|---|---:|---:|\n");
    row("rungcut_mex from Octave", oct);
    row("rungcut_bare_mex from Octave", bare);
    row("rungcut in a C++ process", cpp);
    // The share is taken of the bare call: a median difference of 0.5 ms on a bare median of 50 ms
    // prints as 1 %.
    const double md = median(diff), mb = median(bare);
    emit(fmt("\nGateway overhead (rungcut_mex minus rungcut_bare_mex, call by call): median %.2f ms, %.2f %% "
             "of the "
             "call; against the C++ process (medians): %.2f ms, %.2f %%.\n",
             1e3 * md, 100.0 * md / mb, 1e3 * (median(oct) - median(cpp)),
             100.0 * (median(oct) - median(cpp)) / median(cpp)));
    // These figures are in microseconds and the bare median is in seconds, so 1e-4 combines the
    // factor 1e-6 with the 100 for percent: 20 us on a call of 0.05 s gives 0.04 %.
    if (!tiny_call.empty() && !tiny_bare.empty())
        emit(fmt(
            "Fixed cost of a call (two vertices, mean of 2000 calls, median over the sessions): rungcut_mex "
            "%.1f us, rungcut_bare_mex %.1f us; the gateway's own share %.1f us = %.4f %% of the median call "
            "above.\n",
            median(tiny_call), median(tiny_bare), median(tiny_call) - median(tiny_bare),
            1e-4 * (median(tiny_call) - median(tiny_bare)) / median(bare)));
}


// ---------------------------------------------------------------------------------------------------
// The two engines A/B: the two-tree engine (tgraph) and the breadth-first excess engine (BfsGraph) on the
// same network, solve after solve in one child process, the order alternating from round to round, so
// that both see the same machine; the flow values must agree.

struct AbArg {
    // The two flags choose which engines run, so one measurement function serves both the
    // alternating case and a child with a single engine. At least one flag must be set for the
    // sample to mean anything.
    const Network* net;
    int rounds;
    bool old_engine, bfs_engine;
};

// extra: minimum and median solve of the two-tree engine, of the bfs engine, median of the per-round
// ratios, the bfs engine's bytes.
void measure_ab(const void* arg, built_hook hook, Sample& out) {
    const AbArg& a = *static_cast<const AbArg*>(arg);
    hook();
    // Only the engines that will be measured are warmed up, and their results are dropped. Larger
    // networks go straight into the first timed round.
    if (a.net->n <= WARM_UP_NODES) {
        if (a.old_engine) run_engine(*a.net, nullptr);
        if (a.bfs_engine) run_bfs(*a.net, nullptr);
    }
    std::vector<double> t_old, t_bfs, ratio;
    for (int r = 0; r < a.rounds; ++r) {
        // An engine that is switched off leaves its Run untouched, so every later use is guarded
        // by its flag.
        Run o, b;
        if (r % 2 == 0) {
            if (a.old_engine) o = run_engine(*a.net, nullptr);
            if (a.bfs_engine) b = run_bfs(*a.net, nullptr);
        } else {
            if (a.bfs_engine) b = run_bfs(*a.net, nullptr);
            if (a.old_engine) o = run_engine(*a.net, nullptr);
        }
        // Thrown before the round is recorded. It ends the measurement, so a table row cannot come
        // from engines that disagree.
        if (a.old_engine && a.bfs_engine && o.value != b.value)
            throw debug_exception(txt::String::Format("flow values differ: two-tree %lld, bfs %lld", o.value,
                                                      b.value));
        out.run.value = a.old_engine ? o.value : b.value;
        if (a.old_engine) t_old.push_back(o.solve);
        // The byte count is overwritten in each round, so the last one is reported.
        if (a.bfs_engine) t_bfs.push_back(b.solve), out.extra[5] = b.bytes;
        if (a.old_engine && a.bfs_engine) ratio.push_back(o.solve / b.solve);
    }
    // min_element on an empty range returns its end, which must not be read. NAN marks the columns
    // of an engine that did not run.
    auto lo = [](const std::vector<double>& v) { return v.empty() ? NAN : *std::min_element(v.begin(), v.end()); };
    out.extra[0] = lo(t_old);
    out.extra[1] = median(t_old);
    out.extra[2] = lo(t_bfs);
    out.extra[3] = median(t_bfs);
    out.extra[4] = median(ratio);
}

// Two vertices joined both ways by K x K quadratic tables, unary costs uniform in 0..10^6.
LabelProblem make_dense_pair(int K, std::uint64_t seed) {
    Rng rng(seed);
    LabelProblem p;
    p.K = K;
    p.nV = 2;
    // The two directed edges 0 to 1 and 1 to 0 each have a full table in f2, so the joint cost of
    // labels a and b is 2 (a - b)^2.
    p.E = {0, 1, 1, 0};
    p.f1.resize(2 * static_cast<size_t>(K));
    for (int& q : p.f1)
        q = rng.uniform(0, 1000000);
    p.f2.resize(2 * static_cast<size_t>(K) * K);
    for (int a = 0; a < K; ++a)
        for (int b = 0; b < K; ++b) {
            // The second table starts at K * K and has the label of vertex 1 as its first index,
            // because its edge runs the other way. The cast makes the products size_t, so they
            // cannot overflow int for a large K.
            p.f2[a + static_cast<size_t>(K) * b] = (a - b) * (a - b);
            p.f2[static_cast<size_t>(K) * K + b + static_cast<size_t>(K) * a] = (a - b) * (a - b);
        }
    return p;
}

// make is called with x and y; the families without a label count ignore y.
struct AbCase {
    std::string name;
    Network (*make)(int, int);
    int x, y;
    double old_cap; // 0: the two engines alternate; otherwise the two-tree engine runs once, capped
};

// The unused second parameter gives all these makers one signature, so they fit the pointer in
// AbCase.
Network ab_rand(int s, int) { return make_rand(s, s, 1000 + s); }
Network ab_seg(int s, int) { return make_seg(s, s, 2000 + s); }
Network ab_vol(int s, int) { return make_vol(s, 3000 + s); }
Network ab_stress(int s, int) { return make_stress(s, s, 4000 + s); }
// Side and K both enter the seed, so each combination in the table has its own noise: K = 8 with
// side 256 gives 5100 + 8 + 256 = 5364.
Network ab_l1(int s, int K) { return chain_network(make_denoise(s, s, K, false, 5100 + K + s)); }
Network ab_quad(int s, int K) { return chain_network(make_denoise(s, s, K, true, 5200 + K + s)); }
// Here the first parameter is the label count, since the network has no image side.
Network ab_dense(int K, int) { return chain_network(make_dense_pair(K, 8000)); }

void run_ab() {
    std::vector<AbCase> cases;
    if (opt.smoke) {
        cases = {{"rand 64x64", ab_rand, 64, 0, 0},       {"L1 K=4 32x32", ab_l1, 32, 4, 0},
                 {"quad K=4 24x24", ab_quad, 24, 4, 0},   {"stress 64x64", ab_stress, 64, 0, 0},
                 {"dense K=20", ab_dense, 20, 0, 0}};
    } else {
        cases = {{"rand 512x512", ab_rand, 512, 0, 0},     {"rand 1024x1024", ab_rand, 1024, 0, 0},
                 {"seg 512x512", ab_seg, 512, 0, 0},       {"seg 1024x1024", ab_seg, 1024, 0, 0},
                 {"vol 64^3", ab_vol, 64, 0, 0},           {"vol 128^3", ab_vol, 128, 0, 0},
                 {"L1 K=8 256x256", ab_l1, 256, 8, 0},     {"L1 K=8 512x512", ab_l1, 512, 8, 0},
                 {"L1 K=16 256x256", ab_l1, 256, 16, 0},   {"L1 K=16 512x512", ab_l1, 512, 16, 0},
                 {"L1 K=32 256x256", ab_l1, 256, 32, 0},   {"L1 K=32 512x512", ab_l1, 512, 32, 0},
                 {"quad K=8 256x256", ab_quad, 256, 8, 0}, {"quad K=16 128x128", ab_quad, 128, 16, 0},
                 {"stress 256x256", ab_stress, 256, 0, 0}, {"stress 512x512", ab_stress, 512, 0, 0},
                 {"dense K=500", ab_dense, 500, 0, 120},   {"dense K=1000", ab_dense, 1000, 0, 600}};
    }
    // At least five rounds, even in a smoke run, where parse has set reps to 1: the order
    // alternates and a minimum needs several tries.
    const int rounds = std::max(5, opt.reps);
    emit(fmt("\n### The two engines A/B\n\nThe two-tree engine and the breadth-first excess engine on the "
             "identical network, in one child process, %d rounds, the order alternating from round to round "
             "(networks of at most %d nodes are solved once untimed first); solve times in ms. ratio = "
             "two-tree / bfs: of the minima, and the median of the per-round ratios. \"dense\": two vertices "
             "joined both ways by K x K quadratic tables, unary costs uniform in 0..10^6; there the two-tree "
             "engine runs once in a child of its own under the cap given. bfs B/node: the bfs engine's own "
             "arrays per network node.\n\n",
             rounds, WARM_UP_NODES));
    emit("| instance | nodes | arc pairs | two-tree min ms | two-tree median ms | bfs min ms | bfs median ms | "
         "ratio of minima | median ratio | bfs B/node | flow |\n");
    emit("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    // Node count with the two minimum times for each stress case, kept for the growth line after
    // the loop.
    std::vector<std::pair<int, std::pair<double, double>>> stress;
    for (const AbCase& c : cases) {
        if (!keep(c.name)) continue;
        const Network net = c.make(c.x, c.y);
        double o_min, o_med, b_min, b_med, med_ratio = NAN, bytes;
        long long value;
        std::string cap_note;
        bool ok = true;
        if (c.old_cap == 0) {
            const AbArg a = {&net, rounds, true, true};
            // Both engines run for all rounds in this one child, which explains the large multiple
            // of the cap.
            const Sample x = measure(measure_ab, &a, 60 * opt.cap);
            ok = x.status == Sample::OK;
            if (!ok) std::fprintf(stderr, "A/B on %s failed: %s\n", c.name.c_str(), x.message);
            o_min = x.extra[0], o_med = x.extra[1], b_min = x.extra[2], b_med = x.extra[3];
            med_ratio = x.extra[4], bytes = x.extra[5], value = x.run.value;
        } else {
            // With a capped case the engines get separate children, so that stopping the two-tree
            // engine does not lose the bfs times. The two-tree engine then has one round and no
            // per-round ratio exists.
            const AbArg b = {&net, rounds, false, true}, o = {&net, 1, true, false};
            const Sample xb = measure(measure_ab, &b, 60 * opt.cap);
            const Sample xo = measure(measure_ab, &o, c.old_cap);
            // A stop at the cap is an expected result for the two-tree engine here, so only its
            // failure counts, while the bfs engine must finish.
            ok = xb.status == Sample::OK && xo.status != Sample::FAILED;
            b_min = xb.extra[2], b_med = xb.extra[3], bytes = xb.extra[5], value = xb.run.value;
            if (xo.status == Sample::TIMEOUT) {
                o_min = o_med = NAN;
                cap_note = fmt("> %.0f s", c.old_cap);
            } else {
                o_min = xo.extra[0], o_med = xo.extra[1];
                // In separate children measure_ab cannot compare the engines itself, so the flow
                // values are compared here.
                if (xo.run.value != value) {
                    ok = false;
                    std::fprintf(stderr, "FLOW MISMATCH on %s: two-tree %lld, bfs %lld\n", c.name.c_str(),
                                 xo.run.value, value);
                }
            }
        }
        if (!ok) failed = true;
        const std::string old_min = cap_note.empty() ? fmt("%.1f", 1e3 * o_min) : cap_note;
        const std::string old_med = cap_note.empty() ? fmt("%.1f", 1e3 * o_med) : cap_note;
        // After a stop the cap replaces the unknown time and gives a lower bound: a cap of 120 s
        // and a bfs minimum of 0.5 s print "> 240".
        const std::string ratio =
            cap_note.empty() ? fmt("%.2f", o_min / b_min) : fmt("> %.0f", c.old_cap / b_min);
        // The temporary strings behind c_str() live until the end of this full expression, so they
        // must not be moved into pointers set up earlier.
        emit(fmt("| %s | %d | %d | %s | %s | %.1f | %.1f | %s | %s | %.1f | %s |\n", c.name.c_str(), net.n,
                 net.pairs(), old_min.c_str(), old_med.c_str(), 1e3 * b_min, 1e3 * b_med, ratio.c_str(),
                 std::isnan(med_ratio) ? "-" : fmt("%.2f", med_ratio).c_str(), bytes / net.n,
                 ok ? fmt("%lld", value).c_str() : "FAILED"));
        // Recognised by the maker function, so the wording of the name does not matter.
        if (c.make == ab_stress) stress.push_back({net.n, {o_min, b_min}});
    }
    // Both sizes are needed, so there is no line in a smoke run or when --match leaves one out.
    // With two points the exponent is a plain quotient of logarithms: four times the nodes in
    // eight times the time gives 1.5.
    if (stress.size() == 2) {
        const double k = std::log(static_cast<double>(stress[1].first) / stress[0].first);
        emit(fmt("\nstress %d to %d nodes: solve time grows as nodes^%.2f (two-tree) and nodes^%.2f (bfs).\n",
                 stress[0].first, stress[1].first, std::log(stress[1].second.first / stress[0].second.first) / k,
                 std::log(stress[1].second.second / stress[0].second.second) / k));
    }
}

// ---------------------------------------------------------------------------------------------------

void memory_table(const std::vector<std::vector<FamilyRow>>& all) {
    // Taken from the types themselves, so the expected figures follow any change to the engine's
    // records.
    const size_t node_b = sizeof(tgraph::node), arc_b = sizeof(tgraph::arc);
    emit(
        fmt("\n### Peak resident memory\n\nPeak resident memory of each solve above the level at its start "
            "(graph "
            "construction included), in MB. Engine records: node %zu bytes, arc %zu bytes (an arc pair %zu). "
            "Expected engine memory = nodes * %zu + 2 * arc pairs * %zu.\n\n",
            node_b, arc_b, 2 * arc_b, node_b, arc_b));
    emit("| instance | engine MB | expected MB | engine / expected | engine B/node | engine B/arc | "
         "boost-csr MB | "
         "boost-list MB | lemon MB | igraph MB |\n");
    emit("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    // A solver that was skipped, stopped or failed shows "-", since its peak would not describe a
    // whole solve.
    auto mb = [](const Result& r) {
        return r.ran && r.status == Sample::OK ? fmt("%.1f", r.peak_kb / 1024.0) : std::string("-");
    };
    for (const auto& fam : all)
        for (const FamilyRow& r : fam) {
            const Result& E = r.r[ENGINE];
            // An arc pair is stored as two arcs, hence the factor 2. The result is in bytes, like
            // got below, which is converted from kilobytes.
            const double expected = static_cast<double>(r.nodes) * node_b + 2.0 * r.pairs * arc_b;
            const double got = 1024.0 * E.peak_kb;
            // Both per-node and per-arc columns divide the whole peak, so they are two readings of
            // the same memory and do not add up. A network without pairs prints 0 per arc instead
            // of dividing by zero.
            emit(fmt("| %s | %s | %.1f | %.2f | %.1f | %.1f | %s | %s | %s | %s |\n", r.name.c_str(),
                     mb(E).c_str(), expected / 1048576.0, got / expected, got / r.nodes,
                     r.pairs ? got / (2.0 * r.pairs) : 0.0, mb(r.r[BOOST_CSR]).c_str(),
                     mb(r.r[BOOST_LIST]).c_str(), mb(r.r[LEMON]).c_str(), mb(r.r[IGRAPH]).c_str()));
        }
}

void parse(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Moves i on to the value, so the loop does not read it again as an option. It must be
        // called exactly once, in the branch of an option that takes a value; if none follows, the
        // program ends with status 2.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "missing value after %s\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--reps")
            opt.reps = std::max(1, std::atoi(value().c_str()));
        else if (a == "--cap")
            opt.cap = std::atof(value().c_str());
        else if (a == "--out")
            opt.out = value();
        else if (a == "--smoke")
            opt.smoke = true;
        else if (a == "--only")
            opt.only = value();
        else if (a == "--octave")
            opt.octave = value();
        else if (a == "--mex-dir")
            opt.mex_dir = value();
        else if (a == "--script-dir")
            opt.script_dir = value();
        else if (a == "--no-octave")
            opt.octave_enabled = false;
        else if (a == "--solvers")
            opt.solvers = value();
        else if (a == "--match")
            opt.match = value();
        else if (a == "--inproc")
            opt.inproc = true;
        else {
            std::fprintf(stderr, "unknown argument %s\n", a.c_str());
            std::exit(2);
        }
    }
    // Applied after the loop, so --smoke wins over --reps in whichever order they are given.
    if (opt.smoke) opt.reps = 1;
}

} // namespace

int main(int argc, char** argv) {
    // Tested before anything else because this mode prints plain result lines for timed_session:
    // no report header may precede them, and parse would reject the option.
    if (argc == 4 && std::string(argv[1]) == "--repeat-from")
        return repeat_from_files(argv[2], std::atoi(argv[3]));
    // igraph pulls in a threaded BLAS whose idle threads would spin next to the measurements; it reads
    // its thread count when it is loaded, so the program starts again with one thread.
    if (!std::getenv("OPENBLAS_NUM_THREADS")) {
        // Setting the variable also stops the restart from repeating, because the new process
        // finds it present. A value chosen by the user skips this block and is kept.
        setenv("OPENBLAS_NUM_THREADS", "1", 1);
        setenv("OMP_NUM_THREADS", "1", 1);
        char self[4096];
        const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        if (n > 0) {
            self[n] = 0;
            // Returns only on failure, in which case the program carries on in this process; the
            // same holds when the path could not be read. argv is passed unchanged, so the options
            // survive the restart.
            execv(self, argv);
        }
    }
    parse(argc, argv);
    const double t0 = now_s();
    utsname un;
    uname(&un);
    const std::time_t now = std::time(nullptr);
    char date[64];
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M UTC", std::gmtime(&now));
    emit(fmt("# Maximum-flow benchmark\n\n- date: %s\n- machine: %s, %ld cores, %s %s\n- compiler: %s\n- "
             "flags: %s\n"
             "- load average at start: %s\n- repetitions: %d (medians), time cap per solve: %.0f s\n",
             date, cpu_model().c_str(), sysconf(_SC_NPROCESSORS_ONLN), un.sysname, un.release, __VERSION__,
             RUNGCUT_BENCH_FLAGS, load_average().c_str(), opt.reps, opt.cap));
    emit(fmt(
        "\nSolve times in ms (graph construction excluded); ratios are peer / engine. Peers: Boost "
        "push-relabel "
        "on a compressed_sparse_row_graph (boost-csr) and on an adjacency_list (boost-list), LEMON Preflow "
        "(first phase, which yields the flow value), igraph_maxflow (value only). \"> cap\": stopped at the "
        "cap (the engine's cap is three times the peers'); larger instances of the family are then not tried "
        "for that solver. \"*\": boost-list, LEMON or igraph took over 1 s and was run once (boost-csr, the "
        "faster Boost set-up, is always repeated). Every solve runs in a fresh child process; networks of "
        "at most %d nodes are solved there once untimed before the measured solve.\n",
        WARM_UP_NODES));
    std::vector<std::vector<FamilyRow>> all;
    std::vector<std::pair<std::string, double>> took;
    // Takes both lambdas and plain functions. The time noted for a section includes generating its
    // networks, and a section left out by --only does not appear in the closing line.
    auto section = [&](const char* name, auto run) {
        if (!wanted(name)) return;
        const double s0 = now_s();
        run();
        took.emplace_back(name, now_s() - s0);
    };
    section("rand", [&] {
        all.push_back(run_family("rand: 2-D 4-connected, random capacities", fam_rand, opt.cap));
    });
    section("seg", [&] { all.push_back(run_family("seg: 2-D 8-connected segmentation", fam_seg, opt.cap)); });
    section("vol", [&] { all.push_back(run_family("vol: 3-D 6-connected segmentation", fam_vol, opt.cap)); });
    section("chain", [&] {
        all.push_back(run_family("chain: label-chain networks of rungcut (denoising)", fam_chain, opt.cap));
    });
    section("stress", [&] {
        all.push_back(run_family("stress: 2-D 4-connected, pairwise weights far above the data term",
                                 fam_stress, opt.cap));
    });
    // Comes after the five solver families because it uses their rows; end to end and A/B results
    // are not part of it.
    memory_table(all);
    section("e2e", run_end_to_end);
    section("ab", run_ab);
    if (opt.octave_enabled) section("octave", run_octave);
    std::string times;
    for (const auto& t : took)
        times += fmt(" %s %.0f s;", t.first.c_str(), t.second);
    // times has the form " rand 12 s; seg 30 s;", and the substr call drops the leading blank and
    // the last semicolon. It is guarded because size() - 2 would wrap around for an empty string.
    emit(fmt("\nLoad average at the end: %s. Total run time %.0f s (%s).%s\n", load_average().c_str(),
             now_s() - t0, times.empty() ? "" : times.substr(1, times.size() - 2).c_str(),
             failed ? " THE RUN FAILED (see the mismatches above)." : ""));
    // Written last, so the file holds the closing line too.
    if (!opt.out.empty()) {
        std::ofstream f(opt.out);
        f << report;
    }
    return failed ? 1 : 0;
}
