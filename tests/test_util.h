#pragma once
// Small helpers shared by the test programs.

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "code/optim/graph/mgraph.h"

namespace testutil {

/// \brief The process's mapped address space in bytes (VmSize), or a negative value when unreadable.
inline long long vm_size() {
    FILE* f = std::fopen("/proc/self/status", "r");
    char line[256];
    long long kb = -1;
    while (f && std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmSize: %lld kB", &kb) == 1) break;
    if (f) std::fclose(f);
    return kb * 1024;
}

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
    G.set_edges(nV, E.data(), static_cast<int>(E.size() / 2));
    G.edge_index();
}

} // namespace testutil
