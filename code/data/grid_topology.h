#pragma once
// Extents of an N-dimensional data set.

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
    /// \brief The product of the components of s; 0 as soon as one of them is 0, so that an empty box
    /// with large other extents never multiplies them.
    /// \pre A product of non-zero extents fits an int.
    static int linsize(const kvec::intn<N>& s) {
        for (int k = 0; k < N; ++k)
            if (s[k] == 0) return 0;
        return s.prod();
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
};

} // namespace geom
