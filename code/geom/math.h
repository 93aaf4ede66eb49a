#pragma once
// Small numeric helpers.

namespace geom {

/// \brief x*x.
template <class T> inline T sqr(const T& x) { return x * x; }

/// \brief |x|, for any type with a zero from T(0), unary minus and <.
template <class T> inline T abs_of(const T& x) { return x < T(0) ? -x : x; }

} // namespace geom
