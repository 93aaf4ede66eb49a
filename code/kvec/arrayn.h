#pragma once
// Storage and tuple layers of the small fixed-length vectors: an array of N values with element access,
// and the operations that build new tuples from parts of one.

namespace kvec {

/// \brief N values of T in the field `v`; a plain value without heap memory.
template <class T, int N> struct array_tn_base {
    static_assert(N >= 1, "a tuple has at least one component");
    typedef T value_type;

    T v[N];

    /// \brief The number of components, N.
    static constexpr int size() { return N; }
    /// \brief Component k, without bounds test.
    T& operator[](int k) { return v[k]; }
    const T& operator[](int k) const { return v[k]; }
    T* begin() { return v; }
    T* end() { return v + N; }
    const T* begin() const { return v; }
    const T* end() const { return v + N; }
};

/// \brief Tuple operations over `array_tn_base<T, N>`; tuples of other lengths are made as `R<M>`.
template <class T, int N, template <int> class R> struct iarray_n : array_tn_base<T, N> {
    /// \brief Stores the first N of the given values (at most five); further values are ignored.
    void set_elements(const T& a0, const T& a1 = T(), const T& a2 = T(), const T& a3 = T(),
                      const T& a4 = T()) {
        const T a[5] = {a0, a1, a2, a3, a4};
        for (int k = 0; k < N && k < 5; ++k) this->v[k] = a[k];
    }

    /// \brief The components in reverse order.
    R<N> reverse() const {
        R<N> r;
        for (int k = 0; k < N; ++k) r[k] = this->v[N - 1 - k];
        return r;
    }

    /// \brief The M components starting at component first.
    /// \pre 0 <= first and first + M <= N.
    template <int M> R<M> sub(int first = 0) const {
        static_assert(M >= 1 && M <= N, "sub-tuple longer than the tuple");
        R<M> r;
        for (int k = 0; k < M; ++k) r[k] = this->v[first + k];
        return r;
    }

    /// \brief The last M components.
    template <int M> R<M> rsub() const { return sub<M>(N - M); }

    /// \brief The tuple without component k.
    /// \pre 0 <= k < N.
    R<N - 1> erase(int k) const {
        static_assert(N >= 2, "erasing the only component");
        R<N - 1> r;
        for (int j = 0; j < k; ++j) r[j] = this->v[j];
        for (int j = k + 1; j < N; ++j) r[j - 1] = this->v[j];
        return r;
    }

    /// \brief The tuple with x appended as component N.
    R<N + 1> operator|(const T& x) const {
        R<N + 1> r;
        for (int k = 0; k < N; ++k) r[k] = this->v[k];
        r[N] = x;
        return r;
    }
};

} // namespace kvec
