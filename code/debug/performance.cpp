/*
 * Captures the starting tick reading that tickcount() subtracts from Dt.
 */
#include "code/debug/performance.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace debug {

void PerformanceCounter::start()
{
#if defined(_WIN32)
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    t1 = now.QuadPart;
#else
    // Without this store tickcount() would read an indeterminate t1; here it gives 0 - 0 = 0.
    t1 = 0;
#endif
    Dt = 0;
}

double PerformanceCounter::time() const
{
    return 0.0;
}

}  // namespace debug
