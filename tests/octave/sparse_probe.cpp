// Test-only MEX module: exposes the sparse conversions to Octave, so that they are proven on the
// platform's own sparse layout.
//   rows = sparse_probe('bool', A)       cell of per-column row lists (int32 columns)
//   vals = sparse_probe('double', A)     cell of per-column value lists
//   B = sparse_probe('write', A, vals)   a copy of A with vals written into its stored entries

#include <exception>
#include <string>

#include "code/mex/mexargs.h"

namespace {

template <class T> mxArray* to_cell(const dynamic::fixed_array1<kvec::fixed_vect<T>>& a) {
    mxArray* c = mxCreateCellMatrix(1, a.size());
    for (int j = 0; j < a.size(); ++j) {
        mxArray* v = mxCreateNumericMatrix(a[j].size(), 1, mexClassId<T>(), mxREAL);
        T* p = static_cast<T*>(mxGetData(v));
        for (int l = 0; l < a[j].size(); ++l)
            p[l] = a[j][l];
        mxSetCell(c, j, v);
    }
    return c;
}

std::string run(mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    try {
        if (nrhs < 2 || !mxIsChar(prhs[0])) return "usage: sparse_probe(command, A, ...)";
        char cmd[16];
        mxGetString(prhs[0], cmd, sizeof cmd);
        const std::string c = cmd;
        if (c == "bool") {
            plhs[0] = to_cell(mexargs::varray2_bool(prhs[1]));
        } else if (c == "double") {
            plhs[0] = to_cell(mexargs::varray2_double(prhs[1]));
        } else if (c == "write" && nrhs == 3) {
            const int n = static_cast<int>(mxGetNumberOfElements(prhs[2]));
            dynamic::fixed_array1<kvec::fixed_vect<double>> src(n);
            for (int j = 0; j < n; ++j) {
                const mxArray* v = mxGetCell(prhs[2], j);
                const int m = static_cast<int>(mxGetNumberOfElements(v));
                src[j].resize(m);
                for (int l = 0; l < m; ++l)
                    src[j][l] = mxGetPr(v)[l];
            }
            mxArray* B = mxDuplicateArray(prhs[1]);
            try {
                plhs[0] = mexargs::write_sp_varray2(B, src);
            } catch (...) {
                mxDestroyArray(B);
                throw;
            }
        } else {
            return "unknown command";
        }
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

} // namespace

extern "C" void mexFunction(int, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    static std::string err;
    err = run(plhs, nrhs, prhs);
    if (!err.empty()) mexErrMsgTxt(err.c_str());
}
