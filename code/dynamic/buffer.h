#pragma once
// A flat element buffer on the general heap that either owns its memory or refers to memory owned
// elsewhere (a platform array, another buffer).

#include <algorithm>
#include <memory>
#include <utility>

#include "code/debug/except.h"

namespace dynamic {

/// \brief `c` elements at `v`; `owned` tells whether they came from `_al` and are freed here.
///
/// The empty state is `v` null, `c` 0, `owned` true. A reference (`owned` false) is never freed and never
/// written by assignment: assigning to it makes the buffer an owned copy. Copying a reference gives a
/// second reference to the same memory.
template <class T, class A = std::allocator<T>> class heap_buffer {
public:
    typedef T value_type;

    A _al;
    T* v;
    int c;
    bool owned;

    /// \brief Empty and owned.
    heap_buffer() : v(nullptr), c(0), owned(true) {}

    /// \brief A reference to the n elements at p.
    heap_buffer(T* p, int n) : v(p), c(n), owned(false) {}

    /// \brief n owned copies of x (empty when n <= 0).
    /// \throws The allocator's exception when memory is exhausted.
    heap_buffer(int n, const T& x) : v(nullptr), c(0), owned(true) {
        if (n > 0) {
            v = allocate_fill(n, x);
            c = n;
        }
    }

    /// \brief An owned copy of an owning source; a second reference to the memory of a referring one.
    /// \throws The allocator's exception when memory is exhausted.
    heap_buffer(const heap_buffer& x) : _al(x._al), v(nullptr), c(0), owned(true) {
        if (!x.owned)
            set_ref(x.v, x.c);
        else if (x.c > 0) {
            v = allocate_copy(x.v, x.c);
            c = x.c;
        }
    }

    /// \brief Takes over x's state; x is left empty.
    heap_buffer(heap_buffer&& x) noexcept : _al(x._al), v(x.v), c(x.c), owned(x.owned) {
        x.v = nullptr;
        x.c = 0;
        x.owned = true;
    }

    /// \brief Copies x's elements: in place when this buffer owns x's count of elements, otherwise into
    /// new owned memory, dropping what it had. Self-assignment does nothing.
    /// \throws The allocator's exception when memory is exhausted; the buffer is then unchanged.
    heap_buffer& operator=(const heap_buffer& x) {
        if (this == &x) return *this;
        if (owned && c == x.c) {
            if (v != x.v) std::copy(x.v, x.v + x.c, v);
            return *this;
        }
        // Copy before releasing: x may refer into the memory this buffer owns.
        T* p = x.c > 0 ? allocate_copy(x.v, x.c) : nullptr;
        destroy();
        v = p;
        c = x.c > 0 ? x.c : 0;
        owned = true;
        return *this;
    }

    ~heap_buffer() { destroy(); }

    /// \brief Releases the old state, then refers to the n elements at p.
    /// \pre p does not point into memory this buffer owns.
    void set_ref(T* p, int n) {
        destroy();
        v = p;
        c = n;
        owned = false;
    }
    /// \brief The same for read-only memory; the caller keeps it unwritten.
    void set_ref(const T* p, int n) { set_ref(const_cast<T*>(p), n); }
    /// \brief Refers to the elements of x (x keeps its ownership). Referring to itself does nothing.
    void set_ref(const heap_buffer& x) {
        if (this != &x) set_ref(x.v, x.c);
    }

    /// \brief Makes the count n: keeps the first min(c, n) elements and fills the rest with x; n <= 0
    /// empties the buffer. Nothing happens when n equals the count, also on a reference.
    /// \throws debug_exception "cant resize referenced buffer" on a reference and another count, and the
    /// allocator's exception when memory is exhausted; the buffer is then unchanged.
    void resize(int n, const T& x = T()) {
        if (n == c) return;
        if (!owned) throw debug_exception("cant resize referenced buffer");
        if (n <= 0) {
            destroy();
            return;
        }
        T* p = a_traits::allocate(_al, n);
        const int keep = std::min(c, n);
        try {
            std::uninitialized_copy(v, v + keep, p);
            try {
                std::uninitialized_fill(p + keep, p + n, x);
            } catch (...) {
                destroy_range(p, p + keep);
                throw;
            }
        } catch (...) {
            a_traits::deallocate(_al, p, n);
            throw;
        }
        destroy();
        v = p;
        c = n;
    }

    /// \brief Owned and allocated: destroys the elements and frees the memory. A reference is dropped.
    /// Either way the buffer is then empty and owned.
    void destroy() {
        if (owned && v) {
            destroy_range(v, v + c);
            a_traits::deallocate(_al, v, c);
        }
        v = nullptr;
        c = 0;
        owned = true;
    }

    /// \brief Exchanges the memory, count and ownership with x.
    void swap(heap_buffer& x) {
        std::swap(_al, x._al);
        std::swap(v, x.v);
        std::swap(c, x.c);
        std::swap(owned, x.owned);
    }

    T* begin() { return v; }
    T* end() { return v + c; }
    const T* begin() const { return v; }
    const T* end() const { return v + c; }
    int size() const { return c; }
    int capacity() const { return c; }
    /// \brief The element count; the argument is ignored (it matches the per-dimension count of the
    /// multi-dimensional types).
    int count(int) const { return c; }
    bool empty() const { return c == 0; }
    /// \brief Element k, without bounds test.
    T& operator[](int k) { return v[k]; }
    const T& operator[](int k) const { return v[k]; }
    T& front() { return v[0]; }
    const T& front() const { return v[0]; }
    T& back() { return v[c - 1]; }
    const T& back() const { return v[c - 1]; }

private:
    typedef std::allocator_traits<A> a_traits;

    static void destroy_range(T* b, T* e) {
        while (e != b) (--e)->~T();
    }

    T* allocate_copy(const T* src, int n) {
        T* p = a_traits::allocate(_al, n);
        try {
            std::uninitialized_copy(src, src + n, p);
        } catch (...) {
            a_traits::deallocate(_al, p, n);
            throw;
        }
        return p;
    }

    T* allocate_fill(int n, const T& x) {
        T* p = a_traits::allocate(_al, n);
        try {
            std::uninitialized_fill(p, p + n, x);
        } catch (...) {
            a_traits::deallocate(_al, p, n);
            throw;
        }
        return p;
    }
};

/// \brief A buffer whose count is set only by construction, reference and assignment: `resize` is hidden.
template <class T> class ref_buffer : public heap_buffer<T> {
public:
    /// \brief Empty and owned.
    ref_buffer() {}
    /// \brief A reference to the n elements at p.
    ref_buffer(T* p, int n) : heap_buffer<T>(p, n) {}

private:
    using heap_buffer<T>::resize;
};

} // namespace dynamic
