// The gateway in-process, through the test host: argument checks in order with their exact texts, the
// output array, the exception guard, brute-force agreement, and no memory or arrays left behind.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "code/dynamic/block_allocator.h"
#include "code/mex/error_ids.h"
#include "tests/host/mexhost.h"

// Drives mexFunction inside an ordinary googletest process and compares labellings, energies,
// error texts, identifiers, printed text and warnings with expected values. Inputs are built as
// host arrays, owned by an Arrays object or by a cell, and go in either through host::call or
// directly to mexFunction where the thrown error itself is inspected. Most expected labellings
// come from hand-made tables; the random tests compare against brute force or against the same
// problem in its dense form. Printed text, warnings, the interrupt state and RUNGCUT_THREADS
// outlive a call, so tests drain or reset them around the calls they examine. The Gateway fixture
// checks after the test body that memory and array counts are back at zero.
std::string maxflow_check_ars(int nrhs, const mxArray** prhs);

namespace {

// Wraps the messages of the early usage checks: the expected text is PREFIX, the message, a full
// stop and newline, then USAGE. Later checks report their message bare, so a change here affects
// only the table rows that ask for the wrapping.
const std::string PREFIX = "maxflow::mex::maxflow(E,q,g)::input error:\n";
const std::string USAGE = "Input: int32 E[2:n_edges], int32 f1[K:n_verticies], int32 f2[K:K:n_edges].\n"
                          "Output: int32 x[n_verticies] is a lower cut.";

// Owns the arrays of one case.
struct Arrays {
    std::vector<mxArray*> a;
    // Registers x for destruction and hands the same pointer back, so an array can be created,
    // owned and passed in one expression. An element put inside a host cell must not be registered
    // here, because the cell owns it and it would be destroyed twice.
    mxArray* add(mxArray* x) {
        a.push_back(x);
        return x;
    }
    // Runs when the test body ends, which is before googletest calls TearDown; that order is what
    // lets the fixture expect zero live arrays. Output arrays are not held here, so a test that
    // gets one destroys it itself.
    ~Arrays() {
        for (mxArray* x : a)
            host::destroy(x);
    }
};

std::vector<int> zeros(size_t n) { return std::vector<int>(n, 0); }

// Copies the ints out, so the result stays valid after the array is destroyed. The length is the
// number of rows alone, which covers the whole array only for a single column;
// OutputIsAnInt32Column checks that shape.
std::vector<int> output(const mxArray* x) {
    const int* p = static_cast<const int*>(mxGetData(x));
    return std::vector<int>(p, p + mxGetM(x));
}

class Gateway : public ::testing::Test {
protected:
    // Test locals, Arrays included, are gone by now, so whatever is still counted was left by the
    // module or is an output the test did not destroy. The test itself is charged with both
    // counts, so one leaking call in a table fails the whole test.
    void TearDown() override {
        // Every call, failed ones included, returns all of its memory and leaves no array behind.
        EXPECT_EQ(dynamic::block_allocator::global.buffer_count(), 0);
        EXPECT_EQ(host::live_arrays(), 0);
    }
};

TEST_F(Gateway, ArgumentFailuresInOrder) {
    // The usage flag says which form the message takes: true for the wrapped text built from
    // PREFIX and USAGE, false for the bare text.
    struct Case {
        const char* what;
        std::vector<mxArray*> args;
        std::string error;
        bool usage;
    };
    Arrays A;
    auto i32 = [&](std::vector<int64_t> d, std::vector<int> v) { return A.add(host::int32(d, v)); };
    auto num = [&](mxClassID c, std::vector<int64_t> d) { return A.add(host::numeric(c, d)); };
    // Data is column-major and ids count from 0, so {0, 1, 1, 0} as 2 x 2 holds the edges (0,1)
    // and (1,0). The same layout makes f1 the costs {0, 3} for vertex 0 and {2, 0} for vertex 1.
    mxArray* E2 = i32({2, 2}, {0, 1, 1, 0});
    mxArray* f1 = i32({2, 2}, {0, 3, 2, 0});
    mxArray* f2 = i32({2, 2, 2}, zeros(8));
    mxArray* T = i32({2, 2}, zeros(4));
    mxArray* w2 = i32({1, 2}, {1, 1});
    // Some rows carry two faults, and the message shows which check runs first: an id of -1 is
    // reported although w has 5 weights for 2 edges, or f2 has 5 tables. With nV = 0 the index
    // message comes even though E has no column. In the 3 x 2 E the bad id 2 sits in the third
    // row, so the id scan covers rows that hold no endpoint. Reordering the checks in the gateway
    // changes these results.
    const std::vector<Case> cases = {
        {"two arguments", {E2, f1}, "3 input arguments expected", true},
        {"five arguments", {E2, f1, T, w2, w2}, "3 input arguments expected", true},
        {"double E", {num(mxDOUBLE_CLASS, {2, 2}), f1, f2}, "E must be int32", true},
        {"3-d E", {i32({2, 2, 2}, zeros(8)), f1, f2}, "E must be 2d", true},
        {"double f1", {E2, num(mxDOUBLE_CLASS, {2, 2}), f2}, "q must be int32", true},
        {"3-d f1", {E2, i32({2, 2, 2}, zeros(8)), f2}, "q must be 2d", true},
        {"uint32 f2", {E2, f1, num(mxUINT32_CLASS, {2, 2, 2})}, "g must be int32", true},
        {"4-d f2", {E2, f1, i32({2, 2, 2, 2}, zeros(16))}, "g must be 3d", true},
        {"w with a 3-d f2",
         {E2, f1, f2, w2},
         "w cannot be given with a 3d g: w scales one K x K table g",
         true},
        {"double w", {E2, f1, T, num(mxDOUBLE_CLASS, {1, 2})}, "w must be int32", true},
        {"w a matrix", {E2, f1, T, i32({2, 2}, zeros(4))}, "w must be a vector", true},
        {"3-d w", {E2, f1, T, i32({1, 2, 2}, zeros(4))}, "w must be a vector", true},
        {"-1 before a wrong w",
         {i32({2, 2}, {0, -1, 1, 0}), f1, T, i32({1, 5}, zeros(5))},
         "Negative vertex index in E",
         false},
        {"nV = 0",
         {i32({2, 0}, {}), i32({2, 0}, {}), i32({2, 2, 0}, {})},
         "Maximal vertex index in E exeeds size of f1",
         false},
        {"-1 before a wrong f2",
         {i32({2, 2}, {0, -1, 1, 0}), f1, i32({2, 2, 5}, zeros(20))},
         "Negative vertex index in E",
         false},
        {"edge count", {E2, f1, i32({2, 2, 3}, zeros(12))}, "f2 has wrong number of edges", false},
        {"K x K", {E2, f1, i32({3, 2, 2}, zeros(12))}, "f2(:,:,i) must be K x K", false},
        {"one table K x K",
         {E2, f1, i32({2, 3}, zeros(6)), w2},
         "T must be K x K with K = 2 rows of f1; T is 2 x 3",
         false},
        {"weight count", {E2, f1, T, i32({3, 1}, zeros(3))}, "w has 3 weights but E has 2 edges (columns)", false},
        {"empty w with edges", {E2, f1, T, i32({0, 0}, {})}, "w has 0 weights but E has 2 edges (columns)", false},
        {"negative weight", {E2, f1, T, i32({2, 1}, {0, -1})}, "Negative weight in w at edge 1", false},
        {"id nV after the weights",
         {i32({2, 2}, {0, 2, 1, 0}), f1, T, w2},
         "Maximal vertex index in E exeeds size of f1",
         false},
        {"id nV after the f2 checks",
         {i32({2, 2}, {0, 2, 1, 0}), f1, f2},
         "Maximal vertex index in E exeeds size of f1",
         false},
        {"third row scanned",
         {i32({3, 2}, {0, 1, 2, 1, 0, 0}), f1, f2},
         "Maximal vertex index in E exeeds size of f1",
         false},
        {"one row",
         {i32({1, 2}, {0, 1}), f1, f2},
         "E must have 2 rows: the first and the second vertex of each edge",
         false},
        {"K = 0",
         {i32({2, 2}, {0, 1, 1, 0}), i32({0, 2}, {}), i32({0, 0, 2}, {})},
         "f1 must have at least one row: one cost per label",
         false},
    };
    for (const Case& c : cases) {
        mxArray* out[1] = {nullptr};
        // mexFunction takes an array of pointers to const arrays, so the pointers are copied into
        // a vector of that type; the arrays themselves are shared between rows and must not be
        // changed by a call.
        std::vector<const mxArray*> args(c.args.begin(), c.args.end());
        std::string err, id;
        // Calls the entry point directly to catch the thrown error with its message and identifier
        // together. If nothing is thrown, err and id stay empty and the comparisons below fail, so
        // a check that stopped firing is noticed.
        try {
            mexFunction(1, out, static_cast<int>(args.size()), args.data());
        } catch (const host::mex_error& e) {
            err = e.msg;
            id = e.id;
        }
        const std::string want = c.usage ? PREFIX + c.error + ".\n" + USAGE : c.error;
        EXPECT_EQ(err, want) << c.what;
        EXPECT_EQ(id, "rungcut:argument") << c.what;
        EXPECT_EQ(out[0], nullptr) << c.what;
    }
}

TEST_F(Gateway, NonSubmodularTableIsReportedAndNothingAssigned) {
    Arrays A;
    // Index 7 is a + K * (b + K * e) with a = b = e = 1 and K = 2. For edge 1 this gives f(0,0) +
    // f(1,1) = 1 against f(0,1) + f(1,0) = 0, so the table is not submodular, while the zero table
    // of edge 0 is. The edge is named (1,0) because that is the second column of E.
    std::vector<int> bad = zeros(8);
    bad[7] = 1; // f2(1, 1, 1) = 1
    mxArray* out[1] = {nullptr};
    // Empties the captured output first, since the comparison below is with the complete text and
    // leftovers of an earlier call would break it.
    host::take_printed();
    const std::string err =
        host::call(1, out,
                   {A.add(host::int32({2, 2}, {0, 1, 1, 0})), A.add(host::int32({2, 2}, {0, 3, 2, 0})),
                    A.add(host::int32({2, 2, 2}, bad))});
    // The failure is split in two: the error text is the short "\nterminated." and the reason goes
    // to the printed output. Both parts are pinned here, as callers may see either.
    EXPECT_EQ(err, "\nterminated.");
    EXPECT_EQ(host::last_error_id(), "rungcut:notSubmodular");
    EXPECT_EQ(host::take_printed(), "exception negative capacity at edge 1=(1,0)");
    EXPECT_EQ(out[0], nullptr);
}

TEST_F(Gateway, OutputIsAnInt32Column) {
    Arrays A;
    struct Case {
        const char* what;
        mxArray *E, *f1, *f2;
        std::vector<int> x;
    };
    // With several minimizers the lowest labels are expected: without edges, costs {3, 1, 1} give
    // 1 and {4, 4, 4} give 0. In the one-edge row (1,1) costs 1 + 0 + 0 = 1, while (0,0) costs 2
    // and (0,1) costs 3. In the last row vertex 0 is indifferent by itself, but the two edges make
    // (1,1) cost 1 and (0,1) cost 1 + 0 + 2 = 3, so it moves up to label 1.
    const std::vector<Case> cases = {
        {"nE = 0",
         A.add(host::int32({2, 0}, {})),
         A.add(host::int32({3, 3}, {3, 1, 1, 0, 5, 1, 4, 4, 4})),
         A.add(host::int32({3, 3, 0}, {})),
         {1, 0, 0}},
        {"K = 1",
         A.add(host::int32({2, 2}, {0, 1, 1, 2})),
         A.add(host::int32({1, 3}, {4, 5, 6})),
         A.add(host::int32({1, 1, 2}, {0, 0})),
         {0, 0, 0}},
        {"one edge, one table", // stored as 2-d by the platform
         A.add(host::int32({2, 1}, {0, 1})),
         A.add(host::int32({2, 2}, {0, 1, 2, 0})),
         A.add(host::int32({2, 2}, {0, 3, 3, 0})),
         {1, 1}},
        {"edges pull a tie up",
         A.add(host::int32({2, 2}, {0, 1, 0, 1})),
         A.add(host::int32({2, 2}, {1, 1, 2, 0})),
         A.add(host::int32({2, 2, 2}, {0, 1, 1, 0, 0, 1, 1, 0})),
         {1, 1}},
    };
    for (const Case& c : cases) {
        mxArray* out[1] = {nullptr};
        EXPECT_EQ(host::call(0, out, {c.E, c.f1, c.f2}), "") << c.what; // nlhs = 0 still assigns
        // Stops the test here when nothing was assigned, because the following lines read through
        // the pointer.
        ASSERT_NE(out[0], nullptr) << c.what;
        EXPECT_EQ(mxGetClassID(out[0]), mxINT32_CLASS);
        EXPECT_EQ(mxGetNumberOfDimensions(out[0]), 2);
        EXPECT_EQ(mxGetN(out[0]), 1u);
        EXPECT_EQ(output(out[0]), c.x) << c.what;
        // The output belongs to the caller, so it is released before the next row and before the
        // fixture counts live arrays.
        host::destroy(out[0]);
    }
}

TEST_F(Gateway, ExtentsBeyondIntAreRefused) {
    Arrays A;
    // With 0 rows the array has no elements, so its column count can be INT_MAX + 1 = 2^31 without
    // needing storage. The refusal therefore concerns the extent alone, not the number of
    // elements.
    mxArray* out[1] = {nullptr};
    // An empty f1 with more columns than an int holds: the view cannot be made.
    const std::string err =
        host::call(1, out,
                   {A.add(host::int32({2, 0}, {})), A.add(host::int32({0, int64_t(INT_MAX) + 1}, {})),
                    A.add(host::int32({0, 0, 0}, {}))});
    EXPECT_NE(err.find("32-bit int range"), std::string::npos) << err;
    EXPECT_EQ(host::last_error_id(), "rungcut:tooLarge");
    EXPECT_EQ(out[0], nullptr);
}

// The compact forms name the argument at fault, with both sizes; an E with more than two rows is still
// accepted in every form but draws a warning of its own. The stack form keeps its texts.
TEST_F(Gateway, CompactFormMessagesAndTheExtraRowsWarning) {
    Arrays A;
    auto i32 = [&](std::vector<int64_t> d, std::vector<int> v) { return A.add(host::int32(d, v)); };
    mxArray* E = i32({2, 2}, {0, 1, 1, 2});
    // Read as 2 x nE with a surplus row, this has two columns whose first two rows are the edges
    // (0,1) and (1,2), the same as E. Its ids are all below nV = 3, so the call can be solved, and
    // only the warning tells the user of the likely mix-up.
    mxArray* Et = i32({3, 2}, {0, 1, 1, 1, 2, 0});  // E transposed: 3 edges stored as rows
    mxArray* f1 = i32({2, 3}, {0, 3, 2, 0, 1, 1});  // K = 2, nV = 3
    mxArray* f1t = i32({3, 2}, {0, 2, 1, 3, 0, 1}); // f1 transposed: K = 3, nV = 2
    mxArray* T = i32({2, 2}, {0, 1, 1, 0});
    mxArray* T23 = i32({2, 3}, zeros(6));
    mxArray* w2 = i32({1, 2}, {1, 1});
    mxArray* w3 = i32({1, 3}, {1, 1, 1});
    mxArray* f2 = i32({2, 2, 2}, zeros(8));
    mxArray* f2x3 = i32({2, 2, 3}, zeros(12));
    const std::string rows3 = "E has 3 rows: only rows 1 and 2 are used (E must be 2 x nE)";
    struct Case {
        const char* what;
        std::vector<const mxArray*> args;
        std::string error, warning; // both empty: solves without a word
    };
    // The hints depend on sizes that fit the mistake: T is 2 x 2 where the transposed f1 has 2
    // columns, and w has 3 weights where the transposed E has 3 rows. A 2 x 3 T, or 3 weights with
    // a 2 x 2 E, gets the plain text. Refused calls with the 3-row E expect no warning, so the
    // warning must come after the size checks.
    const std::vector<Case> cases = {
        {"f1 transposed, one table", {E, f1t, T}, "T must be K x K with K = 3 rows of f1; T is 2 x 2 (is f1 transposed?)", ""},
        {"f1 transposed, weights", {E, f1t, T, w2}, "T must be K x K with K = 3 rows of f1; T is 2 x 2 (is f1 transposed?)", ""},
        {"f1 transposed, stack", {E, f1t, f2}, "f2(:,:,i) must be K x K", ""},
        {"T not square", {E, f1, T23}, "T must be K x K with K = 2 rows of f1; T is 2 x 3", ""},
        {"weights of another count", {E, f1, T, w3}, "w has 3 weights but E has 2 edges (columns)", ""},
        {"E transposed, weights",
         {Et, f1, T, w3},
         "w has 3 weights but E has 2 edges (columns) (is E transposed? E must be 2 x nE)",
         ""},
        {"E transposed, one table", {Et, f1, T}, "", rows3},
        {"E transposed, stack of its columns", {Et, f1, f2}, "", rows3},
        {"E transposed, stack of its rows", {Et, f1, f2x3}, "f2 has wrong number of edges", ""},
        {"a right call, one table", {E, f1, T}, "", ""},
        {"a right call, weights", {E, f1, T, w2}, "", ""},
        {"a right call, stack", {E, f1, f2}, "", ""},
    };
    for (const Case& c : cases) {
        mxArray* out[1] = {nullptr};
        // Drops warnings recorded earlier, so the count taken after the call belongs to this row.
        host::take_warnings();
        std::string err;
        try {
            mexFunction(1, out, static_cast<int>(c.args.size()), const_cast<const mxArray**>(c.args.data()));
        } catch (const host::mex_error& e) {
            err = e.msg;
            EXPECT_STREQ(e.id, "rungcut:argument") << c.what;
        }
        EXPECT_EQ(err, c.error) << c.what;
        const std::vector<host::mex_warning> warned = host::take_warnings();
        if (c.warning.empty()) {
            EXPECT_TRUE(warned.empty()) << c.what;
        } else {
            // Exactly one warning must be present before its fields are read; an empty list would
            // make the index invalid.
            ASSERT_EQ(warned.size(), 1u) << c.what;
            EXPECT_EQ(warned[0].id, "rungcut:extraRows") << c.what;
            EXPECT_EQ(warned[0].msg, c.warning) << c.what;
        }
        // Ties the output to the error: a call with an error must leave it null and a call without
        // one must assign it. A warning does not count as a failure here.
        EXPECT_EQ(out[0] != nullptr, err.empty()) << c.what;
        host::destroy(out[0]);
    }
}

// Every failure below the gateway carries the identifier of its class; the texts stay as they are.
TEST(GatewayIds, FailuresByTheBeginningOfTheirMessage) {
    struct Case {
        const char* message;
        const char* id;
    };
    // The identifier follows from how the message starts, so rewording the start of a message
    // elsewhere can silently change its class. The last three rows fall back to rungcut:failure: a
    // message of no known class, an empty one, and the bare word "negative", which shows that the
    // first word of a known message is not enough.
    const Case cases[] = {
        {"negative capacity at edge 0=(0,1)", "rungcut:notSubmodular"},
        {"cost too large at edge 3: ...", "rungcut:range"},
        {"cost too large at vertex 1: ...", "rungcut:range"},
        {"costs too large: the minimum cut crosses the label chain of vertex 0", "rungcut:range"},
        {"problem too large: nV*(K-1) = 1 network nodes", "rungcut:tooLarge"},
        {"array extent or index exceeds the 32-bit int range of this module", "rungcut:tooLarge"},
        {"array has more elements than the 32-bit int range of this module allows", "rungcut:tooLarge"},
        {"Not enough memory!", "rungcut:outOfMemory"},
        {"interrupted", "rungcut:interrupted"},
        {"buffer is in use", "rungcut:failure"},
        {"", "rungcut:failure"},
        {"negative", "rungcut:failure"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(mexargs::failure_id(c.message), c.id) << c.message;
}

// Problems whose network would exceed the int range, and costs beyond its range, through the whole call.
TEST_F(Gateway, SizeAndRangeFailuresCarryTheirIdentifiers) {
    Arrays A;
    // A quadratic table of 1000 labels has 999^2 pairs per edge: 1100 edges need more than 2^31 arcs.
    const int K = 1000, nE = 1100;
    std::vector<int> T(K * K), E(2 * nE);
    // The square makes the mixed second difference of neighbouring labels -2 everywhere, so the
    // table is submodular and no pair drops out. A table such as |a - b| would have zeros there
    // and would not reach the arc limit.
    for (int b = 0; b < K; ++b)
        for (int a = 0; a < K; ++a)
            T[a + K * b] = (a - b) * (a - b);
    // The even entries stay 0, so this makes 1100 parallel edges (0,1) between just two vertices;
    // the network is large through its arcs and not its vertices.
    for (int e = 0; e < nE; ++e)
        E[2 * e + 1] = 1;
    mxArray* out[1] = {nullptr};
    host::take_printed();
    EXPECT_EQ(host::call(1, out, {A.add(host::int32({2, nE}, E)), A.add(host::int32({K, 2}, zeros(2 * K))),
                                  A.add(host::int32({K, K}, T))}),
              "\nterminated.");
    EXPECT_EQ(host::last_error_id(), "rungcut:tooLarge");
    // rfind with start position 0 can match only at the beginning of the text, so this is a prefix
    // test. The rest of the message, with its computed figures, is left open.
    EXPECT_EQ(host::take_printed().rfind("exception problem too large: the network's", 0), 0u);
    // One edge is enough here: the two off-diagonal costs of 2^30 add up to 2^31, one more than
    // INT_MAX, while each entry on its own fits an int.
    EXPECT_EQ(host::call(1, out, {A.add(host::int32({2, 1}, {0, 1})), A.add(host::int32({2, 2}, zeros(4))),
                                  A.add(host::int32({2, 2}, {0, 1 << 30, 1 << 30, 0}))}),
              "\nterminated.");
    EXPECT_EQ(host::last_error_id(), "rungcut:range");
    EXPECT_EQ(host::take_printed().rfind("exception cost too large at edge 0", 0), 0u);
    EXPECT_EQ(out[0], nullptr);
}

// A side x side 4-connected grid with K labels: data costs a * (k - obs(v))^2 and the table b * |a - b|.
struct GridProblem {
    int K, nV, nE;
    std::vector<int> E, f1, T;
};

template <class Obs> GridProblem grid_problem(int side, int K, int a, int b, Obs obs) {
    // The braces fill the fields in the order they are declared, so reordering GridProblem would
    // break this line. nE is set to 0 for now because the number of edges is known only after the
    // loop below has added them.
    GridProblem p{K, side * side, 0, {}, std::vector<int>(K * side * side), std::vector<int>(K * K)};
    for (int v = 0; v < p.nV; ++v) {
        // Adds the edge to the right neighbour except in the last column, and the next line the
        // edge to the vertex below except in the last row. A grid of side 64 gets 2 * 64 * 63 =
        // 8064 edges, with the lower id first in each.
        if (v % side + 1 < side) p.E.insert(p.E.end(), {v, v + 1});
        if (v + side < p.nV) p.E.insert(p.E.end(), {v, v + side});
        for (int k = 0; k < K; ++k)
            p.f1[k + K * v] = a * (k - obs(v)) * (k - obs(v));
    }
    for (int j = 0; j < K; ++j)
        for (int i = 0; i < K; ++i)
            p.T[i + K * j] = b * std::abs(i - j);
    // E holds two ids per edge, hence the division; callers use nE as the column count of the 2 x
    // nE array.
    p.nE = static_cast<int>(p.E.size() / 2);
    return p;
}

// RUNGCUT_THREADS, read at each call: a positive integer of at most 1024, unset or empty for the machine's
// threads; anything else is an argument error. The labelling does not depend on it.
TEST_F(Gateway, ThreadsFromTheEnvironment) {
    Arrays A;
    // Total variation with a convex data term, K = 6: the level path's class.
    const GridProblem p = grid_problem(64, 6, 3, 2, [](int v) { return (v * 7919) % 6; });
    mxArray *Ea = A.add(host::int32({2, p.nE}, p.E)), *f1a = A.add(host::int32({p.K, p.nV}, p.f1)),
            *Ta = A.add(host::int32({p.K, p.K}, p.T));
    // Solves the same three arrays again under the current environment and returns a copy of the
    // labelling, or an empty vector when the call was refused. The error text goes out through
    // err, which is overwritten by each call.
    auto solve = [&](std::string& err) {
        mxArray* out[1] = {nullptr};
        err = host::call(1, out, {Ea, f1a, Ta});
        std::vector<int> x = out[0] ? output(out[0]) : std::vector<int>();
        host::destroy(out[0]);
        return x;
    };
    // Removes a value inherited from the shell that started the tests, so the reference labelling
    // is computed with the default.
    unsetenv("RUNGCUT_THREADS");
    std::string err;
    const std::vector<int> want = solve(err);
    ASSERT_EQ(err, "");
    struct Case {
        const char* value;
        bool ok;
    };
    // The accepted rows include the limit 1024 itself and the empty value; 1025 is just past it.
    // Blanks before or after the digits are refused, so the whole text must be a number. The
    // twenty-digit value does not fit 64 bits and has to be refused instead of wrapping to
    // something acceptable.
    const Case cases[] = {{"1", true},      {"2", true},    {"8", true},   {"1024", true}, {"", true},
                          {"0", false},     {"-1", false},  {"abc", false}, {"1.5", false}, {" 4", false},
                          {"4 ", false},    {"1025", false}, {"99999999999999999999", false}};
    for (const Case& c : cases) {
        // The last argument 1 replaces an existing value; with 0 the first row's value would stay
        // for the whole loop.
        setenv("RUNGCUT_THREADS", c.value, 1);
        const std::vector<int> x = solve(err);
        if (c.ok) {
            EXPECT_EQ(err, "") << c.value;
            EXPECT_EQ(x, want) << c.value;
        } else {
            EXPECT_EQ(err, std::string("RUNGCUT_THREADS must be a positive integer of at most 1024; it is \"") +
                               c.value + "\"")
                << c.value;
            EXPECT_EQ(host::last_error_id(), "rungcut:argument") << c.value;
        }
    }
    // The environment belongs to the whole process, so the last, invalid value would make the
    // calls of later tests fail.
    unsetenv("RUNGCUT_THREADS");
}

// Ctrl-C: the module finds the host's interrupt state at run time and reads it without changing it; a
// pending interrupt ends the call with "interrupted", nothing assigned and nothing left, and the next
// call, without one, is right.
TEST_F(Gateway, PendingInterruptEndsTheCall) {
    Arrays A;
    // Side 200 gives 40000 vertices and 2 * 200 * 199 = 79600 edges. The first call without an
    // interrupt proves that the problem is solvable and provides the labelling for the last
    // comparison.
    const GridProblem p = grid_problem(200, 4, 1, 1, [](int v) { return v % 3; });
    mxArray *Ea = A.add(host::int32({2, p.nE}, p.E)), *f1a = A.add(host::int32({p.K, p.nV}, p.f1)),
            *Ta = A.add(host::int32({p.K, p.K}, p.T));
    mxArray* out[2] = {nullptr, nullptr};
    ASSERT_EQ(host::call(1, out, {Ea, f1a, Ta}), "");
    const std::vector<int> want = output(out[0]);
    host::destroy(out[0]);
    // Cleared after the destroy, because the check that the interrupted call assigned nothing
    // would otherwise see the old pointer.
    out[0] = nullptr;
    host::take_printed();
    host::set_interrupt_state(1);
    EXPECT_EQ(host::call(2, out, {Ea, f1a, Ta}), "interrupted");
    EXPECT_EQ(host::last_error_id(), "rungcut:interrupted");
    EXPECT_EQ(host::interrupt_state(), 1) << "the module must not write the host's state";
    // An interrupt arrives as the plain error "interrupted" with nothing printed, unlike the
    // refusals that print their reason and end with "\nterminated.".
    EXPECT_EQ(host::take_printed(), "");
    EXPECT_EQ(out[0], nullptr);
    // Checked right after the interrupted call, since the count in TearDown would come only after
    // a further call that might hide what this one left.
    EXPECT_EQ(dynamic::block_allocator::global.buffer_count(), 0);
    // The state has to be reset by the test, as the module leaves it alone; otherwise the next
    // call, and those of later tests, would end the same way.
    host::set_interrupt_state(0);
    ASSERT_EQ(host::call(2, out, {Ea, f1a, Ta}), "");
    EXPECT_EQ(output(out[0]), want);
    host::destroy(out[0]);
    host::destroy(out[1]);
}

// Random small problems through the whole call against brute force.
TEST_F(Gateway, AgreesWithBruteForce) {
    std::mt19937 rng(2024);
    for (int round = 0; round < 300; ++round) {
        const int K = std::uniform_int_distribution<int>(1, 3)(rng);
        const int nV = std::uniform_int_distribution<int>(1, 5)(rng);
        // Starts at 2 edges so that f2 keeps its third dimension; a K x K x 1 array is stored as
        // 2-d and would be taken as one table. Endpoints are drawn independently, so loops and
        // parallel edges occur.
        const int nE = std::uniform_int_distribution<int>(2, 5)(rng);
        std::vector<int> E(2 * nE), f1(K * nV), f2(K * K * nE);
        for (int& v : E)
            v = std::uniform_int_distribution<int>(0, nV - 1)(rng);
        for (int& q : f1)
            q = std::uniform_int_distribution<int>(-2, 2)(rng);
        for (int e = 0; e < nE; ++e) {
            const int w = std::uniform_int_distribution<int>(0, 2)(rng);
            // w * |a - b| is submodular, and the extra 1 for a == 0 depends on the first vertex's
            // label alone, so it leaves that unchanged. It makes the table asymmetric, which would
            // expose an exchange of the two endpoints or of rows and columns.
            for (int b = 0; b < K; ++b)
                for (int a = 0; a < K; ++a)
                    f2[a + K * (b + K * e)] = w * std::abs(a - b) + (a == 0);
        }
        long long best = LLONG_MAX;
        // x is the labelling being tried, starting at all zeros. The value K in want is no valid
        // label and is replaced by the first labelling tried, whose energy is below LLONG_MAX.
        std::vector<int> want(nV, K), x(nV, 0);
        while (true) {
            long long en = 0;
            for (int v = 0; v < nV; ++v)
                en += f1[x[v] + K * v];
            for (int e = 0; e < nE; ++e)
                en += f2[x[E[2 * e]] + K * (x[E[2 * e + 1]] + K * e)];
            // On a tie the minimum is taken vertex by vertex. For a submodular energy the
            // componentwise minimum of two minimizers is again a minimizer, so want ends as the
            // lowest one, which is what the gateway must return.
            if (en < best)
                best = en, want = x;
            else if (en == best)
                for (int v = 0; v < nV; ++v)
                    want[v] = std::min(want[v], x[v]);
            // Counts through the labellings like an odometer with vertex 0 fastest: for K = 2 and
            // nV = 2 the order is (0,0), (1,0), (0,1), (1,1). A digit that reaches K goes back to
            // 0 and carries on to the next vertex; a carry past the last one ends the search,
            // after at most 3^5 = 243 labellings.
            int v = 0;
            while (v < nV && ++x[v] == K)
                x[v++] = 0;
            if (v == nV) break;
        }
        Arrays A;
        mxArray* out[1] = {nullptr};
        ASSERT_EQ(host::call(1, out,
                             {A.add(host::int32({2, nE}, E)), A.add(host::int32({K, nV}, f1)),
                              A.add(host::int32({K, K, nE}, f2))}),
                  "");
        EXPECT_EQ(output(out[0]), want) << round;
        host::destroy(out[0]);
    }
}

// The outcome of one call: the labelling and the energy, or the error with what was printed.
struct Outcome {
    std::vector<int> x;
    double en = 0;
    std::string err;
    // The energies are compared exactly, without a tolerance, because the forms must give the same
    // rounded sum. After a refusal x is empty and en is 0, so two refusals are equal when their
    // texts are.
    bool operator==(const Outcome& o) const { return x == o.x && en == o.en && err == o.err; }
};

// Asks for both outputs and joins the error text with what was printed, so that comparing two
// outcomes covers the message and its reason. Outputs are copied and destroyed here, and callers
// have nothing to release.
Outcome run(std::initializer_list<const mxArray*> args) {
    Outcome r;
    mxArray* out[2] = {nullptr, nullptr};
    // Discards text from earlier calls, which would otherwise be joined to this call's error.
    host::take_printed();
    r.err = host::call(2, out, args);
    r.err += host::take_printed();
    if (out[0]) {
        r.x = output(out[0]);
        EXPECT_EQ(mxGetClassID(out[1]), mxDOUBLE_CLASS);
        EXPECT_EQ(mxGetM(out[1]) * mxGetN(out[1]), 1u);
        r.en = *mxGetPr(out[1]);
        host::destroy(out[0]);
        host::destroy(out[1]);
    } else {
        // Both outputs must be missing together; an energy without a labelling would mean a
        // half-finished assignment.
        EXPECT_EQ(out[1], nullptr);
    }
    return r;
}

// One table T with weights w, one table without weights, and the stack w(e) * T give the same labelling
// and energy, or the same refusal, on random problems whose products fit int32: weights of 0, loops,
// parallel edges and costs near the limits; the energy is the exact sum at the labelling.
TEST_F(Gateway, CompactFormsAgreeWithTheFullForm) {
    std::mt19937 rng(77);
    int solved = 0;
    for (int round = 0; round < 600; ++round) {
        const int K = std::uniform_int_distribution<int>(1, 4)(rng);
        const int nV = std::uniform_int_distribution<int>(1, 4)(rng);
        const int nE = std::uniform_int_distribution<int>(0, 5)(rng);
        const bool huge = round % 4 == 0; // costs of the order of the network's limits
        const int scale = huge ? 1 << 28 : 5;
        std::vector<int> E(2 * nE), f1(K * nV), T(K * K), w(nE), stack(K * K * nE), unit(K * K * nE);
        for (int e = 0; e < nE; ++e) {
            E[2 * e] = std::uniform_int_distribution<int>(0, nV - 1)(rng);
            // Copies the first endpoint in a quarter of the draws to make loops frequent. A loop
            // has the same label at both ends, so only the diagonal of its table counts.
            E[2 * e + 1] = rng() % 4 == 0 ? E[2 * e] : std::uniform_int_distribution<int>(0, nV - 1)(rng);
        }
        for (int& q : f1)
            q = std::uniform_int_distribution<int>(-scale, scale)(rng);
        // Convex in a - b (submodular) most of the time, arbitrary otherwise.
        const bool convex = rng() % 5 != 0;
        // The square gives the coupling, and the extra cost for a == 1 depends on one label, so
        // the sum stays submodular without being symmetric. At the large scale the largest entry
        // is 9 * 2^24 + 2^28 / 3 = 240473429, and 7 times that is 1683314003, still within int32.
        for (int b = 0; b < K; ++b)
            for (int a = 0; a < K; ++a)
                T[a + K * b] = convex ? std::max(scale / 16, 1) * (a - b) * (a - b) + (a == 1 ? scale / 3 : 0)
                                      : std::uniform_int_distribution<int>(-scale / 8, scale / 8)(rng);
        // About a third of the weights are 0. The upper bound drops to 7 in the large rounds
        // because the product with an entry of T is formed in int for the stack below.
        for (int& x : w)
            x = rng() % 3 == 0 ? 0 : std::uniform_int_distribution<int>(1, huge ? 7 : 1000)(rng);
        for (int e = 0; e < nE; ++e)
            for (int k = 0; k < K * K; ++k) {
                stack[k + K * K * e] = w[e] * T[k];
                unit[k + K * K * e] = T[k];
            }
        Arrays A;
        mxArray *Ea = A.add(host::int32({2, nE}, E)), *f1a = A.add(host::int32({K, nV}, f1));
        const Outcome full = run({Ea, f1a, A.add(host::int32({K, K, nE}, stack))});
        // Without edges the weights are passed as 0 x 0, an empty array, and not as 1 x 0; with
        // edges they form a row of nE elements.
        const Outcome compact =
            run({Ea, f1a, A.add(host::int32({K, K}, T)), A.add(host::int32({nE == 0 ? 0 : 1, nE}, w))});
        ASSERT_EQ(compact, full) << round << ": " << compact.err << " / " << full.err;
        const Outcome one = run({Ea, f1a, A.add(host::int32({K, K}, T))});
        ASSERT_EQ(one, run({Ea, f1a, A.add(host::int32({K, K, nE}, unit))})) << round;
        // Refusals have already been compared with each other; the energy check below needs a
        // labelling, which a refused call does not give.
        if (!full.err.empty()) continue;
        ++solved;
        // Adds up the costs again in 64 bits from the labelling and the dense arrays, so the
        // returned energy is checked independently and not just between the two forms.
        long long en = 0;
        for (int v = 0; v < nV; ++v)
            en += f1[full.x[v] + K * v];
        for (int e = 0; e < nE; ++e)
            en += stack[full.x[E[2 * e]] + K * (full.x[E[2 * e + 1]] + K * e)];
        EXPECT_EQ(full.en, static_cast<double>(en)) << round;
    }
    // Agreement on refusals alone would also pass the loop, so more than half of the 600 rounds
    // must have been solved.
    EXPECT_GT(solved, 300);
}

// Products of a weight with a term of the table are checked before they are formed: beyond the limits
// of the stack form they are refused with its messages, also where a 64-bit product would wrap.
TEST_F(Gateway, WeightedProductsBeyondTheLimitsAreRefused) {
    struct Case {
        const char* what;
        std::vector<int> T, w;
        std::string printed; // empty: solves
    };
    // Both edges are (0,1) and f1 is zero, so T and w decide. In the first row 2^21 * 2^11 = 2^32
    // is too large; with weight 511 it is 2^30 - 2^21 and solves. In the third the second
    // difference is 2^33 - 2 in size, and times INT_MAX it passes the signed 64-bit range. In the
    // column rows the cost depends on b alone, so it is charged to vertex 1: 4 * 2^29 = 2^31 is
    // refused, 2^29 is not.
    const std::vector<Case> cases = {
        {"second difference times weight",
         {0, 1 << 20, 1 << 20, 0},
         {0, 1 << 11},
         "exception cost too large at edge 1"},
        {"just below the pair limit", {0, 1 << 20, 1 << 20, 0}, {1, (1 << 9) - 1}, ""},
        {"boundary term near 2^33 times INT_MAX",
         {INT_MIN, INT_MAX, INT_MAX, INT_MIN},
         {INT_MAX, 0},
         "exception cost too large at edge 0"},
        {"column term times weight",
         {0, 0, 1 << 29, 1 << 29},
         {0, 4},
         "exception cost too large at vertex 1"},
        {"column term times weight within range", {0, 0, 1 << 29, 1 << 29}, {0, 1}, ""},
        {"not submodular: the first edge of weight not 0",
         {0, 0, 0, 1},
         {0, 3},
         "exception negative capacity at edge 1=(0,1)"},
        {"not submodular, every weight 0", {0, 0, 0, 1}, {0, 0}, ""},
    };
    for (const Case& c : cases) {
        Arrays A;
        const Outcome r =
            run({A.add(host::int32({2, 2}, {0, 1, 0, 1})), A.add(host::int32({2, 2}, {0, 0, 0, 0})),
                 A.add(host::int32({2, 2}, c.T)), A.add(host::int32({2, 1}, c.w))});
        if (c.printed.empty()) {
            EXPECT_EQ(r.err, "") << c.what;
        } else {
            // run puts the printed reason directly after the error text, so the expected beginning
            // is built the same way and the remainder of the message is left free.
            EXPECT_EQ(r.err.rfind("\nterminated." + c.printed, 0), 0u) << c.what << ": " << r.err;
        }
    }
}

// The energy output is summed exactly: constant tables add no arc and no terminal weight, yet three edges of
// weight INT_MAX with costs INT_MAX sum beyond the 64-bit range; the total is rounded once.
TEST_F(Gateway, EnergyIsExactBeyond64Bits) {
    Arrays A;
    // The fourth edge is the loop (1,1) with weight 1, which adds one more INT_MAX to the three
    // large products. The column-shaped w shows that weights need not be a row.
    const Outcome r =
        run({A.add(host::int32({2, 4}, {0, 1, 0, 1, 1, 0, 1, 1})), A.add(host::int32({2, 2}, zeros(4))),
             A.add(host::int32({2, 2}, {INT_MAX, INT_MAX, INT_MAX, INT_MAX})),
             A.add(host::int32({4, 1}, {INT_MAX, INT_MAX, INT_MAX, 1}))});
    ASSERT_EQ(r.err, "");
    // With zero data costs and a constant table each labelling has the same energy, so the lowest
    // one is expected.
    EXPECT_EQ(r.x, std::vector<int>({0, 0}));
    // 3 * (2^31 - 1)^2 + 2^31 - 1 = 3 * 2^62 - 5 * 2^31 + 2, nearest double 3 * 2^62 - 5 * 2^31.
    EXPECT_EQ(r.en, std::ldexp(3.0, 62) - std::ldexp(5.0, 31));
}

// The cell forms of the data term and the prior p, refused through the whole call: every bad part with a
// message naming it and its sizes, after the usage checks and before E's contents; a weight times a cost of
// D beyond int32 and a non-convex p with their own identifiers. A refused call assigns nothing and leaves
// no array and no pool memory behind.
TEST_F(Gateway, CellAndOffsetFormFailures) {
    Arrays A;
    // Cells own their elements, so each cell gets fresh ones; every other argument belongs to A.
    auto c = [&](std::vector<mxArray*> x) { return A.add(host::cell(x)); };
    auto row = [](std::vector<int> x) { return host::int32({1, static_cast<int64_t>(x.size())}, x); };
    auto arr = [](std::vector<int64_t> d, std::vector<int> x) { return host::int32(d, x); };
    auto dbl = [](std::vector<int64_t> d) { return host::numeric(mxDOUBLE_CLASS, d); };
    auto top = [&](std::vector<int64_t> d, std::vector<int> x) { return A.add(host::int32(d, x)); };
    // nV = 3, K = 2, two edges.
    auto D = [&] { return row({1, 0, 1}); };
    auto y = [&] { return row({0, 1, 1}); };
    auto F = [&] { return arr({2, 2}, {0, 1, 1, 0}); };
    auto idx = [&] { return row({0, 1, 0}); };
    mxArray* E = top({2, 2}, {0, 1, 1, 2});
    mxArray* P = top({1, 3}, {1, 0, 1});
    mxArray* P5 = top({1, 5}, {2, 1, 0, 1, 2});
    mxArray* T3 = top({3, 3}, zeros(9));
    mxArray* w = top({1, 2}, {1, 1});
    const std::string not_convex =
        "exception p is not convex: its second difference p(d-1) - 2 p(d) + p(d+1) at ";
    const char* ARG = "rungcut:argument";
    struct Case {
        const char* what;
        std::vector<const mxArray*> args;
        std::string error;
        const char* id;
        std::string printed;
    };
    // Positions in y, idx and s are counted from 1 in the messages, while vertices and edges are
    // counted from 0, so s(2) belongs to vertex 1. That vertex has y = 0 and reads D at offsets 0
    // and 1, which gives 2^20 * 2^12 = 2^32, above int32. For p = {0, 1, 0} the second difference
    // at d = 0 is 0 - 2 + 0 = -2; for {0, 1, 1, 1, 5} the first negative one is 0 - 2 + 1 = -1 at
    // d = -1. Rows with two faults fix the order of the checks.
    const std::vector<Case> cases = {
        {"cell of 1",
         {E, c({D()}), P},
         "f1 as a cell must be {D, y}, {D, y, s} or {F, idx}; it has 1 elements",
         ARG,
         ""},
        {"cell of 4",
         {E, c({D(), y(), y(), y()}), P},
         "f1 as a cell must be {D, y}, {D, y, s} or {F, idx}; it has 4 elements",
         ARG,
         ""},
        {"empty cell",
         {E, c({}), P},
         "f1 as a cell must be {D, y}, {D, y, s} or {F, idx}; it has 0 elements",
         ARG,
         ""},
        {"double D", {E, c({dbl({1, 3}), y()}), P}, "D must be int32", ARG, ""},
        {"unset D", {E, c({nullptr, y()}), P}, "D must be int32", ARG, ""},
        {"unset y", {E, c({D(), nullptr}), P}, "y must be int32", ARG, ""},
        {"double y", {E, c({D(), dbl({1, 3})}), P}, "y must be int32", ARG, ""},
        {"unset s", {E, c({D(), y(), nullptr}), P}, "s must be int32", ARG, ""},
        {"double s", {E, c({D(), y(), dbl({1, 3})}), P}, "s must be int32", ARG, ""},
        {"double F", {E, c({dbl({2, 2}), idx()}), P}, "F must be int32", ARG, ""},
        {"unset idx", {E, c({F(), nullptr}), P}, "idx must be int32", ARG, ""},
        {"double idx", {E, c({F(), dbl({1, 3})}), P}, "idx must be int32", ARG, ""},
        {"3-d F",
         {E, c({arr({2, 2, 2}, zeros(8)), idx()}), P},
         "F must be a K x M matrix: K labels, M columns",
         ARG,
         ""},
        {"D of even length",
         {E, c({row({1, 0, 0, 1}), y()}), P},
         "D must be a vector of 2K - 1 costs, an odd number; it has 4 elements",
         ARG,
         ""},
        {"empty D",
         {E, c({arr({0, 0}, {}), y()}), P},
         "D must be a vector of 2K - 1 costs, an odd number; it has 0 elements",
         ARG,
         ""},
        {"D of 3 dimensions",
         {E, c({arr({1, 3, 3}, zeros(9)), y()}), P},
         "D must be a vector of 2K - 1 costs; it is 1 x 3 x 3",
         ARG,
         ""},
        {"a table F with weights",
         {E, c({arr({3, 3}, zeros(9)), y(), y()}), P},
         "D must be a vector of 2K - 1 costs; it is 3 x 3 (a K x M table F goes in {F, idx}, without s)",
         ARG,
         ""},
        {"y too large",
         {E, c({D(), row({0, 2, 1})}), P},
         "y(2) = 2 is outside the labels 0..K-1 = 0..1 (K = 2 from the 3 elements of D)",
         ARG,
         ""},
        {"y negative",
         {E, c({D(), row({0, 1, INT_MIN})}), P},
         "y(3) = -2147483648 is outside the labels 0..K-1 = 0..1 (K = 2 from the 3 elements of D)",
         ARG,
         ""},
        {"idx too large",
         {E, c({arr({2, 3}, zeros(6)), row({3, 0, 0})}), P},
         "idx(1) = 3 is outside the columns 0..M-1 = 0..2 of F (2 x 3)",
         ARG,
         ""},
        {"idx negative",
         {E, c({F(), row({0, 0, -1})}), P},
         "idx(3) = -1 is outside the columns 0..M-1 = 0..1 of F (2 x 2)",
         ARG,
         ""},
        {"s negative",
         {E, c({D(), y(), row({1, INT_MIN, 1})}), P},
         "s(2) = -2147483648 is negative: the weights must be 0 or more",
         ARG,
         ""},
        {"s short",
         {E, c({D(), y(), row({1, 1})}), P},
         "s has 2 elements but y has 3: one weight per vertex",
         ARG,
         ""},
        {"s empty",
         {E, c({D(), y(), arr({0, 0}, {})}), P},
         "s has 0 elements but y has 3: one weight per vertex",
         ARG,
         ""},
        {"s count before y's range",
         {E, c({D(), row({0, 5, 0}), row({1})}), P},
         "s has 1 elements but y has 3: one weight per vertex",
         ARG,
         ""},
        {"y's range before s's sign",
         {E, c({D(), row({0, 5, 0}), row({1, -1, 1})}), P},
         "y(2) = 5 is outside the labels 0..K-1 = 0..1 (K = 2 from the 3 elements of D)",
         ARG,
         ""},
        {"the cell before E's ids",
         {top({2, 2}, {0, -1, 1, 2}), c({D(), row({0, 5, 0})}), P},
         "y(2) = 5 is outside the labels 0..K-1 = 0..1 (K = 2 from the 3 elements of D)",
         ARG,
         ""},
        {"the usage checks before the cell",
         {A.add(dbl({2, 2})), c({D(), row({0, 5, 0})}), P},
         PREFIX + "E must be int32.\n" + USAGE,
         ARG,
         ""},
        {"T of another K than D, as large as nV",
         {E, c({D(), y()}), T3},
         "T must be K x K with K = 2 labels of D; T is 3 x 3",
         ARG,
         ""},
        {"T of another K than F",
         {E, c({F(), idx()}), T3, w},
         "T must be K x K with K = 2 rows of F; T is 3 x 3",
         ARG,
         ""},
        {"p of another K than D",
         {E, c({D(), y()}), P5},
         "p has 5 elements but must have 2K - 1 = 3 for the K = 2 labels of D",
         ARG,
         ""},
        {"p of another K than F",
         {E, c({F(), idx()}), P5, w},
         "p has 5 elements but must have 2K - 1 = 3 for the K = 2 rows of F",
         ARG,
         ""},
        {"p of another K than f1",
         {E, top({2, 3}, zeros(6)), top({5, 1}, zeros(5))},
         "p has 5 elements but must have 2K - 1 = 3 for the K = 2 rows of f1",
         ARG,
         ""},
        {"p of even length",
         {E, c({D(), y()}), top({1, 2}, {0, 0})},
         "p has 2 elements but must have 2K - 1 = 3 for the K = 2 labels of D",
         ARG,
         ""},
        {"an empty 0 x 3 third argument is a table, not p",
         {E, top({2, 3}, zeros(6)), top({0, 3}, {})},
         "T must be K x K with K = 2 rows of f1; T is 0 x 3",
         ARG,
         ""},
        {"an empty 3 x 0 third argument",
         {E, c({D(), y()}), top({3, 0}, {})},
         "T must be K x K with K = 2 labels of D; T is 3 x 0",
         ARG,
         ""},
        {"stack of another K than D",
         {E, c({D(), y()}), top({3, 3, 2}, zeros(18))},
         "f2(:,:,i) must be K x K with K = 2 labels of D; f2 is 3 x 3 x 2",
         ARG,
         ""},
        {"stack of another K than F",
         {E, c({F(), idx()}), top({1, 1, 2}, {0, 0})},
         "f2(:,:,i) must be K x K with K = 2 rows of F; f2 is 1 x 1 x 2",
         ARG,
         ""},
        {"product above int32",
         {E, c({row({3, 0, 1 << 12}), row({1, 0, 1}), row({1, 1 << 20, 1})}), P},
         "cost too large at vertex 1: its weight s(2) = 1048576 times a cost of D leaves the int32 range",
         "rungcut:range",
         ""},
        {"product below int32",
         {E, c({row({-(1 << 12), 0, 3}), row({0, 0, 1}), row({1 << 20, 1, 1 << 20})}), P, w},
         "cost too large at vertex 2: its weight s(3) = 1048576 times a cost of D leaves the int32 range",
         "rungcut:range",
         ""},
        {"the sizes before the product's range",
         {E, c({row({3, 0, 1 << 12}), row({1, 0, 1}), row({1, 1 << 20, 1})}), P5},
         "p has 5 elements but must have 2K - 1 = 3 for the K = 2 labels of D",
         ARG,
         ""},
        {"p not convex",
         {E, c({D(), y()}), top({1, 3}, {0, 1, 0})},
         "\nterminated.",
         "rungcut:notSubmodular",
         not_convex + "offset d = 0 is -2 < 0, so its table is not submodular (edge 0 is the first with a "
                      "weight above 0)"},
        {"p not convex, the first edge of weight not 0",
         {E, c({F(), idx()}), top({3, 1}, {0, 1, 0}), top({2, 1}, {0, 3})},
         "\nterminated.",
         "rungcut:notSubmodular",
         not_convex + "offset d = 0 is -2 < 0, so its table is not submodular (edge 1 is the first with a "
                      "weight above 0)"},
        {"p not convex at its first offset, dense f1",
         {E, top({3, 3}, zeros(9)), top({1, 5}, {0, 1, 1, 1, 5})},
         "\nterminated.",
         "rungcut:notSubmodular",
         not_convex + "offset d = -1 is -1 < 0, so its table is not submodular (edge 0 is the first with a "
                      "weight above 0)"},
    };
    for (const Case& k : cases) {
        // The arrays of the whole table are alive during the loop, so the count is compared with
        // its value before the call and not with zero.
        const int live = host::live_arrays();
        mxArray* out[2] = {nullptr, nullptr};
        host::take_printed();
        std::string err;
        // Starts with a text that no row expects, so a call that throws nothing is told apart from
        // one that throws an empty identifier.
        std::string id = "(none)";
        try {
            mexFunction(2, out, static_cast<int>(k.args.size()), const_cast<const mxArray**>(k.args.data()));
        } catch (const host::mex_error& e) {
            err = e.msg;
            id = e.id;
        }
        EXPECT_EQ(err, k.error) << k.what;
        EXPECT_EQ(id, k.id) << k.what;
        EXPECT_EQ(host::take_printed(), k.printed) << k.what;
        EXPECT_TRUE(out[0] == nullptr && out[1] == nullptr) << k.what;
        EXPECT_EQ(host::live_arrays(), live) << k.what;
        EXPECT_EQ(dynamic::block_allocator::global.buffer_count(), 0) << k.what;
    }

    // Next to the refusals: a weight whose products with the costs its vertex reads fit (the large cost
    // lies outside its window), and a non-convex p on edges of weight 0 or on no edge at all, solve.
    const Outcome window = run({E, c({row({1 << 12, 0, 1}), row({0, 0, 0}), row({1 << 20, 1, 1})}), P});
    EXPECT_EQ(window.err, "");
    EXPECT_EQ(window.x, std::vector<int>({0, 0, 0}));
    // The prior counts for nothing at weight 0, so each vertex takes its own cheapest label, which
    // is its y.
    const Outcome unweighted = run({E, c({D(), y()}), top({1, 3}, {0, 1, 0}), top({1, 2}, {0, 0})});
    EXPECT_EQ(unweighted.err, "");
    EXPECT_EQ(unweighted.x, std::vector<int>({0, 1, 1}));
    const Outcome no_edges = run({top({2, 0}, {}), c({D(), y()}), top({1, 3}, {0, 1, 0})});
    EXPECT_EQ(no_edges.err, "");
    EXPECT_EQ(no_edges.en, 0.0);
}

// A random data term by offsets ({D, y}, {D, y, s}) or by columns ({F, idx}) with every prior (a stack, T
// or p, the last two with and without w), through the whole call: [x, en], or the refusal, equal those
// of the same call with the dense f1 and, for p, its dense table. y and idx come in several shapes, D and p
// as rows or columns; convex D with total-variation p reach the level path. A p that is not convex is
// refused at its first negative second difference.
TEST_F(Gateway, CellAndOffsetFormsAgreeWithTheDenseCall) {
    std::mt19937 rng(515);
    auto uni = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); };
    int solved = 0, refused_p = 0;
    for (int round = 0; round < 1500; ++round) {
        const int K = uni(1, 6), nV = uni(1, 6), nE = uni(0, 6);
        // At the large scale a cost of up to 2^27 times a weight of up to 7 is at most 939524096,
        // so the dense costs built from D and s stay within int.
        const int scale = round % 5 == 0 ? 1 << 27 : 6;
        std::vector<int> E(2 * nE), f1(K * nV), w(nE);
        for (int e = 0; e < nE; ++e) {
            E[2 * e] = uni(0, nV - 1);
            E[2 * e + 1] = uni(0, 3) == 0 ? E[2 * e] : uni(0, nV - 1);
        }
        Arrays A;
        // The shape of y or idx: a row, a column, an image, or three dimensions.
        std::vector<int64_t> shape = {1, nV};
        const int form_of_y = uni(0, 3);
        if (form_of_y == 1) shape = {nV, 1};
        if (form_of_y >= 2 && nV % 2 == 0)
            shape = form_of_y == 2 ? std::vector<int64_t>{2, nV / 2} : std::vector<int64_t>{1, 2, nV / 2};
        // A convex sequence of n values around a random start: increments sorted upwards.
        auto convex = [&](int n, int step) {
            std::vector<int> inc(n > 0 ? n - 1 : 0), v(n);
            for (int& x : inc)
                x = uni(-step, step);
            std::sort(inc.begin(), inc.end());
            long long at = uni(-step, step);
            for (int k = 0; k < n; ++k) {
                v[k] = static_cast<int>(at);
                if (k + 1 < n) at += inc[k];
            }
            return v;
        };
        mxArray* cell = nullptr;
        if (K >= 2 && uni(0, 2) == 0) {
            const int M = uni(2, 4);
            std::vector<int> F(K * M), idx(nV);
            for (int& x : F)
                x = uni(-scale, scale);
            for (int v = 0; v < nV; ++v) {
                idx[v] = uni(0, M - 1);
                // Builds the dense costs that the cell describes: each vertex gets a copy of the
                // column its idx names. Several vertices can share a column.
                for (int k = 0; k < K; ++k)
                    f1[k + K * v] = F[k + K * idx[v]];
            }
            cell = A.add(host::cell({host::int32({K, M}, F), host::int32(shape, idx)}));
        } else {
            // Within int32 at a weight of at most 7 times a cost.
            std::vector<int> D(2 * K - 1);
            if (uni(0, 1))
                D = convex(2 * K - 1, scale / 8 + 1);
            else
                for (int& x : D)
                    x = uni(-scale, scale);
            // s starts as all ones, so the same formula for f1 serves the unweighted form, where
            // the cell has just two parts.
            std::vector<int> y(nV), s(nV, 1);
            const bool weighted = uni(0, 1);
            for (int v = 0; v < nV; ++v) {
                y[v] = uni(0, K - 1);
                if (weighted) s[v] = uni(0, 3) == 0 ? 0 : uni(1, 7);
                for (int k = 0; k < K; ++k)
                    f1[k + K * v] = s[v] * D[k - y[v] + K - 1];
            }
            std::vector<mxArray*> parts = {host::int32(uni(0, 1) ? std::vector<int64_t>{1, 2 * K - 1}
                                                                 : std::vector<int64_t>{2 * K - 1, 1},
                                                       D),
                                           host::int32(shape, y)};
            if (weighted) parts.push_back(host::int32(shape, s));
            cell = A.add(host::cell(parts));
        }
        // p: total variation plus a linear term, convex, or arbitrary; T its table.
        std::vector<int> p(2 * K - 1);
        const int kind_of_p = uni(0, 5);
        if (kind_of_p <= 1) {
            // l is kept between -cc and cc, so the slopes cc + l above 0 and l - cc below 0 leave
            // the minimum at offset 0. The linear term makes p differ for d and -d, which would
            // expose a wrong sign of a - b.
            const int cc = uni(0, scale / 4 + 1), l = uni(-cc, cc);
            for (int d = 1 - K; d < K; ++d)
                p[d + K - 1] = cc * std::abs(d) + l * d;
        } else if (kind_of_p <= 3) {
            p = convex(2 * K - 1, scale / 8 + 1);
        } else {
            for (int& x : p)
                x = uni(-scale / 8 - 1, scale / 8 + 1);
        }
        std::vector<int> T(K * K), stack(K * K * nE);
        for (int b = 0; b < K; ++b)
            for (int a = 0; a < K; ++a)
                T[a + K * b] = p[a - b + K - 1];
        for (int& x : w)
            x = uni(0, 2) == 0 ? 0 : uni(1, scale > 6 ? 7 : 100);
        for (int e = 0; e < nE; ++e)
            for (int k = 0; k < K * K; ++k)
                stack[k + K * K * e] = w[e] * T[k];
        const int prior = uni(0, 4); // stack, T, T and w, p, p and w
        mxArray* Ea = A.add(host::int32({2, nE}, E));
        mxArray* f1a = A.add(host::int32({K, nV}, f1));
        mxArray* Ta = A.add(prior == 0 ? host::int32({K, K, nE}, stack) : host::int32({K, K}, T));
        mxArray* pa = A.add(host::int32(
            uni(0, 1) ? std::vector<int64_t>{1, 2 * K - 1} : std::vector<int64_t>{2 * K - 1, 1}, p));
        mxArray* wa = A.add(host::int32({1, nE}, w));
        const bool with_p = prior >= 3, with_w = prior == 2 || prior == 4;
        const mxArray* third = with_p ? pa : Ta;
        const Outcome compact = with_w ? run({Ea, cell, third, wa}) : run({Ea, cell, third});
        // Saved before the dense call below, which may replace the last error identifier.
        const std::string compact_id = host::last_error_id();
        // A p that is not convex, on an edge of positive weight, is refused before anything is built.
        int first_d = 0, first_e = -1;
        long long second = 0;
        if (with_p)
            for (int d = 2 - K; d <= K - 2 && first_e < 0; ++d) {
                second = static_cast<long long>(p[d - 2 + K]) - 2LL * p[d - 1 + K] + p[d + K];
                if (second < 0)
                    for (int e = 0; e < nE && first_e < 0; ++e)
                        if (!with_w || w[e] > 0) first_e = e, first_d = d;
            }
        if (first_e >= 0) {
            ++refused_p;
            EXPECT_EQ(compact.err,
                      "\nterminated.exception p is not convex: its second difference p(d-1) - 2 p(d) + "
                      "p(d+1) at offset d = " +
                          std::to_string(first_d) + " is " + std::to_string(second) +
                          " < 0, so its table is not submodular (edge " + std::to_string(first_e) +
                          " is the first with a weight above 0)")
                << round;
            EXPECT_EQ(compact_id, "rungcut:notSubmodular") << round;
            // The dense form reports such a table by an edge with negative capacity, in other
            // words, so the two texts are not compared and the round ends here.
            continue;
        }
        const Outcome dense = with_w ? run({Ea, f1a, Ta, wa}) : run({Ea, f1a, Ta});
        // Checks labelling, energy and error text together. A refusal for other reasons, such as a
        // stack that is not submodular, must therefore read the same from the cell form and from
        // the dense one.
        ASSERT_EQ(compact, dense) << round << ": " << compact.err << " / " << dense.err;
        EXPECT_EQ(compact_id, host::last_error_id()) << round;
        solved += compact.err.empty();
    }
    // Lower bounds on both outcomes, so the test fails if a change to the generator leaves mostly
    // refusals or hardly a non-convex p.
    EXPECT_GT(solved, 900);
    EXPECT_GT(refused_p, 50);
}

} // namespace
