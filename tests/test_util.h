#pragma once
// Small helpers shared by the test programs.

#include <exception>
#include <string>
#include <vector>

#include "code/optim/graph/mgraph.h"

namespace testutil {

/// \brief The message of the exception that f() throws, or the empty text when f returns normally.
template <class F> std::string message_of(F f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

/// \brief Makes G the multigraph of nV vertices and the edges E[2e] - E[2e + 1], with its index built.
inline void edge_list_mgraph(int nV, const std::vector<int>& E, datastruct::mgraph& G) {
    G._nV = nV;
    G.E.resize(static_cast<int>(E.size() / 2), kvec::intn<2>(0, 0));
    for (int e = 0; e < static_cast<int>(E.size() / 2); ++e)
        G.E[e] = kvec::intn<2>(E[2 * e], E[2 * e + 1]);
    G.edge_index();
}

} // namespace testutil
