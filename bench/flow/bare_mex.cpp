// The reduction called from the platform without the gateway: x = rungcut_bare_mex(E, f1, f2) with no
// argument checks and no log channel, nothing but the views, the call and the output array. Timing it
// against rungcut_mex in one session gives the gateway's own cost.

#include <exception>
#include <string>

#include "code/maxflow/rungcut.h"
#include "code/mex/mexargs.h"

namespace {

std::string solve(mxArray* plhs[], const mxArray* prhs[]) {
    try {
        mexargs::mextype<int, 2>::DataSet E = mexargs::dataset<int, 2>(prhs[0]);
        mexargs::mextype<int, 2>::DataSet f1 = mexargs::dataset<int, 2>(prhs[1]);
        mexargs::mextype<int, 3>::DataSet f2 = mexargs::dataset<int, 3>(prhs[2]);
        const int nV = f1.size()[1];
        intf x = rungcut(E, f1, f2);
        mexargs::mextype<int, 1>::DataSet out = mexargs::create_dataset<int, 1>(kvec::intn<1>(nV), plhs[0]);
        int* o = out.getBuffer().begin();
        for (int v = 0; v < nV; ++v)
            o[v] = x[v];
    } catch (const std::exception& e) {
        return e.what();
    }
    return std::string();
}

} // namespace

extern "C" void mexFunction(int /*nlhs*/, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    static std::string err;
    err = nrhs == 3 ? solve(plhs, prhs) : "3 input arguments expected";
    if (!err.empty()) mexErrMsgTxt(err.c_str());
}
