#pragma once
// Extents of an N-dimensional data set.

#include <climits>
#include <string>

#include "code/debug/except.h"
#include "code/kvec/intn.h"
#include "code/kvec/itern.h"

namespace geom {

/// \brief The extent `CC` of an N-dimensional box: `CC[k]` indices along dimension k.
template <int N> class DataSetTopology {
public:
    kvec::intn<N> CC;

    /// \brief A box with every extent 0.
    DataSetTopology() { CC << 0; }
    /// \brief The box of extent s.
    explicit DataSetTopology(const kvec::intn<N>& s) : CC(s) {}

    const kvec::intn<N>& size() const { return CC; }
    const kvec::intn<N>& getSize() const { return CC; }
    /// \brief The extent along dimension k.
    int count(int k) const { return CC[k]; }
    /// \brief The number of indices in the box, the product of the extents.
    int linsize() const { return linsize(CC); }
    /// \brief The product of the components of s, computed in 64 bits; 0 as soon as one of them is 0, so
    /// that an empty box with large other extents never multiplies them.
    /// \throws debug_exception "array extents (a, b, ...) exceed the int limit 2147483647 of element
    /// counts" when the product leaves the int range.
    static int linsize(const kvec::intn<N>& s) {
        for (int k = 0; k < N; ++k)
            if (s[k] == 0) return 0;
        // Each partial product stays below 2^62 in magnitude, so the 64-bit product cannot wrap.
        long long n = 1;
        for (int k = 0; k < N; ++k) {
            n *= s[k];
            if (n > INT_MAX || n < -static_cast<long long>(INT_MAX)) fail_count(s);
        }
        return static_cast<int>(n);
    }
    void setSize(const kvec::intn<N>& s) { CC = s; }
    /// \brief True when some extent is 0 (or negative), so that the box holds no index.
    bool is_empty() const {
        for (int k = 0; k < N; ++k)
            if (CC[k] <= 0) return true;
        return false;
    }
    /// \brief An iterator over every index of the box, last component fastest.
    kvec::itern<N> getiterator() const { return kvec::itern<N>(CC); }

private:
    [[noreturn]] static void fail_count(const kvec::intn<N>& s) {
        std::string msg = "array extents (";
        for (int k = 0; k < N; ++k) msg += (k ? ", " : "") + std::to_string(s[k]);
        msg += ") exceed the int limit " + std::to_string(INT_MAX) + " of element counts";
        throw debug_exception(msg);
    }
};

} // namespace geom
