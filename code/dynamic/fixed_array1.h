#pragma once
// dynamic::fixed_array1<T, A>: an array whose capacity is fixed by its first allocation.

#include <algorithm>
#include <new>
#include <utility>

#include "code/debug/except.h"
#include "code/dynamic/array_allocator.h"
#include "code/dynamic/array_storage.h"

namespace dynamic {

/// \brief The name of fixed_array1 in the messages of its exceptions.
struct fixed_array1_name {
    static constexpr const char* name = "fixed_array1";
};

/// \brief A one-dimensional array that allocates once and never reallocates.
///
/// The first operation that needs memory (construction with a size, reserve, resize, assignment into an
/// array that never allocated) fixes the capacity until destruction; an attempt to outgrow it throws
/// debug_exception. With the default allocator the memory comes from block_allocator::global, which
/// reclaims arrays destroyed in reverse order of creation at once. Element access has no bounds test.
/// A failed operation leaves the array as it was, unless an element's own assignment throws while
/// elements are overwritten in place.
template <class T, class A = array_allocator<T>>
class fixed_array1 : public array_storage<T, A, fixed_array1_name> {
    typedef array_storage<T, A, fixed_array1_name> base;

public:
    /// \brief An empty array; nothing is allocated.
    explicit fixed_array1(const A& al = A()) : base(al) {}

    /// \brief n elements T() (0 for numbers) in exactly n allocated slots; empty when n <= 0.
    explicit fixed_array1(int n, const A& al = A()) : base(al)
    {
        if (n > 0) create_new(n, T());
    }

    /// \brief n copies of x in exactly n allocated slots; empty when n <= 0.
    fixed_array1(int n, const T& x, const A& al = A()) : base(al)
    {
        if (n > 0) create_new(n, x);
    }

    /// \brief A copy with the source's capacity, not just its size.
    fixed_array1(const fixed_array1& x) : base(x._al) { *this = x; }

    /// \brief Takes x's memory and elements; x is left as if never allocated.
    fixed_array1(fixed_array1&& x) noexcept : base(std::move(x)) {}

    /// \brief Copies x's elements into this array.
    ///
    /// From an array that never allocated: this array is cleared, keeping its memory. Into an array that
    /// never allocated: exactly x's capacity is allocated first.
    /// \throws debug_exception "reallocation of fixed_array1 is not allowed" when this array is allocated
    /// with a capacity below x's size.
    fixed_array1& operator=(const fixed_array1& x)
    {
        if (this == &x) return *this;
        if (!x.allocated()) {
            this->clear();
            return *this;
        }
        if (!this->allocated()) {
            if (x.capacity() > 0) copy_new(x);
            return *this;
        }
        if (this->capacity() < x.size()) throw debug_exception("reallocation of fixed_array1 is not allowed");
        const int n = x.size();
        const int m = std::min(n, this->size());
        // The tail is built in free room first: if one of its copies throws, the copies made so far are
        // destroyed and the array is as it was. The surplus goes only after the common part is assigned.
        if (n > m) {
            create_copy(_end, _beg + n, x._beg + m);
            _end = _beg + n;
        }
        std::copy(x._beg, x._beg + m, _beg);
        if (this->size() > n) shrink_to(n);
        return *this;
    }

    /// \brief Fixes the capacity at n if nothing is allocated yet (n > 0); the size stays.
    /// \throws debug_exception "reallocation of fixed_array1 is not allowed" when allocated with a
    /// capacity below n.
    void reserve(int n)
    {
        if (!this->allocated()) {
            if (n > 0) allocate(n);
        } else if (this->capacity() < n) {
            throw debug_exception("reallocation of fixed_array1 is not allowed");
        }
    }

    /// \brief Makes the size n: destroys the surplus from the last element down, or appends copies of x.
    ///
    /// An array that never allocated allocates exactly n first.
    /// \throws debug_exception "capacity exceeded" when allocated with a capacity below n;
    /// std::bad_array_new_length when n is negative.
    void resize(int n, const T& x = T())
    {
        if (n < 0) throw std::bad_array_new_length();
        if (this->allocated() && this->capacity() < n) throw debug_exception("capacity exceeded");
        if (!this->allocated()) {
            if (n > 0) create_new(n, x);
            return;
        }
        if (n < this->size()) {
            shrink_to(n);
        } else {
            create(_end, _beg + n, x);
            _end = _beg + n;
        }
    }

    /// \brief Appends a copy of x.
    /// \throws debug_exception "fixed_array1 capacity exceeded" when there is no free room (also when
    /// nothing is allocated).
    void push_back(const T& x)
    {
        if (_end == _cap) throw debug_exception("fixed_array1 capacity exceeded");
        create(_end, x);
        ++_end;
    }

protected:
    using base::_al, base::_beg, base::_end, base::_cap;

private:
    using base::create, base::create_copy, base::shrink_to;

    /// Obtains room for exactly n elements; the array is then empty.
    void allocate(int n)
    {
        _beg = _end = _al.allocate(n);
        _cap = _beg + n;
    }

    /// Returns the memory of an empty array: the array is then as if never allocated.
    void release()
    {
        _al.deallocate(_beg, this->capacity());
        _beg = _end = _cap = nullptr;
    }

    /// Allocates exactly n and fills it with copies of x; on failure nothing stays allocated.
    void create_new(int n, const T& x)
    {
        allocate(n);
        try {
            create(_beg, _beg + n, x);
        } catch (...) {
            release();
            throw;
        }
        _end = _beg + n;
    }

    /// Allocates exactly x's capacity and copies x's elements; on failure nothing stays allocated.
    void copy_new(const fixed_array1& x)
    {
        allocate(x.capacity());
        try {
            create_copy(_beg, _beg + x.size(), x._beg);
        } catch (...) {
            release();
            throw;
        }
        _end = _beg + x.size();
    }
};

}  // namespace dynamic
