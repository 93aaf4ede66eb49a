// The gateway in-process, through the test host: argument checks in order with their exact texts, the
// output array, the exception guard, brute-force agreement, and no memory or arrays left behind.

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <vector>

#include "code/dynamic/block_allocator.h"
#include "tests/host/mexhost.h"

std::string maxflow_check_ars(int nrhs, const mxArray** prhs);

namespace {

const std::string PREFIX = "maxflow::mex::maxflow(E,q,g)::input error:\n";
const std::string USAGE = "Input: int32 E[2:n_edges], int32 f1[K:n_verticies], int32 f2[K:K:n_edges].\n"
                          "Output: int32 x[n_verticies] is a lower cut.";

// Owns the arrays of one case.
struct Arrays {
    std::vector<mxArray*> a;
    mxArray* add(mxArray* x) {
        a.push_back(x);
        return x;
    }
    ~Arrays() {
        for (mxArray* x : a)
            host::destroy(x);
    }
};

std::vector<int> zeros(size_t n) { return std::vector<int>(n, 0); }

std::vector<int> output(const mxArray* x) {
    const int* p = static_cast<const int*>(mxGetData(x));
    return std::vector<int>(p, p + mxGetM(x));
}

class Gateway : public ::testing::Test {
protected:
    void TearDown() override {
        // Every call, failed ones included, returns all of its memory and leaves no array behind.
        EXPECT_EQ(dynamic::block_allocator::global.buffer_count(), 0);
        EXPECT_EQ(host::live_arrays(), 0);
    }
};

TEST_F(Gateway, ArgumentFailuresInOrder) {
    struct Case {
        const char* what;
        std::vector<mxArray*> args;
        std::string error;
        bool usage;
    };
    Arrays A;
    auto i32 = [&](std::vector<int64_t> d, std::vector<int> v) { return A.add(host::int32(d, v)); };
    auto num = [&](mxClassID c, std::vector<int64_t> d) { return A.add(host::numeric(c, d)); };
    mxArray* E2 = i32({2, 2}, {0, 1, 1, 0});
    mxArray* f1 = i32({2, 2}, {0, 3, 2, 0});
    mxArray* f2 = i32({2, 2, 2}, zeros(8));
    const std::vector<Case> cases = {
        {"two arguments", {E2, f1}, "3 input arguments expected", true},
        {"four arguments", {E2, f1, f2, f2}, "3 input arguments expected", true},
        {"double E", {num(mxDOUBLE_CLASS, {2, 2}), f1, f2}, "E must be int32", true},
        {"3-d E", {i32({2, 2, 2}, zeros(8)), f1, f2}, "E must be 2d", true},
        {"double f1", {E2, num(mxDOUBLE_CLASS, {2, 2}), f2}, "q must be int32", true},
        {"3-d f1", {E2, i32({2, 2, 2}, zeros(8)), f2}, "q must be 2d", true},
        {"uint32 f2", {E2, f1, num(mxUINT32_CLASS, {2, 2, 2})}, "g must be int32", true},
        {"one edge: K x K x 1 is 2-d",
         {i32({2, 1}, {0, 1}), f1, i32({2, 2, 1}, zeros(4))},
         "g must be 3d",
         true},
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
        std::vector<const mxArray*> args(c.args.begin(), c.args.end());
        std::string err;
        try {
            mexFunction(1, out, static_cast<int>(args.size()), args.data());
        } catch (const host::mex_error& e) {
            err = e.msg;
        }
        const std::string want = c.usage ? PREFIX + c.error + ".\n" + USAGE : c.error;
        EXPECT_EQ(err, want) << c.what;
        EXPECT_EQ(out[0], nullptr) << c.what;
    }
}

TEST_F(Gateway, NonSubmodularTableIsReportedAndNothingAssigned) {
    Arrays A;
    std::vector<int> bad = zeros(8);
    bad[7] = 1; // f2(1, 1, 1) = 1
    mxArray* out[1] = {nullptr};
    host::take_printed();
    const std::string err =
        host::call(1, out,
                   {A.add(host::int32({2, 2}, {0, 1, 1, 0})), A.add(host::int32({2, 2}, {0, 3, 2, 0})),
                    A.add(host::int32({2, 2, 2}, bad))});
    EXPECT_EQ(err, "\nterminated.");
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
        {"edges pull a tie up",
         A.add(host::int32({2, 2}, {0, 1, 0, 1})),
         A.add(host::int32({2, 2}, {1, 1, 2, 0})),
         A.add(host::int32({2, 2, 2}, {0, 1, 1, 0, 0, 1, 1, 0})),
         {1, 1}},
    };
    for (const Case& c : cases) {
        mxArray* out[1] = {nullptr};
        EXPECT_EQ(host::call(0, out, {c.E, c.f1, c.f2}), "") << c.what; // nlhs = 0 still assigns
        ASSERT_NE(out[0], nullptr) << c.what;
        EXPECT_EQ(mxGetClassID(out[0]), mxINT32_CLASS);
        EXPECT_EQ(mxGetNumberOfDimensions(out[0]), 2);
        EXPECT_EQ(mxGetN(out[0]), 1u);
        EXPECT_EQ(output(out[0]), c.x) << c.what;
        host::destroy(out[0]);
    }
}

TEST_F(Gateway, ExtentsBeyondIntAreRefused) {
    Arrays A;
    mxArray* out[1] = {nullptr};
    // An empty f1 with more columns than an int holds: the view cannot be made.
    const std::string err =
        host::call(1, out,
                   {A.add(host::int32({2, 0}, {})), A.add(host::int32({0, int64_t(INT_MAX) + 1}, {})),
                    A.add(host::int32({0, 0, 0}, {}))});
    EXPECT_NE(err.find("32-bit int range"), std::string::npos) << err;
    EXPECT_EQ(out[0], nullptr);
}

// Random small problems through the whole call against brute force.
TEST_F(Gateway, AgreesWithBruteForce) {
    std::mt19937 rng(2024);
    for (int round = 0; round < 300; ++round) {
        const int K = std::uniform_int_distribution<int>(1, 3)(rng);
        const int nV = std::uniform_int_distribution<int>(1, 5)(rng);
        const int nE = std::uniform_int_distribution<int>(2, 5)(rng);
        std::vector<int> E(2 * nE), f1(K * nV), f2(K * K * nE);
        for (int& v : E)
            v = std::uniform_int_distribution<int>(0, nV - 1)(rng);
        for (int& q : f1)
            q = std::uniform_int_distribution<int>(-2, 2)(rng);
        for (int e = 0; e < nE; ++e) {
            const int w = std::uniform_int_distribution<int>(0, 2)(rng);
            for (int b = 0; b < K; ++b)
                for (int a = 0; a < K; ++a)
                    f2[a + K * (b + K * e)] = w * std::abs(a - b) + (a == 0);
        }
        long long best = LLONG_MAX;
        std::vector<int> want(nV, K), x(nV, 0);
        while (true) {
            long long en = 0;
            for (int v = 0; v < nV; ++v)
                en += f1[x[v] + K * v];
            for (int e = 0; e < nE; ++e)
                en += f2[x[E[2 * e]] + K * (x[E[2 * e + 1]] + K * e)];
            if (en < best)
                best = en, want = x;
            else if (en == best)
                for (int v = 0; v < nV; ++v)
                    want[v] = std::min(want[v], x[v]);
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

} // namespace
