#pragma once
// dynamic::block_allocator: a stack-like pool that hands out blocks from the top of large buffers.

#include <cstddef>
#include <list>

namespace dynamic {

/// \brief Stack-like pool allocator.
///
/// Memory is taken from the system in buffers of `buffer_size` bytes (or one buffer per oversized request)
/// and handed out from the top of the newest buffer by moving a pointer. A block released in reverse order
/// of allocation is reclaimed at once; a block released out of order is only marked and its room is
/// reclaimed when everything allocated after it has been released too.
///
/// A block of n requested bytes occupies n + 4 bytes: the payload, then an int mark. The mark is odd while
/// the block is in use; a block released out of order gets the mark 0 and its total length in the 4 bytes
/// before the mark, so that it can later be popped from its end alone. A request may ask for its payload
/// to be aligned: the block is then preceded by the few padding bytes needed, which belong to the block.
///
/// Not thread-safe; there is one process-wide instance, `global`.
class block_allocator {
public:
    static constexpr int KB = 1024;
    static constexpr int MB = 1048576;

    /// \brief One buffer of the pool: owns its memory and hands it out from the bottom up.
    ///
    /// Copying or assigning a record moves the memory: the source gives it up.
    class buffer {
    public:
        /// \brief A record without memory.
        buffer() = default;
        /// \brief Obtains n bytes with array new; throws std::bad_alloc when the system refuses.
        explicit buffer(int n);
        /// \brief Takes x's memory; x is left without memory.
        buffer(buffer& x) noexcept;
        buffer(buffer&& x) noexcept;
        /// \brief Frees the current memory, then takes x's memory; x is left without memory.
        /// \pre this record holds no blocks, otherwise debug_exception "buffer is in use" is thrown.
        buffer& operator=(buffer& x);
        buffer& operator=(buffer&& x);
        /// \brief Frees the memory.
        ~buffer();

        char* beg() const { return _beg; }
        char* end() const { return _end; }
        /// \brief Bytes handed out (0 without memory).
        int size() const { return _beg ? int(_end - _beg) : 0; }
        /// \brief Bytes of memory held.
        int capacity() const { return int(_capend - _beg); }
        /// \brief Bytes not yet handed out.
        int cap_free() const { return int(_capend - _end); }
        /// \brief True when some bytes are handed out.
        bool used() const { return size() > 0; }
        /// \brief True when the record holds memory.
        bool allocated() const { return _beg != nullptr; }

        /// \brief Hands out the next n bytes. \pre n <= cap_free().
        char* allocate(int n)
        {
            char* P = _end;
            _end += n;
            return P;
        }
        /// \brief True when the n bytes at P are the top of the buffer.
        bool is_top_object(const char* P, int n) const { return P + n == _end; }
        /// \brief Moves the top back to P. \pre P lies within the handed-out bytes.
        void deallocate(char* P, int) { _end = P; }

    private:
        void release();
        void take(buffer& x);

        char* _beg = nullptr;
        char* _end = nullptr;
        char* _capend = nullptr;
    };

    /// \brief An empty pool whose normal buffers will have buffer_size bytes.
    explicit block_allocator(int buffer_size);

    /// \brief Reports "Memory leaks detected\n" on debug::errstream when any buffer is still in use, then
    /// frees every buffer.
    ~block_allocator();

    /// \brief A block of size bytes from the top of the current buffer.
    ///
    /// A request that does not fit gets a new buffer of max(size + 4, buffer_size) bytes; when the pool
    /// already had a buffer and the request exceeds buffer_size, "Big allocation " with the size in
    /// megabytes and "Mb.\n" are written to debug::stream.
    /// \param align the payload's alignment: a power of two, at most alignof(std::max_align_t) and at most
    /// size; 1 packs the block right behind the previous one.
    /// \pre size >= 4, otherwise debug_exception "can not allocate less then sizeof(int) bytes" is thrown.
    /// \throws std::bad_alloc when the system refuses a buffer, after "Memory allocation failed\n" and the
    /// requested size were written to debug::errstream.
    char* allocate(int size, int align = 1);

    /// \brief Releases a block: reclaims it at once when it is the top block (together with every block
    /// below it that was released earlier), otherwise marks it for later reclaiming.
    ///
    /// With no buffer in the pool, "Invalid deallocation at" with the address and size is written to
    /// debug::errstream and nothing else happens.
    /// \pre P and size are exactly those of an allocation that was not yet released.
    void deallocate(char* P, int size);

    /// \brief A block of size bytes from the general heap, for a block whose length with its mark exceeds
    /// the int byte counts of the pool; it takes no room in any buffer and is released with heap_deallocate.
    /// Aligned for every fundamental type.
    /// \throws std::bad_alloc when the system refuses, after "Memory allocation failed\n" and the requested
    /// size were written to debug::errstream.
    static char* heap_allocate(std::size_t size);

    /// \brief Releases a block of heap_allocate.
    static void heap_deallocate(char* P) noexcept;

    /// \brief The number of buffers in the pool.
    int buffer_count() const { return int(buffers.size()); }
    /// \brief The buffer all allocations come from, or null when the pool holds none.
    const buffer* current() const { return buffers.empty() ? nullptr : &buffers.front(); }
    /// \brief The bytes handed out by all buffers together, padding, marks and unreclaimed blocks included.
    long long bytes_in_use() const;

    /// \brief The pool of the module, with 10 MB buffers.
    static block_allocator global;

private:
    block_allocator(const block_allocator&) = delete;
    block_allocator& operator=(const block_allocator&) = delete;

    void add_buffer(int n);
    void drop_buffer();
    void ready(int n, int align);

    static int padding(const char* p, int align);
    static int mark(const char* end);
    static bool is_block_used(const char* end);
    static void mark_block_used(char* P, int n, int pad);
    static void mark_block_unused(char* P, int n, int pad);
    static int block_size(const char* end);
    static void report_failure(long long n);

    int buffer_size;
    // Newest first: the front record is the current buffer.
    std::list<buffer> buffers;
};

}  // namespace dynamic
