#pragma once
// Cost functions of the max-plus energy models: value vectors of one label (single_func) and the
// pair-function hierarchy with max- and min-plus products, down to the dense column-major matrix.

#include <limits>
#include <utility>

#include "code/dynamic/fixed_array2.h"
#include "code/kvec/fixed_vect.h"
#include "code/kvec/intn.h"

namespace tropix {

typedef double ffloat;

/// Positive infinity: the neutral element of min-plus products; -FINF is that of max-plus products.
const ffloat FINF = std::numeric_limits<ffloat>::infinity();

/// \brief A vector of values, one per label, with the range [range[0], range[1]) of valid labels.
///
/// The storage is a block-allocated fixed-capacity vector with element-wise arithmetic; element access
/// addresses the storage from its start, not from range[0], and has no bounds test.
class single_func : public kvec::fixed_vect<ffloat> {
public:
    /// First valid index and one past the last.
    kvec::mint2 range;

    /// \brief No values, empty range.
    single_func() : range(0, 0) {}
    /// \brief n values 0 with the range [0, n) (empty when n <= 0).
    explicit single_func(int n) : kvec::fixed_vect<ffloat>(n), range(0, n > 0 ? n : 0) {}
    /// \brief n copies of x with the range [0, n) (empty when n <= 0).
    single_func(int n, ffloat x) : kvec::fixed_vect<ffloat>(n, x), range(0, n > 0 ? n : 0) {}

    /// \brief (value, index) of the smallest value within range; the first occurrence wins ties.
    /// \throws debug_exception "Empty vector, min is undefined" when the range is empty.
    std::pair<double, int> min() const;
    /// \brief (value, index) of the largest value within range; the first occurrence wins ties.
    /// \throws debug_exception "Empty vector, min is undefined" when the range is empty.
    std::pair<double, int> max() const;
};

template <class T>
class pf_matrix;

/// \brief Root of the function classes; only its destructor is virtual.
class func {
public:
    virtual ~func();
};

/// \brief A function of two labels, the cost Q(i, j) of label i at an edge's first and j at its second
/// vertex, with the max- and min-plus products against value vectors.
class pair_func : public func {
public:
    ~pair_func() override;

    /// \brief The cost of label i at the first and j at the second vertex.
    virtual ffloat Q(int i, int j) const = 0;

    /// \brief For every i in result's range, result[i] = max over k in val's range of Q(i, k) + val[k];
    /// -FINF when val's range is empty. Entries of result outside its range are not touched.
    /// \pre result and val are different objects.
    virtual void max_product(single_func& result, const single_func& val) const = 0;
    /// \brief The same with Q(k, i).
    virtual void max_product_transp(single_func& result, const single_func& val) const = 0;
    /// \brief The same as max_product with the minimum; FINF when val's range is empty.
    virtual void min_product(single_func& result, const single_func& val) const = 0;
    /// \brief The same as max_product_transp with the minimum; FINF when val's range is empty.
    virtual void min_product_transp(single_func& result, const single_func& val) const = 0;

    /// \brief Sets element (i, j) of m to Q(i, j) for 0 <= i, j < n, n being m's row count.
    ///
    /// This version leaves m unchanged; functions that can answer Q override it.
    /// \pre m has n x n elements.
    virtual void get_matrix(pf_matrix<double>* m) const;
};

/// \brief Every pair_func operation written once on top of the element access `q(i, j)` of the
/// derived class D, which it reaches by a downcast (no further virtual calls).
template <class D>
class ipair_func : public pair_func {
public:
    ffloat Q(int i, int j) const override { return self().q(i, j); }

    void max_product(single_func& result, const single_func& val) const override
    {
        for (int i = result.range[0]; i < result.range[1]; ++i) {
            ffloat best = -FINF;
            for (int k = val.range[0]; k < val.range[1]; ++k) {
                const ffloat x = self().q(i, k) + val[k];
                if (x > best) best = x;
            }
            result[i] = best;
        }
    }

    void max_product_transp(single_func& result, const single_func& val) const override
    {
        for (int i = result.range[0]; i < result.range[1]; ++i) {
            ffloat best = -FINF;
            for (int k = val.range[0]; k < val.range[1]; ++k) {
                const ffloat x = self().q(k, i) + val[k];
                if (x > best) best = x;
            }
            result[i] = best;
        }
    }

    void min_product(single_func& result, const single_func& val) const override
    {
        for (int i = result.range[0]; i < result.range[1]; ++i) {
            ffloat best = FINF;
            for (int k = val.range[0]; k < val.range[1]; ++k) {
                const ffloat x = self().q(i, k) + val[k];
                if (x < best) best = x;
            }
            result[i] = best;
        }
    }

    void min_product_transp(single_func& result, const single_func& val) const override
    {
        for (int i = result.range[0]; i < result.range[1]; ++i) {
            ffloat best = FINF;
            for (int k = val.range[0]; k < val.range[1]; ++k) {
                const ffloat x = self().q(k, i) + val[k];
                if (x < best) best = x;
            }
            result[i] = best;
        }
    }

    void get_matrix(pf_matrix<double>* m) const override;

private:
    const D& self() const { return static_cast<const D&>(*this); }
};

/// \brief A dense matrix of costs, stored column by column in A (extents (rows, columns)): element
/// (i, j) is at i + rows*j.
///
/// The max products read the storage contiguously, one column after the other.
template <class A, class T>
class ipf_matrix : public ipair_func<ipf_matrix<A, T>>, public A {
public:
    /// \brief An empty matrix.
    ipf_matrix() {}
    /// \brief s[0] x s[1] elements T() (0 for numbers).
    explicit ipf_matrix(const kvec::intn<2>& s) : A(s) {}

    /// \brief Element (i, j), without bounds test.
    const T& q(int i, int j) const { return A::operator[](i + A::CC[0] * j); }
    T& q(int i, int j) { return A::operator[](i + A::CC[0] * j); }
    /// \brief Element (ij[0], ij[1]), without bounds test.
    const T& q(const kvec::intn<2>& ij) const { return q(ij[0], ij[1]); }
    T& q(const kvec::intn<2>& ij) { return q(ij[0], ij[1]); }

    void max_product(single_func& result, const single_func& val) const override
    {
        const int i0 = result.range[0], i1 = result.range[1];
        const int k0 = val.range[0], k1 = val.range[1];
        if (k0 >= k1) {
            for (int i = i0; i < i1; ++i) result[i] = -FINF;
            return;
        }
        const int rows = A::CC[0];
        const T* c = A::begin() + static_cast<long long>(rows) * k0;
        for (int i = i0; i < i1; ++i) result[i] = c[i] + val[k0];
        for (int k = k0 + 1; k < k1; ++k) {
            c = A::begin() + static_cast<long long>(rows) * k;
            const ffloat vk = val[k];
            for (int i = i0; i < i1; ++i) {
                const ffloat x = c[i] + vk;
                if (x > result[i]) result[i] = x;
            }
        }
    }

    void max_product_transp(single_func& result, const single_func& val) const override
    {
        const int i0 = result.range[0], i1 = result.range[1];
        const int k0 = val.range[0], k1 = val.range[1];
        const int rows = A::CC[0];
        for (int i = i0; i < i1; ++i) {
            if (k0 >= k1) {
                result[i] = -FINF;
                continue;
            }
            const T* c = A::begin() + static_cast<long long>(rows) * i;
            ffloat best = c[k0] + val[k0];
            for (int k = k0 + 1; k < k1; ++k) {
                const ffloat x = c[k] + val[k];
                if (x > best) best = x;
            }
            result[i] = best;
        }
    }
};

/// \brief The concrete dense matrix, with storage from the global block allocator.
template <class T>
class pf_matrix : public ipf_matrix<dynamic::fixed_array2<T>, T> {
    typedef ipf_matrix<dynamic::fixed_array2<T>, T> base;

public:
    /// \brief An empty matrix; nothing is allocated.
    pf_matrix() {}
    /// \brief size[0] x size[1] elements, all 0.
    /// \throws The block allocator's failures.
    explicit pf_matrix(const kvec::intn<2>& size) : base(size) {}
    /// \brief A copy of x's elements, extents and capacity.
    pf_matrix(const pf_matrix& x) = default;
    /// \brief Copies x's elements and extents by the fixed-capacity rule of fixed_array2.
    /// \throws debug_exception "reallocation of fixed_array1 is not allowed" when this matrix is allocated
    /// with too little room.
    pf_matrix& operator=(const pf_matrix& x) = default;
};

template <class D>
void ipair_func<D>::get_matrix(pf_matrix<double>* m) const
{
    const int n = m->size()[0];
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) m->q(i, j) = self().q(i, j);
}

} // namespace tropix
