// Sparse and logical matrices to per-column lists and back, through the test host.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "code/dynamic/block_allocator.h"
#include "code/mex/mexargs.h"
#include "tests/host/mexhost.h"
#include "tests/test_util.h"

namespace {

// Copies each column out of the host-backed lists into plain vectors, so results compare with ==;
// a column without entries becomes an empty vector.
template <class T> std::vector<std::vector<T>> lists(const dynamic::fixed_array1<kvec::fixed_vect<T>>& a) {
    std::vector<std::vector<T>> r;
    for (int j = 0; j < a.size(); ++j)
        r.emplace_back(a[j].begin(), a[j].end());
    return r;
}

// Arrays passed through keep are destroyed in TearDown, also after a failed assertion. Lists local
// to a test body are gone by then, so a non-zero buffer count there means that a list kept its
// block.
struct Sparse : ::testing::Test {
    std::vector<mxArray*> arrays;
    mxArray* keep(mxArray* a) {
        arrays.push_back(a);
        return a;
    }
    void TearDown() override {
        for (mxArray* a : arrays)
            host::destroy(a);
        EXPECT_EQ(dynamic::block_allocator::global.buffer_count(), 0);
    }
};

TEST_F(Sparse, LogicalPatternPerColumn) {
    // 3 x 2 with true entries at (0,0), (2,0), (1,1).
    mxArray* A = keep(host::sparse(mxLOGICAL_CLASS, 3, 2, {0, 2, 3}, {0, 2, 1}, {1, 1, 1}));
    // The column starts {0, 2, 3} give column 0 the entries 0 and 1 (rows 0 and 2) and column 1
    // the entry 2 (row 1). The lists hold zero-based row numbers, not the logical values.
    EXPECT_EQ(lists(mexargs::varray2_bool(A)), (std::vector<std::vector<int>>{{0, 2}, {1}}));
    // Second column all false; a matrix without columns.
    mxArray* B = keep(host::sparse(mxLOGICAL_CLASS, 3, 2, {0, 1, 1}, {2}, {1}));
    EXPECT_EQ(lists(mexargs::varray2_bool(B)), (std::vector<std::vector<int>>{{2}, {}}));
    mxArray* C = keep(host::sparse(mxLOGICAL_CLASS, 3, 0, {0}, {}, {}));
    EXPECT_EQ(mexargs::varray2_bool(C).size(), 0);
}

TEST_F(Sparse, DoubleValuesPerColumnRealPartsOnly) {
    mxArray* A = keep(host::sparse(mxDOUBLE_CLASS, 4, 3, {0, 1, 1, 3}, {3, 0, 2}, {2.5, -1, 4}, true));
    // Starts 1 and 1 leave the middle column empty, and it must still appear as a list so that
    // later columns keep their index.
    EXPECT_EQ(lists(mexargs::varray2_double(A)), (std::vector<std::vector<double>>{{2.5}, {}, {-1, 4}}));
}

TEST_F(Sparse, ClassIsCheckedBeforeSparsity) {
    struct Case {
        std::string (*run)(const mxArray*);
        mxArray* A;
        std::string error;
    };
    auto as_bool = [](const mxArray* A) { return testutil::message_of([&] { mexargs::varray2_bool(A); }); };
    auto as_double = [](const mxArray* A) { return testutil::message_of([&] { mexargs::varray2_double(A); }); };
    // typeid names differ between compilers, so the expected messages are put together at run
    // time.
    const std::string b = typeid(bool).name(), d = typeid(double).name();
    const Case cases[] = {
        {as_bool, keep(host::numeric(mxLOGICAL_CLASS, {3, 2})), "Sparse input array is expected."},
        {as_double, keep(host::numeric(mxDOUBLE_CLASS, {3, 2})), "Sparse input array is expected."},
        {as_bool, keep(host::sparse(mxDOUBLE_CLASS, 2, 1, {0, 1}, {0}, {1})),
         "Type " + b + " expected instead of type double provided."},
        {as_double, keep(host::sparse(mxLOGICAL_CLASS, 2, 1, {0, 1}, {0}, {1})),
         "Type " + d + " expected instead of type logical provided."},
        {as_bool, keep(host::numeric(mxINT32_CLASS, {3, 2})), // wrong class and dense: a class error
         "Type " + b + " expected instead of type int32 provided."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.run(c.A), c.error);
}

TEST_F(Sparse, WriteBackTurnsZerosIntoTinyValues) {
    mxArray* A = keep(host::sparse(mxDOUBLE_CLASS, 3, 2, {0, 2, 3}, {0, 2, 1}, {9, 9, 9}));
    {
        auto v = mexargs::varray2_double(A);
        v[0][0] = 2.5;
        v[0][1] = 0.0;
        // Negative zero compares equal to zero, so it must be replaced by 1e-8 as well.
        v[1][0] = -0.0;
        EXPECT_EQ(mexargs::write_sp_varray2(A, v), A);
    }
    EXPECT_EQ(host::sparse_values(A), (std::vector<double>{2.5, 1e-8, 1e-8}));
}

TEST_F(Sparse, WriteBackRefusesAShortSourceBeforeWriting) {
    mxArray* A = keep(host::sparse(mxDOUBLE_CLASS, 3, 2, {0, 2, 3}, {0, 2, 1}, {9, 9, 9}));
    mxArray* narrow = keep(host::sparse(mxDOUBLE_CLASS, 3, 1, {0, 2}, {0, 2}, {1, 2}));
    mxArray* thin = keep(host::sparse(mxDOUBLE_CLASS, 3, 2, {0, 1, 2}, {0, 1}, {1, 2}));
    // The narrow source lacks column 1, while thin has both columns but one entry too few in
    // column 0. Column 0 of narrow fits exactly, so checking column by column while writing would
    // leave {1, 2, 9} in A.
    for (mxArray* src : {narrow, thin}) {
        auto v = mexargs::varray2_double(src);
        EXPECT_NE(testutil::message_of([&] { mexargs::write_sp_varray2(A, v); }).find("fewer"), std::string::npos);
    }
    EXPECT_EQ(host::sparse_values(A), (std::vector<double>{9, 9, 9}));
    // This list has the right shape, so only the dense target can cause the error.
    auto v = mexargs::varray2_double(A);
    mxArray* dense = keep(host::numeric(mxDOUBLE_CLASS, {3, 2}));
    EXPECT_EQ(testutil::message_of([&] { mexargs::write_sp_varray2(dense, v); }), "Sparse input array is expected.");
}

} // namespace
