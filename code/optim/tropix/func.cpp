/*
 * Scans a label vector's valid range for its smallest or largest value, and defines the function
 * hierarchy's destructors and its do-nothing default matrix export.
 */
#include "code/optim/tropix/func.h"

#include "code/debug/except.h"

namespace tropix {

std::pair<double, int> single_func::min() const
{
    const int k0 = range[0], k1 = range[1];
    if (k0 >= k1) throw debug_exception("Empty vector, min is undefined");
    std::pair<double, int> r((*this)[k0], k0);
    // Equal values fail the strict test, so 3, 1, 1 over [0, 3) gives (1, 1).
    for (int k = k0 + 1; k < k1; ++k)
        if ((*this)[k] < r.first) r = std::pair<double, int>((*this)[k], k);
    return r;
}

std::pair<double, int> single_func::max() const
{
    const int k0 = range[0], k1 = range[1];
    if (k0 >= k1) throw debug_exception("Empty vector, min is undefined");
    // A NaN in this seed stays the result, since every comparison with it is false.
    std::pair<double, int> r((*this)[k0], k0);
    for (int k = k0 + 1; k < k1; ++k)
        if ((*this)[k] > r.first) r = std::pair<double, int>((*this)[k], k);
    return r;
}

func::~func() {}

pair_func::~pair_func() {}

void pair_func::get_matrix(pf_matrix<double>*) const {}

} // namespace tropix
