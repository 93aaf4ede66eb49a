#pragma once
// Fixed-capacity vectors from the global block allocator, with element-wise arithmetic.

#include "code/dynamic/array_allocator.h"
#include "code/dynamic/fixed_array1.h"
#include "code/kvec/ivector.h"

namespace kvec {

/// \brief A `fixed_array1` from the global block allocator (capacity fixed at its first allocation)
/// with the element-wise arithmetic of `ivector`.
template <class T>
class fixed_vect : public ivector<fixed_vect<T>, dynamic::fixed_array1<T, dynamic::array_allocator<T>>> {
    typedef ivector<fixed_vect<T>, dynamic::fixed_array1<T, dynamic::array_allocator<T>>> base_t;

public:
    /// \brief Empty; nothing is allocated.
    fixed_vect() {}
    /// \brief n elements T() (0 for numbers) in exactly n allocated slots; nothing allocated when n <= 0.
    /// \throws The block allocator's failures.
    explicit fixed_vect(int n) : base_t(n) {}
    /// \brief n copies of x in exactly n allocated slots; nothing allocated when n <= 0.
    fixed_vect(int n, const T& x) : base_t(n, x) {}

    using base_t::count;
    /// \brief The number of elements.
    int count() const { return this->size(); }
};

} // namespace kvec

/// The labelling of a multi-label problem, one label per vertex.
typedef kvec::fixed_vect<int> intf;
