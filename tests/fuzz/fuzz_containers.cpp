// Fuzz target: the block allocator and the one-dimensional arrays against plain models.
//
// First a private pool with a small buffer size takes random allocations (any size, with or without
// alignment) and releases (in order and out of order); a model of its buffers predicts every block's
// address, which releases reclaim at once and which only mark, when buffers are added and dropped, and the
// messages on the log channels. Every payload is filled and checked for damage before its release.
// Then fixed_array1 and grow_vector over a tracked element type (and fixed_array1 over a small type, and raw
// array_allocator blocks) run random operation sequences against a model of their sizes, capacities,
// contents and failures, while the global pool is checked against the same pool model; element copies
// that fail now and then must leave the arrays and the pool as they were; at the end every
// array is destroyed in a random order and the global pool must hold nothing but a block kept throughout.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "code/debug/except.h"
#include "code/debug/logs.h"
#include "code/dynamic/array_allocator.h"
#include "code/dynamic/block_allocator.h"
#include "code/dynamic/fixed_array1.h"
#include "code/dynamic/grow_vector.h"

// Each input drives one of two runs, and in both the real pool is shadowed by a PoolModel. The
// order of calls matters: needs_buffer() is asked before the real allocation, allocated() is told
// the resulting address afterwards, and released() follows the real release, because the last two
// compare the model with the pool at once. The array run keeps each real array in a slot beside
// the plain values it should hold, and Arrays::check() compares all slots after every operation.
// Log texts, the counters of Tracked and the overwritten pointer are globals shared by these
// steps, so they are reset between inputs or operations.
#define FUZZ_TARGET_NAME "fuzz_containers"
#include "tests/fuzz/fuzz_fail.h"

namespace {

// The result is cut to 255 characters by vsnprintf, which is ample for the short pool messages
// built with it.
std::string format(const char* fmt, ...) {
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

// What the pool writes to its channels during the run.
txt::StringStream stream_text, errstream_text;

// Both texts are emptied after the comparison, so each call covers just what was logged since the
// previous one. An operation whose output is not checked would therefore show up at the next call.
void expect_logs(const std::string& stream, const std::string& errstream) {
    if (stream_text != stream) fail("debug::stream got [%s], expected [%s]", stream_text.c_str(), stream.c_str());
    if (errstream_text != errstream)
        fail("debug::errstream got [%s], expected [%s]", errstream_text.c_str(), errstream.c_str());
    stream_text.Empty();
    errstream_text.Empty();
}

// n counts bytes with the 4 extra ones of the block included. A 100-byte request in a small pool
// gives n = 104 and the text "Big allocation 0.00Mb.".
std::string big_allocation(long long n) { return format("Big allocation %3.2fMb.\n", n / 1048576.0); }

// Returns the message of a debug_exception, or an empty text when f returns normally. Other
// exceptions pass through; arrays_run() relies on that, since a Boom raised inside f has to reach
// its handler.
template <class F> std::string thrown(F f) {
    try {
        f();
    } catch (const debug_exception& e) {
        return e.what();
    }
    return std::string();
}

// The pool as a list of buffers (the last one current), each a stack of blocks that are in use or released.
struct PoolModel {
    // Blocks lie end to end: each starts where the one before it ends, with its alignment padding
    // counted in its own len. Released blocks that are not on top stay in the list with live
    // false, since their bytes are still taken.
    struct Block {
        long long off, len; // from the start of the buffer; padding and mark included
        bool live;
    };
    // top is the end of the last block, so it is 0 exactly when blocks is empty. beg is kept as a
    // number because padding depends on the real address, not on the offset in the buffer.
    struct Buffer {
        std::uintptr_t beg;
        long long cap, top;
        std::vector<Block> blocks;
    };
    // Indices rather than pointers, because the vectors move their elements as they grow. The
    // handle of a live block stays valid: both lists shrink only from the end, and a live block
    // stops the shrinking.
    struct Handle {
        int buffer, block;
    };

    // The model only reads the pool through this reference, so check() must not run once the pool
    // is destroyed.
    const dynamic::block_allocator& pool;
    int buffer_size;
    // In the last buffer the top block is always live: released() trims released blocks from the
    // end, and a new block starts live. Earlier buffers may end in released blocks until they
    // become the last one.
    std::vector<Buffer> buffers;

    PoolModel(const dynamic::block_allocator& p, int bs) : pool(p), buffer_size(bs) {}

    // Bytes to skip from p to the next multiple of align, which must be a power of two. For p
    // ending in 5 and align 8 it is 8 - 5 = 3; for an aligned p the first term is 8 and the outer
    // mask turns it into 0.
    static long long padding(std::uintptr_t p, int align) { return (align - (p & (align - 1))) & (align - 1); }

    // Whether a request of size bytes needs a new buffer, and the "Big allocation" text that goes with it.
    bool needs_buffer(int size, int align, std::string& message) const {
        // Each block takes 4 bytes more than its payload. The long long constant keeps the sum
        // from overflowing int.
        const long long n = size + 4LL;
        // The first buffer comes without a message, even for a request larger than buffer_size.
        // The message argument is left untouched here, so callers pass an empty string.
        if (buffers.empty()) return true;
        const Buffer& b = buffers.back();
        // Padding counts towards the fit. With cap 96 and top 68 there are 28 bytes left: 24 bytes
        // at align 1 need exactly 28 and fit, but 4 bytes of padding would raise the need to 32
        // and call for a new buffer.
        if (b.cap - b.top >= padding(b.beg + b.top, align) + n) return false;
        // Announced only when a fresh buffer of the normal size would be too small as well. With
        // buffer_size 96, a request of 92 makes n = 96 and stays silent, while 93 is reported.
        if (n > buffer_size) message = big_allocation(n);
        return true;
    }

    // Records the allocation the pool just made and checks the address it returned.
    Handle allocated(int size, int align, bool new_buffer, const char* P) {
        const long long n = size + 4LL;
        // new_buffer has to be the answer needs_buffer() gave before the pool allocated; asked
        // now, the model could not tell what state the pool decided on.
        if (new_buffer) {
            if (pool.buffer_count() != static_cast<int>(buffers.size()) + 1) fail("no new buffer for %i bytes", size);
            // An oversized request gets a buffer of exactly n bytes. That leaves no room for
            // padding, so such a block fits only if the buffer starts at an address already suited
            // to align.
            const long long cap = std::max<long long>(n, buffer_size);
            if (pool.current()->capacity() != cap) fail("new buffer of %i bytes, expected %lld", pool.current()->capacity(), cap);
            buffers.push_back({reinterpret_cast<std::uintptr_t>(pool.current()->beg()), cap, 0, {}});
        }
        Buffer& b = buffers.back();
        const long long pad = padding(b.beg + b.top, align);
        const std::uintptr_t want = b.beg + b.top + pad;
        if (reinterpret_cast<std::uintptr_t>(P) != want)
            fail("block of %i bytes (align %i) at offset %lld, expected %lld", size, align,
                 static_cast<long long>(reinterpret_cast<std::uintptr_t>(P) - b.beg), b.top + pad);
        // The block starts at the old top, so it is recorded before top moves. Its padding belongs
        // to it and is reclaimed with it.
        b.blocks.push_back({b.top, pad + n, true});
        b.top += pad + n;
        check();
        return {static_cast<int>(buffers.size()) - 1, static_cast<int>(b.blocks.size()) - 1};
    }

    // The release rule: the top block of the current buffer is reclaimed together with every released
    // block below it, across emptied buffers; any other block is only marked.
    void released(Handle h) {
        // A handle to a live block guarantees that there is at least one buffer here.
        Buffer& cur = buffers.back();
        Block& blk = buffers[h.buffer].blocks[h.block];
        if (!blk.live) fail("model: block released twice");
        // Take blocks at 0..28 and 28..56 in one buffer. Releasing the first only marks it and top
        // stays 56; releasing the second then moves top to 28, and the loop below finds the marked
        // one, moves top to 0 and drops the buffer.
        if (h.buffer + 1 != static_cast<int>(buffers.size()) || blk.off + blk.len != cur.top) {
            blk.live = false;
            check();
            return;
        }
        cur.top = blk.off;
        cur.blocks.pop_back();
        // Each pass drops an emptied buffer, removes one released block, or stops at a live one.
        // The buffer behind cur may be gone after the first pass, so the loop fetches back() anew
        // each time.
        for (;;) {
            if (buffers.back().top == 0) {
                buffers.pop_back();
                if (buffers.empty()) break;
                continue;
            }
            Buffer& b = buffers.back();
            // top is not 0 at this point, so the buffer holds at least one block and back() is
            // valid.
            if (b.blocks.back().live) break;
            b.top = b.blocks.back().off;
            b.blocks.pop_back();
        }
        check();
    }

    bool live(Handle h) const {
        return h.buffer < static_cast<int>(buffers.size()) &&
               h.block < static_cast<int>(buffers[h.buffer].blocks.size()) && buffers[h.buffer].blocks[h.block].live;
    }

    // The byte total covers padding, the 4 extra bytes per block and blocks that are released but
    // not yet reclaimed. Start and free space are compared for the current buffer only; earlier
    // buffers enter through the count and the total.
    void check() const {
        if (pool.buffer_count() != static_cast<int>(buffers.size()))
            fail("%i buffers, expected %zu", pool.buffer_count(), buffers.size());
        long long used = 0;
        for (const Buffer& b : buffers) used += b.top;
        if (pool.bytes_in_use() != used) fail("%lld bytes in use, expected %lld", pool.bytes_in_use(), used);
        if (!buffers.empty()) {
            const Buffer& b = buffers.back();
            if (reinterpret_cast<std::uintptr_t>(pool.current()->beg()) != b.beg || pool.current()->cap_free() != b.cap - b.top)
                fail("current buffer differs from the model");
        }
    }
};

// ---- the private pool ----

struct LiveBlock {
    char* P;
    int size;
    PoolModel::Handle h;
    // Start value of the fill pattern, different for neighbouring blocks so that one block's bytes
    // written into another are noticed.
    unsigned char seed;
};

void fill(const LiveBlock& b) {
    // The pattern steps by 7 modulo 256, so seed 53 gives 53, 60, 67 and so on, and it repeats
    // only after 256 bytes. Exactly size bytes are written, which leaves the extra bytes after the
    // payload alone.
    for (int k = 0; k < b.size; ++k) b.P[k] = static_cast<char>(b.seed + 7 * k);
}

void verify(const LiveBlock& b) {
    for (int k = 0; k < b.size; ++k)
        if (b.P[k] != static_cast<char>(b.seed + 7 * k)) fail("payload of a %i-byte block damaged at byte %i", b.size, k);
}

const int ALIGNS[] = {1, 2, 4, 8, 16};

// Of the ten operation codes, 0 to 4 allocate and 5 to 8 release a block if there is one. The
// remaining cases try an invalid release, but only while the pool has no buffer; otherwise they do
// nothing.
void pool_run(FuzzedDataProvider& in) {
    // Sizes up to 96 make buffers overflow after a few blocks. The minimum of 8 just holds one
    // 4-byte payload with its 4 extra bytes.
    const int buffer_size = in.ConsumeBool() ? in.ConsumeIntegralInRange(8, 96) : in.ConsumeIntegralInRange(97, 8192);
    // Held in an optional so that the pool can be destroyed at a chosen moment and the messages of
    // its destructor compared before the function returns.
    std::optional<dynamic::block_allocator> pool(std::in_place, buffer_size);
    PoolModel model(*pool, buffer_size);
    std::vector<LiveBlock> blocks;
    unsigned char seed = 0;
    const int ops = in.ConsumeIntegralInRange(0, 300);
    for (int k = 0; k < ops && in.remaining_bytes() > 0; ++k) {
        const int op = in.ConsumeIntegralInRange(0, 9);
        if (op < 5) {
            int size;
            switch (in.ConsumeIntegralInRange(0, 7)) {
            case 0: size = in.ConsumeIntegralInRange(-3, 3); break;
            // Centred on the limits: a payload of buffer_size - 4 fills a fresh buffer exactly,
            // and anything above needs an oversized one.
            case 1: size = in.ConsumeIntegralInRange(buffer_size - 8, 3 * buffer_size); break;
            default: size = in.ConsumeIntegralInRange(4, 64);
            }
            // The loop below halves the alignment until it is no larger than the request: size 5
            // with align 16 ends at 4, and a zero or negative size ends at 1.
            int align = in.ConsumeBool() ? 1 : in.PickValueInArray(ALIGNS);
            while (align > 1 && align > size) align /= 2;
            // A refused request must leave the pool as it was, so the model is compared without
            // recording anything.
            if (size < 4) {
                const std::string what = thrown([&] { pool->allocate(size, align); });
                if (what != "can not allocate less then sizeof(int) bytes") fail("allocate(%i) threw [%s]", size, what.c_str());
                model.check();
                continue;
            }
            std::string message;
            const bool new_buffer = model.needs_buffer(size, align, message);
            char* P = pool->allocate(size, align);
            expect_logs(message, "");
            LiveBlock b{P, size, model.allocated(size, align, new_buffer, P), seed};
            // The step is odd, so 256 successive blocks all get different seeds before the values
            // repeat.
            seed = static_cast<unsigned char>(seed + 53);
            fill(b);
            blocks.push_back(b);
        } else if (op < 9 && !blocks.empty()) {
            // Mostly the newest block (the stack order the pool is made for), otherwise any.
            const size_t i = in.ConsumeBool() ? blocks.size() - 1 : in.ConsumeIntegralInRange<size_t>(0, blocks.size() - 1);
            // A copy, because the entry is erased from the list before the block is released.
            const LiveBlock b = blocks[i];
            verify(b);
            blocks.erase(blocks.begin() + static_cast<long>(i));
            pool->deallocate(b.P, b.size);
            model.released(b.h);
            expect_logs("", "");
        } else if (model.buffers.empty()) {
            // With no buffer at all a release is refused with a message and changes nothing.
            static char elsewhere[64];
            // The size stays within the static buffer, and the message reports it with the 4 extra
            // bytes: 60 becomes "64 bytes".
            const int size = in.ConsumeIntegralInRange(4, 60);
            pool->deallocate(elsewhere, size);
            expect_logs("", format("Invalid deallocation at0x%llX, %i bytes.\n",
                                   static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(elsewhere)), size + 4));
            model.check();
        }
    }
    // Checks the survivors before either ending, since their memory is no longer readable once the
    // pool is destroyed.
    for (const LiveBlock& b : blocks) verify(b);
    if (in.ConsumeBool()) {
        // Destroying the pool with blocks in use reports the leak once.
        const bool leaked = !model.buffers.empty();
        // leaked has to be worked out before this, and nothing may use the model's pool or the
        // remaining blocks after it.
        pool.reset();
        expect_logs("", leaked ? "Memory leaks detected\n" : "");
        return;
    }
    while (!blocks.empty()) {
        const size_t i = in.ConsumeIntegralInRange<size_t>(0, blocks.size() - 1);
        const LiveBlock b = blocks[i];
        blocks.erase(blocks.begin() + static_cast<long>(i));
        pool->deallocate(b.P, b.size);
        model.released(b.h);
    }
    // Releasing the last live block must trim every buffer away, because all the blocks below it
    // are already marked.
    if (!model.buffers.empty()) fail("model: buffers left after every block was released");
    pool.reset();
    expect_logs("", "");
}

// ---- the arrays ----

// Thrown by an element's copy when the countdown reaches zero.
struct Boom {};

// An element that knows whether it was constructed where it lives, and whose copy can be made to fail.
struct Tracked {
    int v;
    // Set to the object's own address by every constructor. Bytes copied to another place keep the
    // old address, so check() detects elements moved without a constructor call.
    const Tracked* self;
    // Number of constructed elements, temporaries included; Arrays::check() compares it when no
    // temporary is left.
    static long live;
    static int throw_in; // copies until one throws; negative: none does
    Tracked() : v(0), self(this) { ++live; }
    Tracked(int x) : v(x), self(this) { ++live; }
    // With this constructor declared there is no implicit move, so moving an element also runs it
    // and counts as a copy.
    Tracked(const Tracked& o) : v(o.v), self(this) {
        o.check();
        // With throw_in = 2, two copies succeed and the third throws, leaving -1, so one setting
        // causes a single failure. The throw comes before live is raised because no destructor
        // runs for an object whose constructor failed.
        if (throw_in >= 0 && throw_in-- == 0) throw Boom();
        ++live;
    }
    // Assignment needs both sides constructed and does not use the countdown, so only copy
    // construction can fail.
    Tracked& operator=(const Tracked& o) {
        o.check();
        check();
        v = o.v;
        return *this;
    }
    // Clearing self makes the storage left behind stop looking like a constructed element.
    ~Tracked() {
        check();
        self = nullptr;
        --live;
    }
    void check() const {
        if (self != this) fail("element used where it was not constructed");
    }
};
long Tracked::live = 0;
int Tracked::throw_in = -1;

int value_of(const Tracked& t) { return t.v; }
int value_of(short s) { return s; }

// A fixed_array1 next to its model; the pool model follows its one block.
template <class T> struct FixedSlot {
    // Empty while the array does not exist; the other fields then hold their initial values, apart
    // from block, which means something only while allocated is set.
    std::optional<dynamic::fixed_array1<T>> a;
    bool allocated = false;
    int cap = 0;
    std::vector<int> vals;
    PoolModel::Handle block{-1, -1};

    // Bytes the array asks of the pool for n elements, raised to the pool's minimum of 4: one
    // short takes 4 instead of 2, three take 6.
    static int bytes(int n) { return std::max<long long>(4, static_cast<long long>(n) * sizeof(T)); }

    // Capacity is compared only for an array that has memory.
    void check(const char* op) const {
        if (!a) return;
        if (a->allocated() != allocated || (allocated && a->capacity() != cap) || a->size() != static_cast<int>(vals.size()))
            fail("fixed_array1 after %s: allocated %i capacity %i size %i, expected %i %i %zu", op, int(a->allocated()),
                 a->capacity(), a->size(), int(allocated), cap, vals.size());
        for (size_t k = 0; k < vals.size(); ++k)
            if (value_of((*a)[static_cast<int>(k)]) != vals[k]) fail("fixed_array1 after %s: element %zu differs", op, k);
    }
};

// There is no pool handle here: grow_vector operations are expected to leave the global pool
// untouched, which the pool check after each operation confirms.
template <class T> struct GrowSlot {
    std::optional<dynamic::grow_vector<T>> a;
    int cap = 0;
    std::vector<int> vals;

    void check(const char* op) const {
        if (!a) return;
        if (a->capacity() != cap || a->size() != static_cast<int>(vals.size()) || a->allocated() != (cap > 0))
            fail("grow_vector after %s: capacity %i size %i, expected %i %zu", op, a->capacity(), a->size(), cap, vals.size());
        for (size_t k = 0; k < vals.size(); ++k)
            if (value_of((*a)[static_cast<int>(k)]) != vals[k]) fail("grow_vector after %s: element %zu differs", op, k);
    }
};

struct RawBlock {
    double* p;
    int n;
    PoolModel::Handle h;
};

// pool is the model of the global pool, which the fixed arrays and the raw blocks share. Their
// blocks interleave there, so releases happen both on top and further down.
struct Arrays {
    PoolModel& pool;
    FixedSlot<Tracked> fixed[4];
    FixedSlot<short> shorts[2];
    GrowSlot<Tracked> grow[3];
    std::vector<RawBlock> raw;

    // The short arrays are left out because their elements are not counted by Tracked.
    long elements() const {
        long n = 0;
        for (const auto& s : fixed)
            if (s.a) n += static_cast<long>(s.vals.size());
        for (const auto& s : grow)
            if (s.a) n += static_cast<long>(s.vals.size());
        return n;
    }

    void check(const char* op) {
        for (const auto& s : fixed) s.check(op);
        for (const auto& s : shorts) s.check(op);
        for (const auto& s : grow) s.check(op);
        if (Tracked::live != elements()) fail("after %s: %ld elements alive, expected %ld", op, Tracked::live, elements());
        pool.check();
    }
};

// The model's side of a first allocation of n elements by slot s.
template <class T> void first_allocation(PoolModel& pool, FixedSlot<T>& s, int n, bool new_buffer) {
    s.allocated = true;
    s.cap = n;
    // Needs the array already constructed or filled, since the address of its first element is
    // what the model compares with its prediction.
    s.block = pool.allocated(FixedSlot<T>::bytes(n), alignof(T), new_buffer, reinterpret_cast<const char*>(s.a->begin()));
}

// The message is dropped: requests of at most 300 small elements stay far below the 10 MB buffer
// size, so none is expected.
template <class T> bool needs_buffer(PoolModel& pool, int n) {
    std::string message;
    return pool.needs_buffer(FixedSlot<T>::bytes(n), alignof(T), message);
}

template <class T> void destroy(PoolModel& pool, FixedSlot<T>& s) {
    // The real array goes first, because released() compares the model with the pool immediately.
    // For an empty slot the whole function changes nothing.
    s.a.reset();
    if (s.allocated) pool.released(s.block);
    s.allocated = false;
    s.cap = 0;
    s.vals.clear();
}

// The model of an array being assigned over in place, for the time of the assignment.
std::vector<int>* overwritten = nullptr;

// A missing array is constructed in one of four ways; an existing one gets one of the operations
// further down. other serves as the source for copies and is not modified. The model is updated
// only after the real call has succeeded.
template <class T> void fixed_op(FuzzedDataProvider& in, PoolModel& pool, FixedSlot<T>& s, FixedSlot<T>& other) {
    const int x = in.ConsumeIntegralInRange(-1000, 1000);
    const int n = in.ConsumeIntegralInRange(0, in.ConsumeBool() ? 8 : 300);
    const int size = static_cast<int>(s.vals.size());
    if (!s.a) {
        // Asked before the constructor runs, as the answer depends on the pool's state at that
        // time. An array of 0 elements takes no memory.
        const bool nb = n > 0 && needs_buffer<T>(pool, n);
        switch (in.ConsumeIntegralInRange(0, 3)) {
        case 0:
            s.a.emplace();
            break;
        case 1:
            s.a.emplace(n);
            s.vals.assign(n, 0);
            if (n > 0) first_allocation(pool, s, n, nb);
            break;
        case 2:
            s.a.emplace(n, T(x));
            s.vals.assign(n, x);
            if (n > 0) first_allocation(pool, s, n, nb);
            break;
        default:
            if (!other.a) return;
            {
                // A copy takes over the source's capacity, not just its size, so the request is
                // for other.cap elements even when fewer are in use.
                const bool nbc = other.allocated && needs_buffer<T>(pool, other.cap);
                s.a.emplace(*other.a);
                s.vals = other.vals;
                if (other.allocated) first_allocation(pool, s, other.cap, nbc);
            }
        }
        return;
    }
    // The model is left alone after an expected exception, so the next Arrays::check() also proves
    // that the refused operation changed nothing.
    auto expect_throw = [&](const char* msg, auto f) {
        const std::string what = thrown(f);
        if (what != msg) fail("fixed_array1: threw [%s], expected [%s]", what.c_str(), msg);
    };
    switch (in.ConsumeIntegralInRange(0, 11)) {
    case 0:
        destroy(pool, s);
        return;
    case 1:
        if (!s.allocated) {
            const bool nb = n > 0 && needs_buffer<T>(pool, n);
            s.a->reserve(n);
            if (n > 0) first_allocation(pool, s, n, nb);
        } else if (s.cap < n) {
            expect_throw("reallocation of fixed_array1 is not allowed", [&] { s.a->reserve(n); });
        } else {
            s.a->reserve(n);
        }
        return;
    case 2:
        // Memory is obtained once and never exchanged: the first resize fixes the capacity at n,
        // and a later one may move only within it.
        if (s.allocated && s.cap < n) {
            expect_throw("capacity exceeded", [&] { s.a->resize(n, T(x)); });
        } else if (!s.allocated) {
            const bool nb = n > 0 && needs_buffer<T>(pool, n);
            s.a->resize(n, T(x));
            if (n > 0) first_allocation(pool, s, n, nb);
            s.vals.assign(n, x);
        } else {
            s.a->resize(n, T(x));
            s.vals.resize(n, x);
        }
        return;
    case 3:
    case 4:
        // An array without memory refuses push_back too, rather than allocating on demand.
        if (!s.allocated || size == s.cap) {
            expect_throw("fixed_array1 capacity exceeded", [&] { s.a->push_back(T(x)); });
        } else {
            s.a->push_back(T(x));
            s.vals.push_back(x);
        }
        return;
    case 5:
        if (size == 0) {
            expect_throw("pop_back from empty fixed_array1", [&] { s.a->pop_back(); });
        } else {
            s.a->pop_back();
            s.vals.pop_back();
        }
        return;
    case 6: {
        // i may equal size, which names end(): erasing a single element there is refused, while
        // the range form in the next case accepts an empty range at end().
        const int i = in.ConsumeIntegralInRange(0, size);
        if (i == size) {
            expect_throw("erase out of range of fixed_array1", [&] { s.a->erase(s.a->begin() + i); });
        } else {
            s.a->erase(s.a->begin() + i);
            s.vals.erase(s.vals.begin() + i);
        }
        return;
    }
    case 7: {
        const int i = in.ConsumeIntegralInRange(0, size), j = in.ConsumeIntegralInRange(0, size);
        if (i > j) {
            expect_throw("erase out of range of fixed_array1", [&] { s.a->erase(s.a->begin() + i, s.a->begin() + j); });
        } else {
            s.a->erase(s.a->begin() + i, s.a->begin() + j);
            s.vals.erase(s.vals.begin() + i, s.vals.begin() + j);
        }
        return;
    }
    case 8:
        s.a->clear();
        s.vals.clear();
        return;
    case 9:
        if (size > 0) {
            const int i = in.ConsumeIntegralInRange(0, size - 1);
            (*s.a)[i] = T(x);
            s.vals[i] = x;
        }
        return;
    default: {
        // Assignment, also from itself.
        FixedSlot<T>& src = in.ConsumeBool() ? s : other;
        if (!src.a) return;
        if (&src == &s) {
            *s.a = *s.a;
        } else if (!src.allocated) {
            *s.a = *src.a;
            // An unallocated source empties the target, but the target keeps its memory, so cap
            // and allocated stay.
            s.vals.clear();
        } else if (!s.allocated) {
            // The target has no memory yet, so it allocates with the source's capacity, like a
            // copy construction.
            const bool nb = needs_buffer<T>(pool, src.cap);
            *s.a = *src.a;
            first_allocation(pool, s, src.cap, nb);
            s.vals = src.vals;
        } else if (s.cap < static_cast<int>(src.vals.size())) {
            // What counts is the source's size, not its capacity: a target of capacity 5 accepts a
            // source with capacity 8 and 5 elements, but refuses one with 6.
            expect_throw("reallocation of fixed_array1 is not allowed", [&] { *s.a = *src.a; });
        } else {
            // Overwritten in place: a failing copy may leave a part of the elements overwritten.
            overwritten = &s.vals;
            *s.a = *src.a;
            s.vals = src.vals;
        }
    }
    }
}

void grow_op(FuzzedDataProvider& in, GrowSlot<Tracked>& s, GrowSlot<Tracked>& other) {
    const int x = in.ConsumeIntegralInRange(-1000, 1000);
    const int n = in.ConsumeIntegralInRange(0, in.ConsumeBool() ? 20 : 300);
    const int size = static_cast<int>(s.vals.size());
    // Growth rule on overflow: at least 16, otherwise doubled. Capacity 0 or 5 becomes 16, and 20
    // becomes 40.
    auto next = [&] { return s.cap < 16 ? 16 : 2 * s.cap; };
    if (!s.a) {
        switch (in.ConsumeIntegralInRange(0, 2)) {
        case 0:
            s.a.emplace();
            break;
        case 1:
            s.a.emplace(n, Tracked(x));
            s.cap = n;
            s.vals.assign(n, x);
            break;
        default:
            if (!other.a) return;
            s.a.emplace(*other.a);
            // Copying an empty vector allocates nothing, whatever capacity the source has.
            s.cap = other.vals.empty() ? 0 : other.cap;
            s.vals = other.vals;
        }
        return;
    }
    auto expect_throw = [&](const char* msg, auto f) {
        const std::string what = thrown(f);
        if (what != msg) fail("grow_vector: threw [%s], expected [%s]", what.c_str(), msg);
    };
    switch (in.ConsumeIntegralInRange(0, 12)) {
    case 0:
        s.a.reset();
        s.cap = 0;
        s.vals.clear();
        return;
    case 1:
        s.a->reserve(n);
        s.cap = std::max(s.cap, n);
        return;
    case 2:
        if (s.cap >= 4096) return; // doubling again and again would only exhaust memory
        s.a->grow();
        s.cap = next();
        return;
    case 3:
        s.a->resize(n, Tracked(x));
        // resize() grows to exactly n, without the doubling that push_back uses, and it never
        // gives capacity back.
        if (n > s.cap) s.cap = n;
        s.vals.resize(n, x);
        return;
    case 4:
    case 5:
        // The model grows before the real call; if an element copy then fails, arrays_run()
        // restores the saved capacity.
        if (size == s.cap) s.cap = next();
        if (size > 0 && in.ConsumeBool()) {
            // The new element is a copy of one already held.
            const int i = in.ConsumeIntegralInRange(0, size - 1);
            // The argument refers into the vector itself. When the vector is full, the value has
            // to be copied before the old storage is given up.
            s.a->push_back((*s.a)[i]);
            s.vals.push_back(s.vals[i]);
        } else {
            s.a->push_back(Tracked(x));
            s.vals.push_back(x);
        }
        return;
    case 6:
        if (size == s.cap) s.cap = next();
        // The overload without an argument returns a reference to the new last element, which is
        // set through it.
        s.a->push_back().v = x;
        s.vals.push_back(x);
        return;
    case 7:
        if (size == 0) {
            expect_throw("pop_back from empty grow_vector", [&] { s.a->pop_back(); });
        } else {
            s.a->pop_back();
            s.vals.pop_back();
        }
        return;
    case 8: {
        const int i = in.ConsumeIntegralInRange(0, size);
        if (i == size) {
            expect_throw("erase out of range of grow_vector", [&] { s.a->erase(s.a->begin() + i); });
        } else {
            s.a->erase(s.a->begin() + i);
            s.vals.erase(s.vals.begin() + i);
        }
        return;
    }
    case 9: {
        const int i = in.ConsumeIntegralInRange(0, size), j = in.ConsumeIntegralInRange(0, size);
        if (i > j) {
            expect_throw("erase out of range of grow_vector", [&] { s.a->erase(s.a->begin() + i, s.a->begin() + j); });
        } else {
            s.a->erase(s.a->begin() + i, s.a->begin() + j);
            s.vals.erase(s.vals.begin() + i, s.vals.begin() + j);
        }
        return;
    }
    case 10:
        s.a->clear();
        s.vals.clear();
        return;
    case 11:
        if (size > 0) {
            const int i = in.ConsumeIntegralInRange(0, size - 1);
            (*s.a)[i] = Tracked(x);
            s.vals[i] = x;
        }
        return;
    default: {
        GrowSlot<Tracked>& src = in.ConsumeBool() ? s : other;
        if (!src.a) return;
        *s.a = *src.a;
        if (&src == &s) return;
        // A non-empty source passes on its capacity even if the target had more: capacity 64
        // becomes 16 when the source has 16. An empty source leaves the target's capacity alone.
        if (!src.vals.empty()) s.cap = src.cap;
        s.vals = src.vals;
    }
    }
}

void raw_op(FuzzedDataProvider& in, Arrays& A) {
    // Blocks outlive this object and are released through other instances, so the allocator must
    // not tie a block to one instance.
    dynamic::array_allocator<double> al;
    auto expect_throw = [&](const char* msg, auto f) {
        const std::string what = thrown(f);
        if (what != msg) fail("array_allocator: threw [%s], expected [%s]", what.c_str(), msg);
    };
    switch (in.ConsumeIntegralInRange(0, 4)) {
    case 0:
        expect_throw("Invalid to allocate 0 bytes.", [&] { al.allocate(0); });
        return;
    case 1:
        // The count is tested before the pointer: a null pointer with count 0 yields the message
        // about 0 bytes.
        expect_throw("Invalid to deallocate 0 bytes.", [&] { al.deallocate(nullptr, 0); });
        expect_throw("Invalid pointer.", [&] { al.deallocate(nullptr, 3); });
        return;
    case 2:
    case 3: {
        const int n = in.ConsumeIntegralInRange(1, 40);
        std::string message;
        const bool nb = A.pool.needs_buffer(8 * n, alignof(double), message);
        double* p = al.allocate(n);
        A.raw.push_back({p, n, A.pool.allocated(8 * n, alignof(double), nb, reinterpret_cast<const char*>(p))});
        return;
    }
    default:
        if (A.raw.empty()) return;
        const size_t i = in.ConsumeIntegralInRange<size_t>(0, A.raw.size() - 1);
        const RawBlock b = A.raw[i];
        A.raw.erase(A.raw.begin() + static_cast<long>(i));
        al.deallocate(b.p, b.n);
        A.pool.released(b.h);
    }
}

// A block held by the target for its whole life keeps the global pool's first buffer, so that the runs do
// not each obtain and free 10 MB.
dynamic::array_allocator<int> keeper;
int* kept = nullptr;

void arrays_run(FuzzedDataProvider& in) {
    const dynamic::block_allocator& global = dynamic::block_allocator::global;
    // The kept int takes 4 bytes plus the 4 extra ones, which makes 8. Anything more would be left
    // over from an earlier input.
    if (global.buffer_count() != 1 || global.bytes_in_use() != 8) fail("global pool holds more than the kept block");
    PoolModel pool(global, 10 * dynamic::block_allocator::MB);
    // The model starts with the kept block as a live one at the bottom, so trimming stops there
    // and the first buffer is never dropped.
    pool.buffers.push_back({reinterpret_cast<std::uintptr_t>(global.current()->beg()), global.current()->capacity(), 8,
                            {{0, 8, true}}});
    {
        Arrays A{pool, {}, {}, {}, {}};
        const int ops = in.ConsumeIntegralInRange(0, 300);
        for (int k = 0; k < ops && in.remaining_bytes() > 0; ++k) {
            // 0 to 3 pick a fixed array, 4 and 5 a short array, 6 to 8 a grow_vector and 9 the raw
            // blocks. The partner passed along is the next slot of the same kind, wrapping round,
            // and so never the slot itself.
            const int which = in.ConsumeIntegralInRange(0, 9);
            // Now and then one of the next few element copies fails: the operation must then leave every
            // array and the pool as they were (an assignment in place may have overwritten a part).
            Tracked::throw_in = in.ConsumeIntegralInRange(0, 7) == 0 ? in.ConsumeIntegralInRange(0, 5) : -1;
            // Saved because an operation may have changed the model before the failure. Shorts and
            // raw blocks need no copy, as only Tracked elements can throw Boom.
            const std::vector<PoolModel::Buffer> pool_before = pool.buffers;
            std::vector<int> fixed_before[4], grow_before[3];
            int fixed_cap[4], grow_cap[3];
            bool fixed_allocated[4];
            for (int i = 0; i < 4; ++i) {
                fixed_before[i] = A.fixed[i].vals;
                fixed_cap[i] = A.fixed[i].cap;
                fixed_allocated[i] = A.fixed[i].allocated;
            }
            for (int i = 0; i < 3; ++i) {
                grow_before[i] = A.grow[i].vals;
                grow_cap[i] = A.grow[i].cap;
            }
            overwritten = nullptr;
            try {
                if (which < 4)
                    fixed_op(in, pool, A.fixed[which], A.fixed[(which + 1) % 4]);
                else if (which < 6)
                    fixed_op(in, pool, A.shorts[which - 4], A.shorts[5 - which]);
                else if (which < 9)
                    grow_op(in, A.grow[which - 6], A.grow[(which - 5) % 3]);
                else
                    raw_op(in, A);
            } catch (const Boom&) {
                // A construction that fails leaves the slot's optional empty, which agrees with
                // the restored empty values.
                pool.buffers = pool_before;
                for (int i = 0; i < 4; ++i) {
                    A.fixed[i].vals = fixed_before[i];
                    A.fixed[i].cap = fixed_cap[i];
                    A.fixed[i].allocated = fixed_allocated[i];
                }
                for (int i = 0; i < 3; ++i) {
                    A.grow[i].vals = grow_before[i];
                    A.grow[i].cap = grow_cap[i];
                }
                if (overwritten) {
                    // Only Tracked copies throw, so which is below 4 here. The model cannot know
                    // how many elements were replaced, so it takes the values from the array after
                    // making sure the size did not grow.
                    FixedSlot<Tracked>& t = A.fixed[which];
                    if (t.a->size() > static_cast<int>(t.vals.size())) fail("a failed assignment grew the array");
                    t.vals.resize(t.a->size());
                    for (int i = 0; i < t.a->size(); ++i) t.vals[i] = (*t.a)[i].v;
                }
            }
            // An unused countdown must not carry over into the destruction phase or the next
            // operation.
            Tracked::throw_in = -1;
            A.check("an operation");
        }
        // Everything goes, in a random order.
        std::vector<int> order;
        for (int k = 0; k < 10; ++k) order.push_back(k);
        // Swaps each position with one at or below it, which gives a permutation of all ten
        // groups, so the pool sees releases in varying order.
        for (int k = 9; k > 0; --k) std::swap(order[k], order[in.ConsumeIntegralInRange(0, k)]);
        for (int k : order) {
            if (k < 4)
                destroy(pool, A.fixed[k]);
            else if (k < 6)
                destroy(pool, A.shorts[k - 4]);
            else if (k < 9)
                A.grow[k - 6].a.reset();
            else
                while (!A.raw.empty()) {
                    dynamic::array_allocator<double>().deallocate(A.raw.back().p, A.raw.back().n);
                    pool.released(A.raw.back().h);
                    A.raw.pop_back();
                }
            // Only the pool is compared in this phase, since the slots' values are no longer kept
            // up to date; the element count is tested once everything is gone.
            pool.check();
        }
    }
    if (Tracked::live != 0) fail("%ld elements alive after every array was destroyed", Tracked::live);
    if (global.buffer_count() != 1 || global.bytes_in_use() != 8) fail("global pool still in use");
    // Nothing in the whole array run may log, neither a big allocation nor an invalid release.
    expect_logs("", "");
}

} // namespace

// Runs once before the first input. The channels are attached without ownership because the two
// streams are globals, and the kept block must exist before arrays_run() tests for it.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    debug::stream.attach(&stream_text, false);
    debug::errstream.attach(&errstream_text, false);
    kept = keeper.allocate(1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    // Starts every input with empty logs, so that its first comparison sees only its own messages.
    stream_text.Empty();
    errstream_text.Empty();
    if (in.ConsumeBool())
        pool_run(in);
    else
        arrays_run(in);
    return 0;
}
