#pragma once
// dynamic::grow_vector<T, A>: an array on the general heap that grows to 16 elements, then by doubling.

#include <climits>
#include <memory>
#include <new>
#include <utility>

#include "code/dynamic/array_storage.h"

namespace dynamic {

/// \brief The name of grow_vector in the messages of its exceptions.
struct grow_vector_name {
    static constexpr const char* name = "grow_vector";
};

/// \brief A one-dimensional array that grows on demand.
///
/// push_back grows the capacity to 16, then 32, 64, ...; reserve and resize jump straight to the size they
/// are asked for. Element access has no bounds test. A failed operation leaves the vector as it was,
/// unless an element's own assignment throws while elements are moved down by erase.
template <class T, class A = std::allocator<T>>
class grow_vector : public array_storage<T, A, grow_vector_name> {
    typedef array_storage<T, A, grow_vector_name> base;

public:
    /// \brief An empty vector; nothing is allocated.
    explicit grow_vector(const A& al = A()) : base(al) {}

    /// \brief n copies of x in exactly n allocated slots; nothing is allocated when n = 0.
    /// \throws std::bad_array_new_length when n is negative.
    grow_vector(int n, const T& x, const A& al = A()) : base(al) { resize(n, x); }

    /// \brief A copy with the source's capacity.
    grow_vector(const grow_vector& x) : base(x._al) { *this = x; }

    /// \brief Takes x's memory and elements; x is left as if never allocated.
    grow_vector(grow_vector&& x) noexcept : base(std::move(x)) {}

    /// \brief Copies x: from an empty x this vector is only cleared, keeping its memory; otherwise it takes
    /// new memory of x's capacity, copies x's elements and releases its old memory.
    grow_vector& operator=(const grow_vector& x)
    {
        if (this == &x) return *this;
        if (x.empty()) {
            this->clear();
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

    /// \brief Makes the capacity at least n: a larger n moves the elements into exactly n new slots.
    /// \throws std::bad_array_new_length when n is negative.
    void reserve(int n)
    {
        if (n < 0) throw std::bad_array_new_length();
        if (n > this->capacity()) relocate(n, 0, nullptr);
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
        if (n < this->size()) {
            shrink_to(n);
        } else if (n > this->capacity()) {
            relocate(n, n - this->size(), &x);
        } else {
            create(_end, _beg + n, x);
            _end = _beg + n;
        }
    }

protected:
    using base::_al, base::_beg, base::_end, base::_cap;

private:
    using base::create, base::create_copy, base::destroy, base::shrink_to;

    int next_capacity() const
    {
        const int c = this->capacity();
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
        const int n = this->size();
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
        if (_beg) _al.deallocate(_beg, this->capacity());
        _beg = nb;
        _end = nb + n;
        _cap = nb + cap;
    }

    /// Default construction: plain types stay uninitialised.
    static void create(T* p) { ::new (static_cast<void*>(p)) T; }
};

}  // namespace dynamic
