#pragma once
// dynamic::array_allocator<T>: the typed adapter of the global block allocator, in standard allocator shape.

#include <climits>
#include <cstddef>
#include <memory>
#include <new>
#include <utility>

#include "code/debug/except.h"
#include "code/dynamic/block_allocator.h"

namespace dynamic {

/// \brief Allocates arrays of T from block_allocator::global.
///
/// Stateless: all instances are interchangeable. Usable wherever the standard library expects an
/// allocator; blocks released in reverse order of allocation are reclaimed at once.
template <class T>
class array_allocator {
    static_assert(alignof(T) <= alignof(std::max_align_t), "the pool aligns to fundamental alignments only");

public:
    typedef T value_type;
    typedef T* pointer;
    typedef const T* const_pointer;
    typedef T& reference;
    typedef const T& const_reference;
    typedef int size_type;
    typedef std::ptrdiff_t difference_type;

    template <class U>
    struct rebind {
        typedef array_allocator<U> other;
    };

    array_allocator() noexcept = default;
    template <class U>
    array_allocator(const array_allocator<U>&) noexcept
    {
    }

    /// \brief Room for n elements: a block of max(4, n * sizeof(T)) bytes from the global pool, aligned for T.
    ///
    /// A block too long for the pool's int byte counts (see from_heap) comes from the general heap instead;
    /// deallocate reaches the same decision from n, so such blocks never touch the pool's buffers or its
    /// accounting. The hint is ignored.
    /// \pre n > 0; n = 0 throws debug_exception "Invalid to allocate 0 bytes.".
    /// \throws std::bad_array_new_length when n is negative; std::bad_alloc when the system refuses memory
    /// (see block_allocator::allocate and block_allocator::heap_allocate).
    T* allocate(int n, const void* hint = nullptr)
    {
        (void)hint;
        if (n == 0) throw debug_exception("Invalid to allocate 0 bytes.");
        if (n < 0) throw std::bad_array_new_length();
        if (from_heap(n))
            return reinterpret_cast<T*>(block_allocator::heap_allocate(static_cast<std::size_t>(n) * sizeof(T)));
        return reinterpret_cast<T*>(block_allocator::global.allocate(bytes(n), int(alignof(T))));
    }

    /// \brief Releases the block of an allocate(n) call.
    /// \pre p and n are those of the allocation. n = 0 throws debug_exception "Invalid to deallocate 0
    /// bytes." (tested first); a null p throws debug_exception "Invalid pointer.".
    void deallocate(T* p, int n)
    {
        if (n == 0) throw debug_exception("Invalid to deallocate 0 bytes.");
        if (!p) throw debug_exception("Invalid pointer.");
        if (from_heap(n)) {
            block_allocator::heap_deallocate(reinterpret_cast<char*>(p));
            return;
        }
        block_allocator::global.deallocate(reinterpret_cast<char*>(p), bytes(n));
    }

    /// \brief Constructs a U from args at p; nothing happens for a null p.
    template <class U, class... Args>
    void construct(U* p, Args&&... args)
    {
        if (p) ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }

    /// \brief Runs the destructor of the object at p.
    template <class U>
    void destroy(U* p)
    {
        p->~U();
    }

    T* address(T& x) const noexcept { return std::addressof(x); }
    const T* address(const T& x) const noexcept { return std::addressof(x); }

    /// \brief The largest element count: every int count is served, from the pool or from the heap.
    int max_size() const noexcept { return INT_MAX; }

    /// \brief The largest n whose block, with its mark, still has an int length, so that it comes from the
    /// pool.
    static int pool_max_size() noexcept { return (INT_MAX - 4) / int(sizeof(T)); }

    /// \brief True when n elements are served from the general heap, not from the pool.
    static bool from_heap(int n) noexcept { return n > pool_max_size(); }

    /// \brief The byte count requested from the pool for n elements. \pre !from_heap(n).
    static int bytes(int n)
    {
        const long long b = static_cast<long long>(n) * static_cast<long long>(sizeof(T));
        return b < 4 ? 4 : static_cast<int>(b);
    }
};

template <class T, class U>
bool operator==(const array_allocator<T>&, const array_allocator<U>&) noexcept
{
    return true;
}

template <class T, class U>
bool operator!=(const array_allocator<T>&, const array_allocator<U>&) noexcept
{
    return false;
}

}  // namespace dynamic
