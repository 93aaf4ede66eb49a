#include "code/dynamic/block_allocator.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <new>

#include "code/debug/except.h"
#include "code/debug/logs.h"
#include "code/streams/xstring.h"

namespace dynamic {

// ---- buffer ----

block_allocator::buffer::buffer(int n)
{
    _beg = new char[n];
    _end = _beg;
    _capend = _beg + n;
}

block_allocator::buffer::buffer(buffer& x) noexcept { take(x); }

block_allocator::buffer::buffer(buffer&& x) noexcept { take(x); }

block_allocator::buffer& block_allocator::buffer::operator=(buffer& x)
{
    if (this == &x) return *this;
    if (used()) throw debug_exception("buffer is in use");
    release();
    take(x);
    return *this;
}

block_allocator::buffer& block_allocator::buffer::operator=(buffer&& x) { return *this = x; }

block_allocator::buffer::~buffer() { release(); }

void block_allocator::buffer::release()
{
    delete[] _beg;
    _beg = _end = _capend = nullptr;
}

void block_allocator::buffer::take(buffer& x)
{
    _beg = x._beg;
    _end = x._end;
    _capend = x._capend;
    x._beg = x._end = x._capend = nullptr;
}

// ---- block_allocator ----

block_allocator::block_allocator(int buffer_size) : buffer_size(buffer_size) {}

block_allocator::~block_allocator()
{
    if (!buffers.empty()) {
        // The pool may be destroyed at unload; a failing channel must not turn that into a crash.
        try {
            debug::errstream << "Memory leaks detected\n";
        } catch (...) {
        }
    }
}

long long block_allocator::bytes_in_use() const
{
    long long total = 0;
    for (const buffer& b : buffers) total += b.size();
    return total;
}

char* block_allocator::allocate(int size, int align)
{
    if (size < 4) throw debug_exception("can not allocate less then sizeof(int) bytes");
    // The block length must itself be an int; a larger request is one the system cannot meet.
    if (size > INT_MAX - 4) {
        report_failure(static_cast<long long>(size) + 4);
        throw std::bad_alloc();
    }
    const int n = size + 4;
    ready(n, align);
    buffer& b = buffers.front();
    const int pad = padding(b.end(), align);
    char* P = b.allocate(pad + n) + pad;
    mark_block_used(P, n, pad);
    return P;
}

void block_allocator::deallocate(char* P, int size)
{
    const int n = size + 4;
    if (!buffers.empty() && !buffers.front().used()) drop_buffer();
    if (buffers.empty()) {
        try {
            debug::errstream << "Invalid deallocation at" << static_cast<const void*>(P) << ", " << n
                             << " bytes.\n";
        } catch (...) {
        }
        return;
    }
    buffer& top = buffers.front();
    if (!top.is_top_object(P, n)) {
        mark_block_unused(P, n, mark(P + n) >> 1);
        return;
    }
    top.deallocate(P - (mark(P + n) >> 1), n);
    // Blocks released out of order earlier may now be on top, possibly in older buffers.
    for (;;) {
        buffer& b = buffers.front();
        if (!b.used()) {
            drop_buffer();
            if (buffers.empty()) return;
            continue;
        }
        if (is_block_used(b.end())) return;
        b.deallocate(b.end() - block_size(b.end()), 0);
    }
}

char* block_allocator::heap_allocate(std::size_t size)
{
    try {
        return static_cast<char*>(::operator new(size));
    } catch (const std::bad_alloc&) {
        report_failure(static_cast<long long>(size));
        throw;
    }
}

void block_allocator::heap_deallocate(char* P) noexcept { ::operator delete(P); }

void block_allocator::ready(int n, int align)
{
    if (buffers.empty()) {
        add_buffer(n > buffer_size ? n : buffer_size);
        return;
    }
    const buffer& b = buffers.front();
    if (b.cap_free() >= static_cast<long long>(padding(b.end(), align)) + n) return;
    if (n > buffer_size) {
        debug::stream << "Big allocation " << txt::String::Format("%3.2f", n / double(MB)) << "Mb.\n";
    }
    // The free room left in the older buffer stays idle until the new one is dropped.
    add_buffer(n > buffer_size ? n : buffer_size);
}

void block_allocator::add_buffer(int n)
{
    try {
        buffers.emplace_front(n);
    } catch (const std::bad_alloc&) {
        report_failure(n);
        throw;
    }
}

void block_allocator::drop_buffer() { buffers.pop_front(); }

void block_allocator::report_failure(long long n)
{
    // The system's failure must propagate unchanged, so a failure while reporting it is swallowed.
    try {
        debug::errstream << "Memory allocation failed\n" << "Requested size: ";
        if (n < MB)
            debug::errstream << static_cast<int>(n) << " bytes\n";
        else
            debug::errstream << txt::String::Format("%3.2f", n / double(MB)) << " Mb\n";
    } catch (...) {
    }
}

int block_allocator::padding(const char* p, int align)
{
    // Fresh buffers come from array new and are aligned for every fundamental type, so the padding
    // needed at the start of a buffer is always 0.
    const std::uintptr_t mask = static_cast<std::uintptr_t>(align) - 1;
    return static_cast<int>((align - (reinterpret_cast<std::uintptr_t>(p) & mask)) & mask);
}

// Marks and lengths may sit at any byte position, so they are copied, never accessed through int*.

int block_allocator::mark(const char* end)
{
    int m;
    std::memcpy(&m, end - 4, sizeof m);
    return m;
}

bool block_allocator::is_block_used(const char* end) { return (mark(end) & 1) != 0; }

void block_allocator::mark_block_used(char* P, int n, int pad)
{
    // The padding in front of the payload is kept in the mark, so that the top block can be popped
    // from its payload address.
    const int m = 1 + 2 * pad;
    std::memcpy(P + n - 4, &m, sizeof m);
}

void block_allocator::mark_block_unused(char* P, int n, int pad)
{
    const int m = 0;
    const int length = pad + n;
    std::memcpy(P + n - 4, &m, sizeof m);
    std::memcpy(P + n - 8, &length, sizeof length);
}

int block_allocator::block_size(const char* end)
{
    int length;
    std::memcpy(&length, end - 8, sizeof length);
    return length;
}

}  // namespace dynamic
