#pragma once
// N-dimensional data sets over a buffer that owns its elements or views memory owned elsewhere, and the
// two orders in which their elements are laid out.

#include <algorithm>
#include <utility>

#include "code/data/grid_topology.h"
#include "code/dynamic/buffer.h"
#include "code/kvec/intn.h"

namespace dynamic {

/// \brief Linear position of a multi-index i within extents s: first index fastest when `row_major` is
/// false (column-major, the platform's layout: i[0] + s[0]*(i[1] + s[1]*i[2])), last index fastest when
/// it is true ((i[0]*s[1] + i[1])*s[2] + i[2]).
template <bool row_major> struct TLinIndex {
    template <int N> static int linindex(const kvec::intn<N>& i, const kvec::intn<N>& s) {
        if (row_major) {
            int r = i[0];
            for (int k = 1; k < N; ++k) r = r * s[k] + i[k];
            return r;
        }
        int r = i[N - 1];
        for (int k = N - 2; k >= 0; --k) r = r * s[k] + i[k];
        return r;
    }
    /// \brief The same for (i0, i1) in extents (s0, s1).
    static int linindex(int i0, int i1, int s0, int s1) { return row_major ? i0 * s1 + i1 : i0 + s0 * i1; }
    /// \brief The same for (i0, i1, i2) in extents (s0, s1, s2).
    static int linindex(int i0, int i1, int i2, int s0, int s1, int s2) {
        return row_major ? (i0 * s1 + i1) * s2 + i2 : i0 + s0 * (i1 + s1 * i2);
    }
};

/// \brief Extents with the numbering of the indices of the box in the given order.
template <int N, bool row_major = false> class LinIndex : public geom::DataSetTopology<N> {
public:
    LinIndex() {}
    explicit LinIndex(const kvec::intn<N>& s) : geom::DataSetTopology<N>(s) {}
    /// \brief The number of index i.
    int linindex(const kvec::intn<N>& i) const { return TLinIndex<row_major>::linindex(i, this->CC); }
};

/// \brief An N-dimensional data set: extents `CC` and the product-of-`CC` elements in `buffer`, laid out
/// in the order `row_major` selects. A view over foreign memory never frees it; element access has no
/// bounds test.
template <class T, int N, bool row_major = false> class DataSet : public geom::DataSetTopology<N> {
    typedef geom::DataSetTopology<N> topology;
    typedef TLinIndex<row_major> order;

public:
    typedef T value_type;

    /// \brief No elements, an empty owned buffer.
    DataSet() {}

    /// \brief A view of extent s over the product-of-s elements at data, which the caller keeps alive.
    DataSet(const kvec::intn<N>& s, T* data) : topology(s) { buffer.set_ref(data, count_of(s)); }

    /// \brief An owned data set of extent s with every element x.
    /// \throws The allocator's exception when memory is exhausted.
    DataSet(const kvec::intn<N>& s, const T& x) : topology(s), buffer(count_of(s), x) {}

    /// \brief A view is copied as a second view of the same memory, an owned data set as an owned copy.
    DataSet(const DataSet&) = default;
    /// \brief Takes over x's elements and extents; x is left empty.
    DataSet(DataSet&& x) noexcept : topology(x.CC), buffer(std::move(x.buffer)) { x.CC << 0; }

    /// \brief Takes x's extents and elements by the buffer's rule: copied into this data set's own memory
    /// when it owns as many elements, otherwise into new owned memory; a view is never written through.
    /// \throws The allocator's exception when memory is exhausted; the data set is then unchanged.
    DataSet& operator=(const DataSet& x) {
        buffer = x.buffer;
        this->CC = x.CC;
        return *this;
    }

    /// \brief The linear position of index i.
    int linindex(const kvec::intn<N>& i) const { return order::linindex(i, this->CC); }

    /// \brief The element at index i.
    T& operator[](const kvec::intn<N>& i) { return buffer[linindex(i)]; }
    const T& operator[](const kvec::intn<N>& i) const { return buffer[linindex(i)]; }

    /// \brief The element at (i0), (i0, i1) or (i0, i1, i2) of a data set of one, two or three dimensions.
    T& operator()(int i0) { return buffer[at1(i0)]; }
    const T& operator()(int i0) const { return buffer[at1(i0)]; }
    T& operator()(int i0, int i1) { return buffer[at2(i0, i1)]; }
    const T& operator()(int i0, int i1) const { return buffer[at2(i0, i1)]; }
    T& operator()(int i0, int i1, int i2) { return buffer[at3(i0, i1, i2)]; }
    const T& operator()(int i0, int i1, int i2) const { return buffer[at3(i0, i1, i2)]; }

    /// \brief The address of the element at index i.
    T* get_ptr(const kvec::intn<N>& i) { return buffer.begin() + linindex(i); }
    const T* get_ptr(const kvec::intn<N>& i) const { return buffer.begin() + linindex(i); }

    heap_buffer<T>& getBuffer() { return buffer; }
    const heap_buffer<T>& getBuffer() const { return buffer; }

    /// \brief Gives the data set extent s; the elements keep their linear positions, new ones are T().
    /// \throws debug_exception "cant resize referenced buffer" for a view whose element count would
    /// change; the allocator's exception when memory is exhausted. The data set is then unchanged.
    void resize(const kvec::intn<N>& s) {
        buffer.resize(count_of(s));
        this->CC = s;
    }
    /// \brief The same as `resize(s)`, so that extents and element count stay consistent.
    void setSize(const kvec::intn<N>& s) { resize(s); }

    /// \brief Assigns x to every element (through a view into the viewed memory).
    DataSet& operator<<(const T& x) {
        std::fill(buffer.begin(), buffer.end(), x);
        return *this;
    }

protected:
    heap_buffer<T> buffer;

private:
    static int count_of(const kvec::intn<N>& s) {
        const int n = topology::linsize(s);
        return n > 0 ? n : 0;
    }
    int at1(int i0) const {
        static_assert(N == 1, "one index for a one-dimensional data set");
        return i0;
    }
    int at2(int i0, int i1) const {
        static_assert(N == 2, "two indices for a two-dimensional data set");
        return order::linindex(i0, i1, this->CC[0], this->CC[1]);
    }
    int at3(int i0, int i1, int i2) const {
        static_assert(N == 3, "three indices for a three-dimensional data set");
        return order::linindex(i0, i1, i2, this->CC[0], this->CC[1], this->CC[2]);
    }
};

} // namespace dynamic
