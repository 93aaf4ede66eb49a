#pragma once
// dynamic::fixed_array1<T, A>: an array whose capacity is fixed by its first allocation.

#include <algorithm>
#include <functional>
#include <new>
#include <utility>

#include "code/debug/except.h"
#include "code/dynamic/array_allocator.h"

namespace dynamic {

/// \brief A one-dimensional array that allocates once and never reallocates.
///
/// The first operation that needs memory (construction with a size, reserve, resize, assignment into an
/// array that never allocated) fixes the capacity until destruction; an attempt to outgrow it throws
/// debug_exception. With the default allocator the memory comes from block_allocator::global, which
/// reclaims arrays destroyed in reverse order of creation at once. Element access has no bounds test.
/// A failed operation leaves the array as it was, unless an element's own copy or assignment throws
/// while elements are overwritten in place.
template <class T, class A = array_allocator<T>>
class fixed_array1 {
public:
    typedef T value_type;
    typedef T* iterator;
    typedef const T* const_iterator;
    typedef A allocator_type;

    /// \brief An empty array; nothing is allocated.
    explicit fixed_array1(const A& al = A()) : _al(al) {}

    /// \brief n elements T() (0 for numbers) in exactly n allocated slots; empty when n <= 0.
    explicit fixed_array1(int n, const A& al = A()) : _al(al)
    {
        if (n > 0) create_new(n, T());
    }

    /// \brief n copies of x in exactly n allocated slots; empty when n <= 0.
    fixed_array1(int n, const T& x, const A& al = A()) : _al(al)
    {
        if (n > 0) create_new(n, x);
    }

    /// \brief A copy with the source's capacity, not just its size.
    fixed_array1(const fixed_array1& x) : _al(x._al) { *this = x; }

    /// \brief Takes x's memory and elements; x is left as if never allocated.
    fixed_array1(fixed_array1&& x) noexcept
        : _al(std::move(x._al)), _beg(x._beg), _end(x._end), _cap(x._cap)
    {
        x._beg = x._end = x._cap = nullptr;
    }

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
            clear();
            return *this;
        }
        if (!allocated()) {
            if (x.capacity() > 0) copy_new(x);
            return *this;
        }
        if (capacity() < x.size()) throw debug_exception("reallocation of fixed_array1 is not allowed");
        const int n = x.size();
        if (size() > n) shrink_to(n);
        const int m = size();
        std::copy(x._beg, x._beg + m, _beg);
        create_copy(_end, _beg + n, x._beg + m);
        _end = _beg + n;
        return *this;
    }

    /// \brief Destroys the elements from the last to the first and returns the memory to the allocator.
    ~fixed_array1()
    {
        clear();
        if (_beg) _al.deallocate(_beg, capacity());
    }

    T* begin() { return _beg; }
    T* end() { return _end; }
    const T* begin() const { return _beg; }
    const T* end() const { return _end; }
    /// \brief Element i, without bounds test.
    T& operator[](int i) { return _beg[i]; }
    const T& operator[](int i) const { return _beg[i]; }
    /// \brief The first element. \pre !empty()
    T& front() { return *_beg; }
    const T& front() const { return *_beg; }
    /// \brief The last element. \pre !empty()
    T& back() { return _end[-1]; }
    const T& back() const { return _end[-1]; }

    int size() const { return int(_end - _beg); }
    int capacity() const { return int(_cap - _beg); }
    int free_capacity() const { return int(_cap - _end); }
    bool allocated() const { return _beg != nullptr; }
    bool empty() const { return _end == _beg; }
    /// \brief The size; the argument is ignored (the per-dimension count of a one-dimensional array).
    int count(int) const { return size(); }

    /// \brief Destroys the elements; the memory and the capacity stay.
    void clear() { shrink_to(0); }

    /// \brief Fixes the capacity at n if nothing is allocated yet (n > 0); the size stays.
    /// \throws debug_exception "reallocation of fixed_array1 is not allowed" when allocated with a
    /// capacity below n.
    void reserve(int n)
    {
        if (!allocated()) {
            if (n > 0) allocate(n);
        } else if (capacity() < n) {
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
        if (allocated() && capacity() < n) throw debug_exception("capacity exceeded");
        if (!allocated()) {
            if (n > 0) create_new(n, x);
            return;
        }
        if (n < size()) {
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

    /// \brief Destroys the last element.
    /// \throws debug_exception "pop_back from empty fixed_array1" when empty.
    void pop_back()
    {
        if (empty()) throw debug_exception("pop_back from empty fixed_array1");
        --_end;
        destroy(_end);
    }

    /// \brief Removes the element at it and moves the following ones down by one.
    /// \return it, now the position of the element that followed.
    /// \throws debug_exception "erase out of range of fixed_array1" unless begin() <= it < end().
    T* erase(T* it)
    {
        if (!(std::less_equal<T*>()(_beg, it) && std::less<T*>()(it, _end)))
            throw debug_exception("erase out of range of fixed_array1");
        std::move(it + 1, _end, it);
        --_end;
        destroy(_end);
        return it;
    }

    /// \brief Removes [it1, it2) and moves the following elements down; it1 == it2 does nothing.
    /// \return it1 (it2 when nothing was removed).
    /// \throws debug_exception "erase out of range of fixed_array1" unless begin() <= it1 <= it2 <= end().
    T* erase(T* it1, T* it2)
    {
        if (it1 == it2) return it2;
        const std::less_equal<T*> le;
        if (!(le(_beg, it1) && le(it1, it2) && le(it2, _end)))
            throw debug_exception("erase out of range of fixed_array1");
        T* last = std::move(it2, _end, it1);
        destroy(last, _end);
        _end = last;
        return it1;
    }

protected:
    A _al;
    T* _beg = nullptr;
    T* _end = nullptr;
    T* _cap = nullptr;

private:
    /// Obtains room for exactly n elements; the array is then empty.
    void allocate(int n)
    {
        _beg = _end = _al.allocate(n);
        _cap = _beg + n;
    }

    /// Returns the memory of an empty array: the array is then as if never allocated.
    void release()
    {
        _al.deallocate(_beg, capacity());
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

    void shrink_to(int n)
    {
        destroy(_beg + n, _end);
        _end = _beg + n;
    }

    /// Copy-constructs x into [beg, end); if a copy throws, the slots made so far are destroyed.
    static void create(T* beg, T* end, const T& x)
    {
        T* p = beg;
        try {
            for (; p != end; ++p) create(p, x);
        } catch (...) {
            destroy(beg, p);
            throw;
        }
    }

    /// Copy-constructs [src, src + (end - beg)) into [beg, end), all or nothing.
    static void create_copy(T* beg, T* end, const T* src)
    {
        T* p = beg;
        try {
            for (; p != end; ++p, ++src) create(p, *src);
        } catch (...) {
            destroy(beg, p);
            throw;
        }
    }

    static void create(T* p, const T& x) { ::new (static_cast<void*>(p)) T(x); }

    static void destroy(T* beg, T* end)
    {
        while (end != beg) destroy(--end);
    }

    static void destroy(T* p) { p->~T(); }
};

}  // namespace dynamic
