// The flow network's store: construction, growth of the node and arc arrays, building and reset.

#include "code/maxflow/graph.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

// Asks the kernel to back a large array with huge pages. Building a network of millions of arcs
// touches every page of fresh memory once; with 2 MB pages the page faults, which dominated building
// and releasing, become rare. Only the whole pages inside the block are advised; a refusal changes
// nothing but speed.
inline void advise_huge_pages(void* p, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    const std::size_t least = (std::size_t)4 << 20;
    if (bytes < least) return;
    const long ps = sysconf(_SC_PAGESIZE);
    const std::size_t page = ps > 0 ? (std::size_t)ps : 4096;
    std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(p) + page - 1) & ~(std::uintptr_t)(page - 1);
    std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(std::uintptr_t)(page - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)p;
    (void)bytes;
#endif
}

// Moves a pointer that pointed into a block by the distance the block moved. Integer arithmetic keeps the
// shift well defined although the old block no longer exists.
template <class T> inline T* shifted(T* p, std::uintptr_t delta) {
    return reinterpret_cast<T*>(reinterpret_cast<std::uintptr_t>(p) + delta);
}

} // namespace

template <typename ArcCap, typename TermCap, typename FlowSum>
Graph<ArcCap, TermCap, FlowSum>::Graph(int node_num_max, int edge_num_max, void (*err_function)(char*))
    : node_num(0), nodeptr_block(nullptr), error_function(err_function), flow(0), maxflow_iteration(0),
      changed_list(nullptr), orphan_first(nullptr), orphan_last(nullptr), TIME(0) {
    if (node_num_max < 16) node_num_max = 16;
    if (edge_num_max < 16) edge_num_max = 16;

    nodes = static_cast<node*>(std::malloc(sizeof(node) * (std::size_t)node_num_max));
    arcs = static_cast<arc*>(std::malloc(sizeof(arc) * 2 * (std::size_t)edge_num_max));
    if (!nodes || !arcs) {
        // An error function that throws unwinds past a half-built object: release what was obtained.
        std::free(nodes);
        std::free(arcs);
        nodes = nullptr;
        arcs = nullptr;
        graph_fail(error_function, "Not enough memory!");
    }
    advise_huge_pages(nodes, sizeof(node) * (std::size_t)node_num_max);
    advise_huge_pages(arcs, sizeof(arc) * 2 * (std::size_t)edge_num_max);

    node_last = nodes;
    node_max = nodes + node_num_max;
    arc_last = arcs;
    arc_max = arcs + 2 * (std::size_t)edge_num_max;

    queue_first[0] = queue_first[1] = nullptr;
    queue_last[0] = queue_last[1] = nullptr;

    gsave.started = false;
    gsave.flow = 0;
    gsave.queue_first[0] = gsave.queue_first[1] = nullptr;
    gsave.queue_last[0] = gsave.queue_last[1] = nullptr;
    gsave.TIME = 0;
}

template <typename ArcCap, typename TermCap, typename FlowSum> Graph<ArcCap, TermCap, FlowSum>::~Graph() {
    delete nodeptr_block;
    std::free(nodes);
    std::free(arcs);
}

template <typename ArcCap, typename TermCap, typename FlowSum>
void Graph<ArcCap, TermCap, FlowSum>::reset() {
    node_last = nodes;
    arc_last = arcs;
    node_num = 0;

    delete nodeptr_block;
    nodeptr_block = nullptr;

    // Marked nodes of the old graph must not be picked up by marks on the new one.
    queue_first[0] = queue_first[1] = nullptr;
    queue_last[0] = queue_last[1] = nullptr;

    maxflow_iteration = 0;
    flow = 0;
}

template <typename ArcCap, typename TermCap, typename FlowSum>
void Graph<ArcCap, TermCap, FlowSum>::reallocate_nodes(int num) {
    std::size_t node_num_max = (std::size_t)(node_max - nodes);
    node_num_max += node_num_max / 2;
    if (node_num_max < (std::size_t)node_num + (std::size_t)num) node_num_max = (std::size_t)node_num + num;

    // The old address is kept as a number: the block it names may be gone after realloc.
    std::uintptr_t old_base = reinterpret_cast<std::uintptr_t>(nodes);
    node* nodes_new = static_cast<node*>(std::realloc(nodes, sizeof(node) * node_num_max));
    if (!nodes_new) graph_fail(error_function, "Not enough memory!");
    advise_huge_pages(nodes_new, sizeof(node) * node_num_max);

    nodes = nodes_new;
    node_last = nodes + node_num;
    node_max = nodes + node_num_max;

    std::uintptr_t delta = reinterpret_cast<std::uintptr_t>(nodes_new) - old_base;
    if (delta) {
        for (arc* a = arcs; a < arc_last; a++) a->head = shifted(a->head, delta);
    }
}

template <typename ArcCap, typename TermCap, typename FlowSum>
void Graph<ArcCap, TermCap, FlowSum>::reallocate_arcs() {
    std::size_t arc_num_max = (std::size_t)(arc_max - arcs);
    std::size_t arc_num = (std::size_t)(arc_last - arcs);
    arc_num_max += arc_num_max / 2;
    // Arcs come in pairs: an even capacity always has room for one more pair.
    if (arc_num_max & 1) arc_num_max++;

    std::uintptr_t old_base = reinterpret_cast<std::uintptr_t>(arcs);
    arc* arcs_new = static_cast<arc*>(std::realloc(arcs, sizeof(arc) * arc_num_max));
    if (!arcs_new) graph_fail(error_function, "Not enough memory!");
    advise_huge_pages(arcs_new, sizeof(arc) * arc_num_max);

    arcs = arcs_new;
    arc_last = arcs + arc_num;
    arc_max = arcs + arc_num_max;

    std::uintptr_t delta = reinterpret_cast<std::uintptr_t>(arcs_new) - old_base;
    if (delta) {
        for (node* i = nodes; i < node_last; i++) {
            if (i->first) i->first = shifted(i->first, delta);
        }
        for (arc* a = arcs; a < arc_last; a++) {
            if (a->next) a->next = shifted(a->next, delta);
            a->sister = shifted(a->sister, delta);
        }
    }
}

template <typename ArcCap, typename TermCap, typename FlowSum>
int Graph<ArcCap, TermCap, FlowSum>::add_node(int num) {
    if (node_max - node_last < num) reallocate_nodes(num);

    node* i = node_last;
    if (num == 1) {
        i->first = nullptr;
        i->tr_cap = 0;
        i->is_marked = 0;
        i->is_in_changed_list = 0;
        // A node added after a solve is read by what_segment, mark_node and a re-using solve before any
        // plain solve sets its links: it starts free and unqueued.
        i->parent = nullptr;
        i->next = nullptr;
    } else {
        std::memset(static_cast<void*>(i), 0, (std::size_t)num * sizeof(node));
    }

    int first_id = node_num;
    node_num += num;
    node_last += num;
    return first_id;
}

template <typename ArcCap, typename TermCap, typename FlowSum>
void Graph<ArcCap, TermCap, FlowSum>::add_edge(int _i, int _j, ArcCap cap, ArcCap rev_cap) {
    if (arc_last == arc_max) reallocate_arcs();

    arc* a = arc_last++;
    arc* a_rev = arc_last++;
    node* i = nodes + _i;
    node* j = nodes + _j;

    a->sister = a_rev;
    a_rev->sister = a;
    a->next = i->first;
    i->first = a;
    a_rev->next = j->first;
    j->first = a_rev;
    a->head = j;
    a_rev->head = i;
    a->r_cap = cap;
    a_rev->r_cap = rev_cap;
    a->is_saved = 0;
    a_rev->is_saved = 0;
}

template class Graph<int, int, long long>;
template class Graph<int, long long, long long>;
template class Graph<int, int, int>;
template class Graph<short, int, int>;
template class Graph<float, float, float>;
template class Graph<double, double, double>;
template class Graph<long long, long long, long long>;
