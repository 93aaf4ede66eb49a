#pragma once
// Scalar minimum and maximum, and the running-extremum updates the vector operations are built on.

namespace kvec {

/// \brief The smaller of a and b; a when they are equal.
template <class T> inline const T& min_of(const T& a, const T& b) { return b < a ? b : a; }

/// \brief The larger of a and b; a when they are equal.
template <class T> inline const T& max_of(const T& a, const T& b) { return a < b ? b : a; }

/// \brief Replaces m by x when x is strictly smaller, so that earlier values win ties.
/// \return Whether m was replaced.
template <class T> inline bool update_min(T& m, const T& x) {
    if (x < m) {
        m = x;
        return true;
    }
    return false;
}

/// \brief Replaces m by x when x is strictly larger, so that earlier values win ties.
/// \return Whether m was replaced.
template <class T> inline bool update_max(T& m, const T& x) {
    if (m < x) {
        m = x;
        return true;
    }
    return false;
}

} // namespace kvec
