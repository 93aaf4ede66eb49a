// MEX gateway: x = rungcut_mex(E, f1, f2) returns the lower-cut labelling of a multi-label energy. f1 is a
// K x nV matrix of unary costs or a cell {D, y}, {D, y, s} (costs by offset from an observation) or {F, idx}
// (costs by column); f2 is a K x K x nE stack of tables, one K x K table or a vector p of 2K - 1 costs of the
// label offset for every edge, the last two scaled per edge by the weights of an optional fourth argument w;
// [x, en] also returns the minimal energy.

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <thread>

#include "code/debug/logs.h"
#include "code/debug/interrupt.h"
#include "code/maxflow/rungcut.h"
#include "code/mex/error_ids.h"
#include "code/mex/host_interrupt.h"
#include "code/mex/mexargs.h"
#include "code/streams/xstring.h"

namespace {

const char* const USAGE_INPUT =
    "Input: int32 E[2:n_edges], int32 f1[K:n_verticies], int32 f2[K:K:n_edges].\n";
const char* const USAGE_OUTPUT = "Output: int32 x[n_verticies] is a lower cut.";

// The outcome of a call: no text on success, otherwise the error's identifier and text.
struct call_error {
    const char* id = nullptr;
    std::string text;
};

call_error fail(const char* id, std::string text) {
    call_error r;
    r.id = id;
    r.text = std::move(text);
    return r;
}

// The unary costs of the second argument: a matrix f1 (its class checked already) or a cell. On success f1
// describes them and source names where K comes from, for the messages.
std::string read_unary(const mxArray* A, unary_terms& f1, const char*& source);

// The checks after the classes: vertex ids, extents and weights, in the order the messages are listed.
// g is the view of the third argument (a 2-d table has a third extent of 1), P the argument itself and W
// the view of the weights. On success f2 describes the pairwise tables.
std::string check_sizes(const mexargs::mextype<int, 2>::DataSet& E, int nV, int K, const char* source,
                        const mxArray* P, const mexargs::mextype<int, 3>::DataSet& g,
                        const mexargs::mextype<int, 2>::DataSet* W, pair_tables& f2);

// The whole call. Every object of the call lives in here, so that all of them are gone (the log file
// closed, the labelling's memory returned, the interrupt query removed) before mexFunction raises an
// error.
call_error run_call(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

// Leaves debug::stream without a target when the call ends, so that nothing can write through it into
// the destroyed per-call channel before the next call attaches a new one.
struct detach_at_return {
    ~detach_at_return() { debug::stream.detach(); }
};

} // namespace

/// \brief Checks count, class and number of dimensions of the arguments: E, f1 (unless it is a cell, whose
/// checks come later) and a stack of tables g (3-d) or one table or offset vector (2-d), and with a fourth
/// argument the weights w of a single table.
/// \return the text of the first failing check, empty when all pass.
std::string maxflow_check_ars(int nrhs, const mxArray** prhs) {
    if (nrhs != 3 && nrhs != 4) return "3 input arguments expected";
    if (!mxIsInt32(prhs[0])) return "E must be int32";
    if (mxGetNumberOfDimensions(prhs[0]) != 2) return "E must be 2d";
    if (!mxIsCell(prhs[1])) {
        if (!mxIsInt32(prhs[1])) return "q must be int32";
        if (mxGetNumberOfDimensions(prhs[1]) != 2) return "q must be 2d";
    }
    if (!mxIsInt32(prhs[2])) return "g must be int32";
    const auto gdims = mxGetNumberOfDimensions(prhs[2]);
    if (gdims != 3 && gdims != 2) return "g must be 3d";
    if (nrhs == 4) {
        if (gdims == 3) return "w cannot be given with a 3d g: w scales one K x K table g";
        if (!mxIsInt32(prhs[3])) return "w must be int32";
        if (mxGetNumberOfDimensions(prhs[3]) != 2 || (mxGetM(prhs[3]) > 1 && mxGetN(prhs[3]) > 1))
            return "w must be a vector";
    }
    return std::string();
}

namespace {

// A vector of more than one element, of any number of dimensions.
bool is_vector(const mxArray* A) {
    const mwSize n = mxGetNumberOfDimensions(A);
    const mwSize* d = mxGetDimensions(A);
    mwSize longer = 0;
    for (mwSize k = 0; k < n; ++k)
        if (d[k] != 1) {
            if (longer) return false;
            longer = d[k];
        }
    return longer > 1;
}

// The element count of A, which must fit an int, and its int32 data.
const int* int32_elements(const mxArray* A, long long& n) {
    n = static_cast<long long>(mxGetNumberOfElements(A));
    if (n > INT_MAX)
        throw debug_exception("array has more elements than the 32-bit int range of this module allows");
    return static_cast<const int*>(mxGetData(A));
}

std::string read_unary(const mxArray* A, unary_terms& f1, const char*& source) {
    if (!mxIsCell(A)) {
        f1 = mexargs::dataset<int, 2>(A);
        source = "rows of f1";
        return std::string();
    }
    const long long n = static_cast<long long>(mxGetNumberOfElements(A));
    if (n != 2 && n != 3)
        return txt::String::Format("f1 as a cell must be {D, y}, {D, y, s} or {F, idx}; it has %lli elements", n);
    const mxArray* a = mxGetCell(A, 0);
    const mxArray* b = mxGetCell(A, 1);
    const mxArray* c = n == 3 ? mxGetCell(A, 2) : nullptr;
    auto is_int32 = [](const mxArray* x) { return x && mxIsInt32(x); };
    long long na = 0, nb = 0, nc = 0;

    // {F, idx}: a first element of two rows and two columns or more; anything else is {D, y}.
    if (n == 2 && a && mxGetM(a) >= 2 && mxGetNumberOfElements(a) / mxGetM(a) >= 2) {
        if (!is_int32(a)) return "F must be int32";
        if (mxGetNumberOfDimensions(a) != 2) return "F must be a K x M matrix: K labels, M columns";
        if (!is_int32(b)) return "idx must be int32";
        const int* F = int32_elements(a, na);
        const int* idx = int32_elements(b, nb);
        const int K = static_cast<int>(mxGetM(a)), M = static_cast<int>(na / K);
        for (long long k = 0; k < nb; ++k)
            if (idx[k] < 0 || idx[k] >= M)
                return txt::String::Format("idx(%lli) = %i is outside the columns 0..M-1 = 0..%i of F (%i x %i)",
                                           k + 1, idx[k], M - 1, K, M);
        f1 = unary_terms::by_column(F, K, M, idx, static_cast<int>(nb));
        source = "rows of F";
        return std::string();
    }
    if (!is_int32(a)) return "D must be int32";
    const int* D = int32_elements(a, na);
    if (na > 1 && !is_vector(a)) {
        // Named by its extents: a count alone may be odd. A table in a cell of three reads as D, since
        // {F, idx} takes no weights.
        std::string ext;
        for (mwSize k = 0; k < mxGetNumberOfDimensions(a); ++k)
            ext += (k ? " x " : "") + std::to_string(mxGetDimensions(a)[k]);
        return "D must be a vector of 2K - 1 costs; it is " + ext +
               (n == 3 && mxGetNumberOfDimensions(a) == 2 ? " (a K x M table F goes in {F, idx}, without s)"
                                                          : "");
    }
    if (na % 2 == 0)
        return txt::String::Format("D must be a vector of 2K - 1 costs, an odd number; it has %lli elements", na);
    if (!is_int32(b)) return "y must be int32";
    // An unset third element is not an absent s.
    if (n == 3 && !is_int32(c)) return "s must be int32";
    const int* y = int32_elements(b, nb);
    const int* s = c ? int32_elements(c, nc) : nullptr;
    if (c && nc != nb) return txt::String::Format("s has %lli elements but y has %lli: one weight per vertex", nc, nb);
    const int K = static_cast<int>((na + 1) / 2);
    for (long long k = 0; k < nb; ++k)
        if (y[k] < 0 || y[k] >= K)
            return txt::String::Format("y(%lli) = %i is outside the labels 0..K-1 = 0..%i (K = %i from the %lli "
                                       "elements of D)",
                                       k + 1, y[k], K - 1, K, na);
    for (long long k = 0; k < nc; ++k)
        if (s[k] < 0) return txt::String::Format("s(%lli) = %i is negative: the weights must be 0 or more", k + 1, s[k]);
    f1 = unary_terms::by_offset(D, K, y, s, static_cast<int>(nb));
    source = "labels of D";
    return std::string();
}

std::string check_sizes(const mexargs::mextype<int, 2>::DataSet& E, int nV, int K, const char* source,
                        const mxArray* P, const mexargs::mextype<int, 3>::DataSet& g,
                        const mexargs::mextype<int, 2>::DataSet* W, pair_tables& f2) {
    const bool stack = mxGetNumberOfDimensions(P) == 3;
    const int rows = E.size()[0], nE = E.size()[1];

    // Vertex ids, every element of every row. Neither the message for a negative id nor the maximum
    // depends on the order of the visit, so the table is read in memory order: one pass, and no
    // walk over millions of rows of a table without columns.
    const int* e = E.getBuffer().begin();
    const long long n = static_cast<long long>(rows) * nE;
    int vmax = 0;
    for (long long k = 0; k < n; ++k) {
        const int id = e[k];
        if (id < 0) return "Negative vertex index in E";
        if (id > vmax) vmax = id;
    }
    if (stack) {
        if (nE != g.size()[2]) return "f2 has wrong number of edges";
        if (g.size()[0] != K || g.size()[1] != K) {
            // A compact data term says where its K comes from; the dense one keeps its short text.
            if (std::strcmp(source, "rows of f1") == 0) return "f2(:,:,i) must be K x K";
            return txt::String::Format("f2(:,:,i) must be K x K with K = %i %s; f2 is %i x %i x %i", K,
                                       source, g.size()[0], g.size()[1], g.size()[2]);
        }
        f2 = pair_tables::stack(g);
    } else {
        // One table, or p: name it and its sizes, and point at the usual cause of a wrong T, a transposed
        // f1.
        const int tr = g.size()[0], tc = g.size()[1];
        const long long np = static_cast<long long>(tr) * tc;
        // An empty argument is a table of no labels whatever its shape, never a p.
        const bool offset = np > 0 && is_vector(P);
        if (offset && np != 2LL * K - 1)
            return txt::String::Format("p has %lli elements but must have 2K - 1 = %lli for the K = %i %s", np,
                                       2LL * K - 1, K, source);
        if (!offset && (tr != K || tc != K))
            return txt::String::Format("T must be K x K with K = %i %s; T is %i x %i", K, source, tr, tc) +
                   (tr == tc && tr == nV && std::strcmp(source, "rows of f1") == 0 ? " (is f1 transposed?)" : "");
        const int* w = nullptr;
        if (W) {
            const long long nw = static_cast<long long>(W->size()[0]) * W->size()[1];
            if (nw != nE)
                return txt::String::Format("w has %lli weights but E has %i edges (columns)", nw, nE) +
                       (nE == 2 && rows == nw ? " (is E transposed? E must be 2 x nE)" : "");
            w = W->getBuffer().begin();
            for (int k = 0; k < nE; ++k)
                if (w[k] < 0) return txt::String::Format("Negative weight in w at edge %i", k);
        }
        f2 = offset ? pair_tables::by_offset(g.getBuffer().begin(), K, w)
                    : pair_tables::shared(g.getBuffer().begin(), K, w);
    }
    if (vmax >= nV) return "Maximal vertex index in E exeeds size of f1";
    // The reduction reads two rows per edge and needs at least one label.
    if (rows < 2 && nE > 0) return "E must have 2 rows: the first and the second vertex of each edge";
    if (K == 0) return "f1 must have at least one row: one cost per label";
    return std::string();
}

// The identifier of an exception below the gateway: by its message, the standard out-of-memory one by type.
const char* exception_id(const std::exception& ex) {
    return dynamic_cast<const std::bad_alloc*>(&ex) ? mexargs::ID_OUT_OF_MEMORY : mexargs::failure_id(ex.what());
}

// Most threads a call may use; more would only add the cost of starting them.
const int MAX_THREADS = 1024;

// The thread count of the call: RUNGCUT_THREADS, read at each call (unset or empty: the machine's hardware
// threads). Returns the error text when the variable holds anything but an integer from 1 to MAX_THREADS.
std::string thread_count(int& threads) {
    const char* v = std::getenv("RUNGCUT_THREADS");
    if (!v || !*v) {
        const unsigned hw = std::thread::hardware_concurrency();
        threads = hw == 0 ? 1 : static_cast<int>(std::min<unsigned>(hw, MAX_THREADS));
        return std::string();
    }
    long long n = 0;
    const char* c = v;
    while (*c >= '0' && *c <= '9' && n <= MAX_THREADS)
        n = 10 * n + (*c++ - '0');
    if (*c || n < 1 || n > MAX_THREADS)
        return txt::String::Format("RUNGCUT_THREADS must be a positive integer of at most %i; it is \"%.40s\"",
                                   MAX_THREADS, v);
    threads = static_cast<int>(n);
    return std::string();
}

// A failure of the reduction or of the output step: the reason in the window, then the error.
call_error reduction_failure(const char* id, const char* reason) {
    mexPrintf("exception %s", reason);
    return fail(id, "\nterminated.");
}

call_error run_call(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    mexargs::MexLogStream log("log/output.txt", true);
    debug::stream.attach(&log, false);
    detach_at_return detach;

    std::string err = maxflow_check_ars(nrhs, prhs);
    if (!err.empty())
        return fail(mexargs::ID_ARGUMENT,
                    "maxflow::mex::maxflow(E,q,g)::input error:\n" + err + ".\n" + USAGE_INPUT + USAGE_OUTPUT);

    try {
        mexargs::mextype<int, 2>::DataSet E = mexargs::dataset<int, 2>(prhs[0]);
        unary_terms f1;
        const char* source = "";
        err = read_unary(prhs[1], f1, source);
        if (!err.empty()) return fail(mexargs::ID_ARGUMENT, err);
        mexargs::mextype<int, 3>::DataSet g = mexargs::dataset<int, 3>(prhs[2]);
        mexargs::mextype<int, 2>::DataSet W =
            nrhs == 4 ? mexargs::dataset<int, 2>(prhs[3]) : mexargs::mextype<int, 2>::DataSet();
        const int nV = f1.nV(), K = f1.K();
        pair_tables f2;
        err = check_sizes(E, nV, K, source, prhs[2], g, nrhs == 4 ? &W : nullptr, f2);
        if (!err.empty()) return fail(mexargs::ID_ARGUMENT, err);
        // A weighted offset form whose products leave the int32 range, as a dense f1's entries cannot.
        const int over = offset_out_of_range(f1);
        if (over >= 0)
            return fail(mexargs::ID_RANGE,
                        txt::String::Format("cost too large at vertex %i: its weight s(%i) = %i times a cost of D "
                                            "leaves the int32 range",
                                            over, over + 1, f1.weights()[over]));
        int threads = 1;
        err = thread_count(threads);
        if (!err.empty()) return fail(mexargs::ID_ARGUMENT, err);
        // Accepted, but most often a transposed E: say so, under an identifier users can turn off.
        if (E.size()[0] > 2)
            mexWarnMsgIdAndTxt(mexargs::ID_EXTRA_ROWS, "E has %d rows: only rows 1 and 2 are used (E must be 2 x nE)",
                               E.size()[0]);

        try {
            // Ctrl-C ends the solve (and every pass that polls) with debug::interrupted.
            debug::scoped_interrupt_query interrupts(mexargs::host_interrupt_query());
            intf x = rungcut(E, f1, f2, flow_engine::automatic, solve_path::automatic, threads);
            mexargs::mextype<int, 1>::DataSet out =
                mexargs::create_dataset<int, 1>(kvec::intn<1>(nV), plhs[0]);
            int* o = out.getBuffer().begin();
            for (int v = 0; v < nV; ++v)
                o[v] = x[v];
            if (nlhs >= 2) {
                mexargs::mextype<double, 1>::DataSet en =
                    mexargs::create_dataset<double, 1>(kvec::intn<1>(1), plhs[1]);
                en.getBuffer().begin()[0] = labelling_energy(E, f1, f2, x.begin());
            }
        } catch (const debug::interrupted& ex) {
            return fail(mexargs::ID_INTERRUPTED, ex.what());
        } catch (const std::exception& ex) {
            return reduction_failure(exception_id(ex), ex.what());
        } catch (const char* s) {
            return reduction_failure(mexargs::failure_id(s), s);
        } catch (int i) {
            mexPrintf("unknown int exception %i", i);
            return fail(mexargs::ID_FAILURE, "\nterminated.");
        } catch (...) {
            // An exception leaving mexFunction would end the user's whole session.
            mexPrintf("exception of unknown type");
            return fail(mexargs::ID_FAILURE, "\nterminated.");
        }
    } catch (const std::exception& ex) {
        // Views that cannot be made (an extent beyond the int range).
        return fail(exception_id(ex), ex.what());
    }
    return call_error();
}

} // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    // Kept outside the call's frame: a platform whose error exit skips destructors would leak it otherwise.
    static call_error err;
    const char* id = nullptr;
    const char* msg = nullptr;
    try {
        err = run_call(nlhs, plhs, nrhs, prhs);
        id = err.id;
        msg = err.text.c_str();
    } catch (const std::bad_alloc&) {
        // Memory ran out before the guarded part (the log channel, the error text): no exception may
        // leave the module, and no further allocation is attempted.
        id = mexargs::ID_OUT_OF_MEMORY;
        msg = "out of memory: the call could not be started";
    } catch (...) {
        id = mexargs::ID_FAILURE;
        msg = "\nterminated.";
    }
    // Through "%s": the platform formats the text like printf.
    if (id) mexErrMsgIdAndTxt(id, "%s", msg);
}

#if !defined(MATLAB_MEX_FILE)
// MATLAB's build kit supplies this version entry point; other kits do not.
extern "C" const char* mexVersion() { return "MATLAB 5 compatible"; }
#endif
