#pragma once
// A small in-process stand-in for the MEX platform, for tests only: arrays of any numeric or logical class
// and dimensions, sparse double and logical arrays, mexPrintf captured in memory, and mexErrMsgTxt ending
// the call by throwing host::mex_error.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include <mex.h>

namespace host {

/// Thrown by mexErrMsgTxt: the message the module raised.
struct mex_error {
    std::string msg;
};

/// \brief A dense real array of the given class with the given extents, elements zero.
mxArray* numeric(mxClassID cls, std::vector<int64_t> dims);

/// \brief An int32 array with the given extents and column-major contents.
mxArray* int32(std::vector<int64_t> dims, const std::vector<int>& data);

/// \brief A sparse m x n array (double or logical) from column starts jc, rows ir and values pr.
/// \param complex gives the double array an imaginary part (pi, all set to 7.0).
mxArray* sparse(mxClassID cls, int64_t m, int64_t n, const std::vector<int64_t>& jc,
                const std::vector<int64_t>& ir, const std::vector<double>& pr, bool complex = false);

/// \brief The stored values of a sparse double array.
std::vector<double> sparse_values(const mxArray* A);

void destroy(mxArray* A);

/// Everything mexPrintf wrote since the last take_printed().
std::string take_printed();

/// Number of arrays created and not yet destroyed (leak check of test code and module).
int live_arrays();

/// \brief Calls mexFunction; returns the raised error text, or an empty string when the call succeeded.
/// The outputs are stored in plhs (nlhs slots, at least one).
std::string call(int nlhs, mxArray** plhs, std::initializer_list<const mxArray*> args);

} // namespace host
