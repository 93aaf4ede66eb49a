/*
 * Checks the block pool and the array allocator built on it, mostly by exact byte counts: a block
 * takes its payload, a four-byte mark and any alignment padding. The pool tests create local
 * pools, while the array_allocator tests share block_allocator::global and so have to leave it
 * empty for one another. Messages are read by attaching a capture to the global debug channels,
 * and a replaced array new can refuse one chosen size. A randomized test runs the pool beside a
 * plain model and compares both after every step.
 */
#include "code/dynamic/array_allocator.h"
#include "code/dynamic/block_allocator.h"
#include "code/dynamic/fixed_array1.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <list>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "code/debug/except.h"
#include "code/debug/logs.h"
#include "code/streams/xstringstream.h"
#include "tests/test_util.h"

// Array new of one chosen size can be made to fail, to reach the pool's reaction to a refused buffer.
namespace {
// Zero means nothing is refused. Otherwise array new fails for exactly this byte count, anywhere
// in the program, so a test has to set it back to zero as soon as the expected failure has
// happened.
std::size_t refused_array_size = 0;
}

void* operator new[](std::size_t n)
{
    if (refused_array_size != 0 && n == refused_array_size) throw std::bad_alloc();
    // Aligned as the standard requires of array new, also where the sanitizers' malloc aligns less.
    const std::size_t a = alignof(std::max_align_t);
    // aligned_alloc wants a size that is a multiple of the alignment, hence the rounding up: with
    // a = 16, 1004 becomes 1008. A request of zero bytes gets one whole unit, so it too yields a
    // distinct non-null pointer.
    if (void* p = std::aligned_alloc(a, (n + a - 1) / a * a + (n == 0 ? a : 0))) return p;
    throw std::bad_alloc();
}
// Memory from aligned_alloc is given back with free, so both forms of array delete have to be
// replaced together with array new.
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using dynamic::array_allocator;
using dynamic::block_allocator;

const int MB = block_allocator::MB;

// Collects what is written to a global channel while it lives; the channel is left without a target.
class Capture {
public:
    // The body runs after both members are constructed, so the channel receives the address of a
    // living stream.
    explicit Capture(txt::pTextStream& channel) : channel(channel) { channel.attach(&text, false); }
    // Runs before the member text is destroyed, so the channel never keeps a pointer to a dead
    // stream.
    ~Capture() { channel.detach(); }
    std::string str() const { return text; }

private:
    txt::pTextStream& channel;
    txt::StringStream text;
};

// The constants are usable where a reference is taken (std::max binds its arguments to references).
TEST(BlockAllocator, SizeConstantsBindToReferences)
{
    // Binding a reference needs an object with an address, so a constant with only an in-class
    // value and no definition could fail to link here.
    const int& kb = block_allocator::KB;
    EXPECT_EQ(kb, 1024);
    EXPECT_EQ(std::max(block_allocator::MB, 0), 1048576);
    // std::min returns a reference to one of its arguments, so equal addresses show that the
    // constant itself was bound and not a temporary copy.
    EXPECT_EQ(&std::min(block_allocator::KB, block_allocator::MB), &block_allocator::KB);
}

// With 1024-byte buffers the largest case fills one exactly: 1020 + 4 = 1024. A payload of 5 takes
// 9 bytes, so sizes are not rounded up.
TEST(BlockAllocator, BlockTakesRequestPlusMark)
{
    struct Case {
        int size;
        int used;
    } cases[] = {{4, 8}, {5, 9}, {12, 16}, {1000, 1004}, {1020, 1024}};
    for (const Case& c : cases) {
        block_allocator pool(1024);
        char* p = pool.allocate(c.size);
        ASSERT_EQ(pool.buffer_count(), 1);
        EXPECT_EQ(pool.current()->size(), c.used) << c.size;
        EXPECT_EQ(pool.current()->capacity(), 1024);
        // The first payload starts at the very beginning of the buffer, so the mark does not lie
        // in front of it.
        EXPECT_EQ(p, pool.current()->beg());
        pool.deallocate(p, c.size);
        EXPECT_EQ(pool.buffer_count(), 0);
    }
}

TEST(BlockAllocator, RefusesFewerThanFourBytes)
{
    block_allocator pool(1024);
    for (int size : {3, 1, 0, -1, INT_MIN})
        EXPECT_EQ(testutil::message_of([&] { pool.allocate(size); }), "can not allocate less then sizeof(int) bytes")
            << size;
    // The size is checked before a buffer is taken, so a refused request leaves the pool without
    // one.
    EXPECT_EQ(pool.buffer_count(), 0);
}

TEST(BlockAllocator, ReleaseOrders)
{
    // Blocks A, B, C of 4, 12 and 20 bytes take 8, 16 and 24 bytes; `after` is the bytes in use after
    // each release.
    struct Case {
        const char* order;
        int after[3];
    } cases[] = {
        {"CBA", {24, 8, 0}}, {"ABC", {48, 48, 0}}, {"ACB", {48, 24, 0}},
        {"BAC", {48, 48, 0}}, {"BCA", {48, 8, 0}}, {"CAB", {24, 24, 0}},
    };
    const int sizes[3] = {4, 12, 20};
    for (const Case& c : cases) {
        block_allocator pool(1024);
        char* blocks[3];
        for (int k = 0; k < 3; ++k) {
            blocks[k] = pool.allocate(sizes[k]);
            // Overwriting the whole payload shows that the pool's bookkeeping does not rely on
            // bytes the caller may change.
            std::memset(blocks[k], 0x5A, sizes[k]);
        }
        ASSERT_EQ(pool.current()->size(), 48);
        for (int step = 0; step < 3; ++step) {
            const int k = c.order[step] - 'A';
            // A release gives room back only from the end. In order ACB, releasing A changes
            // nothing (48) because C is still last; releasing C pops 24 bytes and stops at the
            // live B (24); releasing B pops B and then the idle A (0).
            pool.deallocate(blocks[k], sizes[k]);
            EXPECT_EQ(pool.bytes_in_use(), c.after[step]) << c.order << " step " << step;
        }
        EXPECT_EQ(pool.buffer_count(), 0) << c.order;
    }
}

TEST(BlockAllocator, BigAllocationGetsItsOwnBuffer)
{
    block_allocator pool(10 * MB);
    Capture out(debug::stream);
    // The small block matters: it gives the pool a current buffer, and the message about a big
    // allocation appears only when there already is one.
    char* small = pool.allocate(16);
    char* big = pool.allocate(12 * MB);
    EXPECT_EQ(out.str(), "Big allocation 12.00Mb.\n");
    ASSERT_EQ(pool.buffer_count(), 2);
    // A request larger than the normal buffer size gets a buffer of exactly its payload plus the
    // mark, so no room is left over in it.
    EXPECT_EQ(pool.current()->capacity(), 12 * MB + 4);
    EXPECT_EQ(pool.current()->cap_free(), 0);
    pool.deallocate(big, 12 * MB);
    EXPECT_EQ(pool.buffer_count(), 1);
    // With the big buffer gone, the older one is current again and still holds the small block, 16
    // + 4 bytes.
    EXPECT_EQ(pool.current()->size(), 20);
    pool.deallocate(small, 16);
    EXPECT_EQ(pool.buffer_count(), 0);
}

// The same request as the first in an empty pool: the buffer is just as large, but no message is
// written because no earlier buffer is being passed over.
TEST(BlockAllocator, BigFirstAllocationIsSilent)
{
    block_allocator pool(10 * MB);
    Capture out(debug::stream);
    char* big = pool.allocate(12 * MB);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(pool.current()->capacity(), 12 * MB + 4);
    pool.deallocate(big, 12 * MB);
    EXPECT_EQ(pool.buffer_count(), 0);
}

TEST(BlockAllocator, SmallRequestThatDoesNotFitGetsNormalBufferSilently)
{
    block_allocator pool(10 * MB);
    Capture out(debug::stream);
    // Together with its mark this block leaves 96 bytes free. The next request needs 204 and goes
    // to a new buffer, yet it is below the normal size, so that buffer has the usual capacity and
    // nothing is reported.
    const int first = 10 * MB - 100;
    char* a = pool.allocate(first);
    const char* old_end = pool.current()->end();
    char* b = pool.allocate(200);
    EXPECT_EQ(out.str(), "");
    ASSERT_EQ(pool.buffer_count(), 2);
    EXPECT_EQ(pool.current()->capacity(), 10485760);
    EXPECT_EQ(pool.current()->size(), 204);
    pool.deallocate(b, 200);
    ASSERT_EQ(pool.buffer_count(), 1);
    // The older buffer's idle room is used again once the newer buffer is gone.
    EXPECT_EQ(pool.current()->end(), old_end);
    // 92 + 4 is exactly the 96 bytes left, so the block still fits; the comparison with the free
    // room has to accept equality.
    char* c = pool.allocate(92);
    EXPECT_EQ(pool.buffer_count(), 1);
    EXPECT_EQ(pool.current()->cap_free(), 0);
    pool.deallocate(c, 92);
    pool.deallocate(a, first);
    EXPECT_EQ(pool.buffer_count(), 0);
}

TEST(BlockAllocator, PoppingContinuesIntoOlderBuffer)
{
    // Two blocks of 24 bytes fill most of a 64-byte buffer; the third goes to a new buffer.
    struct Case {
        // Three blocks take 24 bytes each, and after two of them only 16 of 64 are free. For "B",
        // releasing C removes the newer buffer and then pops the idle B, leaving A with 24 bytes.
        // For "A", the live B stops the popping and all 48 stay.
        const char* released_first;  // blocks released out of order before C
        int buffers_after;
        long long bytes_after;
    } cases[] = {{"AB", 0, 0}, {"BA", 0, 0}, {"B", 1, 24}, {"A", 1, 48}, {"", 1, 48}};
    for (const Case& c : cases) {
        block_allocator pool(64);
        char* blocks[3];
        for (int k = 0; k < 3; ++k) blocks[k] = pool.allocate(20);
        ASSERT_EQ(pool.buffer_count(), 2);
        for (const char* k = c.released_first; *k; ++k) pool.deallocate(blocks[*k - 'A'], 20);
        // Even when A and B are both idle, their buffer stays while C lives in the newer one,
        // because popping starts at the newest block.
        EXPECT_EQ(pool.buffer_count(), 2) << c.released_first;
        pool.deallocate(blocks[2], 20);
        EXPECT_EQ(pool.buffer_count(), c.buffers_after) << c.released_first;
        EXPECT_EQ(pool.bytes_in_use(), c.bytes_after) << c.released_first;
    }
}

TEST(BlockAllocator, AlignedPayloadAndItsPaddingAreReclaimed)
{
    block_allocator pool(1024);
    char* a = pool.allocate(5);  // 9 bytes: the next byte is at an odd offset
    char* b = pool.allocate(16, 8);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b) % 8, 0u);
    // From offset 9 the next multiple of 8 is 16, so 7 bytes of padding come first, followed by 16
    // payload bytes and the mark.
    EXPECT_EQ(pool.current()->size(), 9 + 7 + 20);
    pool.deallocate(b, 16);
    // The size returns to 9, not 16. Were the padding left behind, each aligned block could leave
    // a gap that no later release would reclaim.
    EXPECT_EQ(pool.current()->size(), 9);

    // Released out of order, the padded block is popped together with its padding.
    b = pool.allocate(16, 8);
    char* c = pool.allocate(4);
    pool.deallocate(b, 16);
    EXPECT_EQ(pool.current()->size(), 9 + 7 + 20 + 8);
    // Popping c exposes the idle b, which leaves with its padding as well: 44 bytes shrink to 9 in
    // one release.
    pool.deallocate(c, 4);
    EXPECT_EQ(pool.current()->size(), 9);
    pool.deallocate(a, 5);
    EXPECT_EQ(pool.buffer_count(), 0);
}

TEST(BlockAllocator, InvalidDeallocationIsReported)
{
    block_allocator pool(1024);
    Capture err(debug::errstream);
    // An address that lies in no buffer is answered with a message instead of an exception. The
    // reported length includes the mark, 10 + 4 = 14, and the pool goes on working afterwards.
    pool.deallocate(reinterpret_cast<char*>(std::uintptr_t(0xABC0)), 10);
    EXPECT_EQ(err.str(), "Invalid deallocation at0xABC0, 14 bytes.\n");
    EXPECT_EQ(pool.buffer_count(), 0);
    char* p = pool.allocate(4);
    pool.deallocate(p, 4);
    EXPECT_EQ(pool.buffer_count(), 0);
}

TEST(BlockAllocator, LeakIsReportedOnceAtDestruction)
{
    // Declared outside the inner scope, so it is still attached when the pool's destructor writes
    // its report. Two blocks are left behind, but a single line is expected.
    Capture err(debug::errstream);
    {
        block_allocator pool(1024);
        pool.allocate(4);
        pool.allocate(8);
        EXPECT_EQ(err.str(), "");
    }
    EXPECT_EQ(err.str(), "Memory leaks detected\n");
}

TEST(BlockAllocator, NoLeakReportWhenEverythingWasReleased)
{
    Capture err(debug::errstream);
    {
        block_allocator pool(1024);
        char* a = pool.allocate(4);
        char* b = pool.allocate(8);
        // This release leaves an idle block below b; the next one pops both. The idle block must
        // not be counted as a leak.
        pool.deallocate(a, 4);
        pool.deallocate(b, 8);
    }
    EXPECT_EQ(err.str(), "");
}

TEST(BlockAllocator, RefusedBufferIsReportedAndPropagates)
{
    struct Case {
        // A small request asks for a whole buffer, so 1000 bytes are refused. A request above the
        // buffer size asks for its own length, 3 * MB + 4, and the report then changes from bytes
        // to Mb.
        int buffer_size;
        int request;
        std::size_t refused;
        const char* report;
    } cases[] = {
        {1000, 4, 1000, "Memory allocation failed\nRequested size: 1000 bytes\n"},
        {1000, 3 * MB, 3 * MB + 4, "Memory allocation failed\nRequested size: 3.00 Mb\n"},
    };
    for (const Case& c : cases) {
        block_allocator pool(c.buffer_size);
        Capture err(debug::errstream);
        refused_array_size = c.refused;
        EXPECT_THROW(pool.allocate(c.request), std::bad_alloc);
        // Cleared before the checks, so that later array allocations of the same size work again.
        refused_array_size = 0;
        EXPECT_EQ(err.str(), c.report);
        // The failed attempt must leave no empty record in the list of buffers.
        EXPECT_EQ(pool.buffer_count(), 0);
    }
}

TEST(BlockAllocator, RequestBeyondIntRangeIsRefused)
{
    block_allocator pool(1024);
    Capture err(debug::errstream);
    // INT_MAX plus the mark is 2147483651, which an int can not hold. The request has to end as a
    // refusal instead of wrapping to a small or negative length.
    EXPECT_THROW(pool.allocate(INT_MAX), std::bad_alloc);
    EXPECT_EQ(err.str(), "Memory allocation failed\nRequested size: 2048.00 Mb\n");
    EXPECT_EQ(pool.buffer_count(), 0);
}

TEST(BlockAllocator, BufferRecordMovesItsMemory)
{
    block_allocator::buffer a(64);
    char* mem = a.beg();
    // Copying a record hands its memory over and empties the source, so exactly one record holds
    // the memory afterwards. Code that copies a buffer can not go on using the original.
    block_allocator::buffer b(a);
    EXPECT_FALSE(a.allocated());
    EXPECT_EQ(b.beg(), mem);

    block_allocator::buffer c;
    c = b;
    EXPECT_FALSE(b.allocated());
    EXPECT_EQ(c.beg(), mem);

    block_allocator::buffer busy(16);
    busy.allocate(4);
    // Assignment would lose the blocks already placed in the target, so a buffer in use refuses
    // it. The source keeps its memory when that happens.
    EXPECT_EQ(testutil::message_of([&] { busy = c; }), "buffer is in use");
    EXPECT_EQ(c.beg(), mem);
}

// Random allocations and releases checked against a plain model: the blocks still taking room are exactly
// those up to the last live one in allocation order, and a new buffer is taken exactly when the request
// does not fit the current one.
TEST(BlockAllocator, RandomSequenceMatchesModel)
{
    struct Block {
        char* p;
        int size;
        int length;  // padding + size + mark
        int buffer;  // model buffer id
        bool live;
        unsigned char fill;
    };
    // Small enough that a few ordinary requests overflow it, which makes the sequences cross
    // buffer borders often.
    const int buffer_size = 256;
    int most_buffers = 0;
    int big_allocations = 0;
    // Fixed seeds repeat the same sequences on each run, so the seed and step in a failure message
    // are enough to find it again.
    for (unsigned seed = 1; seed <= 8; ++seed) {
        std::mt19937 rng(seed);
        block_allocator pool(buffer_size);
        Capture out(debug::stream);
        std::vector<Block> blocks;  // in allocation order; a prefix of them takes room
        int next_buffer = 0;
        std::string expected_messages;

        // Number of blocks that still take room: everything behind the last live block is dropped.
        // With live flags 1, 0, 1, 0, 0 the result is 3, and the idle second block is kept.
        auto present_end = [&] {
            std::size_t k = blocks.size();
            while (k > 0 && !blocks[k - 1].live) --k;
            return k;
        };
        for (int step = 0; step < 1000; ++step) {
            std::vector<std::size_t> live;
            for (std::size_t k = 0; k < blocks.size(); ++k)
                if (blocks[k].live) live.push_back(k);
            if (live.empty() || rng() % 100 < 55) {
                int size = 4 + int(rng() % 60);
                // About one request in forty is 256 to 355 bytes. With the mark it always exceeds
                // the buffer size and needs a buffer of its own.
                if (rng() % 40 == 0) size = buffer_size + int(rng() % 100);
                // Alignments are 1, 2, 4, 8 or 16, then halved until they do not exceed the size:
                // 16 becomes 4 for a 5-byte request.
                int align = 1 << (rng() % 5);
                while (align > size) align /= 2;
                const int n = size + 4;
                const block_allocator::buffer* cur = pool.current();
                int pad = 0;
                bool fresh = true;
                if (cur) {
                    // The outer remainder turns a full step into none: an end at remainder 1 with
                    // alignment 8 gives 7, an aligned end gives (8 - 0) % 8 = 0.
                    pad = int((align - reinterpret_cast<std::uintptr_t>(cur->end()) % align) % align);
                    // Padding counts towards the fit. With 30 bytes free, a length of 28 fits
                    // alone but not behind 3 bytes of padding.
                    fresh = cur->cap_free() < pad + n;
                }
                if (fresh) {
                    pad = 0;
                    // The message depends on both conditions: an earlier buffer exists, and the
                    // length with its mark is above the normal size.
                    if (cur && n > buffer_size) {
                        expected_messages += txt::String::Format("Big allocation %3.2fMb.\n", n / double(MB));
                        ++big_allocations;
                    }
                }
                // Worked out before the call, because allocating moves the end of the current
                // buffer.
                const char* expected_p = fresh ? nullptr : cur->end() + pad;
                const int count_before = pool.buffer_count();
                char* p = pool.allocate(size, align);
                ASSERT_EQ(pool.buffer_count(), count_before + (fresh ? 1 : 0)) << "step " << step;
                if (fresh) {
                    EXPECT_EQ(pool.current()->capacity(), n > buffer_size ? n : buffer_size);
                    EXPECT_EQ(p, pool.current()->beg());
                    ++next_buffer;
                } else {
                    EXPECT_EQ(p, expected_p);
                }
                EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % align, 0u);
                const unsigned char fill = static_cast<unsigned char>(rng());
                std::memset(p, fill, size);
                // A block that fits goes to the current buffer, which holds the newest present block.
                const int id = fresh ? next_buffer : blocks.back().buffer;
                blocks.push_back({p, size, pad + n, id, true, fill});
            } else {
                Block& b = blocks[live[rng() % live.size()]];
                pool.deallocate(b.p, b.size);
                b.live = false;
                // The flag has to be cleared first, since present_end looks at it. The shrinking
                // may remove the block that b refers to, so b is not used after this.
                blocks.resize(present_end());
            }

            // Live payloads are intact: marks and lengths never land inside them.
            for (const Block& b : blocks) {
                if (!b.live) continue;
                const bool intact = std::all_of(b.p, b.p + b.size, [&](char ch) {
                    return static_cast<unsigned char>(ch) == b.fill;
                });
                ASSERT_TRUE(intact) << "seed " << seed << " step " << step;
            }
            // Buffer ids never decrease in allocation order, so the present buffers are the id changes.
            long long bytes = 0;
            int buffers = 0;
            for (std::size_t k = 0; k < blocks.size(); ++k) {
                bytes += blocks[k].length;
                // Ids 1, 1, 2, 3, 3 give three buffers. Counting changes is enough because a
                // buffer without present blocks has already left the pool.
                if (k == 0 || blocks[k].buffer != blocks[k - 1].buffer) ++buffers;
            }
            ASSERT_EQ(pool.bytes_in_use(), bytes) << "seed " << seed << " step " << step;
            ASSERT_EQ(pool.buffer_count(), buffers) << "seed " << seed << " step " << step;
            most_buffers = std::max(most_buffers, pool.buffer_count());
        }
        for (Block& b : blocks) {
            if (b.live) pool.deallocate(b.p, b.size);
        }
        EXPECT_EQ(pool.buffer_count(), 0);
        EXPECT_EQ(out.str(), expected_messages);
    }
    // The sequences did reach the interesting states.
    EXPECT_GE(most_buffers, 3);
    EXPECT_GT(big_allocations, 0);
}

// ---- array_allocator ----

template <class T>
int block_bytes(int n)
{
    // Measures what one request of n elements takes from the global pool, without the mark. The
    // pool has to be empty beforehand, because the size read is that of the whole current buffer;
    // it is read before the release, which removes that buffer.
    array_allocator<T> al;
    T* p = al.allocate(n);
    const int used = block_allocator::global.current()->size();
    al.deallocate(p, n);
    // Releasing with the same count pops the block, so the pool is empty again.
    EXPECT_EQ(block_allocator::global.buffer_count(), 0);
    return used - 4;
}

TEST(ArrayAllocator, RequestsMaxOfFourAndElementBytes)
{
    ASSERT_EQ(block_allocator::global.buffer_count(), 0);
    // One bool is raised to the pool's minimum of four bytes, while five bools stay at five.
    EXPECT_EQ(block_bytes<bool>(1), 4);
    EXPECT_EQ(block_bytes<bool>(5), 5);
    EXPECT_EQ(block_bytes<char>(3), 4);
    EXPECT_EQ(block_bytes<int>(1), 4);
    EXPECT_EQ(block_bytes<int>(3), 12);
    EXPECT_EQ(block_bytes<double>(1), 8);
    EXPECT_EQ(block_bytes<double>(7), 56);
}

TEST(ArrayAllocator, Misuse)
{
    array_allocator<int> al;
    EXPECT_EQ(testutil::message_of([&] { al.allocate(0); }), "Invalid to allocate 0 bytes.");
    // The count is checked before the pointer, so a null pointer with count zero gives the message
    // about zero bytes.
    EXPECT_EQ(testutil::message_of([&] { al.deallocate(nullptr, 0); }), "Invalid to deallocate 0 bytes.");
    int x = 0;
    EXPECT_EQ(testutil::message_of([&] { al.deallocate(&x, 0); }), "Invalid to deallocate 0 bytes.");
    EXPECT_EQ(testutil::message_of([&] { al.deallocate(nullptr, 3); }), "Invalid pointer.");
    EXPECT_THROW(al.allocate(-1), std::bad_array_new_length);
    EXPECT_THROW(al.allocate(INT_MIN), std::bad_array_new_length);
    EXPECT_EQ(block_allocator::global.buffer_count(), 0);
}

TEST(ArrayAllocator, PoolServesEveryBlockWhoseLengthIsAnInt)
{
    EXPECT_EQ(array_allocator<char>().max_size(), INT_MAX);
    EXPECT_EQ(array_allocator<double>().max_size(), INT_MAX);
    EXPECT_EQ(array_allocator<char>::pool_max_size(), INT_MAX - 4);
    // (INT_MAX - 4) / 8 is 268435455 doubles, or 2147483640 bytes, and 2147483644 with the mark.
    // One more double passes the int range, which is where from_heap changes to true.
    EXPECT_EQ(array_allocator<double>::pool_max_size(), (INT_MAX - 4) / 8);
    EXPECT_LE(static_cast<long long>(array_allocator<double>::pool_max_size()) * 8 + 4, INT_MAX);
    struct Case {
        int n;
        bool heap;
    } cases[] = {{1, false}, {(INT_MAX - 4) / 8, false}, {(INT_MAX - 4) / 8 + 1, true}, {INT_MAX, true}};
    for (const Case& c : cases) EXPECT_EQ(array_allocator<double>::from_heap(c.n), c.heap) << c.n;
    EXPECT_FALSE(array_allocator<char>::from_heap(INT_MAX - 4));
    EXPECT_TRUE(array_allocator<char>::from_heap(INT_MAX - 3));
}

// Blocks whose length with the mark exceeds the pool's int byte counts come from the general heap and
// go back there, wherever they lie between pool blocks; only the pages written are ever touched.
TEST(ArrayAllocator, BlocksBeyondThePoolComeFromTheHeapAndGoBackThere)
{
    ASSERT_EQ(block_allocator::global.buffer_count(), 0);
    Capture err(debug::errstream);
    Capture out(debug::stream);
    struct Case {
        int n;  // ints
        // The first case is the narrow one: 2147483644 bytes fit an int by themselves, and only
        // the added mark takes the length beyond it.
        long long bytes;
    } cases[] = {{(INT_MAX - 4) / 4 + 1, 2147483644LL}, {1 << 29, 2147483648LL}, {INT_MAX / 2, 4294967292LL}};
    for (const Case& c : cases) {
        array_allocator<int> al;
        int* below = al.allocate(3);
        const long long in_use = block_allocator::global.bytes_in_use();
        int* big = al.allocate(c.n);
        ASSERT_NE(big, nullptr);
        EXPECT_EQ(static_cast<long long>(c.n) * 4, c.bytes);
        EXPECT_EQ(block_allocator::global.bytes_in_use(), in_use);
        EXPECT_EQ(block_allocator::global.buffer_count(), 1);
        big[0] = 1;
        big[c.n - 1] = 2;
        int* above = al.allocate(5);
        // The heap or the pool is chosen from the count, so the release has to pass the same count
        // as the allocation. The big block goes back while a newer pool block is live, and only
        // the 24 bytes of that block (5 * 4 + 4) remain on top.
        al.deallocate(big, c.n);
        EXPECT_EQ(block_allocator::global.bytes_in_use(), in_use + 24);
        al.deallocate(above, 5);
        al.deallocate(below, 3);
        EXPECT_EQ(block_allocator::global.buffer_count(), 0);
    }
    // A fixed-capacity array of such a size reserves and releases it through the same decision.
    {
        dynamic::fixed_array1<int> a;
        a.reserve(1 << 29);
        EXPECT_EQ(block_allocator::global.buffer_count(), 0);
        a.push_back(7);
        a.push_back(8);
        EXPECT_EQ(a.back(), 8);
    }
    EXPECT_EQ(block_allocator::global.buffer_count(), 0);
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(out.str(), "");
}

TEST(ArrayAllocator, AlignsForTheElementType)
{
    array_allocator<char> chars;
    array_allocator<double> doubles;
    // Five chars and the mark end at offset 9, so the doubles that follow are aligned only if the
    // pool inserts padding.
    char* c = chars.allocate(5);
    double* d = doubles.allocate(3);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(d) % alignof(double), 0u);
    d[0] = 1.5;
    doubles.deallocate(d, 3);
    chars.deallocate(c, 5);
    EXPECT_EQ(block_allocator::global.buffer_count(), 0);
}

TEST(ArrayAllocator, ConstructAndDestroy)
{
    array_allocator<std::string> al;
    std::string* p = al.allocate(2);
    al.construct(p);
    al.construct(p + 1, std::string("text"));
    // Construction at a null pointer is expected to do nothing.
    al.construct(static_cast<std::string*>(nullptr), std::string("ignored"));
    EXPECT_EQ(p[0], "");
    EXPECT_EQ(p[1], "text");
    EXPECT_EQ(al.address(p[1]), p + 1);
    // Releasing memory runs no destructors, so each string is destroyed before the block is given
    // back.
    al.destroy(p + 1);
    al.destroy(p);
    al.deallocate(p, 2);
    EXPECT_EQ(block_allocator::global.buffer_count(), 0);
}

TEST(ArrayAllocator, ServesStandardContainers)
{
    // All instances draw on the same global pool, so one can release what another allocated, and
    // they compare equal even across element types.
    EXPECT_TRUE(array_allocator<int>() == array_allocator<double>());
    EXPECT_FALSE(array_allocator<int>() != array_allocator<int>());
    {
        // The vector takes its larger array before it releases the old one, so growth releases
        // blocks out of order. The scope ends both containers before the pool is checked for
        // emptiness.
        std::vector<int, array_allocator<int>> v;
        for (int k = 0; k < 1000; ++k) v.push_back(k);
        std::list<double, array_allocator<double>> l(v.begin(), v.end());
        EXPECT_EQ(l.back(), 999.0);
        EXPECT_GT(block_allocator::global.bytes_in_use(), 0);
    }
    EXPECT_EQ(block_allocator::global.buffer_count(), 0);
}

}  // namespace
