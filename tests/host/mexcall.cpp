// Kept apart from the host's platform calls: only programs that contain the gateway link this.
#include "tests/host/mexhost.h"

namespace host {

std::string call(int nlhs, mxArray** plhs, std::initializer_list<const mxArray*> args) {
    std::vector<const mxArray*> prhs(args);
    try {
        mexFunction(nlhs, plhs, static_cast<int>(prhs.size()), prhs.data());
    } catch (const mex_error& e) {
        return e.msg;
    }
    return std::string();
}

} // namespace host
