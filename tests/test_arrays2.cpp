/*
 * Checks two matrix types that store their elements column by column: fixed_array2, which owns
 * memory of fixed capacity, and pfixed_array2, which may either refer to foreign memory or own a
 * copy. Compile-time checks establish which operations are hidden, and runtime tests follow
 * extents and elements together through construction, resizing, copying, moving and refusal. A
 * recurring rule is that a refused operation leaves both the shape and the elements as they were.
 * For pfixed_array2 the owned flag decides whether copy construction shares or duplicates the
 * elements.
 */
#include "code/dynamic/fixed_array2.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "code/debug/except.h"
#include "code/dynamic/block_allocator.h"
#include "tests/test_util.h"

namespace {

using dynamic::block_allocator;
using dynamic::fixed_array2;
using dynamic::pfixed_array2;
using kvec::mint2;

// Lists the elements in linear storage order, so matrices of different shapes but equal sequences
// compare equal.
template <class M>
std::vector<double> contents(const M& m)
{
    return std::vector<double>(m.begin(), m.end());
}

// The shape of a fixed_array2 changes only through resize, assignment and clear.
template <class M, class = void>
struct has_push_back : std::false_type {};
// Chosen only if the call in decltype compiles. Otherwise substitution fails silently and the
// primary template answers false, which also happens when the member exists but is not accessible.
// The other traits below work the same way.
template <class M>
struct has_push_back<M, decltype(void(std::declval<M&>().push_back(0.0)))> : std::true_type {};
template <class M, class = void>
struct has_pop_back : std::false_type {};
template <class M>
struct has_pop_back<M, decltype(void(std::declval<M&>().pop_back()))> : std::true_type {};
template <class M, class = void>
struct has_erase : std::false_type {};
template <class M>
struct has_erase<M, decltype(void(std::declval<M&>().erase(std::declval<double*>())))> : std::true_type {};
template <class M, class = void>
struct has_capacity : std::false_type {};
template <class M>
struct has_capacity<M, decltype(void(std::declval<M&>().capacity()))> : std::true_type {};
template <class M, class = void>
struct has_resize : std::false_type {};
template <class M>
struct has_resize<M, decltype(void(std::declval<M&>().resize(0)))> : std::true_type {};

static_assert(!has_push_back<fixed_array2<double>>::value, "push_back is hidden");
static_assert(!has_pop_back<fixed_array2<double>>::value, "pop_back is hidden");
static_assert(!has_erase<fixed_array2<double>>::value, "erase is hidden");
static_assert(!has_capacity<fixed_array2<double>>::value, "capacity is hidden");
// A positive control: if the expression in the trait were malformed, it would answer false for
// every type and the negative checks above would pass for the wrong reason.
static_assert(has_push_back<dynamic::fixed_array1<double>>::value, "the detection works");
static_assert(!has_resize<pfixed_array2<double>>::value, "resize is hidden");
static_assert(has_resize<dynamic::heap_buffer<double>>::value, "the detection works");

template <class M>
class FixedArray2 : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(block_allocator::global.buffer_count(), 0); }
};
typedef ::testing::Types<fixed_array2<double>, fixed_array2<double, std::allocator<double>>> MatrixTypes;
TYPED_TEST_SUITE(FixedArray2, MatrixTypes);

TYPED_TEST(FixedArray2, ColumnMajorLayout)
{
    TypeParam m(mint2(2, 3));
    EXPECT_EQ(m.size(), mint2(2, 3));
    EXPECT_EQ(m.linsize(), 6);
    EXPECT_EQ(contents(m), std::vector<double>(6, 0.0));
    m[mint2(1, 2)] = 7.5;
    // Element (r, c) lies at r + rows * c, so (1, 2) in a matrix of 2 rows is at 1 + 2 * 2 = 5.
    EXPECT_EQ(m[5], 7.5);
    for (int k = 0; k < 6; ++k) m[k] = k;
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(m[mint2(r, c)], r + 2 * c) << r << "," << c;

    TypeParam filled(mint2(3, 1), 2.5);
    EXPECT_EQ(contents(filled), std::vector<double>(3, 2.5));

    // One zero extent is enough for having no elements and no memory, yet the requested shape,
    // such as (0, 4), is still remembered.
    for (mint2 s : {mint2(0, 4), mint2(3, 0), mint2(0, 0)}) {
        TypeParam none(s);
        EXPECT_FALSE(none.allocated());
        EXPECT_EQ(none.size(), s);
    }
}

TYPED_TEST(FixedArray2, ResizeKeepsLinearPositions)
{
    TypeParam m(mint2(2, 3));
    for (int k = 0; k < 6; ++k) m[k] = 10 + k;
    const double* mem = m.begin();
    // Both shapes have 6 elements, so nothing moves and only the mapping from (row, column)
    // changes. Linear position 2 was (0, 1) with 2 rows and is (2, 0) with 3 rows.
    m.resize(mint2(3, 2));
    EXPECT_EQ(m.size(), mint2(3, 2));
    EXPECT_EQ(m.begin(), mem);
    EXPECT_EQ(m[mint2(1, 0)], 11);  // old (1, 0)
    EXPECT_EQ(m[mint2(2, 0)], 12);  // old (0, 1)
    EXPECT_EQ(contents(m), (std::vector<double>{10, 11, 12, 13, 14, 15}));

    m.resize(mint2(2, 2));
    EXPECT_EQ(contents(m), (std::vector<double>{10, 11, 12, 13}));
    // The first resize to 4 elements dropped 14 and 15. Growing back to 6 stays within the
    // original capacity, and the reopened positions are zero instead of the old values.
    m.resize(mint2(1, 6));
    EXPECT_EQ(contents(m), (std::vector<double>{10, 11, 12, 13, 0, 0}));

    // Needs 8 elements where the capacity is 6. The extents must be updated only after the element
    // count has been accepted, or the shape would no longer match the storage.
    EXPECT_EQ(testutil::message_of([&] { m.resize(mint2(4, 2)); }), "capacity exceeded");
    EXPECT_EQ(m.size(), mint2(1, 6));
    EXPECT_EQ(contents(m), (std::vector<double>{10, 11, 12, 13, 0, 0}));
    EXPECT_THROW(m.resize(mint2(-1, 2)), std::bad_array_new_length);
    EXPECT_EQ(m.size(), mint2(1, 6));

    TypeParam fresh;
    EXPECT_EQ(fresh.size(), mint2(0, 0));
    // The first resize allocates and fixes the capacity at 4, so 5 elements are refused
    // afterwards.
    fresh.resize(mint2(2, 2));
    EXPECT_EQ(contents(fresh), std::vector<double>(4, 0.0));
    EXPECT_EQ(testutil::message_of([&] { fresh.resize(mint2(5, 1)); }), "capacity exceeded");
}

// Element counts beyond int are refused with the extents named, before anything is allocated.
TYPED_TEST(FixedArray2, ElementCountsBeyondIntAreRefused)
{
    const char* msg = "array extents (65536, 65536) exceed the int limit 2147483647 of element counts";
    // The product is 4294967296, which is 0 in 32-bit arithmetic. An unchecked count would
    // therefore pass for an empty matrix instead of failing.
    const mint2 huge(65536, 65536);
    EXPECT_EQ(testutil::message_of([&] { TypeParam m(huge); }), msg);
    EXPECT_EQ(testutil::message_of([&] { TypeParam m(huge, 1.0); }), msg);
    EXPECT_EQ(testutil::message_of([&] { TypeParam::linsize(huge); }), msg);
    TypeParam fresh;
    EXPECT_EQ(testutil::message_of([&] { fresh.resize(huge); }), msg);
    EXPECT_FALSE(fresh.allocated());
    EXPECT_EQ(fresh.size(), mint2(0, 0));
    TypeParam m(mint2(2, 3), 5.0);
    // 46341 squared is 2147488281, just above the limit, while 46340 squared would still fit.
    EXPECT_EQ(testutil::message_of([&] { m.resize(mint2(46341, 46341)); }),
              "array extents (46341, 46341) exceed the int limit 2147483647 of element counts");
    EXPECT_EQ(m.size(), mint2(2, 3));
    EXPECT_EQ(contents(m), std::vector<double>(6, 5.0));
    double x = 0;
    // The single double only provides an address. The extents must be rejected without reading
    // through it, and a failed set_ref leaves p with its empty shape.
    EXPECT_EQ(testutil::message_of([&] { pfixed_array2<double> p(&x, huge); }), msg);
    pfixed_array2<double> p;
    EXPECT_EQ(testutil::message_of([&] { p.set_ref(&x, huge); }), msg);
    EXPECT_EQ(p.size(), mint2(0, 0));
}

TYPED_TEST(FixedArray2, CopyAndAssignment)
{
    TypeParam src(mint2(2, 2), 1.0);
    src[mint2(1, 1)] = 4.0;
    TypeParam copy(src);
    EXPECT_EQ(copy.size(), mint2(2, 2));
    EXPECT_EQ(contents(copy), contents(src));
    EXPECT_NE(copy.begin(), src.begin());

    // Into a larger allocated matrix: the elements and extents of the source, the memory of the target.
    TypeParam big(mint2(3, 3));
    const double* mem = big.begin();
    big = src;
    EXPECT_EQ(big.size(), mint2(2, 2));
    EXPECT_EQ(contents(big), contents(src));
    EXPECT_EQ(big.begin(), mem);
    // Nine elements exactly fill the capacity left from the 3 by 3 construction, although big held
    // only four just before.
    big = TypeParam(mint2(1, 9), 3.0);
    EXPECT_EQ(big.size(), mint2(1, 9));
    EXPECT_EQ(contents(big), std::vector<double>(9, 3.0));

    // A refused assignment leaves the matrix whole, extents included.
    TypeParam small(mint2(1, 2), 5.0);
    // Four elements do not fit into room for two. The text names fixed_array1 although the object
    // is a matrix.
    EXPECT_EQ(testutil::message_of([&] { small = src; }), "reallocation of fixed_array1 is not allowed");
    EXPECT_EQ(small.size(), mint2(1, 2));
    EXPECT_EQ(contents(small), (std::vector<double>{5.0, 5.0}));

    small.clear();
    EXPECT_EQ(small.size(), mint2(0, 0));
    EXPECT_EQ(small.linsize(), 0);
    EXPECT_TRUE(small.empty());

    TypeParam moved(std::move(copy));
    EXPECT_EQ(moved.size(), mint2(2, 2));
    EXPECT_EQ(moved[mint2(1, 1)], 4.0);
    // The moved-from matrix is read on purpose: its extents must be reset along with its memory,
    // or it would claim four elements it no longer has.
    EXPECT_EQ(copy.size(), mint2(0, 0));
    EXPECT_FALSE(copy.allocated());
}

TEST(PFixedArray2, RefersToForeignMemory)
{
    double foreign[6] = {0, 1, 2, 3, 4, 5};
    pfixed_array2<double> m(foreign, mint2(2, 3));
    EXPECT_EQ(m.size(), mint2(2, 3));
    EXPECT_FALSE(m.owned);
    EXPECT_EQ(&m[mint2(1, 2)], foreign + 5);
    EXPECT_EQ(m[mint2(0, 1)], 2.0);
    EXPECT_EQ(m.linindex(mint2(1, 1)), 3);
}

TEST(PFixedArray2, CopySharesAReferenceAndCopiesOwnedElements)
{
    double foreign[6] = {0, 1, 2, 3, 4, 5};
    pfixed_array2<double> ref(foreign, mint2(3, 2));
    // Copy construction from a reference yields another reference to the same memory, while the
    // assignment below makes an owned copy. Foreign memory must therefore outlive each matrix that
    // refers to it.
    pfixed_array2<double> shared(ref);
    EXPECT_FALSE(shared.owned);
    EXPECT_EQ(shared.begin(), foreign);
    EXPECT_EQ(shared.size(), mint2(3, 2));

    pfixed_array2<double> owned;
    owned = ref;
    EXPECT_TRUE(owned.owned);
    EXPECT_NE(owned.begin(), foreign);
    EXPECT_EQ(owned.size(), mint2(3, 2));
    EXPECT_EQ(contents(owned), (std::vector<double>{0, 1, 2, 3, 4, 5}));
    // Writing to the copy and finding foreign[0] unchanged proves that the memory is separate.
    owned[mint2(0, 0)] = 9;
    EXPECT_EQ(foreign[0], 0.0);

    pfixed_array2<double> deep(owned);
    EXPECT_TRUE(deep.owned);
    EXPECT_NE(deep.begin(), owned.begin());
    EXPECT_EQ(contents(deep), contents(owned));
}

TEST(PFixedArray2, AssignmentNeverWritesThroughAReference)
{
    double foreign[4] = {1, 2, 3, 4};
    double other[4] = {5, 6, 7, 8};
    pfixed_array2<double> ref(foreign, mint2(2, 2));
    pfixed_array2<double> src(other, mint2(4, 1));
    // The target stops referring to foreign and gets its own memory, so the caller's array keeps 1
    // to 4 while ref takes both the elements and the 4 by 1 shape of src.
    ref = src;
    EXPECT_TRUE(ref.owned);
    EXPECT_EQ(ref.size(), mint2(4, 1));
    EXPECT_EQ(contents(ref), (std::vector<double>{5, 6, 7, 8}));
    EXPECT_EQ(std::vector<double>(foreign, foreign + 4), (std::vector<double>{1, 2, 3, 4}));

    // An owning matrix of the same count is overwritten in place.
    const double* mem = ref.begin();
    pfixed_array2<double> again(foreign, mint2(1, 4));
    ref = again;
    EXPECT_EQ(ref.begin(), mem);
    EXPECT_EQ(ref.size(), mint2(1, 4));
    EXPECT_EQ(contents(ref), (std::vector<double>{1, 2, 3, 4}));
}

TEST(PFixedArray2, SetRefReleasesOwnedElements)
{
    double foreign[3] = {1, 2, 3};
    pfixed_array2<double> m;
    // Even a temporary source is copied when it is only a reference, so m owns its elements at
    // this point and set_ref has something to release.
    m = pfixed_array2<double>(foreign, mint2(3, 1));
    ASSERT_TRUE(m.owned);
    m.set_ref(foreign, mint2(1, 3));
    EXPECT_FALSE(m.owned);
    EXPECT_EQ(m.begin(), foreign);
    EXPECT_EQ(m.size(), mint2(1, 3));
    EXPECT_EQ(m[mint2(0, 2)], 3.0);

    // Moving a reference hands over the pointer and the extents without copying, and leaves the
    // source empty.
    pfixed_array2<double> moved(std::move(m));
    EXPECT_EQ(moved.begin(), foreign);
    EXPECT_EQ(moved.size(), mint2(1, 3));
    EXPECT_EQ(m.size(), mint2(0, 0));
    EXPECT_TRUE(m.empty());
}

}  // namespace
