#pragma once
// Tuples of N ints: array extents, multi-indices and edge pairs.

#include <type_traits>

#include "code/kvec/arrayn.h"
#include "code/kvec/ivector.h"

namespace kvec {

/// \brief N ints in the field `v`, with the tuple operations of `iarray_n` and the arithmetic of
/// `ivector`. A plain value: copied component-wise, no heap memory.
template <int N> class intn : public ivector<intn<N>, iarray_n<int, N, kvec::intn>> {
public:
    /// \brief Leaves the components unset.
    intn() = default;

    /// \brief (a0, 0, ...). Implicit for N = 1, where an intn is interchangeable with an int.
    template <int M = N, std::enable_if_t<M == 1, int> = 0> intn(int a0) { this->set_elements(a0); }
    template <int M = N, std::enable_if_t<M != 1, int> = 0> explicit intn(int a0) { this->set_elements(a0); }

    /// \brief Stores the first N of the arguments; the rest are ignored.
    intn(int a0, int a1, int a2 = 0, int a3 = 0, int a4 = 0) { this->set_elements(a0, a1, a2, a3, a4); }

    /// \brief The only component of a one-component tuple.
    template <int M = N, std::enable_if_t<M == 1, int> = 0> operator int() const { return this->v[0]; }
};

typedef intn<2> mint2;

/// \brief Component-wise minimum and maximum of two tuples.
template <int N> intn<N> min(const intn<N>& a, const intn<N>& b) {
    intn<N> r;
    for (int k = 0; k < N; ++k) r.v[k] = min_of(a.v[k], b.v[k]);
    return r;
}
template <int N> intn<N> max(const intn<N>& a, const intn<N>& b) {
    intn<N> r;
    for (int k = 0; k < N; ++k) r.v[k] = max_of(a.v[k], b.v[k]);
    return r;
}

} // namespace kvec
