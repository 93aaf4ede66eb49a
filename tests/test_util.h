#pragma once
// Small helpers shared by the test programs.

#include <exception>
#include <string>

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

} // namespace testutil
