#pragma once
// A small in-process stand-in for the MEX platform, for tests only: arrays of any numeric or logical class
// and dimensions, sparse double and logical arrays, mexPrintf and warnings captured in memory,
// mexErrMsgTxt and mexErrMsgIdAndTxt ending the call by throwing host::mex_error, and Octave's interrupt
// state as a variable the module finds at run time.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include <mex.h>

namespace host {

/// Thrown by mexErrMsgTxt and mexErrMsgIdAndTxt: the identifier ("" for mexErrMsgTxt; it points at the
/// module's own text, so that raising an error allocates no more than the message) and the message the
/// module raised.
struct mex_error {
    const char* id;
    std::string msg;
};

/// A warning the module raised with mexWarnMsgIdAndTxt.
struct mex_warning {
    std::string id, msg;
    bool operator==(const mex_warning& o) const { return id == o.id && msg == o.msg; }
};

/// Every warning raised since the last take_warnings().
std::vector<mex_warning> take_warnings();

/// \brief Sets the host's interrupt state, exported as octave_interrupt_state as Octave exports it:
/// > 0 while an interrupt is pending.
void set_interrupt_state(int s);
int interrupt_state();

/// The identifier of the error of the last call through call() (empty after a successful call).
std::string last_error_id();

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

/// \brief A 1 x n cell array of the given elements (null for an unset one), which it owns from then on.
mxArray* cell(const std::vector<mxArray*>& elements);

/// \brief Destroys A, and the elements of a cell array with it.
void destroy(mxArray* A);

/// Everything mexPrintf wrote since the last take_printed().
std::string take_printed();

/// Number of arrays created and not yet destroyed (leak check of test code and module).
int live_arrays();

/// \brief Calls mexFunction; returns the raised error text, or an empty string when the call succeeded.
/// The outputs are stored in plhs (nlhs slots, at least one).
std::string call(int nlhs, mxArray** plhs, std::initializer_list<const mxArray*> args);

} // namespace host
