#pragma once
// N-dimensional numeric arrays on the general heap, stored first index fastest.

#include <utility>

#include "code/data/dataset.h"
#include "code/dynamic/buffer.h"
#include "code/kvec/intn.h"
#include "code/kvec/itern.h"
#include "code/kvec/ivector.h"

namespace dynamic {

/// \brief A `heap_buffer` of the product-of-`CC` elements, element i at i[0] + CC[0]*(i[1] + CC[1]*i[2]),
/// with the element-wise arithmetic of `ivector`.
///
/// Like its buffer it either owns its elements or refers to memory owned elsewhere; copying a reference
/// gives a second reference, assigning to one makes an owned copy. Element access has no bounds test.
template <class T, int N> class num_array : public kvec::ivector<num_array<T, N>, heap_buffer<T>> {
    typedef kvec::ivector<num_array<T, N>, heap_buffer<T>> base_t;
    typedef TLinIndex<false> order;

public:
    kvec::intn<N> CC;

    /// \brief Empty and owned, every extent 0.
    num_array() { CC << 0; }

    /// \brief Owned, extent s, every element T() (0 for numbers); no elements when an extent is 0 or the
    /// product of the extents is negative.
    /// \throws debug_exception naming s when the element count exceeds the int range; the allocator's
    /// exception when memory is exhausted.
    explicit num_array(const kvec::intn<N>& s) : base_t(count_of(s), T()), CC(s) {}

    num_array(const num_array&) = default;
    /// \brief Takes over x's elements and extents; x is left empty.
    num_array(num_array&& x) noexcept : base_t(std::move(x)), CC(x.CC) { x.CC << 0; }
    num_array& operator=(const num_array&) = default;

    /// \brief The extents.
    const kvec::intn<N>& size() const { return CC; }
    /// \brief The number of elements.
    int count() const { return this->c; }
    int length() const { return this->c; }
    /// \brief The extent along dimension k.
    int count(int k) const { return CC[k]; }
    bool is_empty() const { return this->c == 0; }
    bool is_allocated() const { return this->v != nullptr; }

    /// \brief The linear position of index i.
    int linindex(const kvec::intn<N>& i) const { return order::linindex(i, CC); }

    /// \brief The element at index i, or at linear position k.
    T& operator[](const kvec::intn<N>& i) { return this->v[linindex(i)]; }
    const T& operator[](const kvec::intn<N>& i) const { return this->v[linindex(i)]; }
    T& operator[](int k) { return this->v[k]; }
    const T& operator[](int k) const { return this->v[k]; }

    /// \brief True when the extents and all elements are equal.
    bool operator==(const num_array& x) const { return CC == x.CC && base_t::operator==(x); }
    bool operator!=(const num_array& x) const { return !(*this == x); }

    /// \brief Gives the array extent s: every element keeps its multi-index, new elements are T().
    ///
    /// Afterwards the array is owned; memory it referred to is left untouched.
    /// \throws The allocator's exception when memory is exhausted; the array is then unchanged.
    void resize(const kvec::intn<N>& s) {
        if (s == CC) return;
        num_array tmp(s);
        const kvec::intn<N> m = kvec::min(CC, s);
        for (kvec::itern<N> ii(m); ii.allowed(); ++ii) tmp[ii] = (*this)[ii];
        swap(tmp);
    }

    /// \brief Refers to the product-of-s elements at p with extents s; owned elements are released.
    /// \pre p does not point into memory this array owns.
    void set_ref(T* p, const kvec::intn<N>& s) {
        heap_buffer<T>::set_ref(p, count_of(s));
        CC = s;
    }
    /// \brief The same for read-only memory; the caller keeps it unwritten.
    void set_ref(const T* p, const kvec::intn<N>& s) { set_ref(const_cast<T*>(p), s); }

    /// \brief A view of the M-dimensional slice at trailing index j: for a 2-d array and M = 1, column j
    /// (extent CC[0], starting at linear position j*CC[0]). Writing through it writes this array.
    /// \pre j lies within the trailing N-M extents; the view is valid while this array keeps its memory.
    template <int M> num_array<T, M> subdim(const kvec::intn<N - M>& j) {
        static_assert(M >= 1 && M < N, "a slice has fewer dimensions than the array");
        const kvec::intn<M> s = CC.template sub<M>(0);
        const int first = order::linindex(j, CC.template rsub<N - M>()) * s.prod();
        num_array<T, M> r;
        r.set_ref(this->v + first, s);
        return r;
    }

    /// \brief Exchanges elements, ownership and extents with x.
    void swap(num_array& x) {
        heap_buffer<T>::swap(x);
        std::swap(CC, x.CC);
    }

private:
    static int count_of(const kvec::intn<N>& s) {
        const int n = geom::DataSetTopology<N>::linsize(s);
        return n > 0 ? n : 0;
    }
};

} // namespace dynamic
