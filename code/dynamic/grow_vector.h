#pragma once
// dynamic::grow_vector<T, A>: an array on the general heap that grows to 16 elements, then by doubling.

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <new>
#include <utility>

#include "code/debug/except.h"

namespace dynamic {

/// \brief A one-dimensional array that grows on demand.
///
/// push_back grows the capacity to 16, then 32, 64, ...; reserve and resize jump straight to the size they
/// are asked for. Element access has no bounds test. A failed operation leaves the vector as it was,
/// unless an element's own assignment throws while elements are moved down by erase.
template <class T, class A = std::allocator<T>>
class grow_vector {
public:
    typedef T value_type;
    typedef T* iterator;
    typedef const T* const_iterator;
    typedef A allocator_type;

    /// \brief An empty vector; nothing is allocated.
    explicit grow_vector(const A& al = A()) : _al(al) {}

    /// \brief n copies of x in exactly n allocated slots; nothing is allocated when n = 0.
    /// \throws std::bad_array_new_length when n is negative.
    grow_vector(int n, const T& x, const A& al = A()) : _al(al) { resize(n, x); }

    /// \brief A copy with the source's capacity.
    grow_vector(const grow_vector& x) : _al(x._al) { *this = x; }

    /// \brief Takes x's memory and elements; x is left as if never allocated.
    grow_vector(grow_vector&& x) noexcept : _al(std::move(x._al)), _beg(x._beg), _end(x._end), _cap(x._cap)
    {
        x._beg = x._end = x._cap = nullptr;
    }

    /// \brief Copies x: from an empty x this vector is only cleared, keeping its memory; otherwise it takes
    /// new memory of x's capacity, copies x's elements and releases its old memory.
    grow_vector& operator=(const grow_vector& x)
    {
        if (this == &x) return *this;
        if (x.empty()) {
            clear();
            return *this;
        }
        T* nb = _al.allocate(x.capacity());
        try {
            create_copy(nb, nb + x.size(), x._beg);
        } catch (...) {
            _al.deallocate(nb, x.capacity());
            throw;
        }
        adopt(nb, x.size(), x.capacity());
        return *this;
    }

    /// \brief Destroys the elements from the last to the first and frees the memory.
    ~grow_vector() { adopt(nullptr, 0, 0); }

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
    /// \brief The size; the argument is ignored.
    int count(int) const { return size(); }

    /// \brief Destroys the elements; the memory and the capacity stay.
    void clear() { shrink_to(0); }

    /// \brief Makes the capacity at least n: a larger n moves the elements into exactly n new slots.
    /// \throws std::bad_array_new_length when n is negative.
    void reserve(int n)
    {
        if (n < 0) throw std::bad_array_new_length();
        if (n > capacity()) relocate(n, 0, nullptr);
    }

    /// \brief Reserves 16 elements when the capacity is below 16, otherwise twice the capacity.
    void grow() { reserve(next_capacity()); }

    /// \brief Appends a copy of x, growing first when there is no free room; x may be an element.
    void push_back(const T& x)
    {
        if (_end == _cap) {
            relocate(next_capacity(), 1, &x);
            return;
        }
        create(_end, x);
        ++_end;
    }

    /// \brief Appends a default-constructed element (plain types stay uninitialised) and returns it, so that
    /// the caller fills it in place.
    T& push_back()
    {
        if (_end == _cap) grow();
        create(_end);
        return *_end++;
    }

    /// \brief Makes the size n: destroys the surplus from the last element down, or appends copies of x
    /// (x may be an element). A capacity below n is first raised to exactly n.
    /// \throws std::bad_array_new_length when n is negative.
    void resize(int n, const T& x = T())
    {
        if (n < 0) throw std::bad_array_new_length();
        if (n < size()) {
            shrink_to(n);
        } else if (n > capacity()) {
            relocate(n, n - size(), &x);
        } else {
            create(_end, _beg + n, x);
            _end = _beg + n;
        }
    }

    /// \brief Destroys the last element.
    /// \throws debug_exception "pop_back from empty grow_vector" when empty.
    void pop_back()
    {
        if (empty()) throw debug_exception("pop_back from empty grow_vector");
        --_end;
        destroy(_end);
    }

    /// \brief Removes the element at it and moves the following ones down by one.
    /// \return it, now the position of the element that followed.
    /// \throws debug_exception "erase out of range of grow_vector" unless begin() <= it < end().
    T* erase(T* it)
    {
        if (!(std::less_equal<T*>()(_beg, it) && std::less<T*>()(it, _end)))
            throw debug_exception("erase out of range of grow_vector");
        std::move(it + 1, _end, it);
        --_end;
        destroy(_end);
        return it;
    }

    /// \brief Removes [it1, it2) and moves the following elements down; it1 == it2 does nothing.
    /// \return it1 (it2 when nothing was removed).
    /// \throws debug_exception "erase out of range of grow_vector" unless begin() <= it1 <= it2 <= end().
    T* erase(T* it1, T* it2)
    {
        if (it1 == it2) return it2;
        const std::less_equal<T*> le;
        if (!(le(_beg, it1) && le(it1, it2) && le(it2, _end)))
            throw debug_exception("erase out of range of grow_vector");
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
    int next_capacity() const
    {
        const int c = capacity();
        if (c < 16) return 16;
        if (c > INT_MAX / 2) throw std::bad_array_new_length();
        return 2 * c;
    }

    /// Moves the elements into exactly cap new slots and appends extra copies of *x behind them.
    ///
    /// The copies are made before the old memory is released, so x may be one of the elements; on
    /// failure the vector is unchanged.
    void relocate(int cap, int extra, const T* x)
    {
        const int n = size();
        T* nb = _al.allocate(cap);
        if (extra) {
            try {
                create(nb + n, nb + n + extra, *x);
            } catch (...) {
                _al.deallocate(nb, cap);
                throw;
            }
        }
        T* p = nb;
        try {
            for (T* q = _beg; q != _end; ++q, ++p) ::new (static_cast<void*>(p)) T(std::move_if_noexcept(*q));
        } catch (...) {
            destroy(nb, p);
            destroy(nb + n, nb + n + extra);
            _al.deallocate(nb, cap);
            throw;
        }
        adopt(nb, n + extra, cap);
    }

    /// Destroys the elements, frees the memory and takes [nb, nb + n) in cap slots as the new state.
    void adopt(T* nb, int n, int cap)
    {
        destroy(_beg, _end);
        if (_beg) _al.deallocate(_beg, capacity());
        _beg = nb;
        _end = nb + n;
        _cap = nb + cap;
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
    /// Default construction: plain types stay uninitialised.
    static void create(T* p) { ::new (static_cast<void*>(p)) T; }

    static void destroy(T* beg, T* end)
    {
        while (end != beg) destroy(--end);
    }

    static void destroy(T* p) { p->~T(); }
};

}  // namespace dynamic
