#pragma once
// Directed multigraph (parallel edges and loops allowed) with a per-vertex incidence index,
// grid builders and a greedy vertex colouring. All storage comes from the global block allocator.

#include "code/dynamic/array_allocator.h"
#include "code/dynamic/fixed_array1.h"
#include "code/dynamic/num_array.h"
#include "code/kvec/fixed_vect.h"
#include "code/kvec/intn.h"

namespace datastruct {

/// \brief Vertex count, edge list and, per vertex, the indices of its outgoing and incoming edges.
///
/// Vertices are 0 .. `_nV`-1; edge e is `E[e]` = (source, target). Once `edge_index()` has run,
/// `out[v]` lists every edge leaving v and `in[v]` every edge entering v, each in increasing edge
/// index and allocated at exactly its length. Changing `_nV` or `E` leaves the index stale until
/// `edge_index()` runs again.
struct mgraph {
    typedef dynamic::fixed_array1<kvec::intn<2>, dynamic::array_allocator<kvec::intn<2> > > edge_array;
    typedef kvec::fixed_vect<int> edge_list;
    typedef dynamic::fixed_array1<edge_list, dynamic::array_allocator<edge_list> > incidence;
    typedef dynamic::fixed_array1<int, dynamic::array_allocator<int> > int_array;

    int _nV;
    edge_array E;
    incidence in;
    incidence out;

    /// \brief An empty record: no vertices, nothing allocated.
    mgraph();

    /// \brief Releases the out lists (last vertex first), the out array, the in lists (last vertex
    /// first), the in array and then the edge list, so that the stack-like pool reclaims each block.
    ~mgraph();

    /// \brief Takes nV vertices and the edges of a 2 x nE table (column e = source, target) and
    /// builds the index.
    /// \pre `_E` has at least two rows and every endpoint lies in [0, nV).
    /// Rows beyond the second are ignored.
    /// \throws debug_exception "capacity exceeded" when nE or nV is larger than the edge list or
    /// the index was first allocated for; the record is then left unchanged.
    void init(int nV, const dynamic::num_array<int, 2>& _E);

    /// \brief Takes nV vertices and the nE edges (e[stride*k], e[stride*k + 1]), k < nE, without building
    /// the index: `in` and `out` are left as they were, for edge_index to rebuild when they are needed.
    /// \pre nE >= 0, stride >= 2, every endpoint lies in [0, nV).
    void set_edges(int nV, const int* e, int nE, int stride = 2);

    /// \brief The number of vertices.
    int nV() const { return _nV; }
    /// \brief The number of edges (the length of `E`).
    int nE() const { return E.size(); }
    /// \brief The number of edge ends at v (in-edges plus out-edges; a loop counts twice).
    /// \pre The index is built and 0 <= v < nV().
    int nns(int v) const { return in[v].size() + out[v].size(); }

    /// \brief Rebuilds `in` and `out` from `_nV` and `E` by counting and bucketing, in time
    /// linear in nV + nE and with every list allocated once at its exact size.
    /// \pre Every endpoint in `E` lies in [0, `_nV`).
    /// \throws debug_exception "capacity exceeded" when `_nV` exceeds the room `in` and `out` got
    /// at their first allocation; the old index is then left as it was.
    void edge_index();

    /// \brief The lowest index of an edge from s to t.
    /// \pre The index is built.
    /// \throws debug_exception "edge does not exist in the graph." when there is none (also when s
    /// is not a vertex). Costs the length of `out[s]`.
    int out_edge(int s, int t) const;
    /// \brief The same as `out_edge(s, t)`.
    int edge(int s, int t) const { return out_edge(s, t); }
    /// \brief The lowest index of an edge from t to s, found in `in[s]`.
    /// \pre The index is built.
    /// \throws debug_exception "edge does not exist in the graph." when there is none (also when s
    /// is not a vertex). Costs the length of `in[s]`.
    int in_edge(int s, int t) const;

    /// \brief A new owned 2 x nE table whose column e is (source, target) of edge e.
    dynamic::num_array<int, 2> get_E() const;

    /// \brief Colours the vertices so that no edge joins two vertices of one colour.
    ///
    /// Vertices are visited by decreasing `nns` (ties in increasing vertex order); each takes the
    /// highest-numbered colour that none of its coloured neighbours has, or opens a new colour.
    /// \pre The index is built and `coloring` holds at least nV() elements.
    /// \return The number of colours; `coloring[v]` is in [0, that number).
    int greedy_coloring(int_array& coloring) const;

    /// \brief Makes the record the nearest-neighbour grid of the box `sz` (D = 1, 2, 3).
    ///
    /// The vertex at multi-index i is `dynamic::LinIndex<D, ord>(sz).linindex(i)` (ord false:
    /// first index fastest; true: last index fastest). Edges are grouped by dimension, within a
    /// dimension ordered by their lower end in row-major order, and point towards the higher
    /// coordinate. The index is built.
    /// \pre The record is empty (freshly constructed).
    /// \throws debug_exception, the record left unchanged: "invalid size" when an extent is 0 or
    /// negative or the vertex or edge count does not fit an int; for a record that was used,
    /// "reallocation of fixed_array1 is not allowed" when `E` was allocated for fewer edges,
    /// "fixed_array1 capacity exceeded" when `E` holds edges, "capacity exceeded" when the index
    /// was allocated for fewer vertices.
    template <int D, bool ord>
    void create_grid(const kvec::intn<D>& sz);

    /// \brief Copies with the fixed-capacity rules of the arrays (a copy keeps each capacity).
    mgraph(const mgraph&) = default;
    /// \throws The fixed-capacity errors of the arrays when the target's room is too small.
    mgraph& operator=(const mgraph&) = default;

private:
    // Throws before anything changes when nV vertices do not fit the room of in and out.
    void check_index_room(int nV) const;
};

/// \brief Orders vertices by decreasing number of edge ends in G.
struct my_node_order {
    const mgraph& G;
    explicit my_node_order(const mgraph& g) : G(g) {}
    bool operator()(int u1, int u2) const { return G.nns(u1) > G.nns(u2); }
};

}  // namespace datastruct
