// Owning and referring buffers, data sets in both index orders, and numeric arrays.

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "code/data/dataset.h"
#include "code/data/grid_topology.h"
#include "code/debug/except.h"
#include "code/dynamic/buffer.h"
#include "code/dynamic/num_array.h"
#include "code/kvec/intn.h"
#include "code/kvec/itern.h"
#include "tests/test_util.h"

using dynamic::DataSet;
using dynamic::heap_buffer;
using dynamic::LinIndex;
using dynamic::num_array;
using kvec::intn;
using kvec::itern;
using kvec::mint2;

namespace {

// The flag selects the index order: with false the first index runs fastest (column-major), with
// true the last one does (row-major).
typedef LinIndex<3, false> col3;
typedef LinIndex<3, true> row3;
typedef LinIndex<2, false> col2;
typedef LinIndex<2, true> row2;
typedef LinIndex<1, false> col1;
typedef LinIndex<1, true> row1;
typedef num_array<int, 2> array2;

std::vector<int> contents(const heap_buffer<int>& b) { return std::vector<int>(b.begin(), b.end()); }

TEST(LinIndex, BothOrders) {
    struct Case {
        intn<3> s, i;
        // For extents (3, 4, 1) and index (1, 2, 0) the column number is 1 + 3 * 2 = 7 and the row
        // number 1 * 4 + 2 = 6. In the second case the index is the last of 24 elements, so both
        // orders give 23.
        int col, row;
    } cases[] = {
        {intn<3>(3, 4, 1), intn<3>(1, 2, 0), 7, 6 * 1 + 0},
        {intn<3>(2, 3, 4), intn<3>(1, 2, 3), 1 + 2 * (2 + 3 * 3), (1 * 3 + 2) * 4 + 3},
        {intn<3>(5, 1, 1), intn<3>(4, 0, 0), 4, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(col3(c.s).linindex(c.i), c.col);
        EXPECT_EQ(row3(c.s).linindex(c.i), c.row);
    }
    EXPECT_EQ(col2(mint2(3, 4)).linindex(mint2(1, 2)), 7);
    EXPECT_EQ(row2(mint2(3, 4)).linindex(mint2(1, 2)), 6);
    EXPECT_EQ(row1(intn<1>(5)).linindex(intn<1>(3)), 3);
    EXPECT_EQ(col1(intn<1>(5)).linindex(intn<1>(3)), 3);
}

// Row-major numbers count up along the row-major walk; column-major numbers are the row-major numbers
// of the reversed index in the reversed box.
TEST(LinIndex, OrdersAgreeWithTheWalkOnRandomBoxes) {
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> ext(1, 5);
    for (int trial = 0; trial < 50; ++trial) {
        const intn<3> s(ext(rng), ext(rng), ext(rng));
        const LinIndex<3, true> row(s);
        const LinIndex<3, false> col(s);
        const LinIndex<3, true> rev(s.reverse());
        int n = 0;
        for (itern<3> ii(s); ii.allowed(); ++ii, ++n) {
            ASSERT_EQ(row.linindex(ii), n);
            // For example, (1, 2, 0) in the box (3, 4, 1) has column number 7; reversed, (0, 2, 1)
            // in (1, 4, 3) has row number (0 * 4 + 2) * 3 + 1 = 7.
            ASSERT_EQ(col.linindex(ii), rev.linindex(ii.reverse()));
        }
        // The walk visits each element once, so the running number ends at the element count.
        ASSERT_EQ(n, row.linsize());
    }
}

TEST(Topology, ExtentsAndEmptyBoxes) {
    geom::DataSetTopology<3> t(intn<3>(2, 3, 4));
    EXPECT_EQ(t.linsize(), 24);
    EXPECT_EQ(t.count(2), 4);
    EXPECT_FALSE(t.is_empty());
    EXPECT_EQ(t.getiterator().range(), t.getSize());
    // A single zero extent empties the whole box, and its iterator is at the end from the start,
    // so loops over it run no pass.
    t.setSize(intn<3>(2, 0, 4));
    EXPECT_EQ(t.linsize(), 0);
    EXPECT_TRUE(t.is_empty());
    EXPECT_FALSE(t.getiterator().allowed());
    EXPECT_TRUE(geom::DataSetTopology<2>().is_empty());
    EXPECT_EQ(geom::DataSetTopology<2>::linsize(mint2(3, 5)), 15);
}

// Element counts are products in 64 bits: a count beyond int is refused with the extents and the limit
// named, by the topology and by every array whose size is such a product, before anything is allocated.
TEST(Topology, ElementCountsBeyondIntAreRefused) {
    struct Case {
        intn<3> s;
        long long count;  // -1: refused
        const char* error;
    } cases[] = {
        {intn<3>(46340, 46341, 1), 2147441940LL, ""},
        {intn<3>(2147483647, 1, 1), 2147483647LL, ""},
        {intn<3>(0, 65536, 65536), 0, ""},
        {intn<3>(65536, 65536, 0), 0, ""},
        {intn<3>(65536, 65536, 1), -1, "array extents (65536, 65536, 1) exceed the int limit 2147483647 of element counts"},
        {intn<3>(46341, 46341, 1), -1, "array extents (46341, 46341, 1) exceed the int limit 2147483647 of element counts"},
        {intn<3>(2000, 2000, 2000), -1, "array extents (2000, 2000, 2000) exceed the int limit 2147483647 of element counts"},
        {intn<3>(-65536, 65536, 2), -1, "array extents (-65536, 65536, 2) exceed the int limit 2147483647 of element counts"},
        {intn<3>(65536, 65536, 65536), -1, "array extents (65536, 65536, 65536) exceed the int limit 2147483647 of element counts"},
    };
    // 46340 * 46341 is just below the limit and 46341 * 46341 = 2147488281 just above. A zero
    // extent makes the count 0 even after a partial product of 65536 * 65536, so only the full
    // product may decide. A negative product is refused as well.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        int n = -1;
        EXPECT_EQ(testutil::message_of([&] { n = geom::DataSetTopology<3>::linsize(c.s); }), c.error);
        if (c.count >= 0) {
            EXPECT_EQ(n, c.count);
            // Accepted extents are only counted, not allocated: 2147483647 ints would take about 8
            // GB.
            continue;
        }
        // One int is enough to point at, because the extents are refused before an element is
        // reached.
        int dummy = 0;
        EXPECT_EQ(testutil::message_of([&] { num_array<int, 3> a(c.s); }), c.error);
        EXPECT_EQ(testutil::message_of([&] { DataSet<int, 3> d(c.s, 0); }), c.error);
        EXPECT_EQ(testutil::message_of([&] { DataSet<int, 3, true> d(c.s, &dummy); }), c.error);
        num_array<int, 3> r;
        EXPECT_EQ(testutil::message_of([&] { r.set_ref(&dummy, c.s); }), c.error);
        EXPECT_FALSE(r.is_allocated());
        EXPECT_EQ(r.size(), intn<3>(0, 0, 0));
        num_array<int, 3> g(intn<3>(1, 2, 1));
        // A refused resize has to leave the array as it was, so the check comes before the extents
        // change.
        EXPECT_EQ(testutil::message_of([&] { g.resize(c.s); }), c.error);
        EXPECT_EQ(g.size(), intn<3>(1, 2, 1));
    }
    EXPECT_EQ(testutil::message_of([&] { num_array<int, 2> a(mint2(65536, 65536)); }),
              "array extents (65536, 65536) exceed the int limit 2147483647 of element counts");
}

TEST(HeapBuffer, CopyingAReferenceSharesItsMemory) {
    int m[3] = {1, 2, 3};
    heap_buffer<int> ref(m, 3);
    EXPECT_FALSE(ref.owned);

    // A copy of a reference is a reference too: it points at the same array and does not own it.
    // Copying an owning buffer duplicates the elements instead.
    heap_buffer<int> second(ref);
    EXPECT_FALSE(second.owned);
    EXPECT_EQ(second.v, m);
    EXPECT_EQ(second.c, 3);

    heap_buffer<int> owned(2, 7);
    heap_buffer<int> copy(owned);
    EXPECT_TRUE(copy.owned);
    EXPECT_NE(copy.v, owned.v);
    EXPECT_EQ(contents(copy), (std::vector<int>{7, 7}));
}

TEST(HeapBuffer, AssignmentCopiesInPlaceOnlyIntoOwnedMemoryOfEqualCount) {
    int m[3] = {1, 2, 3};
    const heap_buffer<int> ref(m, 3);

    heap_buffer<int> same(3, 0);
    int* const mem = same.v;
    same = ref;
    EXPECT_EQ(same.v, mem);  // the existing memory took the elements
    EXPECT_TRUE(same.owned);
    EXPECT_EQ(contents(same), (std::vector<int>{1, 2, 3}));

    heap_buffer<int> other(5, 0);
    // The counts differ, 5 against 3, so the target gets new memory. It still owns a copy and does
    // not take over the source's role as a reference.
    other = ref;
    EXPECT_TRUE(other.owned);
    EXPECT_NE(other.v, m);
    EXPECT_EQ(contents(other), (std::vector<int>{1, 2, 3}));

    // Assigning into a reference never writes through, even at equal count.
    int n[3] = {7, 8, 9};
    heap_buffer<int> view(n, 3);
    view = ref;
    EXPECT_TRUE(view.owned);
    EXPECT_NE(view.v, n);
    EXPECT_EQ(contents(view), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(n[0], 7);

    heap_buffer<int> empty;
    // Assigning an empty buffer leaves the empty state: null pointer, count zero, and marked as
    // owned, so it refers to no foreign memory.
    view = empty;
    EXPECT_EQ(view.v, nullptr);
    EXPECT_EQ(view.c, 0);
    EXPECT_TRUE(view.owned);

    heap_buffer<int> self(n, 3);
    heap_buffer<int>& alias = self;
    // Self-assignment has to be recognized. Otherwise the rule above would turn this reference
    // into an owned copy.
    self = alias;
    EXPECT_EQ(self.v, n);
    EXPECT_FALSE(self.owned);
}

TEST(HeapBuffer, ResizeAndReferences) {
    int m[3] = {1, 2, 3};
    heap_buffer<int> ref(m, 3);
    ref.resize(3);  // the current count: nothing happens, also on a reference
    EXPECT_EQ(ref.v, m);
    try {
        ref.resize(4);
        FAIL() << "resizing a reference did not throw";
    } catch (const debug_exception& e) {
        EXPECT_STREQ(e.what(), "cant resize referenced buffer");
    }
    EXPECT_EQ(ref.v, m);
    EXPECT_EQ(ref.c, 3);
    EXPECT_FALSE(ref.owned);

    heap_buffer<int> b(2, 5);
    // Growing keeps the old elements and fills only the new places with the given value; shrinking
    // keeps the front.
    b.resize(4, 9);
    EXPECT_EQ(contents(b), (std::vector<int>{5, 5, 9, 9}));
    b.resize(1);
    EXPECT_EQ(contents(b), (std::vector<int>{5}));
    b.resize(0);
    EXPECT_EQ(b.v, nullptr);

    b.resize(2, 4);
    b.set_ref(m, 3);  // the owned elements are released (the sanitizer build checks the leak)
    EXPECT_EQ(b.v, m);
    EXPECT_FALSE(b.owned);
    b.set_ref(b);
    EXPECT_EQ(b.v, m);

    heap_buffer<int> o(2, 1);
    // The ownership flag has to travel with the pointer. If it stayed behind, o would try to free
    // the local array m.
    o.swap(b);
    EXPECT_EQ(o.v, m);
    EXPECT_FALSE(o.owned);
    EXPECT_TRUE(b.owned);
    EXPECT_EQ(contents(b), (std::vector<int>{1, 1}));

    o.destroy();  // a reference is dropped, never freed
    EXPECT_EQ(o.v, nullptr);
    EXPECT_TRUE(o.owned);
    EXPECT_EQ(m[2], 3);

    dynamic::ref_buffer<int> r(m, 3);
    dynamic::ref_buffer<int> r2(r);
    EXPECT_EQ(r2.v, m);
}

TEST(DataSet, ViewsReadAndWriteTheCallersArray) {
    // Each element holds its own position, so a value read through a view shows the linear index
    // that was used.
    int f[12];
    for (int k = 0; k < 12; ++k) f[k] = k;
    {
        DataSet<int, 2> col(mint2(3, 4), f);
        EXPECT_FALSE(col.getBuffer().owned);
        EXPECT_EQ(col.linsize(), 12);
        EXPECT_EQ(col[mint2(1, 2)], 7);
        EXPECT_EQ(col(1, 2), 7);
        EXPECT_EQ(col.get_ptr(mint2(2, 3)), f + 11);
        // In column order with 3 rows, (0, 1) is element 0 + 3 * 1 = 3 of the caller's array.
        col[mint2(0, 1)] = 100;
        EXPECT_EQ(f[3], 100);

        // The same array seen in row order: (1, 2) is 1 * 4 + 2 = 6, where the column view gave 7.
        DataSet<int, 2, true> row(mint2(3, 4), f);
        EXPECT_EQ(row[mint2(1, 2)], 6);
        EXPECT_EQ(row(2, 3), 11);

        const DataSet<int, 3> cube(intn<3>(2, 3, 2), f);
        for (itern<3> ii(cube.size()); ii.allowed(); ++ii)
            ASSERT_EQ(cube(ii[0], ii[1], ii[2]), cube[ii]);
        EXPECT_EQ(cube(1, 2, 1), f[1 + 2 * (2 + 3 * 1)]);

        DataSet<int, 2> second(col);  // a second view of the same memory
        EXPECT_EQ(second.get_ptr(mint2(0, 0)), f);

        DataSet<int, 2> owned(mint2(3, 4), 0);
        EXPECT_TRUE(owned.getBuffer().owned);
        owned = col;  // equal count: copied into its own memory
        EXPECT_NE(owned.get_ptr(mint2(0, 0)), f);
        EXPECT_EQ(owned(0, 1), 100);

        second = owned;  // into a view: becomes an owned copy, the viewed memory untouched
        second(0, 1) = -1;
        EXPECT_EQ(f[3], 100);

        DataSet<int, 1> line(intn<1>(12), f);
        EXPECT_EQ(line[5], 5);
        line << 0;
        EXPECT_EQ(f[11], 0);
    }
    // The views are gone; the array is still the caller's (the sanitizer build checks no one freed it).
    f[0] = 1;
    EXPECT_EQ(f[0], 1);

    // A null pointer is accepted here because a zero extent leaves no element to refer to.
    DataSet<int, 3> empty(intn<3>(4, 0, 2), static_cast<int*>(nullptr));
    EXPECT_EQ(empty.linsize(), 0);
    EXPECT_TRUE(empty.getBuffer().empty());
    const DataSet<int, 2> none;
    EXPECT_TRUE(none.getBuffer().empty());
}

TEST(DataSet, ResizeKeepsLinearPositions) {
    int f[6] = {0, 1, 2, 3, 4, 5};
    DataSet<int, 2> view(mint2(2, 3), f);
    view.resize(mint2(3, 2));  // a reshape keeps the count, so a view allows it
    EXPECT_EQ(view(2, 0), 2);
    // Nine elements instead of six would need new memory, which a view can not take. The exception
    // leaves the extents at (3, 2).
    EXPECT_THROW(view.resize(mint2(3, 3)), debug_exception);
    EXPECT_EQ(view.size(), mint2(3, 2));

    DataSet<int, 2> owned(mint2(2, 2), 1);
    owned.resize(mint2(3, 2));
    EXPECT_EQ(owned(0, 1), 1);  // linear 3, the old (1, 1)
    EXPECT_EQ(owned(1, 1), 0);  // linear 4, new
    EXPECT_EQ(owned(2, 1), 0);
}

TEST(NumArray, ResizeKeepsMultiIndexPositions) {
    num_array<int, 2> a(mint2(2, 3));
    for (int k = 0; k < 6; ++k) a[k] = 10 + k;  // (i, j) holds 10 + i + 2j
    // The count stays 6, yet elements have to move: (0, 1) was at linear 2 and belongs at linear 3
    // afterwards. The old column 2 is dropped, and the new row 2 is filled with zeros.
    a.resize(mint2(3, 2));
    EXPECT_EQ(a.size(), mint2(3, 2));
    EXPECT_EQ(a.count(), 6);
    EXPECT_EQ(a[mint2(0, 0)], 10);
    EXPECT_EQ(a[mint2(1, 0)], 11);
    EXPECT_EQ(a[mint2(0, 1)], 12);
    EXPECT_EQ(a[mint2(1, 1)], 13);
    EXPECT_EQ(a[mint2(2, 0)], 0);
    EXPECT_EQ(a[mint2(2, 1)], 0);
}

// Random resizes of 3-d arrays against a map from multi-index to value.
TEST(NumArray, RandomResizesMatchAReferenceMap) {
    std::mt19937 rng(5);
    // Extents may be 0, so the array also shrinks to nothing and grows again.
    std::uniform_int_distribution<int> ext(0, 4);
    num_array<int, 3> a;
    std::map<std::vector<int>, int> ref;
    int next = 1;
    for (int trial = 0; trial < 60; ++trial) {
        const intn<3> s(ext(rng), ext(rng), ext(rng));
        a.resize(s);
        // Holds only positions inside the new box. Values cut off by shrinking are forgotten, so
        // they have to read as 0 if the array grows over them later.
        std::map<std::vector<int>, int> kept;
        for (itern<3> ii(s); ii.allowed(); ++ii) {
            const std::vector<int> key(ii.begin(), ii.end());
            const auto it = ref.find(key);
            ASSERT_EQ(a[ii], it == ref.end() ? 0 : it->second);
            // Values start at 1 and never repeat, so a misplaced element can not pass for another
            // one or for a fresh zero.
            a[ii] = next;
            kept[key] = next++;
        }
        ref.swap(kept);
        ASSERT_EQ(a.count(), s.prod());
    }
}

TEST(NumArray, ReferencesSlicesAndSwap) {
    int m[6] = {1, 2, 3, 4, 5, 6};
    num_array<int, 2> a;
    a.set_ref(m, mint2(2, 3));
    EXPECT_FALSE(a.owned);
    EXPECT_EQ(a[mint2(1, 2)], 6);
    EXPECT_EQ(a.linindex(mint2(1, 2)), 5);

    // Fixes the last index at 1, which leaves the two elements at linear 2 and 3. The slice refers
    // to m, so writing its element 1 changes m[3].
    num_array<int, 1> column = a.subdim<1>(intn<1>(1));
    EXPECT_EQ(column.size(), intn<1>(2));
    EXPECT_EQ(column[0], 3);
    column[1] = 40;
    EXPECT_EQ(m[3], 40);

    num_array<int, 2> b(a);  // a second reference
    EXPECT_EQ(b.v, m);
    const num_array<int, 2> sum = a + a;  // results are owned values
    EXPECT_TRUE(sum.owned);
    EXPECT_EQ(sum[mint2(1, 1)], 80);
    EXPECT_EQ(m[3], 40);
    b *= 1;
    EXPECT_EQ(b, a);

    // Unlike heap_buffer, which throws when a reference is resized to another count, num_array
    // replaces the reference with its own copy.
    a.resize(mint2(3, 3));  // now an owned copy; the foreign memory is untouched
    EXPECT_TRUE(a.owned);
    EXPECT_EQ(a[mint2(1, 1)], 40);
    a[mint2(0, 0)] = -7;
    EXPECT_EQ(m[0], 1);

    num_array<int, 2> c(mint2(1, 1));
    c << 9;
    // Swapping exchanges the extents along with the elements; either one alone would leave sizes
    // that do not match the memory.
    c.swap(a);
    EXPECT_EQ(c.size(), mint2(3, 3));
    EXPECT_EQ(c[mint2(0, 0)], -7);
    EXPECT_EQ(a.size(), mint2(1, 1));
    EXPECT_EQ(a[0], 9);

    // Equal elements in other extents are different arrays.
    num_array<int, 2> row(mint2(1, 2)), col(mint2(2, 1));
    EXPECT_FALSE(row == col);
    EXPECT_TRUE(array2().is_empty());
    EXPECT_FALSE(array2().is_allocated());
}

} // namespace
