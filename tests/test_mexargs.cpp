// Views over platform arrays: extents for fewer and more dimensions, no copies, class checks.

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

#include "code/mex/mexargs.h"
#include "tests/host/mexhost.h"

namespace {

TEST(MexArgs, ViewExtentsForFewerAndMoreDimensions) {
    struct Case {
        std::vector<int64_t> dims;
        std::vector<int> want3; // extents of a 3-d view
        std::vector<int> want2; // extents of a 2-d view
    };
    // A missing third extent becomes 1 for the 4 x 5 array but 0 for the 0 x 5 one, so an empty
    // array stays empty in the added dimension too. With fewer dimensions the trailing extent is
    // dropped, not folded in: 2 x 3 x 4 is seen as 2 x 3, not 2 x 12.
    const Case cases[] = {
        {{4, 5}, {4, 5, 1}, {4, 5}},
        {{0, 5}, {0, 5, 0}, {0, 5}},
        {{2, 3, 4}, {2, 3, 4}, {2, 3}},
        {{2, 0, 4}, {2, 0, 4}, {2, 0}},
    };
    for (const Case& c : cases) {
        mxArray* A = host::numeric(mxINT32_CLASS, c.dims);
        auto v3 = mexargs::dataset<int, 3>(A);
        auto v2 = mexargs::dataset<int, 2>(A);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(v3.size()[k], c.want3[k]);
        for (int k = 0; k < 2; ++k)
            EXPECT_EQ(v2.size()[k], c.want2[k]);
        // Views refer to the platform's memory; nothing is copied.
        EXPECT_EQ(v3.getBuffer().begin(), mxGetData(A));
        host::destroy(A);
    }
}

TEST(MexArgs, ViewsReadColumnMajorAndCreatedArraysAreColumns) {
    mxArray* A = host::int32({2, 3}, {1, 2, 3, 4, 5, 6});
    auto v = mexargs::dataset<int, 2>(A);
    // Element (1, 2) sits at 1 + 2 * 2 = 5 and holds 6 in row-major order as well; (0, 1) at 0 + 2
    // * 1 = 2 tells the orders apart, since row-major would read 2 there.
    EXPECT_EQ((v[kvec::intn<2>(1, 2)]), 6);
    EXPECT_EQ((v[kvec::intn<2>(0, 1)]), 3);
    host::destroy(A);

    // A length of 0 must still set out, to a 0 x 1 array.
    for (int n : {0, 3}) {
        mxArray* out = nullptr;
        auto o = mexargs::create_dataset<int, 1>(kvec::intn<1>(n), out);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(mxGetM(out), size_t(n));
        EXPECT_EQ(mxGetN(out), 1u);
        EXPECT_EQ(o.linsize(), n);
        for (int k = 0; k < n; ++k)
            o[kvec::intn<1>(k)] = 7 * k;
        // Written through the view and read back through the platform pointer, so both must share
        // one memory.
        for (int k = 0; k < n; ++k)
            EXPECT_EQ(static_cast<int*>(mxGetData(out))[k], 7 * k);
        host::destroy(out);
    }
}

TEST(MexArgs, ClassCheckNamesBothTypes) {
    mxArray* D = host::numeric(mxDOUBLE_CLASS, {2, 2});
    try {
        mexargs::dataset<int, 2>(D);
        ADD_FAILURE() << "no exception";
    } catch (const debug_exception& e) {
        // The text of typeid(int).name() depends on the compiler, so the expected message is put
        // together at run time.
        EXPECT_EQ(std::string(e.what()),
                  std::string("Type ") + typeid(int).name() + " expected instead of type double provided.");
    }
    host::destroy(D);
    EXPECT_EQ(mexClassId<char>(), mxINT8_CLASS);
    EXPECT_EQ(mexClassId<bool>(), mxLOGICAL_CLASS);
    EXPECT_EQ(mexClassId<unsigned long long>(), mxUINT64_CLASS);
}

} // namespace
