#pragma once
// Column-major matrices: dynamic::fixed_array2 on the fixed-capacity array and dynamic::pfixed_array2 on a
// buffer that may refer to memory owned elsewhere.

#include <climits>
#include <new>
#include <utility>

#include "code/data/grid_topology.h"
#include "code/dynamic/array_allocator.h"
#include "code/dynamic/buffer.h"
#include "code/dynamic/fixed_array1.h"
#include "code/kvec/intn.h"

namespace dynamic {

/// \brief A matrix of CC[0] rows and CC[1] columns stored column by column in a fixed_array1.
///
/// Element (r, k) is at linear position r + CC[0] * k. The capacity rules are those of fixed_array1: the
/// first allocation fixes the capacity. The shape changes only through resize, assignment and clear, so
/// the element count is CC[0] * CC[1] after every operation; the growth operations of the
/// one-dimensional array are hidden.
template <class T, class A = array_allocator<T>>
class fixed_array2 : public fixed_array1<T, A> {
    typedef fixed_array1<T, A> base;

public:
    kvec::intn<2> CC;

    /// \brief An empty matrix of extent (0, 0); nothing is allocated.
    explicit fixed_array2(const A& al = A()) : base(al), CC(0, 0) {}

    /// \brief s[0] * s[1] elements T() (0.0 for numbers) in exactly as many slots; nothing is allocated
    /// when the product is not positive.
    /// \throws debug_exception naming s when the product exceeds the int range.
    explicit fixed_array2(const kvec::intn<2>& s, const A& al = A()) : base(linsize_checked(s), al), CC(s) {}

    /// \brief s[0] * s[1] copies of x in exactly as many slots.
    /// \throws debug_exception naming s when the product exceeds the int range.
    fixed_array2(const kvec::intn<2>& s, const T& x, const A& al = A()) : base(linsize_checked(s), x, al), CC(s)
    {
    }

    /// \brief A copy with the source's capacity and extents.
    fixed_array2(const fixed_array2& x) : base(x), CC(x.CC) {}

    /// \brief Takes x's memory, elements and extents; x is left empty, as if never allocated.
    fixed_array2(fixed_array2&& x) noexcept : base(std::move(x)), CC(x.CC) { x.CC = kvec::intn<2>(0, 0); }

    /// \brief Copies x's elements by the fixed_array1 rule, then takes x's extents.
    /// \throws debug_exception "reallocation of fixed_array1 is not allowed" when this matrix is allocated
    /// with a capacity below x's element count; the matrix, extents included, is then unchanged.
    fixed_array2& operator=(const fixed_array2& x)
    {
        base::operator=(x);
        CC = x.CC;
        return *this;
    }

    /// \brief The extents (rows, columns).
    const kvec::intn<2>& size() const { return CC; }
    /// \brief The element count, CC[0] * CC[1].
    int linsize() const { return CC[0] * CC[1]; }
    /// \brief The element count of extents s.
    /// \throws debug_exception naming s when the count exceeds the int range.
    static int linsize(const kvec::intn<2>& s) { return linsize_checked(s); }
    /// \brief The linear position of element (i[0], i[1]).
    int linindex(const kvec::intn<2>& i) const { return i[0] + CC[0] * i[1]; }

    using base::operator[];
    /// \brief Element (i[0], i[1]), without bounds test.
    T& operator[](const kvec::intn<2>& i) { return base::operator[](linindex(i)); }
    const T& operator[](const kvec::intn<2>& i) const { return base::operator[](linindex(i)); }

    /// \brief Makes the extents s with s[0] * s[1] elements; new elements are T().
    ///
    /// Elements keep their linear positions, not their (row, column) positions. A matrix that never
    /// allocated allocates exactly s[0] * s[1] elements.
    /// \throws debug_exception "capacity exceeded" when allocated with too little capacity;
    /// debug_exception naming s when the product exceeds the int range; std::bad_array_new_length when it
    /// is negative. The matrix is then unchanged.
    void resize(const kvec::intn<2>& s)
    {
        base::resize(linsize_checked(s));
        CC = s;
    }

    /// \brief Destroys the elements and makes the extents (0, 0); the memory and the capacity stay.
    void clear()
    {
        base::clear();
        CC = kvec::intn<2>(0, 0);
    }

private:
    using base::capacity;
    using base::erase;
    using base::free_capacity;
    using base::pop_back;
    using base::push_back;

    static int linsize_checked(const kvec::intn<2>& s) { return geom::DataSetTopology<2>::linsize(s); }
};

/// \brief A column-major matrix over a ref_buffer: it either owns its elements (general heap) or refers to
/// memory owned elsewhere, such as a platform matrix, which it never frees and never writes by assignment.
template <class T>
class pfixed_array2 : public ref_buffer<T> {
    typedef ref_buffer<T> base;

public:
    kvec::intn<2> CC;

    /// \brief An empty, owning matrix of extent (0, 0).
    pfixed_array2() : CC(0, 0) {}

    /// \brief Refers to the s[0] * s[1] elements at p.
    pfixed_array2(T* p, const kvec::intn<2>& s) : base(p, linsize(s)), CC(s) {}

    /// \brief Copies the extents; an owning source's elements are copied into new owned memory, a
    /// referring source's memory is shared.
    pfixed_array2(const pfixed_array2& x) = default;

    /// \brief Takes x's elements or reference and extents; x is left empty.
    pfixed_array2(pfixed_array2&& x) noexcept : base(std::move(x)), CC(x.CC) { x.CC = kvec::intn<2>(0, 0); }

    /// \brief Takes x's extents and elements: overwritten in place when this matrix owns as many elements,
    /// otherwise copied into new owned memory (a reference is dropped, never written through).
    /// \throws The heap's exception when memory is exhausted; the matrix is then unchanged.
    pfixed_array2& operator=(const pfixed_array2& x)
    {
        base::operator=(x);
        CC = x.CC;
        return *this;
    }

    /// \brief Releases owned elements, then refers to the s[0] * s[1] elements at p.
    void set_ref(T* p, const kvec::intn<2>& s)
    {
        base::set_ref(p, linsize(s));
        CC = s;
    }

    /// \brief The extents (rows, columns).
    const kvec::intn<2>& size() const { return CC; }
    /// \brief The element count, CC[0] * CC[1].
    int linsize() const { return CC[0] * CC[1]; }
    /// \brief The element count of extents s.
    /// \throws debug_exception naming s when the count exceeds the int range.
    static int linsize(const kvec::intn<2>& s) { return geom::DataSetTopology<2>::linsize(s); }
    /// \brief The linear position of element (i[0], i[1]).
    int linindex(const kvec::intn<2>& i) const { return i[0] + CC[0] * i[1]; }

    using base::operator[];
    /// \brief Element (i[0], i[1]), without bounds test.
    T& operator[](const kvec::intn<2>& i) { return this->v[linindex(i)]; }
    const T& operator[](const kvec::intn<2>& i) const { return this->v[linindex(i)]; }
};

}  // namespace dynamic
