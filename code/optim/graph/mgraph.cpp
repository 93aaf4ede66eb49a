#include "code/optim/graph/mgraph.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "code/data/dataset.h"
#include "code/debug/except.h"
#include "code/kvec/itern.h"

namespace datastruct {

mgraph::mgraph() : _nV(0) {}

mgraph::~mgraph() {
    // Each array is moved into a temporary that dies at once, destroying its lists from the last
    // vertex down before returning its own block; the emptied members then release nothing.
    { incidence gone(std::move(out)); }
    { incidence gone(std::move(in)); }
    { edge_array gone(std::move(E)); }
}

void mgraph::check_index_room(int nV) const {
    if ((out.allocated() && out.capacity() < nV) || (in.allocated() && in.capacity() < nV))
        throw debug_exception("capacity exceeded");
}

void mgraph::init(int nV, const dynamic::num_array<int, 2>& _E) {
    const int nE = _E.size()[1];
    // Both capacity checks come before any change, so a refused re-init leaves the record intact
    // instead of holding a vertex count that its index does not cover.
    check_index_room(nV);
    E.resize(nE, kvec::intn<2>(0, 0));
    _nV = nV;
    for (int e = 0; e < nE; ++e) {
        E[e][0] = _E[kvec::mint2(0, e)];
        E[e][1] = _E[kvec::mint2(1, e)];
    }
    edge_index();
}

void mgraph::set_edges(int nV, const int* e, int nE, int stride) {
    _nV = nV;
    E.resize(nE, kvec::intn<2>(0, 0));
    for (long long k = 0; k < nE; ++k)
        E[static_cast<int>(k)] = kvec::intn<2>(e[stride * k], e[stride * k + 1]);
}

void mgraph::edge_index() {
    check_index_room(_nV);
    // Clearing destroys each list from the last vertex down, so the pool reclaims them at once.
    out.resize(0, edge_list());
    in.resize(0, edge_list());
    {
        // Counters sit below the lists in the pool; released after them (n_in, then n_out, by
        // scope), their space is reclaimed as soon as the lists above go.
        int_array n_out(_nV);
        int_array n_in(_nV);
        const int nE = E.size();
        for (int e = 0; e < nE; ++e) {
            ++n_out[E[e][0]];
            ++n_in[E[e][1]];
        }
        out.resize(_nV, edge_list());
        in.resize(_nV, edge_list());
        for (int v = 0; v < _nV; ++v) {
            out[v].reserve(n_out[v]);
            in[v].reserve(n_in[v]);
        }
        for (int e = 0; e < nE; ++e) {
            out[E[e][0]].push_back(e);
            in[E[e][1]].push_back(e);
        }
    }
}

int mgraph::out_edge(int s, int t) const {
    // A vertex outside the index has no edges; the unsigned compare also rejects negatives.
    if (unsigned(s) < unsigned(out.size())) {
        const edge_list& l = out[s];
        for (const int* p = l.begin(); p != l.end(); ++p)
            if (E[*p][1] == t) return *p;
    }
    throw debug_exception("edge does not exist in the graph.");
}

int mgraph::in_edge(int s, int t) const {
    if (unsigned(s) < unsigned(in.size())) {
        const edge_list& l = in[s];
        for (const int* p = l.begin(); p != l.end(); ++p)
            if (E[*p][0] == t) return *p;
    }
    throw debug_exception("edge does not exist in the graph.");
}

dynamic::num_array<int, 2> mgraph::get_E() const {
    const int nE = E.size();
    dynamic::num_array<int, 2> A(kvec::mint2(2, nE));
    for (int e = 0; e < nE; ++e) {
        A[kvec::mint2(0, e)] = E[e][0];
        A[kvec::mint2(1, e)] = E[e][1];
    }
    return A;
}

int mgraph::greedy_coloring(int_array& coloring) const {
    int_array nodes(_nV);
    for (int i = 0; i < _nV; ++i) nodes[i] = i;
    // No vertex ever needs more colours than there are vertices.
    int_array colors;
    colors.reserve(_nV);
    for (int v = 0; v < _nV; ++v) coloring[v] = -1;

    std::stable_sort(nodes.begin(), nodes.end(), my_node_order(*this));

    for (int n = 0; n < _nV; ++n) {
        const int v = nodes[n];
        const int nc = colors.size();
        for (int k = 0; k < nc; ++k) colors[k] = 1;
        const edge_list& li = in[v];
        for (const int* p = li.begin(); p != li.end(); ++p) {
            const int c = coloring[E[*p][0]];
            if (c >= 0) colors[c] = 0;
        }
        const edge_list& lo = out[v];
        for (const int* p = lo.begin(); p != lo.end(); ++p) {
            const int c = coloring[E[*p][1]];
            if (c >= 0) colors[c] = 0;
        }
        // The highest free colour wins, not the first one found.
        int chosen = -1;
        for (int k = 0; k < nc; ++k)
            if (colors[k] == 1) chosen = k;
        if (chosen < 0) {
            chosen = nc;
            colors.push_back(0);
        }
        coloring[v] = chosen;
    }
    return colors.size();
}

template <int D, bool ord>
void mgraph::create_grid(const kvec::intn<D>& sz) {
    // Validate and count in 64 bits before touching the record, so a refused size leaves it as
    // it was and an oversized box cannot wrap the counts.
    long long nV = 1;
    for (int k = 0; k < D; ++k) {
        if (sz[k] <= 0) throw debug_exception("invalid size");
        nV *= sz[k];
        if (nV > INT_MAX) throw debug_exception("invalid size");
    }
    long long nE = 0;
    for (int k = 0; k < D; ++k) nE += nV / sz[k] * (sz[k] - 1);
    if (nE > INT_MAX) throw debug_exception("invalid size");

    // A used record is refused before anything changes, with the texts its fixed-capacity edge list
    // would give: too small a list, then edges already present (even when the new box has none, since
    // the index would otherwise be rebuilt over the stale edges).
    if (E.allocated() && E.capacity() < nE)
        throw debug_exception("reallocation of fixed_array1 is not allowed");
    if (!E.empty()) throw debug_exception("fixed_array1 capacity exceeded");
    check_index_room(int(nV));
    E.reserve(int(nE));
    _nV = int(nV);

    const dynamic::LinIndex<D, ord> num(sz);
    for (int k = 0; k < D; ++k) {
        kvec::intn<D> cc = sz;
        cc[k] = sz[k] - 1;
        kvec::itern<D> ii(cc);
        if (!ii.allowed()) continue;
        do {
            kvec::intn<D> jj = ii;
            jj[k] += 1;
            E.push_back(kvec::intn<2>(num.linindex(ii), num.linindex(jj)));
        } while (ii.iterate());
    }
    edge_index();
}

template void mgraph::create_grid<1, false>(const kvec::intn<1>&);
template void mgraph::create_grid<1, true>(const kvec::intn<1>&);
template void mgraph::create_grid<2, false>(const kvec::intn<2>&);
template void mgraph::create_grid<2, true>(const kvec::intn<2>&);
template void mgraph::create_grid<3, false>(const kvec::intn<3>&);
template void mgraph::create_grid<3, true>(const kvec::intn<3>&);

}  // namespace datastruct
