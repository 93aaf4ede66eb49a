// The exact integer sum against 128-bit arithmetic and its single rounding to double.

#include <gtest/gtest.h>

#include <climits>
#include <random>

#include "code/geom/exact_sum.h"

namespace {

TEST(ExactSum, AgreesWith128BitArithmetic) {
    std::mt19937_64 rng(5);
    for (int round = 0; round < 2000; ++round) {
        geom::exact_sum s;
        __int128 want = 0;
        const int n = static_cast<int>(rng() % 40);
        for (int k = 0; k < n; ++k) {
            // Extremes, products of two 31-bit numbers, and small values that a double sum would lose.
            long long v;
            switch (rng() % 4) {
            case 0:
                v = rng() % 2 ? LLONG_MAX : LLONG_MIN;
                break;
            case 1:
                v = static_cast<long long>(rng() % (1ull << 31)) *
                    static_cast<long long>(rng() % (1ull << 31));
                break;
            case 2:
                v = static_cast<long long>(rng() % 7) - 3;
                break;
            default:
                v = static_cast<long long>(rng());
                break;
            }
            s.add(v);
            want += v;
        }
        ASSERT_EQ(s.value(), static_cast<double>(want)) << round;
    }
}

TEST(ExactSum, RoundsOnceToNearestEven) {
    struct Case {
        long long big, small;
        double want;
    };
    const long long p62 = 1LL << 62;
    const Case cases[] = {
        {p62, 1, std::ldexp(1.0, 62)},                         // below half an ulp (2^10)
        {p62, 1 << 9, std::ldexp(1.0, 62)},                    // exactly half: to even
        {p62 + (1 << 10), 1 << 9, std::ldexp(1.0, 62) + 2048}, // exactly half from an odd ulp: up
        {p62, (1 << 9) + 1, std::ldexp(1.0, 62) + 1024},       // above half
    };
    for (const Case& c : cases) {
        geom::exact_sum s;
        s.add(c.big);
        s.add(c.small);
        EXPECT_EQ(s.value(), c.want);
        geom::exact_sum n; // the same for the negation
        n.add(-c.big);
        n.add(-c.small);
        EXPECT_EQ(n.value(), -c.want);
    }
    geom::exact_sum wide; // beyond 2^64: the high word is used
    for (int k = 0; k < 4; ++k)
        wide.add(LLONG_MAX);
    EXPECT_EQ(wide.value(), std::ldexp(1.0, 65));
}

} // namespace
