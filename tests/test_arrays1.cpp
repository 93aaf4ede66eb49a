/*
 * Checks two dynamic arrays against their contracts: fixed_array1, whose capacity is set once and
 * cannot grow, and grow_vector, which reallocates when it runs out of room. Typed tests run the
 * shared rules over both, and separate tests cover what differs. Contents are copied into a
 * std::vector for comparison, while refusals are compared by exception text or type. Tracked and
 * FailingCopy keep static counters that expose missed or doubled destructions, so tests clear or
 * snapshot that state before measuring. The fixtures also require that the global block allocator
 * holds no buffers once a test body has ended.
 */
#include "code/dynamic/fixed_array1.h"
#include "code/dynamic/grow_vector.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "code/debug/except.h"
#include "code/dynamic/block_allocator.h"
#include "tests/test_util.h"

namespace {

using dynamic::block_allocator;
using dynamic::fixed_array1;
using dynamic::grow_vector;

// Copies the elements out so that whole arrays can be compared and printed by gtest. An array that
// never allocated gives an empty result.
template <class V>
std::vector<int> contents(const V& v)
{
    return std::vector<int>(v.begin(), v.end());
}

// Reserves before pushing because fixed_array1 refuses elements beyond its capacity, so capacity
// must be at least the number of values. The reservation also gives both array types the same
// exact capacity, where grow_vector would otherwise start at 16.
template <class V>
V make(std::initializer_list<int> values, int capacity)
{
    V v;
    v.reserve(capacity);
    for (int x : values) v.push_back(x);
    return v;
}

// Counts live objects and records the order of destruction.
struct Tracked {
    static int live;
    static std::vector<int> destroyed;
    int id;
    Tracked(int id = -1) : id(id) { ++live; }
    Tracked(const Tracked& x) : id(x.id) { ++live; }
    // Assignment overwrites an object that already exists, so it changes id but not live.
    Tracked& operator=(const Tracked& x) = default;
    ~Tracked()
    {
        --live;
        // Temporaries are logged here too, so a test must clear the list right before the
        // destructions it wants to see.
        destroyed.push_back(id);
    }
};
int Tracked::live = 0;
std::vector<int> Tracked::destroyed;

// ---- rules common to both arrays ----

template <class V>
struct Traits;
// Supplies the class name that appears in the error texts. It does not depend on the allocator, so
// one specialization serves both fixed_array1 variants.
template <class A>
struct Traits<fixed_array1<int, A>> {
    static constexpr const char* name = "fixed_array1";
};
template <>
struct Traits<grow_vector<int>> {
    static constexpr const char* name = "grow_vector";
};

template <class V>
class BothArrays : public ::testing::Test {
protected:
    // Arrays local to the test body are already destroyed here, so a buffer still counted means
    // that some array did not give its memory back.
    void TearDown() override { EXPECT_EQ(block_allocator::global.buffer_count(), 0); }
};
typedef ::testing::Types<fixed_array1<int>, fixed_array1<int, std::allocator<int>>, grow_vector<int>> ArrayTypes;
TYPED_TEST_SUITE(BothArrays, ArrayTypes);

TYPED_TEST(BothArrays, Erase)
{
    typedef TypeParam V;
    const std::string out_of_range = std::string("erase out of range of ") + Traits<V>::name;
    struct Case {
        // When throws is set, returned is not looked at and left must equal the original elements,
        // since a refused erase changes nothing.
        const char* name;
        int from, to;  // positions in [7, 8, 9]; to < 0 erases the single element at from
        std::vector<int> left;
        int returned;  // position of the returned iterator
        bool throws;
    } cases[] = {
        {"first", 0, -1, {8, 9}, 0, false},
        {"middle", 1, -1, {7, 9}, 1, false},
        {"last", 2, -1, {7, 8}, 2, false},
        {"end", 3, -1, {7, 8, 9}, 0, true},
        {"empty range at end", 3, 3, {7, 8, 9}, 3, false},
        {"empty range inside", 1, 1, {7, 8, 9}, 1, false},
        {"all", 0, 3, {}, 0, false},
        {"tail", 1, 3, {7}, 1, false},
        {"head", 0, 2, {9}, 0, false},
        {"reversed", 2, 1, {7, 8, 9}, 0, true},
    };
    for (const Case& c : cases) {
        V v = make<V>({7, 8, 9}, 5);
        // Taken before the erase and reused afterwards: the returned iterator is compared with b +
        // returned, which holds only if the elements stay in the same memory. Erasing position 1
        // of [7, 8, 9] leaves [7, 9] and returns b + 1, now the 9.
        int* b = v.begin();
        if (c.throws) {
            EXPECT_EQ(testutil::message_of([&] { c.to < 0 ? v.erase(b + c.from) : v.erase(b + c.from, b + c.to); }),
                      out_of_range)
                << c.name;
        } else {
            int* r = c.to < 0 ? v.erase(b + c.from) : v.erase(b + c.from, b + c.to);
            EXPECT_EQ(r, b + c.returned) << c.name;
        }
        EXPECT_EQ(contents(v), c.left) << c.name;
        EXPECT_EQ(v.capacity(), 5) << c.name;
    }

    // Iterators of another array are outside the elements.
    V v = make<V>({1, 2}, 2);
    // Both arrays stay alive during the checks, so the foreign iterators are valid pointers that
    // merely lie outside v. Even a well-formed foreign range must be refused.
    V other = make<V>({3, 4}, 2);
    EXPECT_EQ(testutil::message_of([&] { v.erase(other.begin()); }), out_of_range);
    EXPECT_EQ(testutil::message_of([&] { v.erase(other.begin(), other.end()); }), out_of_range);
    EXPECT_EQ(contents(v), (std::vector<int>{1, 2}));

    // Nothing allocated: only the empty range is accepted.
    V none;
    // begin() and end() coincide here, so the range form has nothing to do, while the
    // single-element form has no element to erase and throws.
    EXPECT_EQ(none.erase(none.end(), none.end()), none.end());
    EXPECT_EQ(testutil::message_of([&] { none.erase(none.begin()); }), out_of_range);
}

TYPED_TEST(BothArrays, PopBackAndClear)
{
    typedef TypeParam V;
    V v = make<V>({1, 2, 3}, 4);
    v.pop_back();
    EXPECT_EQ(contents(v), (std::vector<int>{1, 2}));
    // The address is kept to show that clear() destroys the elements but holds on to the memory,
    // ready for reuse at capacity 4.
    int* mem = v.begin();
    v.clear();
    EXPECT_TRUE(v.empty());
    EXPECT_EQ(v.begin(), mem);
    EXPECT_EQ(v.capacity(), 4);
    EXPECT_EQ(testutil::message_of([&] { v.pop_back(); }), std::string("pop_back from empty ") + Traits<V>::name);
    V none;
    EXPECT_EQ(testutil::message_of([&] { none.pop_back(); }), std::string("pop_back from empty ") + Traits<V>::name);
    // The refused pop_back must not allocate as a side effect.
    EXPECT_FALSE(none.allocated());
}

TYPED_TEST(BothArrays, NegativeResizeIsRefused)
{
    typedef TypeParam V;
    V v = make<V>({1, 2}, 2);
    // The exception type is checked here rather than its text, because a negative size is reported
    // with the standard library's own class.
    EXPECT_THROW(v.resize(-1, 0), std::bad_array_new_length);
    EXPECT_EQ(contents(v), (std::vector<int>{1, 2}));
}

TYPED_TEST(BothArrays, MoveTakesTheMemory)
{
    typedef TypeParam V;
    V v = make<V>({1, 2}, 4);
    const int* mem = v.begin();
    V w(std::move(v));
    EXPECT_EQ(w.begin(), mem);
    EXPECT_EQ(w.capacity(), 4);
    EXPECT_EQ(contents(w), (std::vector<int>{1, 2}));
    // Reading v after the move is deliberate: the source must have given up its memory, or both
    // arrays would release the same block.
    EXPECT_FALSE(v.allocated());
}

// ---- fixed_array1 ----

class FixedArray1 : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(block_allocator::global.buffer_count(), 0); }
};

TEST_F(FixedArray1, SizedConstruction)
{
    // A zero count allocates nothing and leaves the capacity at 0, so the very first push_back is
    // already one too many.
    fixed_array1<int> none(0);
    EXPECT_FALSE(none.allocated());
    EXPECT_EQ(block_allocator::global.buffer_count(), 0);
    EXPECT_EQ(testutil::message_of([&] { none.push_back(1); }), "fixed_array1 capacity exceeded");

    // The constructor treats a negative count like zero, unlike resize(-1, 0), which throws.
    fixed_array1<int> negative(-3);
    EXPECT_FALSE(negative.allocated());

    fixed_array1<int> zeros(3);
    EXPECT_EQ(contents(zeros), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(zeros.capacity(), 3);
    // The exact figure relies on none and negative having taken no memory before: the three ints
    // account for 12 bytes, and the block advances by 4 more.
    EXPECT_EQ(block_allocator::global.current()->size(), 12 + 4);

    fixed_array1<double> filled(2, 2.5);
    EXPECT_EQ(filled[0], 2.5);
    EXPECT_EQ(filled.back(), 2.5);
    EXPECT_EQ(filled.count(7), 2);
}

TEST_F(FixedArray1, ReserveFixesTheCapacity)
{
    fixed_array1<int> v;
    v.reserve(5);
    EXPECT_EQ(v.size(), 0);
    for (int k = 0; k < 5; ++k) v.push_back(k);
    EXPECT_EQ(testutil::message_of([&] { v.push_back(5); }), "fixed_array1 capacity exceeded");
    EXPECT_EQ(contents(v), (std::vector<int>{0, 1, 2, 3, 4}));
    // Requests that do not exceed the current capacity are accepted without effect, even negative
    // ones. Only 6, which is above 5, would need new memory and is refused.
    v.reserve(5);
    v.reserve(-1);
    EXPECT_EQ(testutil::message_of([&] { v.reserve(6); }), "reallocation of fixed_array1 is not allowed");
    EXPECT_EQ(v.capacity(), 5);

    fixed_array1<int> none;
    none.reserve(0);
    EXPECT_FALSE(none.allocated());
}

TEST_F(FixedArray1, ResizeWithinCapacityNeverTouchesTheAllocator)
{
    fixed_array1<int> v;
    // The first resize of an unallocated array is allowed to allocate, and it fixes the capacity
    // at 4. Every later resize has to fit in that.
    v.resize(4, 7);
    EXPECT_EQ(v.capacity(), 4);
    const int* mem = v.begin();
    const int used = block_allocator::global.current()->size();
    v.resize(1);
    EXPECT_EQ(contents(v), (std::vector<int>{7}));
    // Growing back fills the reopened positions with the new value: [7] becomes [7, 9, 9, 9], and
    // the 7s dropped by resize(1) do not reappear.
    v.resize(4, 9);
    EXPECT_EQ(contents(v), (std::vector<int>{7, 9, 9, 9}));
    EXPECT_EQ(v.begin(), mem);
    EXPECT_EQ(block_allocator::global.current()->size(), used);
    // This text carries no class name, unlike the refusals of push_back and reserve.
    EXPECT_EQ(testutil::message_of([&] { v.resize(5); }), "capacity exceeded");
    EXPECT_EQ(contents(v), (std::vector<int>{7, 9, 9, 9}));

    fixed_array1<int> none;
    none.resize(0);
    EXPECT_FALSE(none.allocated());
}

TEST_F(FixedArray1, CopyKeepsTheCapacity)
{
    fixed_array1<int> src = make<fixed_array1<int>>({4, 5}, 10);
    fixed_array1<int> copy(src);
    EXPECT_EQ(copy.size(), 2);
    // The copy reserves the source's capacity of 10, not just room for its 2 elements, so it can
    // be filled as far as the source could.
    EXPECT_EQ(copy.capacity(), 10);
    EXPECT_EQ(contents(copy), contents(src));
    EXPECT_NE(copy.begin(), src.begin());

    fixed_array1<int> small(1);
    // The two elements of src do not fit into capacity 1. The refusal has to come before any
    // element is touched, so small still holds its single 0.
    EXPECT_EQ(testutil::message_of([&] { small = src; }), "reallocation of fixed_array1 is not allowed");
    EXPECT_EQ(contents(small), (std::vector<int>{0}));
    EXPECT_EQ(small.capacity(), 1);

    fixed_array1<int> none;
    fixed_array1<int> none_copy(none);
    EXPECT_FALSE(none_copy.allocated());
}

TEST_F(FixedArray1, Assignment)
{
    struct Case {
        const char* name;
        std::vector<int> target;
        int target_capacity;  // 0: never allocated
        std::vector<int> source;
        int source_capacity;  // 0: never allocated
        std::vector<int> result;
        // An allocated target keeps its own capacity, and an unallocated one takes that of the
        // source. What must fit is the source's size, not its capacity: two elements from a source
        // of capacity 9 go into a target of capacity 2.
        int capacity;
    } cases[] = {
        {"into unallocated", {}, 0, {1, 2}, 6, {1, 2}, 6},
        {"from unallocated", {1, 2, 3}, 4, {}, 0, {}, 4},
        {"both unallocated", {}, 0, {}, 0, {}, 0},
        {"shorter", {1, 2, 3}, 4, {8}, 1, {8}, 4},
        {"longer", {1}, 4, {5, 6, 7, 8}, 4, {5, 6, 7, 8}, 4},
        {"from allocated empty", {1, 2}, 3, {}, 5, {}, 3},
        {"capacity equals size", {1}, 2, {3, 4}, 9, {3, 4}, 2},
    };
    for (const Case& c : cases) {
        fixed_array1<int> t, s;
        if (c.target_capacity) t.reserve(c.target_capacity);
        for (int x : c.target) t.push_back(x);
        if (c.source_capacity) s.reserve(c.source_capacity);
        for (int x : c.source) s.push_back(x);
        t = s;
        EXPECT_EQ(contents(t), c.result) << c.name;
        EXPECT_EQ(t.capacity(), c.capacity) << c.name;
        // Self-assignment must not destroy or overwrite elements before reading them.
        t = t;
        EXPECT_EQ(contents(t), c.result) << c.name;
    }
}

// An element whose copy construction fails on a chosen call; assignment never fails.
struct FailingCopy {
    static int copies_left;  // copies that still succeed; negative: all do
    static int live;
    int v;
    FailingCopy(int v = 0) : v(v) { ++live; }
    FailingCopy(const FailingCopy& x) : v(x.v)
    {
        // The zero test precedes the countdown: with copies_left at 1, one copy succeeds and
        // lowers it to 0, and the next one throws. A negative value passes both tests and stays as
        // it is.
        if (copies_left == 0) throw std::runtime_error("copy failed");
        if (copies_left > 0) --copies_left;
        // Counted only after the possible throw, since no destructor runs for an object whose
        // constructor failed.
        ++live;
    }
    FailingCopy& operator=(const FailingCopy& x) = default;
    ~FailingCopy() { --live; }
};
int FailingCopy::copies_left = -1;
int FailingCopy::live = 0;

// An assignment whose tail copy fails leaves the target as it was, elements and size.
TEST_F(FixedArray1, AssignmentWithAFailingCopyLeavesTheTargetUnchanged)
{
    // The tail is the part of the source beyond the target's size, and it is copy-constructed into
    // free space. With 2 target and 4 source elements it is 202 and 203: a count of 0 fails on
    // 202, and a count of 1 fails on 203, after which the finished 202 must be destroyed again. To
    // keep 100 and 101 intact, the tail has to be built before the existing elements are assigned.
    struct Case {
        std::vector<int> target;
        std::vector<int> source;
        int copies_before_failure;
    } cases[] = {
        {{100, 101}, {200, 201, 202, 203}, 0},
        {{100, 101}, {200, 201, 202, 203}, 1},
        {{}, {200, 201, 202}, 2},
        {{100}, {200, 201, 202, 203, 204}, 3},
    };
    for (const Case& c : cases) {
        {
            fixed_array1<FailingCopy> t, s;
            t.reserve(5);
            s.reserve(5);
            for (int x : c.target) t.push_back(FailingCopy(x));
            for (int x : c.source) s.push_back(FailingCopy(x));
            // Taken after the temporaries of the pushes are gone, so it counts just the elements
            // of t and s. An equal count after the failure shows that partly built tail elements
            // were cleaned up.
            const int live = FailingCopy::live;
            FailingCopy::copies_left = c.copies_before_failure;
            EXPECT_THROW(t = s, std::runtime_error);
            // Turns the failures off again, because the counter is static and would affect later
            // copies.
            FailingCopy::copies_left = -1;
            std::vector<int> got;
            for (const FailingCopy& x : t) got.push_back(x.v);
            EXPECT_EQ(got, c.target) << c.copies_before_failure;
            EXPECT_EQ(t.capacity(), 5);
            EXPECT_EQ(FailingCopy::live, live);
        }
        EXPECT_EQ(FailingCopy::live, 0);
    }
}

TEST_F(FixedArray1, ElementLifetimes)
{
    Tracked::destroyed.clear();
    {
        fixed_array1<Tracked> v(3);
        // Default construction gives each element the id -1, so distinct ids are set to make the
        // destruction order readable.
        for (int k = 0; k < 3; ++k) v[k].id = k;
        EXPECT_EQ(Tracked::live, 3);
        fixed_array1<Tracked> w(v);
        EXPECT_EQ(Tracked::live, 6);
        // From [0, 1, 2], w loses its last and then its first element and holds [1]. With the
        // three of v that makes 4 live objects.
        w.pop_back();
        w.erase(w.begin());
        EXPECT_EQ(Tracked::live, 4);
        // The temporary Tracked(9) is gone by the time live is read, so w = [1, 9, 9] and v give
        // 6.
        w.resize(3, Tracked(9));
        EXPECT_EQ(Tracked::live, 6);
        // Both arrays have three elements, so this assigns in place and the live count does not
        // move.
        v = w;
        EXPECT_EQ(Tracked::live, 6);
        w.clear();
        EXPECT_EQ(Tracked::live, 3);
        // w is already empty and adds nothing when it is destroyed, so the list will hold only the
        // elements of v.
        Tracked::destroyed.clear();
    }
    EXPECT_EQ(Tracked::live, 0);
    // v held [1, 9, 9]; it is destroyed from the last element to the first.
    EXPECT_EQ(Tracked::destroyed, (std::vector<int>{9, 9, 1}));
}

TEST_F(FixedArray1, ArraysReturnTheirBlocksInAnyOrder)
{
    // Heap objects let the test choose the order of destruction. The three arrays share one buffer
    // and are released first, third, second, which is not the reverse of their creation. Bytes
    // must remain in use until b is gone, and TearDown then expects the buffer itself to be
    // released.
    auto* a = new fixed_array1<int>(10);
    auto* b = new fixed_array1<double>(3, 1.0);
    auto* c = new fixed_array1<bool>(1);
    EXPECT_EQ(block_allocator::global.buffer_count(), 1);
    delete a;
    delete c;
    EXPECT_GT(block_allocator::global.bytes_in_use(), 0);
    delete b;
}

// Random operations on a fixed_array1 of capacity 24 and on a plain std::vector: a refused operation must
// throw and leave the array as it was, every other one must agree with the vector.
template <class A>
void random_fixed_array1_against_vector()
{
    const int cap = 24;
    for (unsigned seed = 1; seed <= 20; ++seed) {
        // A fixed seed makes each sequence repeatable, so the seed and step printed on failure are
        // enough to reproduce it.
        std::mt19937 rng(seed);
        fixed_array1<int, A> v;
        v.reserve(cap);
        std::vector<int> model;
        for (int step = 0; step < 400; ++step) {
            const int n = int(model.size());
            const int x = int(rng() % 1000);
            switch (rng() % 7) {
            case 0:
            case 1:
                if (n == cap) {
                    EXPECT_EQ(testutil::message_of([&] { v.push_back(x); }), "fixed_array1 capacity exceeded");
                } else {
                    v.push_back(x);
                    model.push_back(x);
                }
                break;
            case 2:
                if (n == 0) {
                    EXPECT_EQ(testutil::message_of([&] { v.pop_back(); }), "pop_back from empty fixed_array1");
                } else {
                    v.pop_back();
                    model.pop_back();
                }
                break;
            case 3: {
                // k ranges over 0 to n inclusive. The value n addresses end(), which must be
                // refused, and for an empty array it is the only possible value.
                const int k = int(rng() % (n + 1));
                if (k == n) {
                    EXPECT_EQ(testutil::message_of([&] { v.erase(v.begin() + k); }), "erase out of range of fixed_array1");
                } else {
                    v.erase(v.begin() + k);
                    model.erase(model.begin() + k);
                }
                break;
            }
            case 4: {
                int i = int(rng() % (n + 1)), j = int(rng() % (n + 1));
                // A reversed range would throw, so the bounds are put in order. Equal bounds stay
                // possible and exercise the empty range.
                if (i > j) std::swap(i, j);
                v.erase(v.begin() + i, v.begin() + j);
                model.erase(model.begin() + i, model.begin() + j);
                break;
            }
            case 5: {
                // Gives 0 to 27, so 25, 26 and 27 exceed the capacity and test the refusal.
                const int m = int(rng() % (cap + 4));
                if (m > cap) {
                    EXPECT_EQ(testutil::message_of([&] { v.resize(m, x); }), "capacity exceeded");
                } else {
                    v.resize(m, x);
                    model.resize(m, x);
                }
                break;
            }
            case 6: {
                // The round trip through a copy must preserve the elements and the capacity of 24.
                fixed_array1<int, A> w(v);
                v = w;
                break;
            }
            }
            // ASSERT leaves the function at the first mismatch, since every later step would start
            // from diverged contents.
            ASSERT_EQ(contents(v), model) << "seed " << seed << " step " << step;
            ASSERT_EQ(v.capacity(), cap);
        }
    }
}

TEST_F(FixedArray1, RandomOperationsMatchVector)
{
    random_fixed_array1_against_vector<dynamic::array_allocator<int>>();
    random_fixed_array1_against_vector<std::allocator<int>>();
}

// ---- grow_vector ----

TEST(GrowVector, CapacityGrowsTo16ThenDoubles)
{
    struct Case {
        int pushes;
        // Without pushes nothing is allocated. The 17th element no longer fits into 16 and leads
        // to 32, the 33rd leads to 64 and the 65th to 128.
        int capacity;
    } cases[] = {{0, 0}, {1, 16}, {16, 16}, {17, 32}, {32, 32}, {33, 64}, {65, 128}};
    for (const Case& c : cases) {
        grow_vector<int> v;
        for (int k = 0; k < c.pushes; ++k) v.push_back(k);
        EXPECT_EQ(v.capacity(), c.capacity) << c.pushes;
        EXPECT_EQ(v.size(), c.pushes);
        for (int k = 0; k < c.pushes; ++k) ASSERT_EQ(v[k], k);
    }
}

TEST(GrowVector, ReserveAndResizeJumpToTheRequestedSize)
{
    grow_vector<int> v;
    v.reserve(5);
    // Explicit requests are met exactly, without rounding up to 16 or doubling: reserve(5) gives
    // 5, and resize(7, 1) gives 7 rather than 10.
    EXPECT_EQ(v.capacity(), 5);
    v.reserve(3);
    EXPECT_EQ(v.capacity(), 5);
    v.resize(7, 1);
    EXPECT_EQ(v.capacity(), 7);
    EXPECT_EQ(contents(v), (std::vector<int>(7, 1)));
    v.resize(2);
    EXPECT_EQ(v.capacity(), 7);
    v.push_back(3);
    EXPECT_EQ(contents(v), (std::vector<int>{1, 1, 3}));
    // Here a negative reserve throws, whereas fixed_array1 ignores it. The same difference holds
    // for a negative count in the constructor.
    EXPECT_THROW(v.reserve(-1), std::bad_array_new_length);

    grow_vector<int> filled(3, 4);
    EXPECT_EQ(filled.capacity(), 3);
    EXPECT_EQ(contents(filled), (std::vector<int>{4, 4, 4}));
    grow_vector<int> none(0, 4);
    EXPECT_FALSE(none.allocated());
    EXPECT_THROW(grow_vector<int>(-2, 4), std::bad_array_new_length);
}

TEST(GrowVector, DefaultPushBackReturnsTheNewElement)
{
    grow_vector<std::string> v;
    // push_back() appends a default element and returns a reference to it. The reference is used
    // at once because a later growth, such as the one at the 17th element, moves the elements
    // elsewhere.
    for (int k = 0; k < 20; ++k) v.push_back() = std::to_string(k);
    EXPECT_EQ(v.size(), 20);
    EXPECT_EQ(v.capacity(), 32);
    EXPECT_EQ(v[17], "17");
    std::string& last = v.push_back();
    EXPECT_EQ(last, "");
    EXPECT_EQ(&last, &v.back());
}

TEST(GrowVector, ElementOfItselfSurvivesGrowth)
{
    grow_vector<std::string> v;
    for (int k = 0; k < 16; ++k) v.push_back(std::string(40, char('a' + k)));
    // The vector must be full here, otherwise the next push_back would not reallocate and the test
    // would prove nothing.
    ASSERT_EQ(v.free_capacity(), 0);
    // The argument refers into the memory that this growth replaces, so the value must be copied
    // before the old elements are destroyed. The resize below repeats this with 17 elements in
    // capacity 32 growing to 40.
    v.push_back(v[3]);
    EXPECT_EQ(v.back(), std::string(40, 'd'));
    v.resize(40, v[5]);
    EXPECT_EQ(v.capacity(), 40);
    EXPECT_EQ(v.back(), std::string(40, 'f'));
}

TEST(GrowVector, Assignment)
{
    grow_vector<int> src;
    for (int k = 0; k < 20; ++k) src.push_back(k);
    grow_vector<int> t;
    t.reserve(100);
    t.push_back(5);
    const int* old = t.begin();
    t = src;
    EXPECT_EQ(contents(t), contents(src));
    // Assignment from a non-empty source replaces the target's memory and takes over the source's
    // capacity: 20 pushes gave src 32, and the 100 reserved in t are given up.
    EXPECT_EQ(t.capacity(), 32);
    EXPECT_NE(t.begin(), old);

    grow_vector<int> copy(src);
    EXPECT_EQ(copy.capacity(), 32);
    EXPECT_EQ(contents(copy), contents(src));

    // From an empty vector, allocated or not, the target keeps its memory and becomes empty.
    const int* mem = t.begin();
    grow_vector<int> empty_allocated;
    empty_allocated.reserve(4);
    t = empty_allocated;
    EXPECT_TRUE(t.empty());
    EXPECT_EQ(t.begin(), mem);
    EXPECT_EQ(t.capacity(), 32);
    t.push_back(1);
    // A temporary source follows the same rule: t does not take over its unallocated state.
    t = grow_vector<int>();
    EXPECT_TRUE(t.empty());
    EXPECT_EQ(t.begin(), mem);

    grow_vector<int> none;
    grow_vector<int> none_copy(none);
    EXPECT_FALSE(none_copy.allocated());
}

TEST(GrowVector, ElementLifetimes)
{
    Tracked::destroyed.clear();
    {
        grow_vector<Tracked> v;
        // Each temporary dies after its push, and growth at the 17th and 33rd elements must
        // destroy as many old elements as it creates, leaving 40.
        for (int k = 0; k < 40; ++k) v.push_back(Tracked(k));
        EXPECT_EQ(Tracked::live, 40);
        v.erase(v.begin() + 5, v.begin() + 10);
        v.pop_back();
        EXPECT_EQ(Tracked::live, 34);
        grow_vector<Tracked> w(v);
        EXPECT_EQ(Tracked::live, 68);
        w = grow_vector<Tracked>();
        EXPECT_EQ(Tracked::live, 34);
        // The erase removed ids 5 to 9 and pop_back removed 39, so the first three elements are
        // still 0, 1 and 2. The destructions caused by this resize are cleared from the log before
        // the scope ends.
        v.resize(3);
        Tracked::destroyed.clear();
    }
    EXPECT_EQ(Tracked::live, 0);
    EXPECT_EQ(Tracked::destroyed, (std::vector<int>{2, 1, 0}));
}

TEST(GrowVector, RandomOperationsMatchVector)
{
    for (unsigned seed = 1; seed <= 20; ++seed) {
        std::mt19937 rng(seed);
        grow_vector<int> v;
        std::vector<int> model;
        for (int step = 0; step < 400; ++step) {
            const int n = int(model.size());
            const int x = int(rng() % 1000);
            switch (rng() % 8) {
            case 0:
            case 1:
                v.push_back(x);
                model.push_back(x);
                break;
            case 2:
                v.push_back() = x;
                model.push_back(x);
                break;
            case 3:
                if (n == 0) {
                    EXPECT_EQ(testutil::message_of([&] { v.pop_back(); }), "pop_back from empty grow_vector");
                } else {
                    v.pop_back();
                    model.pop_back();
                }
                break;
            case 4:
                // The guard also keeps rng() % n from dividing by zero.
                if (n > 0) {
                    const int k = int(rng() % n);
                    v.erase(v.begin() + k);
                    model.erase(model.begin() + k);
                }
                break;
            case 5: {
                int i = int(rng() % (n + 1)), j = int(rng() % (n + 1));
                if (i > j) std::swap(i, j);
                v.erase(v.begin() + i, v.begin() + j);
                model.erase(model.begin() + i, model.begin() + j);
                break;
            }
            case 6: {
                // Sizes from 0 to 69 make the vector both shrink and reallocate along the way.
                const int m = int(rng() % 70);
                v.resize(m, x);
                model.resize(m, x);
                break;
            }
            case 7: {
                grow_vector<int> w(v);
                v = w;
                break;
            }
            }
            ASSERT_EQ(contents(v), model) << "seed " << seed << " step " << step;
            // The exact capacity depends on the history of pushes, resizes and copies, so only the
            // lower bound is checked.
            ASSERT_GE(v.capacity(), v.size());
        }
    }
}

}  // namespace
