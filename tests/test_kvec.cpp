// Tuples, the box iterator, the arithmetic mixin and the block-allocated vectors.

#include <gtest/gtest.h>

#include <random>
#include <type_traits>
#include <vector>

#include "code/dynamic/block_allocator.h"
#include "code/kvec/fixed_vect.h"
#include "code/kvec/intn.h"
#include "code/kvec/itern.h"

using kvec::intn;
using kvec::itern;
using kvec::mint2;

namespace {

// Copying through begin() and end() lets the expectations check length and contents without
// relying on the operator== of intn, which has its own checks further down.
template <int N> std::vector<int> as_vector(const intn<N>& a) { return std::vector<int>(a.begin(), a.end()); }

TEST(Intn, ConstructionStoresTheFirstNArgumentsAndIsAPlainValue) {
    static_assert(std::is_trivially_copyable<intn<3>>::value, "a tuple is a plain value");
    static_assert(sizeof(intn<3>) == 3 * sizeof(int), "a tuple holds its ints only");
    static_assert(std::is_same<mint2, intn<2>>::value, "mint2 is the pair");
    // Building a pair from one int must be spelled out, as in intn<3>(4) below; the one-component
    // tuple converts in both directions.
    static_assert(!std::is_convertible<int, intn<2>>::value, "an int is not silently a pair");

    // Surplus arguments are dropped and missing ones become 0, so one constructor serves every
    // length used here.
    EXPECT_EQ(as_vector(intn<2>(4, 5, 6, 7, 8)), (std::vector<int>{4, 5}));
    EXPECT_EQ(as_vector(intn<3>(4, 5)), (std::vector<int>{4, 5, 0}));
    EXPECT_EQ(as_vector(intn<3>(4)), (std::vector<int>{4, 0, 0}));
    EXPECT_EQ(as_vector(intn<3>(1, 2, 3, 9, 9)), (std::vector<int>{1, 2, 3}));

    intn<1> one = 7;  // an intn<1> is interchangeable with an int
    int back = one;
    EXPECT_EQ(back, 7);
    one = 9;
    EXPECT_EQ(one.v[0], 9);

    mint2 a(1, 2);
    mint2 b = a;
    b[1] = 5;
    EXPECT_EQ(a[1], 2);
    EXPECT_EQ(b.v[1], 5);
}

TEST(Intn, TupleLayerBuildsTuplesFromParts) {
    const intn<3> t(1, 2, 3);
    EXPECT_EQ(as_vector(t.reverse()), (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(as_vector(t.sub<2>()), (std::vector<int>{1, 2}));
    // The argument of sub is the start offset, 0 by default, whereas rsub counts from the end: on
    // (1, 2, 3), sub<2>(1) gives (2, 3) and rsub<1>() gives (3).
    EXPECT_EQ(as_vector(t.sub<2>(1)), (std::vector<int>{2, 3}));
    EXPECT_EQ(as_vector(t.rsub<1>()), (std::vector<int>{3}));
    EXPECT_EQ(as_vector(t.erase(0)), (std::vector<int>{2, 3}));
    EXPECT_EQ(as_vector(t.erase(1)), (std::vector<int>{1, 3}));
    EXPECT_EQ(as_vector(t.erase(2)), (std::vector<int>{1, 2}));
    EXPECT_EQ(as_vector(mint2(4, 5) | 6), (std::vector<int>{4, 5, 6}));
    // Each | yields a tuple one longer than its left operand, so the chain grows from one
    // component to two and then three.
    EXPECT_EQ(as_vector(intn<1>(4) | 6 | 7), (std::vector<int>{4, 6, 7}));

    intn<3> s;
    s.set_elements(7, 8, 9, 10, 11);
    EXPECT_EQ(as_vector(s), (std::vector<int>{7, 8, 9}));
}

TEST(Intn, ArithmeticAndComparisons) {
    const intn<3> a(3, -1, 4), b(2, 5, 4);
    EXPECT_EQ(a.prod(), -12);
    EXPECT_EQ(a.sum(), 6);
    // Between two tuples * is the dot product, not a componentwise product.
    EXPECT_EQ(a * b, 6 - 5 + 16);
    // l2 is the sum of squares without a root: 9 + 1 + 16 = 26. The norm() of fixed_vect, tested
    // below, does take the root.
    EXPECT_EQ(a.l2(), 26);
    EXPECT_DOUBLE_EQ(a.mean(), 2.0);
    EXPECT_EQ(a + b, intn<3>(5, 4, 8));
    EXPECT_EQ(a - b, intn<3>(1, -6, 0));
    EXPECT_EQ(a.neg(), intn<3>(-3, 1, -4));
    EXPECT_EQ(a.abs(), intn<3>(3, 1, 4));
    EXPECT_EQ(kvec::min(a, b), intn<3>(2, -1, 4));
    EXPECT_EQ(kvec::max(a, b), intn<3>(3, 5, 4));
    EXPECT_EQ(a.find(4), 2);
    EXPECT_EQ(a.find(7), -1);

    // (value, index) pairs; the first occurrence wins ties.
    const intn<4> c(2, -5, 5, -5);
    EXPECT_EQ(c.min(), std::make_pair(-5, 1));
    EXPECT_EQ(c.max(), std::make_pair(5, 2));
    // The value is the magnitude, not the signed component: |-5| at index 1 comes before the 5 at
    // index 2, so the pair is (5, 1).
    EXPECT_EQ(c.maxabs(), std::make_pair(5, 1));
    EXPECT_EQ(c.minabs(), std::make_pair(2, 0));

    intn<3> d = a;
    d += 1;
    EXPECT_EQ(d, intn<3>(4, 0, 5));
    // From (4, 0, 5) the steps give (8, 0, 10), (6, -2, 8) and (3, -1, 4). Every division is
    // exact, so rounding of negative values plays no part.
    d *= 2;
    d -= 2;
    d /= 2;
    EXPECT_EQ(d, intn<3>(3, -1, 4));
    // On a tuple << assigns the value to every component; nothing is shifted or appended.
    d << 7;
    EXPECT_EQ(d, intn<3>(7, 7, 7));

    // Equality needs every component; the order relations hold for every component.
    EXPECT_TRUE(a == intn<3>(3, -1, 4));
    EXPECT_TRUE(a != intn<3>(3, -1, 5));
    EXPECT_TRUE(intn<2>(1, 2) < intn<2>(2, 3));
    EXPECT_FALSE(intn<2>(1, 3) < intn<2>(2, 3));
    EXPECT_TRUE(intn<2>(1, 3) <= intn<2>(2, 3));
    // (1, 4) and (2, 3) are incomparable: both >= and <= are false. The negation of one relation
    // therefore does not imply the opposite one, and < cannot serve as a sorting order.
    EXPECT_FALSE(intn<2>(1, 4) >= intn<2>(2, 3));
    EXPECT_FALSE(intn<2>(1, 4) <= intn<2>(2, 3));
    EXPECT_TRUE(intn<2>(3, 4) > intn<2>(2, 3));
}

// The walk of a box against nested loops, for every box up to extent 3 in each of three dimensions,
// including the empty ones.
TEST(Itern, VisitsEveryIndexOfEveryBoxOnceInRowMajorOrder) {
    for (int s0 = 0; s0 <= 3; ++s0)
        for (int s1 = 0; s1 <= 3; ++s1)
            for (int s2 = 0; s2 <= 3; ++s2) {
                std::vector<intn<3>> expected;
                // The last index runs fastest: a 1x2x2 box gives (0,0,0), (0,0,1), (0,1,0),
                // (0,1,1). An extent of 0 leaves the list empty.
                for (int i = 0; i < s0; ++i)
                    for (int j = 0; j < s1; ++j)
                        for (int k = 0; k < s2; ++k) expected.push_back(intn<3>(i, j, k));
                std::vector<intn<3>> seen;
                // allowed() is tested before the first visit, which is what keeps an empty box
                // from yielding its start index.
                for (itern<3> ii(intn<3>(s0, s1, s2)); ii.allowed(); ++ii) seen.push_back(ii);
                ASSERT_EQ(seen, expected) << "box " << s0 << "x" << s1 << "x" << s2;
            }
}

TEST(Itern, EndStateAndEmptyBoxes) {
    itern<3> ii(intn<3>(2, 2, 2));
    EXPECT_EQ(ii, intn<3>(0, 0, 0));
    EXPECT_EQ(ii.range(), intn<3>(2, 2, 2));
    EXPECT_EQ(ii.count(1), 2);
    int steps = 0;
    while (ii.iterate()) ++steps;
    // iterate() steps first and then reports whether the new index is still inside, so the 8 cells
    // give 7 successes; a loop on iterate() alone would miss the start index.
    EXPECT_EQ(steps, 7);
    // The failing step carries into the first component, which stops at its extent while the
    // others wrap to 0.
    EXPECT_EQ(ii, intn<3>(2, 0, 0));
    EXPECT_FALSE(ii.allowed());

    itern<1> line(intn<1>(3));
    EXPECT_TRUE(++line);
    EXPECT_TRUE(++line);
    EXPECT_FALSE(++line);
    EXPECT_EQ(line.v[0], 3);

    struct Case {
        intn<3> box;
    } empty[] = {{intn<3>(0, 2, 2)}, {intn<3>(2, 0, 2)}, {intn<3>(2, 2, 0)}, {intn<3>(0, 0, 0)}};
    // The zero extent is tried in each position, because the start index (0, 0, 0) must be
    // rejected whichever dimension is empty.
    for (const Case& c : empty) EXPECT_FALSE(itern<3>(c.box).allowed()) << as_vector(c.box)[0];

    // The iterator is at its end state here; set_range must also put the index back to zero, or
    // the new box would seem finished.
    ii.set_range(intn<3>(1, 1, 1));
    EXPECT_EQ(ii, intn<3>(0, 0, 0));
    EXPECT_TRUE(ii.allowed());
    EXPECT_FALSE(ii.iterate());
}

TEST(FixedVect, ZeroFilledExactAllocationsFromTheBlockAllocator) {
    dynamic::block_allocator& pool = dynamic::block_allocator::global;
    // Usage is compared with this starting value, so memory already held from the pool does not
    // disturb the test.
    const long long before = pool.bytes_in_use();
    {
        intf none(0), negative(-3), empty;
        EXPECT_EQ(none.count(), 0);
        EXPECT_FALSE(none.allocated());
        EXPECT_FALSE(negative.allocated());
        EXPECT_FALSE(empty.allocated());
        EXPECT_EQ(pool.bytes_in_use(), before);
    }
    {
        intf x(5);
        EXPECT_EQ(x.count(), 5);
        EXPECT_EQ(x.capacity(), 5);
        EXPECT_GT(pool.bytes_in_use(), before);
        for (int k = 0; k < 5; ++k) EXPECT_EQ(x[k], 0);
        // Capacity equals the requested length and the vector does not grow: appending to a full
        // one throws.
        EXPECT_THROW(x.push_back(1), debug_exception);
    }
    // Leaving the block destroyed x, which must have returned its memory to the pool.
    EXPECT_EQ(pool.bytes_in_use(), before);
}

TEST(FixedVect, ArithmeticKeepsOperandsApart) {
    kvec::fixed_vect<double> a(3), b(3, 2.0);
    a[0] = 3;
    a[1] = -4;
    const kvec::fixed_vect<double> s = a + b;
    EXPECT_EQ(s.capacity(), 3);
    EXPECT_DOUBLE_EQ(s[0], 5);
    EXPECT_DOUBLE_EQ(a[0], 3);
    EXPECT_DOUBLE_EQ(a.norm(), 5);
    const kvec::fixed_vect<double> n = a.normalized();
    // The norm is sqrt(9 + 16 + 0) = 5, hence -4 / 5 = -0.8. The checks on a that follow still see
    // -4, so normalized() works on a copy.
    EXPECT_DOUBLE_EQ(n[1], -0.8);
    EXPECT_EQ(a.min(), std::make_pair(-4.0, 1));
    EXPECT_DOUBLE_EQ(kvec::min(a, b)[0], 2);
    EXPECT_DOUBLE_EQ(a * b, -2);

    intf c(2), d(3);
    // Unequal lengths compare as different instead of throwing.
    EXPECT_FALSE(c == d);  // lengths differ
    d << 0;
    intf e(3);
    EXPECT_TRUE(d == e);

    try {
        intf().max();
        FAIL() << "empty max did not throw";
    } catch (const debug_exception& x) {
        EXPECT_STREQ(x.what(), "Empty vector, min is undefined");
    }
}

// Reductions of random vectors against plain loops.
TEST(FixedVect, ReductionsMatchPlainLoops) {
    std::mt19937 rng(7);
    // Lengths start at 1 because an empty vector has no minimum or maximum. The fixed seed repeats
    // the same trials on each run.
    std::uniform_int_distribution<int> len(1, 9), val(-20, 20);
    for (int trial = 0; trial < 200; ++trial) {
        const int n = len(rng);
        intf a(n), b(n);
        for (int k = 0; k < n; ++k) {
            a[k] = val(rng);
            b[k] = val(rng);
        }
        int sum = 0, dot = 0, mn = a[0], imn = 0, mx = a[0], imx = 0;
        for (int k = 0; k < n; ++k) {
            sum += a[k];
            dot += a[k] * b[k];
            // The strict comparison keeps the first index among equal values, matching the tie
            // rule expected of min() and max().
            if (a[k] < mn) mn = a[k], imn = k;
            if (a[k] > mx) mx = a[k], imx = k;
        }
        ASSERT_EQ(a.sum(), sum);
        ASSERT_EQ(a * b, dot);
        ASSERT_EQ(a.min(), std::make_pair(mn, imn));
        ASSERT_EQ(a.max(), std::make_pair(mx, imx));
        // The free function takes the smaller value position by position, unlike the member min(),
        // which reduces one vector to a (value, index) pair.
        const intf m = kvec::min(a, b);
        for (int k = 0; k < n; ++k) ASSERT_EQ(m[k], a[k] < b[k] ? a[k] : b[k]);
    }
}

} // namespace
