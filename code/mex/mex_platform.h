#pragma once
// The one header through which the module reaches the MEX platform (MATLAB's or Octave's build kit).
// Platforms differ in the width of their size type (Octave's is 64-bit, MATLAB's compatible API 32-bit);
// the module works with 32-bit ints throughout, so every extent and index crosses over here, range-checked.

// The module is compiled with hidden visibility; the platform's declarations, the entry point
// mexFunction among them, and the version entry point keep the default, so that these two are exported.
#if defined(__GNUC__)
#pragma GCC visibility push(default)
#endif
#include <mex.h>
extern "C" const char* mexVersion();
#if defined(__GNUC__)
#pragma GCC visibility pop
#endif

#include <climits>

#include "code/debug/except.h"

namespace mexargs {

/// \brief Converts a platform size or index to int.
/// \throws debug_exception when the value does not fit a 32-bit int (never truncates).
template <class S> inline int to_int(S x) {
    if (x < 0 || static_cast<unsigned long long>(x) > static_cast<unsigned long long>(INT_MAX))
        throw debug_exception("array extent or index exceeds the 32-bit int range of this module");
    return static_cast<int>(x);
}

/// \brief Number of dimensions of A (at least 2; trailing extents of 1 after the second are not counted).
inline int num_dims(const mxArray* A) { return to_int(mxGetNumberOfDimensions(A)); }

/// \brief Extent k (0-based, k < num_dims(A)) of A, range-checked.
inline int dim(const mxArray* A, int k) { return to_int(mxGetDimensions(A)[k]); }

/// \brief Rows and columns of a two-dimensional (e.g. sparse) array, range-checked.
inline int rows(const mxArray* A) { return to_int(mxGetM(A)); }
inline int cols(const mxArray* A) { return to_int(mxGetN(A)); }

/// \brief Refuses extents whose element count does not fit an int (an empty array always fits).
/// \throws debug_exception naming the range.
inline void check_count(const int* dims, int n) {
    for (int k = 0; k < n; ++k)
        if (dims[k] == 0) return;
    long long count = 1;
    for (int k = 0; k < n; ++k) {
        count *= dims[k];
        if (count > INT_MAX)
            throw debug_exception("array has more elements than the 32-bit int range of this module allows");
    }
}

/// \brief Creates a real numeric array of the given class with ndim int extents (all elements 0).
inline mxArray* create_numeric(int ndim, const int* dims, mxClassID classid) {
    mwSize d[8];
    if (ndim < 1 || ndim > 8) throw debug_exception("unsupported number of dimensions");
    for (int k = 0; k < ndim; ++k)
        d[k] = static_cast<mwSize>(dims[k]);
    return mxCreateNumericArray(static_cast<mwSize>(ndim), d, classid, mxREAL);
}

} // namespace mexargs
