#pragma once
// MATLAB glue: typed views over platform arrays, creation of output arrays, and the window log streams.

#include <string>

#include "code/data/dataset.h"
#include "code/dynamic/fixed_array1.h"
#include "code/kvec/fixed_vect.h"
#include "code/kvec/intn.h"
#include "code/mex/mex_io.h"
#include "code/mex/mex_platform.h"
#include "code/streams/xstringstream.h"

namespace mexargs {

/// Names the view type of a platform array with element type T and N dimensions (column-major).
template <class T, int N> struct mextype { typedef dynamic::DataSet<T, N, false> DataSet; };

/// \brief Read view of an existing array: checks its class, takes its first N extents (missing ones become
/// 1, or 0 when the array is empty), and refers to its real data without owning it.
/// \throws debug_exception on a wrong class or an extent beyond the int range.
template <class T, int N> typename mextype<T, N>::DataSet dataset(const mxArray* A) {
    check_type<T>(A);
    const int ndims = num_dims(A);
    kvec::intn<N> size;
    bool notempty = true;
    const int copied = ndims < N ? ndims : N;
    for (int i = 0; i < copied; ++i) {
        size[i] = dim(A, i);
        if (size[i] == 0) notempty = false;
    }
    for (int i = copied; i < N; ++i)
        size[i] = notempty ? 1 : 0;
    check_count(size.v, N);
    return typename mextype<T, N>::DataSet(size, static_cast<T*>(mxGetData(A)));
}

/// \brief Creates a new real array of T's class with the given extents, stores it in A and returns a view
/// of its (zero-filled) data.
template <class T, int N>
typename mextype<T, N>::DataSet create_dataset(const kvec::intn<N>& size, mxArray*& A) {
    int dims[N];
    for (int i = 0; i < N; ++i)
        dims[i] = size[i];
    check_count(dims, N);
    A = create_numeric(N, dims, mexClassId<T>());
    return typename mextype<T, N>::DataSet(size, static_cast<T*>(mxGetData(A)));
}

/// \brief For each column of a sparse logical matrix, the rows of its stored entries, in stored order.
/// \throws debug_exception on a class other than logical (checked first) or a dense array; memory from
/// the global block allocator, returned when an exception leaves.
dynamic::fixed_array1<kvec::fixed_vect<int>> varray2_bool(const mxArray* A);

/// \brief For each column of a sparse double matrix, the real parts of its stored entries, in stored order.
/// \throws as varray2_bool, for the class double.
dynamic::fixed_array1<kvec::fixed_vect<double>> varray2_double(const mxArray* A);

/// \brief Writes value l of vector j of src into stored entry l of column j of the sparse double matrix
/// dest, a zero of either sign as 1e-8 (so the entry stays visibly stored); dest's pattern is unchanged.
/// \throws debug_exception on a wrong class, a dense dest, or a src with fewer vectors or values than
/// dest has columns or stored entries (checked before anything is written).
mxArray* write_sp_varray2(mxArray* dest, dynamic::fixed_array1<kvec::fixed_vect<double>>& src);

/// Writes text into the platform's command window.
class MexStream : public txt::TextStream {
public:
    txt::TextStream& write(const char* x) override;
};

/// The per-call log channel: every text goes, unindented, first to a file and then to the command window.
class MexLogStream : public txt::pTextStream {
public:
    /// \brief Opens filename (appending when append is set; silently nothing when it cannot be opened).
    MexLogStream(std::string filename, bool append);
    /// \brief Deletes the chain and closes the file.
    ~MexLogStream() override;
};

} // namespace mexargs
