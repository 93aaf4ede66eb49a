/*
 * Copies the columns of sparse matrices into per-column vectors and writes such vectors back, and
 * sends text to the command window. Both directions walk the column offsets jc, where column j
 * owns the entries jc[j] to jc[j + 1] - 1. The two readers share one copy loop and differ in the
 * item they pick for an entry.
 */
#include "code/mex/mexargs.h"

namespace mexargs {

namespace {

void require_sparse(const mxArray* A) {
    if (!mxIsSparse(A)) throw debug_exception("Sparse input array is expected.");
}

// Copies, column by column, the stored entries' item (row or value) into per-column vectors.
template <class T, class Item>
dynamic::fixed_array1<kvec::fixed_vect<T>> per_column(const mxArray* A, Item item) {
    const int n = cols(A);
    const mwIndex* jc = mxGetJc(A);
    dynamic::fixed_array1<kvec::fixed_vect<T>> res(n);
    for (int j = 0; j < n; ++j) {
        // With jc = {0, 2, 2, 5}, column 1 has b = 2 and nj = 0 and gets an empty vector, while
        // column 2 takes entries 2 to 4.
        const int b = to_int(jc[j]), nj = to_int(jc[j + 1]) - b;
        kvec::fixed_vect<T>& v = res[j];
        v.resize(nj);
        for (int l = 0; l < nj; ++l)
            v[l] = item(b + l);
    }
    return res;
}

} // namespace

dynamic::fixed_array1<kvec::fixed_vect<int>> varray2_bool(const mxArray* A) {
    check_type<bool>(A);
    require_sparse(A);
    const mwIndex* ir = mxGetIr(A);
    // Row indices stay 0-based, as the platform stores them.
    return per_column<int>(A, [ir](int p) { return to_int(ir[p]); });
}

dynamic::fixed_array1<kvec::fixed_vect<double>> varray2_double(const mxArray* A) {
    check_type<double>(A);
    require_sparse(A);
    const double* pr = mxGetPr(A);
    return per_column<double>(A, [pr](int p) { return pr[p]; });
}

mxArray* write_sp_varray2(mxArray* dest, dynamic::fixed_array1<kvec::fixed_vect<double>>& src) {
    check_type<double>(dest);
    require_sparse(dest);
    const int n = cols(dest);
    const mwIndex* jc = mxGetJc(dest);
    // Refuse a source that does not cover every stored entry before writing any of them.
    bool fits = src.size() >= n;
    // Testing fits first keeps src[j] in range when src has too few vectors; surplus vectors or
    // values are ignored.
    for (int j = 0; fits && j < n; ++j)
        fits = src[j].size() >= to_int(jc[j + 1]) - to_int(jc[j]);
    if (!fits)
        throw debug_exception("write_sp_varray2: the source holds fewer vectors or values than the sparse "
                              "matrix has columns or stored entries");
    double* pr = mxGetPr(dest);
    for (int j = 0; j < n; ++j) {
        const int b = to_int(jc[j]), nj = to_int(jc[j + 1]) - b;
        for (int l = 0; l < nj; ++l) {
            const double x = src[j][l];
            pr[b + l] = x == 0 ? 1e-8 : x;
        }
    }
    return dest;
}

txt::TextStream& MexStream::write(const char* x) {
    // Passed as an argument, not as the format, so a percent sign in the text prints as it stands.
    mexPrintf("%s", x);
    return *this;
}

MexLogStream::MexLogStream(std::string filename, bool append) {
    attach(new txt::TabbedTextStream(txt::EchoStream(txt::FileStream(filename, append), MexStream())), true);
}

MexLogStream::~MexLogStream() { detach(); }

} // namespace mexargs
