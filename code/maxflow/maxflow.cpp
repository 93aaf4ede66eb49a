// The flow network's solver: two search trees grown from the terminals, augmentation along the path where
// they meet, adoption of the orphans that saturated arcs cut off; re-solving from the trees of the previous
// solve with a change list; snapshots of the solver state.

#include "code/maxflow/graph.h"

#include <algorithm>
#include <climits>
#include <new>
#include <vector>

// Values of node::parent that are not arcs: a root hanging on its terminal, and an orphan.
#define TERMINAL_PARENT (reinterpret_cast<arc*>(1))
#define ORPHAN_PARENT (reinterpret_cast<arc*>(2))

namespace {
const int DIST_INFINITE = INT_MAX;
} // namespace

// ---------------------------------------------------------------------------------------------------------
// Active queues and the orphan list

template <typename ArcCap, typename TermCap, typename FlowSum>
inline void Graph<ArcCap, TermCap, FlowSum>::set_active(node* i) {
    if (!i->next) {
        if (queue_last[1])
            queue_last[1]->next = i;
        else
            queue_first[1] = i;
        queue_last[1] = i;
        i->next = i;
    }
}

template <typename ArcCap, typename TermCap, typename FlowSum>
inline typename Graph<ArcCap, TermCap, FlowSum>::node* Graph<ArcCap, TermCap, FlowSum>::next_active() {
    node* i;
    while (true) {
        if (!(i = queue_first[0])) {
            queue_first[0] = i = queue_first[1];
            queue_last[0] = queue_last[1];
            queue_first[1] = nullptr;
            queue_last[1] = nullptr;
            if (!i) return nullptr;
        }

        if (i->next == i)
            queue_first[0] = queue_last[0] = nullptr;
        else
            queue_first[0] = i->next;
        i->next = nullptr;

        // Nodes freed while they were queued stay in the queue; skip them here.
        if (i->parent) return i;
    }
}

template <typename ArcCap, typename TermCap, typename FlowSum>
inline void Graph<ArcCap, TermCap, FlowSum>::set_orphan_front(node* i) {
    i->parent = ORPHAN_PARENT;
    nodeptr* np = nodeptr_block->New();
    np->ptr = i;
    np->next = orphan_first;
    orphan_first = np;
}

template <typename ArcCap, typename TermCap, typename FlowSum>
inline void Graph<ArcCap, TermCap, FlowSum>::set_orphan_rear(node* i) {
    i->parent = ORPHAN_PARENT;
    nodeptr* np = nodeptr_block->New();
    np->ptr = i;
    if (orphan_last)
        orphan_last->next = np;
    else
        orphan_first = np;
    orphan_last = np;
    np->next = nullptr;
}

template <typename ArcCap, typename TermCap, typename FlowSum>
inline void Graph<ArcCap, TermCap, FlowSum>::add_to_changed_list(node* i) {
    if (changed_list && !i->is_in_changed_list) {
        int* ptr = changed_list->New(1);
        *ptr = (int)(i - nodes);
        i->is_in_changed_list = 1;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Initialisation

template <typename ArcCap, typename TermCap, typename FlowSum>
void Graph<ArcCap, TermCap, FlowSum>::maxflow_init() {
    queue_first[0] = queue_last[0] = nullptr;
    queue_first[1] = queue_last[1] = nullptr;
    orphan_first = nullptr;
    orphan_last = nullptr;

    TIME = 0;

    for (node* i = nodes; i < node_last; i++) {
        i->next = nullptr;
        i->is_marked = 0;
        i->is_in_changed_list = 0;
        i->is_saved = 0;
        i->TS = TIME;
        if (i->tr_cap > 0) {
            i->is_sink = 0;
            i->parent = TERMINAL_PARENT;
            set_active(i);
            i->DIST = 1;
        } else if (i->tr_cap < 0) {
            i->is_sink = 1;
            i->parent = TERMINAL_PARENT;
            set_active(i);
            i->DIST = 1;
        } else {
            i->parent = nullptr;
        }
    }
}

template <typename ArcCap, typename TermCap, typename FlowSum>
void Graph<ArcCap, TermCap, FlowSum>::mark_node(int _i) {
    node* i = nodes + _i;
    if (!i->next) {
        // Marked nodes wait in the queue being filled, in marking order.
        if (queue_last[1])
            queue_last[1]->next = i;
        else
            queue_first[1] = i;
        queue_last[1] = i;
        i->next = i;
    }
    i->is_marked = 1;
}

template <typename ArcCap, typename TermCap, typename FlowSum>
void Graph<ArcCap, TermCap, FlowSum>::maxflow_reuse_trees_init() {
    node* queue = queue_first[1];

    queue_first[0] = queue_last[0] = nullptr;
    queue_first[1] = queue_last[1] = nullptr;
    orphan_first = orphan_last = nullptr;

    advance_time();

    node* i_next;
    for (node* i = queue; i; i = i_next) {
        i_next = i->next;
        if (i_next == i) i_next = nullptr;

        i->next = nullptr;
        i->is_marked = 0;
        set_active(i);

        if (i->tr_cap == 0) {
            if (i->parent) set_orphan_rear(i);
            continue;
        }

        if (i->tr_cap > 0) {
            if (!i->parent || i->is_sink) {
                i->is_sink = 0;
                for (arc* a = i->first; a; a = a->next) {
                    node* j = a->head;
                    // Marked neighbours are dealt with when their own turn comes.
                    if (!j->is_marked) {
                        if (j->parent == a->sister) set_orphan_rear(j);
                        if (j->parent && j->is_sink && a->r_cap > 0) set_active(j);
                    }
                }
                add_to_changed_list(i);
            }
        } else {
            if (!i->parent || !i->is_sink) {
                i->is_sink = 1;
                for (arc* a = i->first; a; a = a->next) {
                    node* j = a->head;
                    if (!j->is_marked) {
                        if (j->parent == a->sister) set_orphan_rear(j);
                        if (j->parent && !j->is_sink && a->sister->r_cap > 0) set_active(j);
                    }
                }
                add_to_changed_list(i);
            }
        }
        i->parent = TERMINAL_PARENT;
        i->TS = TIME;
        i->DIST = 1;
    }

    process_orphan_list();
}

// ---------------------------------------------------------------------------------------------------------
// Augmentation and adoption

template <typename ArcCap, typename TermCap, typename FlowSum>
inline void Graph<ArcCap, TermCap, FlowSum>::augment(arc* middle_arc) {
    node* i;
    arc* a;
    TermCap bottleneck = middle_arc->r_cap;

    // Source side: the path runs from the tail of middle_arc up to the source root.
    for (i = middle_arc->sister->head;; i = a->head) {
        a = i->parent;
        if (a == TERMINAL_PARENT) break;
        if (bottleneck > a->sister->r_cap) bottleneck = a->sister->r_cap;
    }
    if (bottleneck > i->tr_cap) bottleneck = i->tr_cap;

    // Sink side: from the head of middle_arc down to the sink root.
    for (i = middle_arc->head;; i = a->head) {
        a = i->parent;
        if (a == TERMINAL_PARENT) break;
        if (bottleneck > a->r_cap) bottleneck = a->r_cap;
    }
    if (bottleneck > -i->tr_cap) bottleneck = -i->tr_cap;

    middle_arc->sister->r_cap += bottleneck;
    middle_arc->r_cap -= bottleneck;

    for (i = middle_arc->sister->head;; i = a->head) {
        a = i->parent;
        if (a == TERMINAL_PARENT) break;
        a->r_cap += bottleneck;
        a->sister->r_cap -= bottleneck;
        if (!a->sister->r_cap) set_orphan_front(i);
    }
    i->tr_cap -= bottleneck;
    if (!i->tr_cap) set_orphan_front(i);

    for (i = middle_arc->head;; i = a->head) {
        a = i->parent;
        if (a == TERMINAL_PARENT) break;
        a->sister->r_cap += bottleneck;
        a->r_cap -= bottleneck;
        if (!a->r_cap) set_orphan_front(i);
    }
    i->tr_cap += bottleneck;
    if (!i->tr_cap) set_orphan_front(i);

    flow += (FlowSum)bottleneck;
}

// The orphan i of the sink tree (SINK) or of the source tree looks for a new parent; the two trees differ
// only in the direction of the residual capacity that links a node to its parent.
template <typename ArcCap, typename TermCap, typename FlowSum>
template <bool SINK>
void Graph<ArcCap, TermCap, FlowSum>::process_orphan(node* i) {
    node* j;
    arc* a0;
    arc* a0_min = nullptr;
    arc* a;
    int d, d_min = DIST_INFINITE;
    // Kept in a register: the stores to the nodes' int fields would otherwise force a reload of TIME.
    const int time = TIME;

    // A new parent j must be a node of the same tree whose own path reaches the terminal, with residual
    // capacity on the arc between them in the tree's direction: j->i (a0's sister) in the source tree,
    // i->j (a0) in the sink tree. Among those the one closest to the terminal wins, the earliest in the
    // arc list on ties.
    for (a0 = i->first; a0; a0 = a0->next) {
        if (SINK ? a0->r_cap : a0->sister->r_cap) {
            j = a0->head;
            if ((bool)j->is_sink == SINK && (a = j->parent)) {
                d = 0;
                while (true) {
                    if (j->TS == time) {
                        d += j->DIST;
                        break;
                    }
                    a = j->parent;
                    d++;
                    if (a == TERMINAL_PARENT) {
                        j->TS = time;
                        j->DIST = 1;
                        break;
                    }
                    if (a == ORPHAN_PARENT) {
                        d = DIST_INFINITE;
                        break;
                    }
                    j = a->head;
                }
                if (d < DIST_INFINITE) {
                    if (d < d_min) {
                        a0_min = a0;
                        d_min = d;
                    }
                    // Cache the distances found along the path for the orphans still to come.
                    for (j = a0->head; j->TS != time; j = j->parent->head) {
                        j->TS = time;
                        j->DIST = d--;
                    }
                }
            }
        }
    }

    if ((i->parent = a0_min)) {
        i->TS = time;
        i->DIST = d_min + 1;
    } else {
        add_to_changed_list(i);

        for (a0 = i->first; a0; a0 = a0->next) {
            j = a0->head;
            if ((bool)j->is_sink == SINK && (a = j->parent)) {
                if (SINK ? a0->r_cap : a0->sister->r_cap) set_active(j);
                if (a != TERMINAL_PARENT && a != ORPHAN_PARENT && a->head == i) set_orphan_rear(j);
            }
        }
    }
}

template <typename ArcCap, typename TermCap, typename FlowSum>
void Graph<ArcCap, TermCap, FlowSum>::process_source_orphan(node* i) {
    process_orphan<false>(i);
}

template <typename ArcCap, typename TermCap, typename FlowSum>
void Graph<ArcCap, TermCap, FlowSum>::process_sink_orphan(node* i) {
    process_orphan<true>(i);
}

// Settles the orphans of the list in order, those appended while it runs included, until it is empty.
template <typename ArcCap, typename TermCap, typename FlowSum>
inline void Graph<ArcCap, TermCap, FlowSum>::process_orphan_list() {
    nodeptr* np;
    while ((np = orphan_first)) {
        orphan_poll.tick();
        orphan_first = np->next;
        node* i = np->ptr;
        nodeptr_block->Delete(np);
        if (!orphan_first) orphan_last = nullptr;
        if (i->is_sink)
            process_sink_orphan(i);
        else
            process_source_orphan(i);
    }
}

template <typename ArcCap, typename TermCap, typename FlowSum>
inline void Graph<ArcCap, TermCap, FlowSum>::adopt_orphans() {
    nodeptr* np;
    while ((np = orphan_first)) {
        // The head entry is detached from the rest; orphans found while it is processed are appended behind
        // it, so a whole subtree is settled before the next orphan of the augmentation.
        nodeptr* np_next = np->next;
        np->next = nullptr;
        process_orphan_list();
        orphan_first = np_next;
    }
}

// ---------------------------------------------------------------------------------------------------------
// The solve

template <typename ArcCap, typename TermCap, typename FlowSum>
FlowSum Graph<ArcCap, TermCap, FlowSum>::maxflow(bool reuse_trees, Block<int>* _changed_list) {
    if (!nodeptr_block) {
        nodeptr_block = new (std::nothrow) DBlock<nodeptr>(NODEPTR_BLOCK_SIZE, error_function);
        if (!nodeptr_block) graph_fail(error_function, "Not enough memory!");
    }

    changed_list = _changed_list;
    if (maxflow_iteration == 0 && reuse_trees)
        graph_fail(error_function, "reuse_trees cannot be used in the first call to maxflow()!");
    if (changed_list && !reuse_trees) graph_fail(error_function, "changed_list cannot be used without reuse_trees!");

    if (reuse_trees)
        maxflow_reuse_trees_init();
    else
        maxflow_init();

    node* i;
    node* j;
    node* current_node = nullptr;
    arc* a;
    debug::interrupt_poller poll;

    while (true) {
        poll.tick();
        if ((i = current_node)) {
            i->next = nullptr;
            if (!i->parent) i = nullptr;
        }
        if (!i) {
            if (!(i = next_active())) break;
        }

        // i's own stamp and distance cannot change during its scan (a self-loop never qualifies for
        // re-hanging), so they are read once.
        const int i_ts = i->TS, i_dist = i->DIST;
        if (!i->is_sink) {
            for (a = i->first; a; a = a->next) {
                if (a->r_cap) {
                    j = a->head;
                    if (!j->parent) {
                        j->is_sink = 0;
                        j->parent = a->sister;
                        j->TS = i_ts;
                        j->DIST = i_dist + 1;
                        set_active(j);
                        add_to_changed_list(j);
                    } else if (j->is_sink) {
                        break;
                    } else if (j->TS <= i_ts && j->DIST > i_dist) {
                        j->parent = a->sister;
                        j->TS = i_ts;
                        j->DIST = i_dist + 1;
                    }
                }
            }
        } else {
            for (a = i->first; a; a = a->next) {
                if (a->sister->r_cap) {
                    j = a->head;
                    if (!j->parent) {
                        j->is_sink = 1;
                        j->parent = a->sister;
                        j->TS = i_ts;
                        j->DIST = i_dist + 1;
                        set_active(j);
                        add_to_changed_list(j);
                    } else if (!j->is_sink) {
                        a = a->sister;
                        break;
                    } else if (j->TS <= i_ts && j->DIST > i_dist) {
                        j->parent = a->sister;
                        j->TS = i_ts;
                        j->DIST = i_dist + 1;
                    }
                }
            }
        }

        advance_time();

        if (a) {
            // i stays the current node: self-linked so that it is not queued again while it grows on.
            i->next = i;
            current_node = i;
            augment(a);
            adopt_orphans();
        } else {
            current_node = nullptr;
        }
    }

    if (!reuse_trees || (maxflow_iteration % 64) == 0) {
        delete nodeptr_block;
        nodeptr_block = nullptr;
    }

    // Past the int range the count goes on from 64, which keeps it non-zero (the test of a first call)
    // and keeps its remainder modulo 64 in step (INT_MAX is 63 modulo 64), so the pool is still released
    // on every 64th call.
    maxflow_iteration = maxflow_iteration == INT_MAX ? 64 : maxflow_iteration + 1;
    return flow;
}

// ---------------------------------------------------------------------------------------------------------
// The clock

// One tick of TIME. Before it would leave the int range the stamps are renumbered, which takes one sort
// of the stamps in use once in about 2^31 ticks.
template <typename ArcCap, typename TermCap, typename FlowSum>
inline void Graph<ArcCap, TermCap, FlowSum>::advance_time() {
    if (TIME == INT_MAX) renumber_stamps();
    TIME++;
}

// Replaces every stamp in use by its rank among them: TIME, the TS of every tree node (free nodes' stamps
// are never read; a node joining a tree gets a new one), the snapshot's TIME and the TS of its recorded
// tree nodes. Ranks keep equality and order, stamps above TIME left by a restore included, so every
// comparison of stamps (TS == TIME, TS <= TS) comes out as before, and the snapshot restores a state
// consistent with the renumbered graph. Called only between growth steps, when no orphan is waiting.
template <typename ArcCap, typename TermCap, typename FlowSum>
void Graph<ArcCap, TermCap, FlowSum>::renumber_stamps() {
    std::vector<int> stamps;
    try {
        stamps.reserve((std::size_t)node_num + gsave.nodes.size() + 2);
    } catch (const std::bad_alloc&) {
        graph_fail(error_function, "Not enough memory!");
    }
    stamps.push_back(TIME);
    stamps.push_back(gsave.TIME);
    for (const node* i = nodes; i < node_last; i++)
        if (i->parent) stamps.push_back(i->TS);
    for (int k = 0; k < (int)gsave.nodes.size(); k++)
        if (gsave.nodes[k].saved.parent) stamps.push_back(gsave.nodes[k].saved.TS);
    std::sort(stamps.begin(), stamps.end());
    stamps.erase(std::unique(stamps.begin(), stamps.end()), stamps.end());
    const auto rank = [&stamps](int ts) {
        return (int)(std::lower_bound(stamps.begin(), stamps.end(), ts) - stamps.begin());
    };
    for (node* i = nodes; i < node_last; i++)
        if (i->parent) i->TS = rank(i->TS);
    for (int k = 0; k < (int)gsave.nodes.size(); k++) {
        node& n = gsave.nodes[k].saved;
        if (n.parent) n.TS = rank(n.TS);
    }
    gsave.TIME = rank(gsave.TIME);
    TIME = rank(TIME);
}

// ---------------------------------------------------------------------------------------------------------
// Diagnostics

template <typename ArcCap, typename TermCap, typename FlowSum>
bool Graph<ArcCap, TermCap, FlowSum>::test_consistency(node* current_node) const {
    // Every node with a queue link must be reached by walking the queues and the current node.
    int linked = 0, walked = 0;
    for (const node* i = nodes; i < node_last; i++) {
        if (i->next || i == current_node) linked++;
    }
    for (int r = 0; r < 3; r++) {
        const node* i = (r == 2) ? current_node : queue_first[r];
        if (!i) continue;
        for (;; i = i->next) {
            walked++;
            if (walked > node_num + 1) return false;
            if (i->next == i) {
                if (r < 2 ? i != queue_last[r] : i != current_node) return false;
                break;
            }
            if (!i->next) return false;
        }
    }
    if (linked != walked) return false;

    for (const node* i = nodes; i < node_last; i++) {
        arc* p = i->parent;
        if (!p || p == ORPHAN_PARENT) {
        } else if (p == TERMINAL_PARENT) {
            if (i->is_sink ? !(i->tr_cap < 0) : !(i->tr_cap > 0)) return false;
        } else {
            // A tree arc carries residual capacity in the direction of the tree's terminal.
            if (i->is_sink ? !(p->r_cap > 0) : !(p->sister->r_cap > 0)) return false;
            if (p->head->is_sink != i->is_sink || !p->head->parent) return false;
        }

        // A tree node that is not waiting to grow has no residual arc to a node outside its tree.
        if (p && p != ORPHAN_PARENT && !i->next) {
            if (!i->is_sink) {
                if (i->tr_cap < 0) return false;
                for (arc* a = i->first; a; a = a->next) {
                    if (a->r_cap > 0 && !(a->head->parent && !a->head->is_sink)) return false;
                }
            } else {
                if (i->tr_cap > 0) return false;
                for (arc* a = i->first; a; a = a->next) {
                    if (a->sister->r_cap > 0 && !(a->head->parent && a->head->is_sink)) return false;
                }
            }
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Snapshots

template <typename ArcCap, typename TermCap, typename FlowSum>
void Graph<ArcCap, TermCap, FlowSum>::start_save() {
    gsave.nodes.clear();
    gsave.arcs.clear();
    gsave.flow = flow;
    gsave.queue_first[0] = queue_first[0];
    gsave.queue_first[1] = queue_first[1];
    gsave.queue_last[0] = queue_last[0];
    gsave.queue_last[1] = queue_last[1];
    gsave.TIME = TIME;
    gsave.started = true;
    gsave.nodes.reserve(1024);
    gsave.arcs.reserve(1024);
}

template <typename ArcCap, typename TermCap, typename FlowSum>
void Graph<ArcCap, TermCap, FlowSum>::stop_save() {
    gsave.started = false;
}

template <typename ArcCap, typename TermCap, typename FlowSum>
void Graph<ArcCap, TermCap, FlowSum>::save_node(node* x) {
    node_saved& e = gsave.nodes.push_back();
    e.dest = x;
    // Fields that are not recorded are never restored; they are cleared only to keep the copy defined.
    e.saved.first = nullptr;
    e.saved.is_in_changed_list = 0;
    e.saved.is_saved = 0;
    e.saved.next = x->next;
    e.saved.parent = x->parent;
    e.saved.tr_cap = x->tr_cap;
    e.saved.DIST = x->DIST;
    e.saved.TS = x->TS;
    e.saved.is_sink = x->is_sink;
    e.saved.is_marked = x->is_marked;
}

template <typename ArcCap, typename TermCap, typename FlowSum>
void Graph<ArcCap, TermCap, FlowSum>::save_arc(arc* x) {
    arc_saved& e = gsave.arcs.push_back();
    e.dest = x;
    e.saved.head = nullptr;
    e.saved.next = nullptr;
    e.saved.sister = nullptr;
    e.saved.is_saved = 0;
    e.saved.r_cap = x->r_cap;
}

template <typename ArcCap, typename TermCap, typename FlowSum>
void Graph<ArcCap, TermCap, FlowSum>::restore_node(node* dest, const node& s) {
    dest->next = s.next;
    dest->parent = s.parent;
    dest->tr_cap = s.tr_cap;
    dest->DIST = s.DIST;
    dest->TS = s.TS;
    dest->is_sink = s.is_sink;
    dest->is_marked = s.is_marked;
    dest->is_saved = 0;
}

template <typename ArcCap, typename TermCap, typename FlowSum>
void Graph<ArcCap, TermCap, FlowSum>::restore_arc(arc* dest, const arc& s) {
    dest->r_cap = s.r_cap;
    dest->is_saved = 0;
}

template <typename ArcCap, typename TermCap, typename FlowSum>
void Graph<ArcCap, TermCap, FlowSum>::restore_saved() {
    for (int k = 0; k < (int)gsave.nodes.size(); k++) restore_node(gsave.nodes[k].dest, gsave.nodes[k].saved);
    for (int k = 0; k < (int)gsave.arcs.size(); k++) restore_arc(gsave.arcs[k].dest, gsave.arcs[k].saved);
    flow = gsave.flow;
    queue_first[0] = gsave.queue_first[0];
    queue_first[1] = gsave.queue_first[1];
    queue_last[0] = gsave.queue_last[0];
    queue_last[1] = gsave.queue_last[1];
    TIME = gsave.TIME;
}

// ---------------------------------------------------------------------------------------------------------
// Instances: the members defined in this file, for the six networks of the system.

#define RUNGCUT_GRAPH_SOLVER_INSTANCE(A, T, F)                                                               \
    template F Graph<A, T, F>::maxflow(bool, Block<int>*);                                                 \
    template void Graph<A, T, F>::mark_node(int);                                                          \
    template void Graph<A, T, F>::start_save();                                                            \
    template void Graph<A, T, F>::stop_save();                                                             \
    template void Graph<A, T, F>::save_node(node*);                                                        \
    template void Graph<A, T, F>::save_arc(arc*);                                                          \
    template void Graph<A, T, F>::restore_node(node*, const node&);                                        \
    template void Graph<A, T, F>::restore_arc(arc*, const arc&);                                           \
    template void Graph<A, T, F>::restore_saved();                                                         \
    template bool Graph<A, T, F>::test_consistency(node*) const;                                           \
    template void Graph<A, T, F>::renumber_stamps();

RUNGCUT_GRAPH_SOLVER_INSTANCE(int, int, long long)
RUNGCUT_GRAPH_SOLVER_INSTANCE(int, long long, long long)
RUNGCUT_GRAPH_SOLVER_INSTANCE(int, int, int)
RUNGCUT_GRAPH_SOLVER_INSTANCE(short, int, int)
RUNGCUT_GRAPH_SOLVER_INSTANCE(float, float, float)
RUNGCUT_GRAPH_SOLVER_INSTANCE(double, double, double)
RUNGCUT_GRAPH_SOLVER_INSTANCE(long long, long long, long long)
