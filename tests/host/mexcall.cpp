// Kept apart from the host's platform calls: only programs that contain the gateway link this.
#include "tests/host/mexhost.h"

namespace host {

namespace {
std::string g_last_id;
}

std::string call(int nlhs, mxArray** plhs, std::initializer_list<const mxArray*> args) {
    std::vector<const mxArray*> prhs(args);
    g_last_id.clear();
    try {
        mexFunction(nlhs, plhs, static_cast<int>(prhs.size()), prhs.data());
    } catch (const mex_error& e) {
        g_last_id = e.id;
        return e.msg;
    }
    return std::string();
}

std::string last_error_id() { return g_last_id; }

} // namespace host
