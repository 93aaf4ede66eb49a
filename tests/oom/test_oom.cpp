// Out of memory in-process: the same large call, made again and again under address-space limits that
// leave it more or less room, must end either in the labelling the call gives without a limit or in the
// error of exhausted memory, never in an exception leaving the gateway or memory left in the pool; and
// after every one of them an ordinary call must work. So must a call made when no memory is left at all.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "code/dynamic/block_allocator.h"
#include "tests/host/mexhost.h"
#include "tests/test_util.h"

#if defined(__SANITIZE_ADDRESS__)
#define RUNGCUT_OOM_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RUNGCUT_OOM_UNDER_ASAN 1
#endif
#endif

namespace {


struct Call {
    std::string error, id, printed, escaped;
    std::vector<int> x;
};

const size_t PAD = 4000;

// One call of the gateway, under an address-space limit of room bytes beyond what the process maps now
// when room is not negative. Nothing is allocated on the test's side while the limit holds: the arguments
// are in place, and the host's record of printed text already has room for what the gateway may print.
Call call(const mxArray* E, const mxArray* f1, const mxArray* f2, long long room = -1) {
    Call c;
    const mxArray* args[3] = {E, f1, f2};
    mxArray* plhs[1] = {nullptr};
    host::take_printed();
    mexPrintf("%s", std::string(PAD, ' ').c_str());
    rlimit old;
    getrlimit(RLIMIT_AS, &old);
    if (room >= 0) {
        rlimit lim = old;
        lim.rlim_cur = static_cast<rlim_t>(testutil::vm_size() + room);
        setrlimit(RLIMIT_AS, &lim);
    }
    // What the call raises is copied only once the limit is lifted.
    try {
        mexFunction(1, plhs, 3, args);
    } catch (const host::mex_error& e) {
        setrlimit(RLIMIT_AS, &old);
        c.error = e.msg;
        c.id = e.id;
    } catch (const std::exception& e) {
        setrlimit(RLIMIT_AS, &old);
        c.escaped = e.what();
    } catch (...) {
        setrlimit(RLIMIT_AS, &old);
        c.escaped = "an exception of unknown type";
    }
    setrlimit(RLIMIT_AS, &old);
    c.printed = host::take_printed().substr(PAD);
    if (plhs[0]) {
        const int* x = static_cast<const int*>(mxGetData(plhs[0]));
        c.x.assign(x, x + mxGetM(plhs[0]));
    }
    host::destroy(plhs[0]);
    return c;
}

bool ends_with(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// A W x W grid with three labels and convex tables, so that every edge adds four arc pairs.
struct Grid {
    mxArray *E, *f1, *f2;
    explicit Grid(int W) {
        const int nV = W * W;
        std::vector<int> e, q(3 * static_cast<size_t>(nV)), g;
        for (int y = 0; y < W; ++y)
            for (int x = 0; x < W; ++x) {
                if (x + 1 < W) e.insert(e.end(), {y * W + x, y * W + x + 1});
                if (y + 1 < W) e.insert(e.end(), {y * W + x, (y + 1) * W + x});
            }
        const int nE = static_cast<int>(e.size() / 2);
        unsigned r = 12345;
        for (int& c : q) c = static_cast<int>((r = r * 1103515245u + 12345u) >> 20) % 41 - 20;
        for (int k = 0; k < nE; ++k)
            for (int b = 0; b < 3; ++b)
                for (int a = 0; a < 3; ++a) g.push_back(3 * (a - b) * (a - b));
        E = host::int32({2, nE}, e);
        f1 = host::int32({3, nV}, q);
        f2 = host::int32({3, 3, nE}, g);
    }
    ~Grid() {
        host::destroy(E);
        host::destroy(f1);
        host::destroy(f2);
    }
};

TEST(OutOfMemory, CallsUnderAnAddressSpaceLimitEndCleanlyAndTheNextCallWorks) {
#ifdef RUNGCUT_OOM_UNDER_ASAN
    GTEST_SKIP() << "AddressSanitizer reserves address space beyond any limit this test could set";
#endif
    Grid big(300), small(3);
    const Call unlimited = call(big.E, big.f1, big.f2), small_ok = call(small.E, small.f1, small.f2);
    ASSERT_TRUE(unlimited.error.empty()) << unlimited.printed;
    ASSERT_TRUE(small_ok.error.empty()) << small_ok.printed;

    int failed = 0, solved = 0;
    // One call with room bytes of address space beyond what the process maps now; true when it solved.
    auto attempt = [&](long long room) {
        const Call c = call(big.E, big.f1, big.f2, room);

        const std::string at = "with " + std::to_string(room >> 10) + " kB of room";
        EXPECT_EQ(c.escaped, "") << at << ": an exception left the gateway";
        if (c.error.empty()) {
            ++solved;
            EXPECT_TRUE(c.x == unlimited.x) << at << ": a different labelling";
        } else {
            ++failed;
            EXPECT_EQ(c.error, "\nterminated.") << at;
            EXPECT_EQ(c.id, "rungcut:outOfMemory") << at;
            EXPECT_TRUE(ends_with(c.printed, "exception Not enough memory!") ||
                        ends_with(c.printed, "exception std::bad_alloc"))
                << at << ": " << c.printed;
        }
        EXPECT_EQ(dynamic::block_allocator::global.buffer_count(), 0) << at << ": pool memory left in use";
        const Call after = call(small.E, small.f1, small.f2);
        EXPECT_TRUE(after.error.empty() && after.x == small_ok.x) << at << ": the next call failed: " << after.error;
        return c.error.empty();
    };
    // Coarse steps up to the first room that suffices; then down in megabytes to the first room that
    // does not, and up again in small steps, where the call fails in its last allocations (the solver's
    // pool, the labelling, the output array). Memory the process keeps mapped after a solve shifts the
    // room a call needs, hence the second descent.
    const long long MB = 1LL << 20;
    long long room = 0;
    while (room < 1024 * MB && !attempt(room) && !HasFailure()) room += 8 * MB;
    for (int k = 0; k < 64 && room >= MB && !HasFailure() && attempt(room - MB); ++k) room -= MB;
    room -= MB;
    for (long long r = room + MB / 16; r < room + MB && !HasFailure() && !attempt(r); r += MB / 16) {
    }
    EXPECT_GT(failed, 0);
    EXPECT_GT(solved, 0);
    EXPECT_EQ(host::live_arrays(), 6);
}

TEST(OutOfMemory, ACallWhenNoMemoryIsLeftAtAllFailsCleanly) {
#ifdef RUNGCUT_OOM_UNDER_ASAN
    GTEST_SKIP() << "AddressSanitizer reserves address space beyond any limit this test could set";
#endif
    Grid small(3);
    const Call before = call(small.E, small.f1, small.f2);
    ASSERT_TRUE(before.error.empty());
    std::vector<void*> held;
    held.reserve(1 << 22);
    const mxArray* args[3] = {small.E, small.f1, small.f2};
    host::take_printed();
    mexPrintf("%s", std::string(PAD, ' ').c_str());
    rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_AS, &old), 0);
    rlimit lim = old;
    lim.rlim_cur = static_cast<rlim_t>(testutil::vm_size());
    ASSERT_EQ(setrlimit(RLIMIT_AS, &lim), 0);
    // Use up what the heap still has, down to small pieces.
    for (size_t n = 1 << 16; n >= 16; n /= 2)
        while (held.size() < held.capacity()) {
            void* p = std::malloc(n);
            if (!p) break;
            held.push_back(p);
        }
    // What the call raises is copied only once the memory is back.
    auto restore = [&] {
        for (void* p : held) std::free(p);
        held.clear();
        setrlimit(RLIMIT_AS, &old);
    };
    std::string escaped, error, id;
    mxArray* plhs[1] = {nullptr};
    try {
        mexFunction(1, plhs, 3, args);
    } catch (const host::mex_error& e) {
        restore();
        error = e.msg;
        id = e.id;
    } catch (const std::exception& e) {
        restore();
        escaped = e.what();
    }
    restore();
    const std::string printed = host::take_printed().substr(PAD);
    EXPECT_EQ(escaped, "") << "an exception left the gateway";
    EXPECT_TRUE(plhs[0] ? error.empty() : !error.empty()) << error;
    EXPECT_TRUE(error.empty() || id == "rungcut:outOfMemory") << id << ": " << error;
    host::destroy(plhs[0]);
    EXPECT_EQ(dynamic::block_allocator::global.buffer_count(), 0);
    const Call after = call(small.E, small.f1, small.f2);
    EXPECT_TRUE(after.error.empty() && after.x == before.x) << after.error;
}

} // namespace
