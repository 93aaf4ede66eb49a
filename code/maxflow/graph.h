#pragma once
// The flow network: a directed graph between two implicit terminals, the source and the sink, with a
// maximum-flow solver of the two-search-tree augmenting-path kind, re-solving with re-used search trees
// and a change list, and snapshots of the solver state.
//
// Bodies live in graph.cpp (the store) and maxflow.cpp (the solver, re-use and snapshots), instantiated
// there for Graph<int,int,long long>, Graph<int,long long,long long>, Graph<int,int,int>,
// Graph<short,int,int>, Graph<float,float,float>, Graph<double,double,double> and
// Graph<long long,long long,long long>.

#include <cstddef>

#include "code/debug/interrupt.h"
#include "code/dynamic/grow_vector.h"
#include "code/maxflow/block.h"

/// Access to a network's private state for its tests; declared here, defined by the tests only.
template <class G> struct graph_probe;

/// Side of a node in the minimum cut.
enum termtype { SOURCE = 0, SINK = 1 };

/// The flow network and its solver. ArcCap is the type of arc residual capacities, TermCap that of
/// terminal capacities (and of an augmentation's bottleneck), FlowSum that of the accumulated flow.
/// Capacities are compared with 0 exactly, also in the floating-point instances; no operation checks
/// for overflow.
template <typename ArcCap, typename TermCap, typename FlowSum> class Graph {
public:
    struct arc;

    /// A node record. parent is none (free node), the value 1 (root hanging on its terminal), the value 2
    /// (orphan waiting for a new parent) or the arc leading from the node to its parent.
    struct node {
        arc* first;      ///< newest arc leaving the node; none when it has no arcs
        TermCap tr_cap;  ///< >0: residual capacity from the source; <0: minus that to the sink
        arc* parent;     ///< search-tree link
        node* next;      ///< active-queue link; none when not queued, itself at the end of a queue
        int DIST;        ///< distance to the terminal, valid when TS equals the graph's TIME
        int TS;          ///< time stamp of DIST
        unsigned is_sink : 1;            ///< in the sink tree (when parent is not none)
        unsigned is_marked : 1;          ///< waits for re-examination by a re-using solve
        unsigned is_in_changed_list : 1; ///< already recorded in the change list
        unsigned is_saved : 1;           ///< flag of the snapshot facility
    };

    /// An arc record; arcs come in pairs created together, each naming the other as sister.
    struct arc {
        node* head;   ///< the node the arc points to
        arc* next;    ///< next arc leaving the same tail node
        arc* sister;  ///< the reverse arc
        ArcCap r_cap; ///< residual capacity
        unsigned is_saved : 1; ///< flag of the snapshot facility
    };

    /// An entry of the orphan list.
    struct nodeptr {
        node* ptr;
        nodeptr* next;
    };

    /// A recorded node: the values at recording time and where they go back to.
    struct node_saved {
        node saved;
        node* dest;
    };

    /// A recorded arc: its residual capacity at recording time and where it goes back to.
    struct arc_saved {
        arc saved;
        arc* dest;
    };

    /// The snapshot record: the solver's global state at start_save and the recorded nodes and arcs.
    struct graph_save {
        bool started;
        dynamic::grow_vector<node_saved> nodes;
        dynamic::grow_vector<arc_saved> arcs;
        FlowSum flow;
        node* queue_first[2];
        node* queue_last[2];
        int TIME;
    };

    /// Items per block of the orphan-list pool.
    static const int NODEPTR_BLOCK_SIZE = 128;

    /// \brief An empty graph with room for node_num_max nodes and edge_num_max arc pairs (each at least 16).
    /// Failure: "Not enough memory!" through err_function (when set), then exit status 1.
    Graph(int node_num_max, int edge_num_max, void (*err_function)(char*) = nullptr);

    /// \brief Releases the node and arc arrays, the orphan-list pool and the snapshot lists.
    ~Graph();

    Graph(const Graph&) = delete;
    Graph& operator=(const Graph&) = delete;

    /// \brief Appends num nodes without arcs or terminal links; returns the identifier of the first.
    /// \pre num >= 1; no node is marked (between mark_node and the next maxflow) and no snapshot is to be
    /// restored, since growing the node array does not re-base queue links or snapshot entries.
    /// Cost: amortised constant per node. Failure: "Not enough memory!", then exit status 1.
    int add_node(int num = 1);

    /// \brief Appends the arc pair i->j with residual capacity cap and j->i with rev_cap, each put at the
    /// front of its tail's arc list.
    /// \pre i and j are node identifiers, cap >= 0, rev_cap >= 0; no maxflow with re-used trees follows
    /// before the next plain maxflow, since growing the arc array does not re-base parent links.
    /// Cost: amortised constant. Failure: "Not enough memory!", then exit status 1.
    void add_edge(int _i, int _j, ArcCap cap, ArcCap rev_cap);

    /// \brief Adds a source link of cap_source and a sink link of cap_sink to node i; the part common to
    /// both (and to the node's existing link) is counted as flow at once.
    /// \pre i is a node identifier. Either capacity may be negative.
    void add_tweights(int i, TermCap cap_source, TermCap cap_sink) {
        TermCap delta = nodes[i].tr_cap;
        if (delta > 0)
            cap_source += delta;
        else
            cap_sink -= delta;
        flow += (FlowSum)(cap_sink < cap_source ? cap_sink : cap_source);
        nodes[i].tr_cap = cap_source - cap_sink;
    }

    /// \brief Computes a maximum flow and returns the total flow of the graph (terminal flow counted by
    /// add_tweights plus everything pushed by this and earlier solves).
    /// With reuse_trees the solve continues from the search trees of the previous one, re-examining only
    /// the marked nodes; _changed_list, allowed only with reuse_trees, receives the identifiers of nodes
    /// whose tree membership may have changed (each at most once until remove_from_changed_list).
    /// \pre With reuse_trees: no arc was added since the last solve, and every node whose terminal capacity
    /// changed, and both ends of every arc whose residual capacity changed, were marked.
    /// Failure: "reuse_trees cannot be used in the first call to maxflow()!",
    /// "changed_list cannot be used without reuse_trees!", "Not enough memory!", each through the error
    /// function, then exit status 1.
    FlowSum maxflow(bool reuse_trees = false, Block<int>* _changed_list = nullptr);

    /// \brief After maxflow, the side of node i in the minimum cut: SINK for a node of the sink tree, SOURCE
    /// for a node of the source tree, default_segm for a node in neither tree.
    termtype what_segment(int i, termtype default_segm = SOURCE) const {
        const node& n = nodes[i];
        if (n.parent) return n.is_sink ? SINK : SOURCE;
        return default_segm;
    }

    /// \brief Empties the graph for re-use, keeping its arrays; releases the orphan-list pool.
    void reset();

    /// \brief The first arc of the arc array (creation order); a caller visits get_arc_num() arcs.
    arc* get_first_arc() { return arcs; }
    /// \brief The arc after a in the arc array; there is no end marker.
    arc* get_next_arc(arc* a) { return a + 1; }

    int get_node_num() const { return node_num; }
    /// \brief Number of nodes the node array holds before it grows.
    int get_node_capacity() const { return (int)(node_max - nodes); }
    /// \brief Number of arcs the arc array holds before it grows (always even).
    int get_arc_capacity() const { return (int)(arc_max - arcs); }
    /// \brief Number of arcs in use, two per add_edge.
    int get_arc_num() const { return (int)(arc_last - arcs); }

    /// \brief The record of node i, for the snapshot operations and for inspection.
    node* get_node(int i) { return nodes + i; }
    /// \brief The identifier of a node record of this graph.
    int get_node_id(const node* n) const { return (int)(n - nodes); }

    /// \brief Sets i to the tail and j to the head of arc a.
    void get_arc_ends(arc* a, int& i, int& j) const {
        i = (int)(a->sister->head - nodes);
        j = (int)(a->head - nodes);
    }

    TermCap get_trcap(int i) const { return nodes[i].tr_cap; }
    /// \brief Stores node i's terminal capacity; flow is unchanged and the node is not marked.
    void set_trcap(int i, TermCap trcap) { nodes[i].tr_cap = trcap; }

    ArcCap get_rcap(arc* a) const { return a->r_cap; }
    /// \brief Stores a's residual capacity; the sister, flow and the marks are unchanged.
    void set_rcap(arc* a, ArcCap rcap) { a->r_cap = rcap; }

    /// \brief Marks node _i for re-examination by the next maxflow with re-used trees; queues it once.
    void mark_node(int _i);

    /// \brief Lets node i be recorded in a change list again.
    void remove_from_changed_list(int i) { nodes[i].is_in_changed_list = 0; }

    /// \brief Starts a snapshot: discards earlier entries and records flow, the active queues and TIME.
    void start_save();
    /// \brief Ends recording; the entries are kept and can still be restored.
    void stop_save();
    /// \brief Records the current values of node x (all but first, is_in_changed_list, is_saved).
    void save_node(node* x);
    /// \brief Records the current residual capacity of arc x.
    void save_arc(arc* x);
    /// Hooks called by nothing; they record nothing.
    void save(node*) {}
    void save(node&) {}
    void save(arc*) {}
    void save(arc&) {}
    /// \brief Copies the recorded node fields of s into dest and clears dest's is_saved.
    void restore_node(node* dest, const node& s);
    /// \brief Copies the residual capacity of s into dest and clears dest's is_saved.
    void restore_arc(arc* dest, const arc& s);
    /// \brief Writes every recorded entry back in recording order, then flow, the active queues and TIME.
    /// \pre No node or arc was added since start_save.
    void restore_saved();

private:
    node* nodes;
    node* node_last;
    node* node_max;
    arc* arcs;
    arc* arc_last;
    arc* arc_max;

    int node_num;

    DBlock<nodeptr>* nodeptr_block;

    void (*error_function)(char*);

    FlowSum flow;

    int maxflow_iteration;

    Block<int>* changed_list;

    node* queue_first[2];
    node* queue_last[2];
    nodeptr* orphan_first;
    nodeptr* orphan_last;
    int TIME;
    debug::interrupt_poller orphan_poll; // checks for an interrupt between orphans

    graph_save gsave;

    void reallocate_nodes(int num);
    void reallocate_arcs();

    void set_active(node* i);
    node* next_active();
    void set_orphan_front(node* i);
    void set_orphan_rear(node* i);
    void add_to_changed_list(node* i);

    void maxflow_init();
    void maxflow_reuse_trees_init();
    void augment(arc* middle_arc);
    template <bool SINK> void process_orphan(node* i);
    void process_source_orphan(node* i);
    void process_sink_orphan(node* i);
    void process_orphan_list();
    void adopt_orphans();

    void advance_time();
    void renumber_stamps();

    /// Checks the search trees and queues; called by no operation, only by the tests (through
    /// graph_probe), so that a caller who breaks the marking contract gets trees that hang, never an abort.
    bool test_consistency(node* current_node) const;

    template <class G> friend struct graph_probe;
};
