#pragma once
// dynamic::array_storage<T, A, N>: the memory, element access and shrinking operations that fixed_array1 and
// grow_vector share.

#include <algorithm>
#include <functional>
#include <new>
#include <string>
#include <utility>

#include "code/debug/except.h"

namespace dynamic {

/// \brief The state of a one-dimensional array, [_beg, _end) constructed in [_beg, _cap) from _al, and the
/// operations that neither allocate nor grow.
///
/// N::name is the container's name in the messages of the exceptions. The derived container allocates;
/// this base destroys the elements and returns the memory. It is not used on its own: construction,
/// copying and destruction are reserved to the derived container.
template <class T, class A, class N>
class array_storage {
public:
    typedef T value_type;
    typedef T* iterator;
    typedef const T* const_iterator;
    typedef A allocator_type;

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

    /// \brief Destroys the last element.
    /// \throws debug_exception "pop_back from empty " followed by N::name when empty.
    void pop_back()
    {
        if (empty()) throw debug_exception(std::string("pop_back from empty ") + N::name);
        --_end;
        destroy(_end);
    }

    /// \brief Removes the element at it and moves the following ones down by one.
    /// \return it, now the position of the element that followed.
    /// \throws debug_exception "erase out of range of " followed by N::name unless begin() <= it < end().
    T* erase(T* it)
    {
        if (!(std::less_equal<T*>()(_beg, it) && std::less<T*>()(it, _end)))
            throw debug_exception(std::string("erase out of range of ") + N::name);
        std::move(it + 1, _end, it);
        --_end;
        destroy(_end);
        return it;
    }

    /// \brief Removes [it1, it2) and moves the following elements down; it1 == it2 does nothing.
    /// \return it1 (it2 when nothing was removed).
    /// \throws debug_exception "erase out of range of " followed by N::name unless
    /// begin() <= it1 <= it2 <= end().
    T* erase(T* it1, T* it2)
    {
        if (it1 == it2) return it2;
        const std::less_equal<T*> le;
        if (!(le(_beg, it1) && le(it1, it2) && le(it2, _end)))
            throw debug_exception(std::string("erase out of range of ") + N::name);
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

    /// Nothing allocated.
    explicit array_storage(const A& al) : _al(al) {}

    /// Takes x's memory and elements; x is left as if never allocated.
    array_storage(array_storage&& x) noexcept : _al(std::move(x._al)), _beg(x._beg), _end(x._end), _cap(x._cap)
    {
        x._beg = x._end = x._cap = nullptr;
    }

    array_storage(const array_storage&) = delete;
    array_storage& operator=(const array_storage&) = delete;

    /// Destroys the elements from the last to the first and returns the memory to the allocator.
    ~array_storage()
    {
        destroy(_beg, _end);
        if (_beg) _al.deallocate(_beg, capacity());
    }

    /// Destroys the elements from position n on, the last first.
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
