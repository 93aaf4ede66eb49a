#pragma once
// tropix::gibbs_energy: a pairwise energy model on a multigraph, with one value vector per vertex and
// one pair function per edge.

#include "code/dynamic/fixed_array1.h"
#include "code/kvec/fixed_vect.h"
#include "code/kvec/intn.h"
#include "code/optim/graph/mgraph.h"
#include "code/optim/tropix/func.h"

namespace tropix {

/// \brief The energy f0 + sum over vertices v of f1[v][x_v] + sum over edges e = (s, t) of
/// f2[e]->Q(x_s, x_t), over labellings x with labels 0..maxK-1.
///
/// Ownership: the model does not own the pair functions that `f2` points to. They are typically the
/// model's own matrices in `F2` (whose addresses stay fixed, since a fixed_array1 never reallocates) or
/// functions owned by the caller; whoever owns them keeps them alive while the model is used and
/// releases them. Every array comes from the global block allocator.
struct gibbs_energy {
    typedef single_func func1;
    typedef pair_func func2;

    /// The vertices and edges.
    datastruct::mgraph G;
    /// Per-vertex label counts.
    intf K;
    /// The number of labels of every vertex.
    int maxK = 0;
    /// The constant term.
    double f0 = 0;
    /// The value vector of every vertex.
    dynamic::fixed_array1<func1> f1;
    /// Per edge, the index of its matrix in F2.
    dynamic::fixed_array1<int> f2_index;
    /// Per edge, whether its matrix in F2 is used transposed.
    dynamic::fixed_array1<bool> f2_transposed;
    /// The common extents of the matrices in F2.
    kvec::mint2 size = kvec::mint2(0, 0);
    /// The pair function of every edge (not owned; see above).
    dynamic::fixed_array1<func2*> f2;
    /// Dense cost matrices the pair functions may refer to.
    dynamic::fixed_array1<pf_matrix<double>> F2;
};

} // namespace tropix
