#include "code/mex/host_interrupt.h"

#if defined(_WIN32)

namespace mexargs {
debug::interrupt_query host_interrupt_query() { return nullptr; }
} // namespace mexargs

#else

#include <csignal>
#include <dlfcn.h>

namespace mexargs {

namespace {

// Octave: > 0 while an interrupt is pending, 0 without one, < 0 while Octave handles one.
volatile std::sig_atomic_t* octave_state = nullptr;
bool (*matlab_pending)() = nullptr;

bool octave_query() { return *octave_state > 0; }
bool matlab_query() { return matlab_pending(); }

// MATLAB keeps libut out of the global scope on some releases: ask the loaded library itself.
void* find_in_libut(const char* name) {
    for (const char* lib : {"libut.so", "libut.dylib"}) {
        void* h = dlopen(lib, RTLD_LAZY | RTLD_NOLOAD);
        if (!h) continue;
        void* f = dlsym(h, name);
        dlclose(h);
        if (f) return f;
    }
    return nullptr;
}

} // namespace

debug::interrupt_query host_interrupt_query() {
    static bool looked = false;
    if (!looked) {
        looked = true;
        octave_state = static_cast<volatile std::sig_atomic_t*>(dlsym(RTLD_DEFAULT, "octave_interrupt_state"));
        if (!octave_state) {
            void* f = dlsym(RTLD_DEFAULT, "utIsInterruptPending");
            if (!f) f = find_in_libut("utIsInterruptPending");
            matlab_pending = reinterpret_cast<bool (*)()>(f);
        }
    }
    if (octave_state) return octave_query;
    if (matlab_pending) return matlab_query;
    return nullptr;
}

} // namespace mexargs

#endif
