#pragma once
// Element-wise arithmetic, reductions and comparisons written once for every vector storage: the tuples
// `intn`, the block-allocated `fixed_vect` and the heap-based `num_array`.

#include <cmath>
#include <type_traits>
#include <utility>

#include "code/debug/except.h"
#include "code/geom/math.h"
#include "code/kvec/minmax.h"

namespace kvec {

/// \brief Arithmetic mixin over a storage `Base` that offers `size()` (the element count) and
/// `operator[](int)`; `Derived` is the final vector type, reached by a downcast of `this`.
///
/// Results of type `Derived` are always independent owned values (built by assignment into a fresh
/// object), so operating on a vector that refers to foreign memory never writes through it.
/// Binary operations require both operands to have the same element count; nothing tests it.
template <class Derived, class Base> class ivector : public Base {
public:
    typedef std::remove_cv_t<std::remove_reference_t<decltype(std::declval<Base&>()[0])>> value_type;
    typedef std::pair<value_type, int> value_index;

    using Base::Base;

    /// \brief Assigns s to every element.
    Derived& operator<<(const value_type& s) {
        const int n = len();
        for (int k = 0; k < n; ++k) at(k) = s;
        return self();
    }

    /// \brief Adds, subtracts, multiplies or divides every element by the scalar s.
    Derived& operator+=(const value_type& s) { return apply([&s](value_type& a) { a += s; }); }
    Derived& operator-=(const value_type& s) { return apply([&s](value_type& a) { a -= s; }); }
    Derived& operator*=(const value_type& s) { return apply([&s](value_type& a) { a *= s; }); }
    Derived& operator/=(const value_type& s) { return apply([&s](value_type& a) { a /= s; }); }

    /// \brief Element-wise sum and difference in place.
    Derived& operator+=(const Derived& b) {
        const int n = len();
        for (int k = 0; k < n; ++k) at(k) += b.Base::operator[](k);
        return self();
    }
    Derived& operator-=(const Derived& b) {
        const int n = len();
        for (int k = 0; k < n; ++k) at(k) -= b.Base::operator[](k);
        return self();
    }

    /// \brief Element-wise sum and difference as a new vector.
    Derived operator+(const Derived& b) const {
        Derived r = copy();
        r += b;
        return r;
    }
    Derived operator-(const Derived& b) const {
        Derived r = copy();
        r -= b;
        return r;
    }

    /// \brief Dot product.
    value_type operator*(const Derived& b) const {
        value_type s = value_type(0);
        const int n = len();
        for (int k = 0; k < n; ++k) s += at(k) * b.Base::operator[](k);
        return s;
    }

    /// \brief A new vector with every element negated, or replaced by its absolute value.
    Derived neg() const {
        Derived r = copy();
        r.apply([](value_type& a) { a = -a; });
        return r;
    }
    Derived abs() const {
        Derived r = copy();
        r.apply([](value_type& a) { a = geom::abs_of(a); });
        return r;
    }

    /// \brief An independent owned copy, also of a vector that refers to foreign memory.
    Derived copy() const {
        Derived r;
        r = self();
        return r;
    }

    /// \brief The index of the first element equal to x, or -1.
    int find(const value_type& x) const {
        const int n = len();
        for (int k = 0; k < n; ++k)
            if (at(k) == x) return k;
        return -1;
    }

    /// \brief (value, index) of the smallest or largest element, or of the element of smallest or largest
    /// absolute value (the value is then the absolute value); the first occurrence wins ties.
    /// \throws debug_exception "Empty vector, min is undefined" on an empty vector.
    value_index min() const {
        return extremum([](const value_type& a) { return a; }, update_min<value_type>);
    }
    value_index max() const {
        return extremum([](const value_type& a) { return a; }, update_max<value_type>);
    }
    value_index minabs() const {
        return extremum([](const value_type& a) { return geom::abs_of(a); }, update_min<value_type>);
    }
    value_index maxabs() const {
        return extremum([](const value_type& a) { return geom::abs_of(a); }, update_max<value_type>);
    }

    /// \brief True when the element counts and all elements are equal.
    bool operator==(const Derived& b) const {
        const int n = len();
        if (n != int(b.Base::size())) return false;
        for (int k = 0; k < n; ++k)
            if (!(at(k) == b.Base::operator[](k))) return false;
        return true;
    }
    bool operator!=(const Derived& b) const { return !(*this == b); }

    /// \brief True when the relation holds for every pair of corresponding elements (a partial order:
    /// `a < b` is false and `a >= b` is false when some elements are smaller and others larger).
    bool operator<(const Derived& b) const {
        return all(b, [](const value_type& x, const value_type& y) { return x < y; });
    }
    bool operator<=(const Derived& b) const {
        return all(b, [](const value_type& x, const value_type& y) { return x <= y; });
    }
    bool operator>(const Derived& b) const {
        return all(b, [](const value_type& x, const value_type& y) { return y < x; });
    }
    bool operator>=(const Derived& b) const {
        return all(b, [](const value_type& x, const value_type& y) { return y <= x; });
    }

    /// \brief Sum and product of the elements (0 and 1 for an empty vector); the product of an extent is
    /// its element count.
    value_type sum() const {
        value_type s = value_type(0);
        const int n = len();
        for (int k = 0; k < n; ++k) s += at(k);
        return s;
    }
    value_type prod() const {
        value_type p = value_type(1);
        const int n = len();
        for (int k = 0; k < n; ++k) p *= at(k);
        return p;
    }
    /// \brief The arithmetic mean (NaN for an empty vector).
    double mean() const { return double(sum()) / len(); }
    /// \brief The sum of the squared elements.
    value_type l2() const {
        value_type s = value_type(0);
        const int n = len();
        for (int k = 0; k < n; ++k) s += geom::sqr(at(k));
        return s;
    }
    /// \brief The Euclidean length, the square root of `l2()`.
    double norm() const { return std::sqrt(double(l2())); }
    /// \brief A new vector of Euclidean length 1 in the same direction (meaningful for floating types).
    /// \pre The vector is not zero.
    Derived normalized() const {
        const double n = norm();
        Derived r = copy();
        r.apply([n](value_type& a) { a = value_type(a / n); });
        return r;
    }

protected:
    Derived& self() { return static_cast<Derived&>(*this); }
    const Derived& self() const { return static_cast<const Derived&>(*this); }

private:
    // The storage's own count and element access: a derived type may redefine size() and operator[] with
    // other meanings (num_array's size() is its extent).
    int len() const { return int(Base::size()); }
    value_type& at(int k) { return Base::operator[](k); }
    const value_type& at(int k) const { return Base::operator[](k); }

    template <class F> Derived& apply(F f) {
        const int n = len();
        for (int k = 0; k < n; ++k) f(at(k));
        return self();
    }

    template <class F> bool all(const Derived& b, F rel) const {
        const int n = len();
        for (int k = 0; k < n; ++k)
            if (!rel(at(k), b.Base::operator[](k))) return false;
        return true;
    }

    template <class F, class U> value_index extremum(F key, U update) const {
        const int n = len();
        if (n <= 0) throw debug_exception("Empty vector, min is undefined");
        value_index r(key(at(0)), 0);
        for (int k = 1; k < n; ++k)
            if (update(r.first, key(at(k)))) r.second = k;
        return r;
    }
};

/// \brief Component-wise minimum and maximum of two vectors of equal length.
template <class D, class B> D min(const ivector<D, B>& a, const ivector<D, B>& b) {
    D r = a.copy();
    const int n = int(a.B::size());
    for (int k = 0; k < n; ++k) update_min(r.B::operator[](k), b.B::operator[](k));
    return r;
}
template <class D, class B> D max(const ivector<D, B>& a, const ivector<D, B>& b) {
    D r = a.copy();
    const int n = int(a.B::size());
    for (int k = 0; k < n; ++k) update_max(r.B::operator[](k), b.B::operator[](k));
    return r;
}

} // namespace kvec
