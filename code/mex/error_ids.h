#pragma once
// The identifiers the gateway raises its errors and warnings with, so that scripts can branch on
// err.identifier; the texts themselves stay as the checks and the reduction give them.

namespace mexargs {

constexpr const char* ID_ARGUMENT = "rungcut:argument";           // a check of the arguments failed
constexpr const char* ID_NOT_SUBMODULAR = "rungcut:notSubmodular"; // a table with a positive second difference
constexpr const char* ID_RANGE = "rungcut:range";                 // a cost beyond the network's range
constexpr const char* ID_TOO_LARGE = "rungcut:tooLarge";          // sizes beyond the int range
constexpr const char* ID_OUT_OF_MEMORY = "rungcut:outOfMemory";
constexpr const char* ID_INTERRUPTED = "rungcut:interrupted";
constexpr const char* ID_FAILURE = "rungcut:failure"; // any other failure
/// The warning for an E with rows beyond the second.
constexpr const char* ID_EXTRA_ROWS = "rungcut:extraRows";

/// \brief The identifier of a failure below the gateway, by the fixed beginning of its message.
const char* failure_id(const char* message);

} // namespace mexargs
