#pragma once
// Walk over every multi-index of a box, last component fastest.

#include "code/kvec/intn.h"

namespace kvec {

/// \brief The current multi-index (the `intn<N>` base) and the extent `cc` of the box being walked.
///
/// Typical use: `for (itern<N> ii(cc); ii.allowed(); ++ii) ...` visits every index of the box once, in
/// lexicographic order, and none of an empty box.
template <int N> class itern : public intn<N> {
public:
    intn<N> cc;

    /// \brief Starts at index (0, ..., 0) in the box `range`.
    explicit itern(const intn<N>& range) : cc(range) { resetindex(); }

    /// \brief The extent of the box.
    const intn<N>& range() const { return cc; }
    /// \brief The extent along dimension k.
    int count(int k) const { return cc[k]; }

    /// \brief Walks a new box from its first index.
    void set_range(const intn<N>& range) {
        cc = range;
        resetindex();
    }
    /// \brief Back to index (0, ..., 0).
    void resetindex() { static_cast<intn<N>&>(*this) << 0; }

    /// \brief True when every component of the index lies below the extent.
    bool allowed() const {
        for (int k = 0; k < N; ++k)
            if (!(this->v[k] < cc[k])) return false;
        return true;
    }

    /// \brief Advances to the next index, the last component fastest.
    /// \return False when the walk is past the end; the index is then (cc[0], 0, ..., 0).
    bool iterate() {
        for (int k = N - 1; k > 0; --k) {
            if (++this->v[k] < cc[k]) return true;
            this->v[k] = 0;
        }
        return ++this->v[0] < cc[0];
    }
    /// \brief The same as `iterate()`.
    bool operator++() { return iterate(); }
};

} // namespace kvec
