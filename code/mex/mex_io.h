#pragma once
// Element types and their platform class ids, and the class check of an array against an element type.

#include <string>
#include <typeinfo>

#include "code/debug/except.h"
#include "code/mex/mex_platform.h"

/// \brief Platform class id of the element type T; only the eleven listed types have one.
template <class T> mxClassID mexClassId();
template <> inline mxClassID mexClassId<char>() { return mxINT8_CLASS; }
template <> inline mxClassID mexClassId<unsigned char>() { return mxUINT8_CLASS; }
template <> inline mxClassID mexClassId<short>() { return mxINT16_CLASS; }
template <> inline mxClassID mexClassId<unsigned short>() { return mxUINT16_CLASS; }
template <> inline mxClassID mexClassId<int>() { return mxINT32_CLASS; }
template <> inline mxClassID mexClassId<unsigned int>() { return mxUINT32_CLASS; }
template <> inline mxClassID mexClassId<long long>() { return mxINT64_CLASS; }
template <> inline mxClassID mexClassId<unsigned long long>() { return mxUINT64_CLASS; }
template <> inline mxClassID mexClassId<float>() { return mxSINGLE_CLASS; }
template <> inline mxClassID mexClassId<double>() { return mxDOUBLE_CLASS; }
template <> inline mxClassID mexClassId<bool>() { return mxLOGICAL_CLASS; }

/// \brief Returns when A's class is that of T.
/// \throws debug_exception "Type <T> expected instead of type <class> provided." otherwise. The type is
/// named by its run-time name (the compiler's short code, e.g. i for int, d for double, b for bool).
template <class T> void check_type(const mxArray* A) {
    if (mxGetClassID(A) == mexClassId<T>()) return;
    throw debug_exception(std::string("Type ") + typeid(T).name() + " expected instead of type " +
                          mxGetClassName(A) + " provided.");
}
