#pragma once
// Prefetching a range of memory into the cache, line by line.

/// \brief Asks the processor to load the cache lines of [p, p + bytes) ahead of their use; no effect on
/// results, and none at all on compilers without the builtin.
inline void prefetch_range(const void* p, long long bytes) {
#if defined(__GNUC__)
    const char* c = static_cast<const char*>(p);
    for (long long k = 0; k < bytes; k += 64) {
        __builtin_prefetch(c + k);
        // GCC deletes a loop whose only effect is a prefetch; the empty statement keeps it.
        asm volatile("" : : "r"(c + k));
    }
#else
    (void)p;
    (void)bytes;
#endif
}
