#pragma once
// A flow network between two implicit terminals with a maximum-flow solver that keeps both search trees
// as breadth-first trees from their terminals and moves flow as excesses.
//
// Every node holds a distance label in its tree; the trees grow level by level, the sides taking turns.
// An augmentation pushes what the source side can supply through the arc joining the trees, and the sink
// side takes all of it: where a sink-tree arc saturates on the way to the sink, the rest stays at the node
// as excess, and the node is re-attached and drained later. Orphans are re-attached by their labels alone,
// lowest label first, each resuming its scan at its current arc; an orphan without a parent one level up
// is relabelled to one above its best neighbour. The solve works on a preflow: it ends when no node with
// excess can reach one with capacity to the sink, and the nodes that can still reach the sink are then
// exactly the sink tree.
//
// Storage is built in two passes: the caller announces every node's arc count, the engine allocates one
// contiguous arc array per node (all in one block) and add_edge writes each pair straight into place.
// A pair between consecutive nodes n-1 and n may instead be declared a chain link (add_chain): it takes
// no arc records, only its two residual capacities at node n, and is found by position.
//
// The solve may also run on several threads over one network: each thread keeps its queues and label
// buckets for a range of consecutive nodes and touches only those nodes' records and the arcs between
// them, so that no locks are needed. Blocks are solved on their own and merged (on one thread all at
// once, on several pairwise); the last solve covers the whole network, so the result is the maximum flow
// whatever the blocks were.

#include <cstddef>
#include <vector>

/// The flow network and its solver: int arc capacities, 64-bit terminal capacities, excesses and flow.
class BfsGraph {
public:
    /// An arc: the node it points to, its residual capacity in the low 31 bits of cap and, in the top
    /// bit, whether the reverse arc has residual capacity. 8 bytes, so that testing an arc in either
    /// direction reads one record; the reverse arc's index is kept in a separate array.
    struct arc {
        int head;
        unsigned cap;
    };

    /// \brief An empty network without nodes. err_function receives "Not enough memory!" when an array
    /// cannot be allocated; when it returns or is null the process ends with exit status 1.
    explicit BfsGraph(void (*err_function)(char*) = nullptr);

    /// \brief Releases every array, also after err_function threw during building.
    ~BfsGraph();

    BfsGraph(const BfsGraph&) = delete;
    BfsGraph& operator=(const BfsGraph&) = delete;

    /// \brief Starts a new network of n nodes without arcs and with zero terminal capacities. The arrays
    /// of the previous one are kept when they hold n nodes (and, at allocate, the arcs), so that a series
    /// of networks allocates only for the largest.
    /// The arrays are cleared on up to `threads` threads (their pages are first touched there).
    /// \pre n >= 0; threads >= 1. Cost: O(n). Failure: "Not enough memory!" through the error function.
    void reset(int n, int threads = 1);

    /// \brief Announces k more arcs at node i; an arc pair i-j counts one arc at i and one at j.
    /// \pre reset was called and allocate was not; the counts of every node add up to at most INT_MAX.
    void count_arcs(int i, int k = 1) { first[i + 1] += k; }
    /// \brief The announced counts as an array (node i's at [i]), for callers that count in bulk.
    /// \pre reset was called and allocate was not.
    int* arc_counts() { return first + 1; }

    /// \brief Allocates the arc arrays for the announced counts (one block) and prepares filling.
    /// The range starts are computed on up to `threads` threads.
    /// \pre Called once after the counts; threads >= 1. Cost: O(n). Failure: "Not enough memory!".
    void allocate(int threads = 1);

    /// \brief Writes the arc pair i->j with residual capacity cap and j->i with rev_cap into place.
    /// \pre allocate was called, both arcs were announced and not yet written; cap, rev_cap >= 0 and
    /// cap + rev_cap <= INT_MAX. i == j is allowed (the pair never carries flow). Cost: O(1).
    void add_edge(int i, int j, int cap, int rev_cap) {
        const int a = nd[i].fill++, b = nd[j].fill++;
        add_edge_at(i, a, j, b, cap, rev_cap);
    }

    /// \brief Writes the same arc pair as add_edge(i, j, cap, rev_cap) at given slots: i->j at arc a (one of
    /// node i's) and j->i at arc b (one of node j's). For callers that place every arc themselves, e.g. from
    /// several threads, each slot once; the fill counters of add_edge are left alone, so a network is
    /// filled by one of the two methods only.
    /// \pre allocate was called; first_arc(i) <= a < first_arc(i + 1), first_arc(j) <= b < first_arc(j + 1),
    /// a != b, neither written yet; the capacities as for add_edge. Cost: O(1).
    void add_edge_at(int i, int a, int j, int b, int cap, int rev_cap) {
        arcs[a].head = j;
        arcs[a].cap = pack(static_cast<unsigned>(cap), static_cast<unsigned>(rev_cap));
        arcs[b].head = i;
        arcs[b].cap = pack(static_cast<unsigned>(rev_cap), static_cast<unsigned>(cap));
        sister[a] = b;
        sister[b] = a;
    }

    /// \brief Joins node n-1 to node n by a chain link: the pair n-1 -> n with residual capacity cap and
    /// n -> n-1 with rev_cap, stored without arc records. The same cut as add_edge(n - 1, n, cap, rev_cap)
    /// with less memory and fewer arcs to scan.
    /// \pre allocate was called; 1 <= n < node count; at most one chain link per n; cap, rev_cap >= 0 and
    /// cap + rev_cap <= INT_MAX. Cost: O(1); the first call allocates the links (failure: "Not enough
    /// memory!").
    void add_chain(int n, int cap, int rev_cap);

    /// \brief Adds a source link of cap_source and a sink link of cap_sink to node i; the part common to
    /// both (and to the node's existing link) is counted as flow at once. Either may be negative.
    /// \pre i is a node; no solve has run since reset.
    void add_tweights(int i, long long cap_source, long long cap_sink) {
        const long long delta = ex[i];
        if (delta > 0)
            cap_source += delta;
        else
            cap_sink -= delta;
        flow += cap_sink < cap_source ? cap_sink : cap_source;
        ex[i] = cap_source - cap_sink;
    }

    /// \brief add_tweights(i, cap_source, cap_sink) but for the flow constant, which it returns instead of
    /// adding it: for callers that set the terminal capacities of disjoint nodes from several threads and
    /// then add the sum of the constants once with add_flow_constant.
    long long add_tweights_apart(int i, long long cap_source, long long cap_sink) {
        const long long delta = ex[i];
        if (delta > 0)
            cap_source += delta;
        else
            cap_sink -= delta;
        ex[i] = cap_source - cap_sink;
        return cap_sink < cap_source ? cap_sink : cap_source;
    }
    /// \brief Adds c to the flow constant (see add_tweights_apart).
    void add_flow_constant(long long c) { flow += c; }

    /// \brief Net terminal capacity of node i (source minus sink); after a solve, what is left of it
    /// (negative: residual capacity to the sink; positive: excess).
    long long get_trcap(int i) const { return ex[i]; }

    /// \brief Builds a whole network in the two passes: n nodes, arc pairs from[k] -> to[k] with
    /// capacities cap[k] and rev[k] for k < pairs, and net terminal capacities term[i] (positive from
    /// the source, negative to the sink; term may be null). Replaces the current network.
    /// \pre The arc capacities satisfy add_edge's conditions. Cost: O(n + pairs).
    void build(int n, int pairs, const int* from, const int* to, const int* cap, const int* rev,
               const long long* term);
    /// \brief The same with int terminal capacities.
    void build(int n, int pairs, const int* from, const int* to, const int* cap, const int* rev,
               const int* term);

    /// \brief Computes a maximum flow and returns the flow value: the terminal flow counted by
    /// add_tweights plus everything delivered to the sink. A second call on the unchanged network
    /// returns the same value.
    /// \pre Every announced arc was written. Cost: polynomial; the arrays are not reallocated.
    /// Failure: "Not enough memory!" when the label buckets cannot grow.
    long long maxflow();

    /// \brief The same maximum flow on up to `threads` threads, split as parallel::network_split decides
    /// for the network's arcs and the length of its first chain of linked nodes (with one block this is
    /// maxflow()), each block boundary moved down to the start of the chain it falls in. The flow value and
    /// the sink side are those of maxflow().
    /// \pre As maxflow(); threads >= 1. Failure: as maxflow(), and as the explicit form.
    long long maxflow(int threads);

    /// \brief The maximum flow of maxflow() on up to `threads` threads over the blocks of consecutive
    /// nodes bounds[b] .. bounds[b + 1] - 1 for b < blocks. Each block is solved on its own with the
    /// arcs and chain links to other blocks unused; then the blocks are merged, on one thread all at
    /// once, on several pairwise, the merges of a round in parallel; each merged part is solved on from
    /// its residual network, search trees and labels, the nodes at the enabled arcs queued for a new scan,
    /// until the last solve covers the whole network.
    /// The sink side is then read from the last sink tree, which a parallel pass certifies node by node
    /// (each node hangs on a node one level nearer a deficit by a link with residual capacity), extended
    /// by a search backwards from the nodes outside it with residual capacity into it; where the
    /// certificate fails, the whole sink side is searched from the deficits. Flow value and sink side do
    /// not depend on the threads or the blocks.
    /// \pre As maxflow(); threads >= 1, blocks >= 1, bounds[0] = 0 <= bounds[1] <= ... <= bounds[blocks]
    /// = node count. Memory: per block a label-bucket array and the list of its nodes with arcs to other
    /// blocks. The blocks and merges of a round are tasks of a parallel::task_pool: worker threads only
    /// compute, a failure in one (out of memory, an interrupt seen through the flag) stops the handing
    /// out of tasks, all are joined and the first failure is rethrown on the calling thread, which takes
    /// tasks too and polls for interrupts while it waits.
    long long maxflow(int threads, const int* bounds, int blocks);


    /// \brief After maxflow: whether node i can still reach the sink in the residual network. Every
    /// other node, also one connected to neither terminal, is on the source side.
    bool is_sink_side(int i) const { return label[i] < 0; }

    int get_node_num() const { return node_num; }
    /// \brief Number of arcs (two per pair).
    int get_arc_num() const { return arc_num; }
    /// \brief The arcs of node i are first_arc(i) .. first_arc(i + 1) - 1.
    int first_arc(int i) const { return first[i]; }
    /// \brief Every node's first arc, first_arc(0) .. first_arc(node count), as one array.
    /// \pre allocate was called.
    const int* arc_offsets() const { return first; }
    /// \brief Head and residual capacity of arc a.
    int get_head(int a) const { return arcs[a].head; }
    int get_rcap(int a) const { return static_cast<int>(arcs[a].cap & CAP_MASK); }
    /// \brief Index of the reverse arc of a.
    int get_sister(int a) const { return sister[a]; }
    /// \brief Whether node n is joined to n-1 by a chain link, and the link's residual capacities n-1 -> n
    /// (up) and n -> n-1 (down).
    bool has_chain(int n) const { return flags[n] & CHAIN_BELOW; }
    int get_chain_up(int n) const { return chain[n].up; }
    int get_chain_down(int n) const { return chain[n].down; }

    /// \brief Bytes held by the engine's own arrays (nodes, arcs, queues and label buckets).
    std::size_t memory_bytes() const;

private:
    static constexpr unsigned CAP_MASK = 0x7fffffffu;
    // Node flags: the two chain bits are set while building and kept by every solve.
    static constexpr unsigned char ORPHAN = 1;      // waits in an orphan bucket for a new parent
    static constexpr unsigned char QUEUED = 2;      // waits in a growth queue
    static constexpr unsigned char CHAIN_BELOW = 4; // joined to node - 1 by a chain link
    static constexpr unsigned char CHAIN_ABOVE = 8; // joined to node + 1 by a chain link

    // Residual capacities of the chain link between n-1 and n, kept at n.
    struct chain_pair {
        int up;   // n-1 -> n
        int down; // n -> n-1
    };

    static constexpr unsigned REV_FLAG = 0x80000000u;
    static unsigned pack(unsigned r, unsigned rev) { return r | (rev ? REV_FLAG : 0u); }
    int rc(int a) const { return static_cast<int>(arcs[a].cap & CAP_MASK); }
    bool rev_open(int a) const { return arcs[a].cap & REV_FLAG; }

    // A node's child list, current arc and queue links in one record, so that attaching, detaching and
    // queueing a node touch one cache line rather than one per field. Label, parent and flags stay in
    // arrays of their own: growth, adoption and augmentation read them for many neighbours or along
    // paths, and packed densely they share cache lines.
    struct node {
        int fill; // while filling, the next free arc; while solving, the current arc
        int first_child;
        int next_sib;
        int prev_sib;
        int qnext; // growth-queue link
        int onext; // orphan-bucket link
    };

    // Orphan buckets by label, one array per tree, owned by whoever holds them (freed by free_buckets).
    struct label_buckets {
        int* at[2] = {nullptr, nullptr};
        int cap[2] = {0, 0};
    };
    static void free_buckets(label_buckets& b);

    // The solver's state over the node range lo .. hi - 1 (R: a range that may be less than the whole
    // network, whose arcs and chain links leaving it are not used); defined in bfs_graph.cpp.
    template <bool R> class search;
    // One block or merged part of the parallel solve.
    struct part;

    // Node arrays (node_num entries; first has node_num + 1).
    int* first;    // start of each node's arc range; during counting first[i + 1] holds i's count
    long long* ex; // net terminal capacity plus inflow: > 0 excess, < 0 deficit
    int* label;    // distance label: > 0 source tree, < 0 sink tree (minus the label), 0 free
    int* parent;   // link from the node to its parent; NO_LINK for roots and free nodes
    unsigned char* flags;
    node* nd;

    arc* arcs;
    int* sister;
    chain_pair* chain; // node_num entries once a chain link exists

    label_buckets buckets; // those of the one-thread solve, kept from solve to solve

    int node_num, arc_num;
    int node_cap, arc_cap; // what the arrays hold
    long long flow;
    void (*error_function)(char*);

    void release();
    void* obtain(std::size_t bytes);
    // Total deficit (minus the negative excesses) of the nodes lo .. hi - 1.
    long long deficit(int lo, int hi) const;
    // After a parallel solve: makes the nodes with a negative label exactly those that can reach a
    // deficit in the residual network, on up to `threads` threads over the blocks' node ranges, and
    // returns the total deficit left.
    struct sink_check;
    void check_sink_tree(int lo, int hi, sink_check& c) const;
    void reverse_search(int tail);
    long long read_sink_side(int threads, const std::vector<part>& parts);
    void solve_block(part& p);
    template <bool R> void merge_parts(part* const* group, int n);
};
