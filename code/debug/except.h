#pragma once
// The one exception type of the system: a standard exception carrying a fixed English message.

#include <exception>
#include <string>

class debug_exception : public std::exception {
public:
    debug_exception() = default;
    debug_exception(const char* msg) : smsg(msg ? msg : "") {}
    debug_exception(const std::string& msg) : smsg(msg) {}
    debug_exception(const debug_exception& x) = default;
    ~debug_exception() override;

    /// \brief The stored message, valid as long as the exception object lives.
    const char* what() const noexcept override { return smsg.c_str(); }

private:
    std::string smsg;
};
