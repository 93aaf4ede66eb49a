// The breadth-first excess solver: building, tree growth, augmentation with excesses, adoption by labels.

#include "code/maxflow/bfs_graph.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "code/debug/interrupt.h"
#include "code/maxflow/block.h"
#include "code/maxflow/task_pool.h"
#include "code/maxflow/thread_policy.h"

namespace {

// Asks the kernel to back a large array with huge pages: the solve reads node and arc records all over
// the arrays, and with 2 MB pages their translations stay cached. Only whole pages inside the block are
// advised; a refusal changes nothing but speed.
void advise_huge_pages(void* p, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (bytes < (std::size_t{4} << 20)) return;
    const long ps = sysconf(_SC_PAGESIZE);
    const std::uintptr_t page = ps > 0 ? static_cast<std::uintptr_t>(ps) : 4096;
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(p) + page - 1) & ~(page - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(page - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)p;
    (void)bytes;
#endif
}

const int BUCKETS_AT_START = 64;

} // namespace

BfsGraph::BfsGraph(void (*err_function)(char*))
    : first(nullptr), ex(nullptr), label(nullptr), parent(nullptr), flags(nullptr), nd(nullptr),
      arcs(nullptr), sister(nullptr), chain(nullptr), node_num(0), arc_num(0), node_cap(0), arc_cap(0),
      flow(0), error_function(err_function) {}

BfsGraph::~BfsGraph() { release(); }

void BfsGraph::release() {
    void* all[] = {first, ex, label, parent, flags, nd, arcs, sister, chain};
    for (void* p : all)
        std::free(p);
    first = label = parent = sister = nullptr;
    ex = nullptr;
    nd = nullptr;
    flags = nullptr;
    arcs = nullptr;
    chain = nullptr;
    free_buckets(buckets);
    node_num = arc_num = node_cap = arc_cap = 0;
    flow = 0;
}

void* BfsGraph::obtain(std::size_t bytes) {
    void* p = std::malloc(bytes ? bytes : 1);
    if (!p) graph_fail(error_function, "Not enough memory!");
    advise_huge_pages(p, bytes);
    return p;
}

void BfsGraph::reset(int n, int threads) {
    const std::size_t N = static_cast<std::size_t>(n);
    if (n > node_cap || !first) {
        release();
        // Each array is stored as soon as it exists, so that a failure further on releases it.
        first = static_cast<int*>(obtain((N + 1) * sizeof(int)));
        ex = static_cast<long long*>(obtain(N * sizeof(long long)));
        label = static_cast<int*>(obtain(N * sizeof(int)));
        parent = static_cast<int*>(obtain(N * sizeof(int)));
        flags = static_cast<unsigned char*>(obtain(N));
        nd = static_cast<node*>(obtain(N * sizeof(node)));
        node_cap = n;
    } else {
        // The chain links are allocated by the first add_chain of a network.
        std::free(chain);
        chain = nullptr;
    }
    // Every page is touched here, while building, rather than by the first solve: in ranges of nodes on
    // the threads.
    first[n] = 0;
    const int tasks = threads > 1 ? 4 * threads : 1;
    parallel::task_pool(threads).run(tasks, [&](int k, int) {
        const std::size_t lo = N * k / tasks, m = N * (k + 1) / tasks - lo;
        std::memset(first + lo, 0, m * sizeof(int));
        std::memset(ex + lo, 0, m * sizeof(long long));
        std::memset(parent + lo, 0, m * sizeof(int));
        std::memset(flags + lo, 0, m);
        std::memset(label + lo, 0, m * sizeof(int));
        std::memset(static_cast<void*>(nd + lo), 0, m * sizeof(node));
    });
    node_num = n;
    arc_num = 0;
    flow = 0;
}

void BfsGraph::allocate(int threads) {
    // first[i + 1] holds node i's count: prefix sums turn the counts into range starts, in ranges of nodes
    // on the threads (each range's total first, then each range from its offset). A range of nodes
    // i0 .. i1 - 1 reads and writes first[i0 + 1 .. i1] only: node i's count is replaced by the start of
    // node i + 1.
    const int tasks = threads > 1 ? 4 * threads : 1;
    std::vector<long long> offset(static_cast<std::size_t>(tasks) + 1, 0);
    auto lo = [&](int k) { return static_cast<int>(static_cast<long long>(node_num) * k / tasks); };
    parallel::task_pool pool(threads);
    if (tasks > 1)
        pool.run(tasks, [&](int k, int) {
            long long t = 0;
            for (int i = lo(k), i1 = lo(k + 1); i < i1; ++i)
                t += first[i + 1];
            offset[k + 1] = t;
        });
    for (int k = 0; k < tasks; ++k)
        offset[k + 1] += offset[k];
    int* const start = first;
    node* const fill = nd;
    pool.run(tasks, [&](int k, int) {
        long long t = offset[k];
        for (int i = lo(k), i1 = lo(k + 1); i < i1; ++i) {
            fill[i].fill = static_cast<int>(t);
            t += start[i + 1];
            start[i + 1] = static_cast<int>(t);
        }
        if (k == tasks - 1) offset[tasks] = t; // the total, also where the first pass did not run
    });
    first[0] = 0;
    first[node_num] = static_cast<int>(offset[tasks]);
    arc_num = static_cast<int>(offset[tasks]);
    if (offset[tasks] > arc_cap || !arcs) {
        std::free(arcs);
        std::free(sister);
        arcs = nullptr;
        sister = nullptr;
        arc_cap = 0;
        arcs = static_cast<arc*>(obtain(static_cast<std::size_t>(arc_num) * sizeof(arc)));
        sister = static_cast<int*>(obtain(static_cast<std::size_t>(arc_num) * sizeof(int)));
        arc_cap = arc_num;
    }
}

void BfsGraph::add_chain(int n, int cap, int rev_cap) {
    if (!chain) {
        const std::size_t bytes = static_cast<std::size_t>(node_num) * sizeof(chain_pair);
        chain = static_cast<chain_pair*>(obtain(bytes));
        std::memset(static_cast<void*>(chain), 0, bytes);
    }
    chain[n].up = cap;
    chain[n].down = rev_cap;
    flags[n] |= CHAIN_BELOW;
    flags[n - 1] |= CHAIN_ABOVE;
}

namespace {

template <class Term>
void build_network(BfsGraph& g, int n, int pairs, const int* from, const int* to, const int* cap,
                   const int* rev, const Term* term) {
    g.reset(n);
    for (int k = 0; k < pairs; ++k) {
        g.count_arcs(from[k]);
        g.count_arcs(to[k]);
    }
    g.allocate();
    for (int k = 0; k < pairs; ++k)
        g.add_edge(from[k], to[k], cap[k], rev[k]);
    if (term)
        for (int i = 0; i < n; ++i)
            if (term[i])
                g.add_tweights(i, term[i] > 0 ? term[i] : 0,
                               term[i] < 0 ? -static_cast<long long>(term[i]) : 0);
}

} // namespace

void BfsGraph::build(int n, int pairs, const int* from, const int* to, const int* cap, const int* rev,
                     const long long* term) {
    build_network(*this, n, pairs, from, to, cap, rev, term);
}

void BfsGraph::build(int n, int pairs, const int* from, const int* to, const int* cap, const int* rev,
                     const int* term) {
    build_network(*this, n, pairs, from, to, cap, rev, term);
}

std::size_t BfsGraph::memory_bytes() const {
    const std::size_t N = static_cast<std::size_t>(node_cap);
    return (first ? (N + 1) * sizeof(int) + N * (sizeof(long long) + 2 * sizeof(int) + 1 + sizeof(node)) : 0) +
           static_cast<std::size_t>(arc_cap) * (sizeof(arc) + sizeof(int)) +
           (chain ? N * sizeof(chain_pair) : 0) +
           static_cast<std::size_t>(buckets.cap[0] + buckets.cap[1]) * sizeof(int);
}

// ---------------------------------------------------------------------------------------------------------
// The solver over a node range

template <bool R> class BfsGraph::search {
public:
    // Takes the buckets from home for the solve and gives them back, grown, when it ends.
    search(BfsGraph& g, int lo, int hi, label_buckets& home)
        : top_label{1, 1}, first(g.first), ex(g.ex), label(g.label), parent(g.parent), flags(g.flags), nd(g.nd),
          arcs(g.arcs), sister(g.sister), chain(g.chain), bucket{home.at[0], home.at[1]},
          bucket_cap{home.cap[0], home.cap[1]}, omin{INT_MAX, INT_MAX}, omax{0, 0}, qhead{-1, -1},
          qtail{-1, -1}, lo(lo), hi(hi), span(static_cast<unsigned>(hi - lo)),
          error_function(g.error_function), home(home) {
        try {
            if (!bucket[0]) grow_bucket(0, BUCKETS_AT_START - 1);
            if (!bucket[1]) grow_bucket(1, BUCKETS_AT_START - 1);
        } catch (...) {
            give_back();
            throw;
        }
    }
    ~search() { give_back(); }
    search(const search&) = delete;
    search& operator=(const search&) = delete;

    // A fresh search of the range: the chain pass, then every node with excess or deficit a root.
    void start();
    // Queues v, a node of a tree, for a scan of its links.
    void enqueue(int v);
    // Grows, augments and adopts until no queued node is left.
    void run() {
        if (chain)
            solve<true>();
        else
            solve<false>();
    }
    // The highest label growth gave in each tree; a merged part starts from the higher one of its halves.
    int top_label[2];

private:
    static constexpr int NO_LINK = -1;
    // A link from a node x to a neighbour: an arc index (>= 0) or one of the two chain links. Parents
    // are stored as links; NO_LINK marks roots and free nodes.
    static constexpr int BELOW = -2; // the chain link to x - 1
    static constexpr int ABOVE = -3; // the chain link to x + 1
    static int opposite(int l) { return l == BELOW ? ABOVE : BELOW; }

    void give_back() {
        for (int t = 0; t < 2; ++t) {
            home.at[t] = bucket[t];
            home.cap[t] = bucket_cap[t];
        }
    }

    // Node y lies in the range; every other node belongs to another solve and is not read.
    bool inside(int y) const { return !R || static_cast<unsigned>(y - lo) < span; }
    // The flags of x without the chain links that leave the range.
    unsigned char links(int x) const {
        unsigned char f = flags[x];
        if (R) {
            if (x == lo) f &= static_cast<unsigned char>(~CHAIN_BELOW);
            if (x == hi - 1) f &= static_cast<unsigned char>(~CHAIN_ABOVE);
        }
        return f;
    }

    int rc(int a) const { return static_cast<int>(arcs[a].cap & CAP_MASK); }
    bool rev_open(int a) const { return arcs[a].cap & REV_FLAG; }
    // Moves c units of residual capacity from arc in to its reverse out, both flags kept.
    void shift(int in, int out, int c) {
        const unsigned ri = (arcs[in].cap & CAP_MASK) - static_cast<unsigned>(c);
        const unsigned ro = (arcs[out].cap & CAP_MASK) + static_cast<unsigned>(c);
        arcs[in].cap = pack(ri, ro);
        arcs[out].cap = pack(ro, ri);
    }

    // C: whether the network has chain links; without them every link is an arc and the solve is
    // compiled without the chain cases.
    template <bool C> int link_head(int x, int l) const {
        return !C || l >= 0 ? arcs[l].head : l == BELOW ? x - 1 : x + 1;
    }
    // Residual capacity of link l from x to its head, and from the head back to x.
    template <bool C> int link_rc(int x, int l) const {
        return !C || l >= 0 ? rc(l) : l == BELOW ? chain[x].down : chain[x + 1].up;
    }
    template <bool C> int link_back(int x, int l) const {
        return !C || l >= 0 ? rc(sister[l]) : l == BELOW ? chain[x].up : chain[x + 1].down;
    }
    // Moves c units of flow along link l from x to its head.
    template <bool C> void link_push(int x, int l, int c) {
        if (!C || l >= 0) {
            shift(l, sister[l], c);
        } else if (l == BELOW) {
            chain[x].down -= c;
            chain[x].up += c;
        } else {
            chain[x + 1].up -= c;
            chain[x + 1].down += c;
        }
    }

    template <bool T> bool in_tree(int v) const { return T ? label[v] < 0 : label[v] > 0; }
    template <bool T> int dist(int v) const { return T ? -label[v] : label[v]; }
    template <bool T> void set_dist(int v, int d) { label[v] = T ? -d : d; }
    // Whether arc a of node x has the residual capacity that lets x hang below a's head in tree T.
    template <bool T> bool tree_cap(int a) const { return T ? (arcs[a].cap & CAP_MASK) != 0 : rev_open(a); }
    // Whether y hangs below x.
    template <bool C> bool is_child(int y, int x) const {
        const int py = parent[y];
        return py >= 0 ? arcs[py].head == x : C && py != NO_LINK && link_head<C>(y, py) == x;
    }
    // Whether chain link l of x has the residual capacity that lets x hang below its other end in tree T.
    template <bool T> bool chain_tree_cap(int x, int l) const {
        return (T ? link_rc<true>(x, l) : link_back<true>(x, l)) != 0;
    }

    void push_up_chains();
    template <bool C> void solve();
    template <bool C, bool T> bool grow(int v);
    template <bool T> bool grow_link(int v, int l);

    template <bool C> void attach(int x, int l);
    template <bool C> void detach(int x);
    template <bool C, bool T> void make_orphan(int x);
    template <bool T> void bucket_push(int x, int d);
    void grow_bucket(int t, int d);

    template <bool C> void augment(int x, int l);
    template <bool C> void drain(int x);
    template <bool C, bool T> void adopt();
    template <bool C, bool T> void process_orphan(int x);
    template <bool C, bool T> void leave_tree(int x);
    template <bool T> void orphan_children(int x);

    int* const first;
    long long* const ex;
    int* const label;
    int* const parent;
    unsigned char* const flags;
    node* const nd;
    arc* const arcs;
    int* const sister;
    chain_pair* const chain;

    // Orphan buckets by label, one set per tree.
    int* bucket[2];
    int bucket_cap[2];
    int omin[2], omax[2];

    // Growth queues, one per tree.
    int qhead[2], qtail[2];

    const int lo, hi;
    const unsigned span;
    debug::interrupt_poller orphan_poll; // checks for an interrupt between orphans
    void (*const error_function)(char*);
    label_buckets& home;
};

void BfsGraph::free_buckets(label_buckets& b) {
    for (int t = 0; t < 2; ++t) {
        std::free(b.at[t]);
        b.at[t] = nullptr;
        b.cap[t] = 0;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Queues, tree links and buckets

template <bool R> inline void BfsGraph::search<R>::enqueue(int v) {
    if (flags[v] & QUEUED) return;
    flags[v] |= QUEUED;
    const int t = label[v] < 0;
    nd[v].qnext = -1;
    if (qtail[t] >= 0)
        nd[qtail[t]].qnext = v;
    else
        qhead[t] = v;
    qtail[t] = v;
}

template <bool R> template <bool C> inline void BfsGraph::search<R>::attach(int x, int l) {
    const int p = link_head<C>(x, l);
    parent[x] = l;
    const int c = nd[p].first_child;
    nd[x].prev_sib = -1;
    nd[x].next_sib = c;
    if (c >= 0) nd[c].prev_sib = x;
    nd[p].first_child = x;
}

template <bool R> template <bool C> inline void BfsGraph::search<R>::detach(int x) {
    const int p = link_head<C>(x, parent[x]);
    const int prev = nd[x].prev_sib, next = nd[x].next_sib;
    if (prev >= 0)
        nd[prev].next_sib = next;
    else
        nd[p].first_child = next;
    if (next >= 0) nd[next].prev_sib = prev;
    parent[x] = NO_LINK;
}

template <bool R> void BfsGraph::search<R>::grow_bucket(int t, int d) {
    int cap = bucket_cap[t] ? bucket_cap[t] : BUCKETS_AT_START;
    while (cap <= d)
        cap *= 2;
    int* b = static_cast<int*>(std::realloc(bucket[t], static_cast<std::size_t>(cap) * sizeof(int)));
    if (!b) graph_fail(error_function, "Not enough memory!");
    for (int k = bucket_cap[t]; k < cap; ++k)
        b[k] = -1;
    bucket[t] = b;
    bucket_cap[t] = cap;
}

template <bool R> template <bool T> inline void BfsGraph::search<R>::bucket_push(int x, int d) {
    if (d >= bucket_cap[T]) grow_bucket(T, d);
    nd[x].onext = bucket[T][d];
    bucket[T][d] = x;
    if (d < omin[T]) omin[T] = d;
    if (d > omax[T]) omax[T] = d;
}

template <bool R> template <bool C, bool T> inline void BfsGraph::search<R>::make_orphan(int x) {
    if (parent[x] != NO_LINK) detach<C>(x);
    flags[x] |= ORPHAN;
    bucket_push<T>(x, dist<T>(x));
}

template <bool R> template <bool T> inline void BfsGraph::search<R>::orphan_children(int x) {
    for (int c = nd[x].first_child; c >= 0;) {
        const int next = nd[c].next_sib;
        parent[c] = NO_LINK;
        flags[c] |= ORPHAN;
        bucket_push<T>(c, dist<T>(c));
        c = next;
    }
    nd[x].first_child = -1;
}

// ---------------------------------------------------------------------------------------------------------
// Augmentation

// Moves the excess of x, a node of the sink tree, along its tree path towards the root, as far as the
// tree arcs carry it. A tree arc that saturates makes its lower end an orphan, which keeps what could not
// pass; a root whose sink capacity is used up is an orphan too.
template <bool R> template <bool C> void BfsGraph::search<R>::drain(int x) {
    while (!(flags[x] & ORPHAN)) {
        const long long e = ex[x];
        const int pa = parent[x];
        if (pa == NO_LINK) {
            if (e >= 0) make_orphan<C, true>(x);
            return;
        }
        if (e <= 0) return;
        const int p = link_head<C>(x, pa);
        const int r = link_rc<C>(x, pa);
        const int c = e < r ? static_cast<int>(e) : r;
        link_push<C>(x, pa, c);
        ex[x] = e - c;
        ex[p] += c;
        if (r == c) make_orphan<C, true>(x);
        x = p;
    }
}

// Link l leads from u, a source-tree node, to a sink-tree node. The source side gives what its path and
// root can supply, exactly; the sink side takes it all into the head of l, and whatever its tree arcs
// cannot carry to the root stays behind as excess. Then the orphans of both trees are re-attached.
template <bool R> template <bool C> void BfsGraph::search<R>::augment(int u, int l) {
    const int v = link_head<C>(u, l);
    long long c = link_rc<C>(u, l);
    int x = u;
    for (int pa; (pa = parent[x]) != NO_LINK;) {
        int r;
        if (pa >= 0) {
            r = rc(sister[pa]);
            x = arcs[pa].head;
        } else {
            r = link_back<C>(x, pa);
            x = link_head<C>(x, pa);
        }
        if (r < c) c = r;
    }
    if (ex[x] < c) c = ex[x];
    const int d = static_cast<int>(c);
    link_push<C>(u, l, d);
    for (x = u;;) {
        const int pa = parent[x];
        if (pa == NO_LINK) break;
        int p, left;
        if (pa >= 0) {
            const int in = sister[pa];
            p = arcs[pa].head;
            shift(in, pa, d);
            left = rc(in);
        } else {
            p = link_head<C>(x, pa);
            link_push<C>(x, pa, -d);
            left = link_back<C>(x, pa);
        }
        if (!left) make_orphan<C, false>(x);
        x = p;
    }
    ex[x] -= d;
    if (!ex[x]) make_orphan<C, false>(x);
    ex[v] += d;
    drain<C>(v);
    adopt<C, false>();
    adopt<C, true>();
}

// ---------------------------------------------------------------------------------------------------------
// Adoption

template <bool R> template <bool C, bool T> void BfsGraph::search<R>::adopt() {
    while (omin[T] <= omax[T]) {
        const int d = omin[T];
        const int x = bucket[T][d];
        if (x < 0) {
            ++omin[T];
            continue;
        }
        bucket[T][d] = nd[x].onext;
        orphan_poll.tick();
        process_orphan<C, T>(x);
    }
    omin[T] = INT_MAX;
    omax[T] = 0;
}

// Every orphan with a lower label has been settled, so a node one level below x that is not an orphan
// hangs on a clean path to its root and can take x. The arcs are tried from the current one on, then the
// chain links.
template <bool R> template <bool C, bool T> void BfsGraph::search<R>::process_orphan(int x) {
    flags[x] &= static_cast<unsigned char>(~ORPHAN);
    const unsigned char fx = links(x);
    const long long e = ex[x];
    if (T ? e < 0 : e > 0) {
        // Terminal capacity of its own: x is a root, its subtree stays.
        parent[x] = NO_LINK;
        return;
    }
    // An excess in the sink tree moves on once the node hangs again; the source tree holds none.
    const bool wrong = T && e > 0;
    const int L = dist<T>(x);
    const int end = first[x + 1];
    if (L > 1) {
        const int want = T ? -(L - 1) : L - 1;
        auto fits = [&](int y) { return label[y] == want && !(flags[y] & ORPHAN); };
        int l = NO_LINK;
        for (int a = nd[x].fill; a < end; ++a) {
            const int y = arcs[a].head;
            if (inside(y) && fits(y) && tree_cap<T>(a)) {
                nd[x].fill = l = a;
                break;
            }
        }
        if (C && l == NO_LINK) {
            // Every arc is spent at this level: a chain parent leaves the current arc at the end.
            nd[x].fill = end;
            if ((fx & CHAIN_BELOW) && fits(x - 1) && chain_tree_cap<T>(x, BELOW))
                l = BELOW;
            else if ((fx & CHAIN_ABOVE) && fits(x + 1) && chain_tree_cap<T>(x, ABOVE))
                l = ABOVE;
        }
        if (l != NO_LINK) {
            attach<C>(x, l);
            if (wrong) drain<C>(x);
            return;
        }
    }
    // Relabel: the lowest neighbour of the tree that can feed x, children of x excluded.
    int m = INT_MAX, lm = NO_LINK;
    for (int a = first[x]; a < end; ++a) {
        const int y = arcs[a].head;
        if (!inside(y) || !in_tree<T>(y)) continue;
        const int dy = dist<T>(y);
        if (dy < m && tree_cap<T>(a) && y != x && !is_child<C>(y, x)) {
            m = dy;
            lm = a;
        }
    }
    for (int l = BELOW; C && l >= ABOVE; --l) {
        if (!(fx & (l == BELOW ? CHAIN_BELOW : CHAIN_ABOVE))) continue;
        const int y = link_head<true>(x, l);
        if (!in_tree<T>(y)) continue;
        const int dy = dist<T>(y);
        if (dy < m && chain_tree_cap<T>(x, l) && !is_child<C>(y, x)) {
            m = dy;
            lm = l;
        }
    }
    // A neighbour below L is settled: x hangs on it at once; a level that changes leaves the children of
    // x behind as orphans.
    if (lm != NO_LINK && m < L) {
        if (m + 1 != L) {
            orphan_children<T>(x);
            set_dist<T>(x, m + 1);
        }
        nd[x].fill = lm >= 0 ? lm : end;
        attach<C>(x, lm);
        if (wrong) drain<C>(x);
        return;
    }
    orphan_children<T>(x);
    if (lm == NO_LINK || m > top_label[T]) {
        leave_tree<C, T>(x);
        return;
    }
    // Requeued one above its best neighbour; at that level the scan starts over from the first arc.
    set_dist<T>(x, m + 1);
    nd[x].fill = first[x];
    flags[x] |= ORPHAN;
    bucket_push<T>(x, m + 1);
}

// x, without parent and children, leaves tree T: it becomes free, or a root of the other tree when it
// holds terminal capacity for it. Neighbours that could now grow into it, or meet it from the other
// tree, are queued for a scan.
template <bool R> template <bool C, bool T> void BfsGraph::search<R>::leave_tree(int x) {
    auto wake = [&](int y, int l) {
        const int ly = label[y];
        if (ly > 0 ? link_back<true>(x, l) != 0 : ly < 0 && link_rc<true>(x, l) > 0) enqueue(y);
    };
    const int end = first[x + 1];
    for (int a = first[x]; a < end; ++a) {
        const int y = arcs[a].head;
        if (y == x || !inside(y)) continue;
        const int ly = label[y];
        if (ly > 0 ? rev_open(a) : ly < 0 && rc(a) > 0) enqueue(y);
    }
    const unsigned char fx = links(x);
    if (C && (fx & CHAIN_BELOW)) wake(x - 1, BELOW);
    if (C && (fx & CHAIN_ABOVE)) wake(x + 1, ABOVE);
    const long long e = ex[x];
    parent[x] = NO_LINK;
    if (T ? e > 0 : e < 0) {
        set_dist<!T>(x, 1);
        nd[x].fill = first[x];
        enqueue(x);
    } else {
        label[x] = 0;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Growth and the solve

// Scans chain link l of v, a node of tree T, as grow scans an arc. Returns false when v left the tree.
template <bool R> template <bool T> bool BfsGraph::search<R>::grow_link(int v, int l) {
    const int w = link_head<true>(v, l);
    for (;;) {
        if (!in_tree<T>(v)) return false;
        const int lw = label[w];
        if (T ? lw < 0 : lw > 0) return true;
        if (!(T ? link_back<true>(v, l) : link_rc<true>(v, l))) return true;
        if (lw != 0) {
            // Tried again after each augmentation, as an arc is.
            if (T)
                augment<true>(w, opposite(l));
            else
                augment<true>(v, l);
            continue;
        }
        const int d = dist<T>(v) + 1;
        set_dist<T>(w, d);
        if (d > top_label[T]) top_label[T] = d;
        nd[w].fill = first[w];
        nd[w].first_child = -1;
        attach<true>(w, opposite(l));
        enqueue(w);
        return true;
    }
}

// Scans the links of v, a node of tree T: free neighbours it can reach join the tree one level below it,
// and every link into the other tree is augmented. Returns when the scan is complete or v left the tree.
template <bool R> template <bool C, bool T> bool BfsGraph::search<R>::grow(int v) {
    const int end = first[v + 1];
    for (int a = first[v]; a < end; ++a) {
        if (!in_tree<T>(v)) return false;
        const int w = arcs[a].head;
        if (!inside(w)) continue;
        const int lw = label[w];
        if (T ? lw < 0 : lw > 0) continue;
        if (!(T ? rev_open(a) : rc(a) != 0)) continue;
        const int s = sister[a];
        if (lw == 0) {
            const int d = dist<T>(v) + 1;
            set_dist<T>(w, d);
            if (d > top_label[T]) top_label[T] = d;
            nd[w].fill = first[w];
            nd[w].first_child = -1;
            attach<C>(w, s);
            enqueue(w);
        } else {
            // The arc is tried again: the source side may have given less than it carries.
            if (T)
                augment<C>(w, s);
            else
                augment<C>(v, a);
            --a;
        }
    }
    if (!C) return true;
    const unsigned char fv = links(v);
    if ((fv & CHAIN_BELOW) && !grow_link<T>(v, BELOW)) return false;
    if ((fv & CHAIN_ABOVE) && !grow_link<T>(v, ABOVE)) return false;
    return true;
}

// Before the search, each run of chain-linked nodes moves excess up its links to the deficits above it,
// as far as the links carry it: with large terminal capacities of both signs along a chain (costs that
// rise and fall from label to label), most of the flow then needs no search at all. Excess that would
// meet no deficit stays where it is. parent holds, per link, what the upward sweep sends across it.
template <bool R> void BfsGraph::search<R>::push_up_chains() {
    for (int s = lo; s < hi;) {
        int e = s;
        while (e + 1 < hi && (flags[e + 1] & CHAIN_BELOW))
            ++e;
        if (e > s) {
            long long carry = 0;
            for (int n = s; n <= e; ++n) {
                // A deficit takes what the carry holds; an excess joins it.
                carry += ex[n];
                if (carry < 0) carry = 0;
                if (n < e) {
                    const long long up = chain[n + 1].up;
                    if (carry > up) carry = up;
                    parent[n + 1] = static_cast<int>(carry);
                }
            }
            // What crosses a link and is never used above it stays below; what is used moves.
            long long unused = carry;
            for (int n = e; n > s; --n) {
                if (parent[n] < unused) unused = parent[n];
                const int f = static_cast<int>(parent[n] - unused);
                if (!f) continue;
                chain[n].up -= f;
                chain[n].down += f;
                ex[n - 1] -= f;
                ex[n] += f;
            }
        }
        s = e + 1;
    }
}

template <bool R> void BfsGraph::search<R>::start() {
    if (chain) push_up_chains();
    for (int v = lo; v < hi; ++v) {
        flags[v] &= CHAIN_BELOW | CHAIN_ABOVE;
        parent[v] = NO_LINK;
        nd[v].first_child = -1;
        nd[v].fill = first[v];
        const long long e = ex[v];
        label[v] = e > 0 ? 1 : e < 0 ? -1 : 0;
        if (e) enqueue(v);
    }
}

// The trees take turns, one level each: a pass ends with the node that was last in the queue when it
// began.
template <bool R> template <bool C> void BfsGraph::search<R>::solve() {
    debug::interrupt_poller poll;
    while (qhead[0] >= 0 || qhead[1] >= 0) {
        for (int t = 0; t < 2; ++t) {
            const int last = qtail[t];
            if (last < 0) continue;
            for (;;) {
                const int v = qhead[t];
                qhead[t] = nd[v].qnext;
                if (qhead[t] < 0) qtail[t] = -1;
                flags[v] &= static_cast<unsigned char>(~QUEUED);
                poll.tick();
                if (label[v] > 0)
                    grow<C, false>(v);
                else if (label[v] < 0)
                    grow<C, true>(v);
                if (v == last || qhead[t] < 0) break;
            }
        }
    }
}

long long BfsGraph::deficit(int lo, int hi) const {
    long long d = 0;
    for (int v = lo; v < hi; ++v)
        if (ex[v] < 0) d -= ex[v];
    return d;
}

long long BfsGraph::maxflow() {
    const long long before = deficit(0, node_num);
    {
        search<false> s(*this, 0, node_num, buckets);
        s.start();
        s.run();
    }
    flow += before - deficit(0, node_num);
    return flow;
}

// ---------------------------------------------------------------------------------------------------------
// The parallel solve

struct BfsGraph::part {
    int lo = 0, hi = 0;
    label_buckets buckets;
    std::vector<int> boundary; // the part's nodes with an arc or chain link to a node outside it
    int top[2] = {1, 1};       // the search's top labels when it last ended
    long long deficit = 0;     // of the block before its first solve
};


// A block's first solve, on its own: arcs and chain links to other blocks are left unused.
void BfsGraph::solve_block(part& p) {
    p.deficit = deficit(p.lo, p.hi);
    for (int v = p.lo; v < p.hi; ++v) {
        bool out = (v == p.lo && (flags[v] & CHAIN_BELOW)) || (v == p.hi - 1 && (flags[v] & CHAIN_ABOVE));
        for (int a = first[v]; !out && a < first[v + 1]; ++a)
            out = arcs[a].head < p.lo || arcs[a].head >= p.hi;
        if (out) p.boundary.push_back(v);
    }
    search<true> s(*this, p.lo, p.hi, p.buckets);
    s.start();
    s.run();
    p.top[0] = s.top_label[0];
    p.top[1] = s.top_label[1];
}

// Merges the n parts of group, neighbours in node order, into the first and solves on. Each part holds
// valid search trees and labels over its own arcs; only the arcs and chain links between them are new, so
// the tree nodes at their ends are queued for a scan, which grows the trees across them and augments where
// they meet.
template <bool R> void BfsGraph::merge_parts(part* const* group, int n) {
    part& a = *group[0];
    const int lo = a.lo, hi = group[n - 1]->hi;
    search<R> s(*this, lo, hi, a.buckets);
    for (int k = 0; k < n; ++k)
        for (int t = 0; t < 2; ++t)
            s.top_label[t] = std::max(s.top_label[t], group[k]->top[t]);
    std::vector<int> keep;
    for (int k = 0; k < n; ++k) {
        const int plo = group[k]->lo, phi = group[k]->hi;
        for (int x : group[k]->boundary) {
            bool across = false, out = false;
            auto see = [&](int y) {
                if (y < lo || y >= hi)
                    out = true;
                else if (y < plo || y >= phi)
                    across = true;
            };
            if (flags[x] & CHAIN_BELOW) see(x - 1);
            if (flags[x] & CHAIN_ABOVE) see(x + 1);
            for (int e = first[x + 1], l = first[x]; l < e; ++l)
                see(arcs[l].head);
            if (across && label[x] != 0) s.enqueue(x);
            if (out) keep.push_back(x);
        }
    }
    for (int k = 1; k < n; ++k)
        std::vector<int>().swap(group[k]->boundary);
    a.boundary.swap(keep);
    a.hi = hi;
    s.run();
    a.top[0] = s.top_label[0];
    a.top[1] = s.top_label[1];
}

// Extends the sink side (the nodes with a negative label) by a breadth-first search backwards from the
// `tail` nodes at the start of parent, which serves as its queue, along arcs and chain links with residual
// capacity towards the nodes already found.
void BfsGraph::reverse_search(int tail) {
    int* queue = parent;
    debug::interrupt_poller poll;
    auto reach = [&](int y) {
        label[y] = -1;
        queue[tail++] = y;
    };
    for (int h = 0; h < tail; ++h) {
        poll.tick();
        const int x = queue[h];
        for (int e = first[x + 1], a = first[x]; a < e; ++a) {
            const int y = arcs[a].head;
            if (label[y] >= 0 && rev_open(a)) reach(y);
        }
        if ((flags[x] & CHAIN_BELOW) && label[x - 1] >= 0 && chain[x].up) reach(x - 1);
        if ((flags[x] & CHAIN_ABOVE) && label[x + 1] >= 0 && chain[x + 1].down) reach(x + 1);
    }
}

// What one block's nodes show of the sink tree: whether one of them breaks the certificate, and those
// outside the tree with residual capacity into it.
struct BfsGraph::sink_check {
    bool broken = false;
    std::vector<int> into;
    long long deficit = 0; // of the block's nodes at the end
};

void BfsGraph::check_sink_tree(int lo, int hi, sink_check& c) const {
    c.deficit = deficit(lo, hi);
    for (int x = lo; x < hi; ++x) {
        const int lx = label[x];
        const unsigned char f = flags[x];
        if (lx < 0) {
            // A root holds a deficit; any other node hangs, by a link with residual capacity, on a node
            // of the tree one level nearer its root.
            if (ex[x] < 0) continue;
            const int pa = parent[x];
            bool ok;
            if (pa >= 0)
                ok = rc(pa) > 0 && label[arcs[pa].head] == lx + 1;
            else if (pa == -2)
                ok = (f & CHAIN_BELOW) && chain[x].down > 0 && label[x - 1] == lx + 1;
            else if (pa == -3)
                ok = (f & CHAIN_ABOVE) && chain[x + 1].up > 0 && label[x + 1] == lx + 1;
            else
                ok = false;
            if (!ok) c.broken = true;
            continue;
        }
        bool in = ex[x] < 0 || ((f & CHAIN_BELOW) && chain[x].down > 0 && label[x - 1] < 0) ||
                  ((f & CHAIN_ABOVE) && chain[x + 1].up > 0 && label[x + 1] < 0);
        for (int e = first[x + 1], a = first[x]; !in && a < e; ++a)
            in = rc(a) > 0 && label[arcs[a].head] < 0;
        if (in) c.into.push_back(x);
    }
}

long long BfsGraph::read_sink_side(int threads, const std::vector<part>& parts) {
    // Every node of the final sink tree reaches a deficit along its tree path, which the check certifies
    // node by node from the labels, parent links and residual capacities alone, whatever the merges left.
    // The nodes outside it that have residual capacity into it (or a deficit) then seed the search for the
    // rest of the sink side, usually none. Without the certificate the whole sink side is searched from
    // the deficits. Returns the total deficit left.
    const int blocks = static_cast<int>(parts.size());
    std::vector<sink_check> checks(parts.size());
    parallel::task_pool(threads).run(blocks, [&](int b, int) {
        const int hi = b + 1 < blocks ? parts[b + 1].lo : node_num;
        check_sink_tree(parts[b].lo, hi, checks[b]);
    });
    int tail = 0;
    if (std::any_of(checks.begin(), checks.end(), [](const sink_check& c) { return c.broken; })) {
        for (int v = 0; v < node_num; ++v) {
            label[v] = ex[v] < 0 ? -1 : 0;
            if (ex[v] < 0) parent[tail++] = v;
        }
    } else {
        for (const sink_check& c : checks)
            for (int x : c.into) {
                label[x] = -1;
                parent[tail++] = x;
            }
    }
    reverse_search(tail);
    long long d = 0;
    for (const sink_check& c : checks)
        d += c.deficit;
    return d;
}

long long BfsGraph::maxflow(int threads, const int* bounds, int blocks) {
    if (blocks <= 1) return maxflow();
    std::vector<part> parts(static_cast<std::size_t>(blocks));
    struct release_buckets {
        std::vector<part>& parts;
        ~release_buckets() {
            for (part& p : parts)
                free_buckets(p.buckets);
        }
    } release{parts};
    for (int b = 0; b < blocks; ++b) {
        parts[b].lo = bounds[b];
        parts[b].hi = bounds[b + 1];
    }
    parallel::task_pool pool(threads);
    pool.run(blocks, [&](int b, int) { solve_block(parts[b]); });
    std::vector<part*> live(static_cast<std::size_t>(blocks));
    for (int b = 0; b < blocks; ++b)
        live[b] = &parts[b];
    // On one thread every part merges in one search; on several, round after round part 2k absorbs part
    // 2k + 1 (at a stride that doubles). A merge that covers the whole network needs no range tests. One
    // merge of many parts relabels less than a chain of pairwise ones: on strongly weighted stereo
    // networks (K = 64) the merges carry under 1 % of the flow but most of the relabelling, and one merge
    // took 0.8x of the time of the pairwise rounds on one thread. On 8 threads, one merged group per
    // thread before the pairwise rounds gained as much there but lost up to 0.9x on weaker weights.
    if (threads == 1)
        merge_parts<false>(live.data(), blocks);
    else
        for (int stride = 1; stride < blocks; stride *= 2) {
            const int merges = (blocks - stride + 2 * stride - 1) / (2 * stride);
            pool.run(merges, [&](int k, int) {
                part* pair[2] = {live[2 * stride * k], live[2 * stride * k + stride]};
                if (pair[0]->lo == 0 && pair[1]->hi == node_num && 2 * stride >= blocks)
                    merge_parts<false>(pair, 2);
                else
                    merge_parts<true>(pair, 2);
            });
        }
    long long before = 0;
    for (const part& p : parts)
        before += p.deficit;
    flow += before - read_sink_side(threads, parts);
    return flow;
}

long long BfsGraph::maxflow(int threads) {
    // The first chain of linked nodes gives the chain length (a label-chain network's K - 1).
    int chain = 1;
    while (chain < node_num && (flags[chain] & CHAIN_BELOW))
        ++chain;
    const parallel::split sp = parallel::network_split(node_num, threads, chain, arc_num);
    const int blocks = sp.blocks;
    if (blocks <= 1) return maxflow();
    std::vector<int> bounds(static_cast<std::size_t>(blocks) + 1, node_num);
    bounds[0] = 0;
    for (int b = 1; b < blocks; ++b) {
        int x = static_cast<int>(static_cast<long long>(node_num) * b / blocks);
        while (x > bounds[b - 1] && (flags[x] & CHAIN_BELOW))
            --x;
        bounds[b] = x;
    }
    return maxflow(sp.threads, bounds.data(), blocks);
}
