#pragma once
// An exact sum of 64-bit integers in 128-bit two's complement, for totals that no 64-bit type can hold
// (millions of products of two 32-bit numbers), and its value rounded once to the nearest double.

#include <cmath>
#include <cstdint>

namespace geom {

class exact_sum {
public:
    /// \brief Adds v exactly. Cost: constant. The sum wraps only beyond 2^127, which 2^63 additions of
    /// 64-bit values cannot reach.
    void add(long long v) {
        const std::uint64_t x = static_cast<std::uint64_t>(v);
        const std::uint64_t before = lo;
        lo += x;
        hi += (v < 0 ? ~std::uint64_t(0) : 0) + (lo < before ? 1 : 0);
    }

    /// \brief The sum rounded to the nearest double (ties to even), as the platform's conversions round.
    double value() const {
        const bool negative = (hi >> 63) != 0;
        std::uint64_t mh = hi, ml = lo; // magnitude
        if (negative) {
            ml = ~ml + 1;
            mh = ~mh + (ml == 0 ? 1 : 0);
        }
        double d;
        if (mh == 0) {
            d = static_cast<double>(ml); // a single correctly rounded conversion
        } else {
            // The top 64 bits of the magnitude, with every bit shifted out folded into the lowest one: the
            // double keeps 53 bits, so bit 0 acts only as the sticky bit of the one rounding.
            int s = 64;
            while ((mh >> (s - 1)) == 0)
                --s; // bits used in the high word
            const std::uint64_t top = s == 64 ? mh : (mh << (64 - s)) | (ml >> s);
            const bool sticky = s == 64 ? ml != 0 : (ml << (64 - s)) != 0;
            d = std::ldexp(static_cast<double>(top | (sticky ? 1 : 0)), s);
        }
        return negative ? -d : d;
    }

private:
    std::uint64_t lo = 0, hi = 0;
};

} // namespace geom
