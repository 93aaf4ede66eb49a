// The breadth-first excess solver: building, tree growth, augmentation with excesses, adoption by labels.

#include "code/maxflow/bfs_graph.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "code/maxflow/block.h"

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
      arcs(nullptr), sister(nullptr), chain(nullptr), bucket{nullptr, nullptr},
      bucket_cap{0, 0}, omin{0, 0}, omax{0, 0}, qhead{-1, -1}, qtail{-1, -1}, top_label{0, 0}, node_num(0),
      arc_num(0), node_cap(0), arc_cap(0), flow(0), error_function(err_function) {}

BfsGraph::~BfsGraph() { release(); }

void BfsGraph::release() {
    void* all[] = {first, ex, label, parent, flags, nd, arcs, sister, chain, bucket[0], bucket[1]};
    for (void* p : all)
        std::free(p);
    first = label = parent = sister = nullptr;
    ex = nullptr;
    nd = nullptr;
    flags = nullptr;
    arcs = nullptr;
    chain = nullptr;
    bucket[0] = bucket[1] = nullptr;
    bucket_cap[0] = bucket_cap[1] = 0;
    node_num = arc_num = node_cap = arc_cap = 0;
    flow = 0;
}

void* BfsGraph::obtain(std::size_t bytes) {
    void* p = std::malloc(bytes ? bytes : 1);
    if (!p) graph_fail(error_function, "Not enough memory!");
    advise_huge_pages(p, bytes);
    return p;
}

void BfsGraph::reset(int n) {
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
    std::memset(first, 0, (N + 1) * sizeof(int));
    std::memset(ex, 0, N * sizeof(long long));
    std::memset(parent, 0, N * sizeof(int));
    std::memset(flags, 0, N);
    // Every page is touched here, while building, rather than by the first solve.
    std::memset(label, 0, N * sizeof(int));
    std::memset(static_cast<void*>(nd), 0, N * sizeof(node));
    node_num = n;
    arc_num = 0;
    flow = 0;
}

void BfsGraph::allocate() {
    // first[i + 1] holds node i's count: prefix sums turn the counts into range starts.
    long long total = 0;
    for (int i = 0; i < node_num; ++i) {
        const long long c = first[i + 1];
        first[i] = static_cast<int>(total);
        nd[i].fill = static_cast<int>(total);
        total += c;
    }
    first[node_num] = static_cast<int>(total);
    arc_num = static_cast<int>(total);
    if (total > arc_cap || !arcs) {
        std::free(arcs);
        std::free(sister);
        arcs = nullptr;
        sister = nullptr;
        arc_cap = 0;
        arcs = static_cast<arc*>(obtain(static_cast<std::size_t>(total) * sizeof(arc)));
        sister = static_cast<int*>(obtain(static_cast<std::size_t>(total) * sizeof(int)));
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
           static_cast<std::size_t>(bucket_cap[0] + bucket_cap[1]) * sizeof(int);
}

// ---------------------------------------------------------------------------------------------------------
// Queues, tree links and buckets

inline void BfsGraph::enqueue(int v) {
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

template <bool C> inline void BfsGraph::attach(int x, int l) {
    const int p = link_head<C>(x, l);
    parent[x] = l;
    const int c = nd[p].first_child;
    nd[x].prev_sib = -1;
    nd[x].next_sib = c;
    if (c >= 0) nd[c].prev_sib = x;
    nd[p].first_child = x;
}

template <bool C> inline void BfsGraph::detach(int x) {
    const int p = link_head<C>(x, parent[x]);
    const int prev = nd[x].prev_sib, next = nd[x].next_sib;
    if (prev >= 0)
        nd[prev].next_sib = next;
    else
        nd[p].first_child = next;
    if (next >= 0) nd[next].prev_sib = prev;
    parent[x] = NO_LINK;
}

void BfsGraph::grow_bucket(int t, int d) {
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

template <bool T> inline void BfsGraph::bucket_push(int x, int d) {
    if (d >= bucket_cap[T]) grow_bucket(T, d);
    nd[x].onext = bucket[T][d];
    bucket[T][d] = x;
    if (d < omin[T]) omin[T] = d;
    if (d > omax[T]) omax[T] = d;
}

template <bool C, bool T> inline void BfsGraph::make_orphan(int x) {
    if (parent[x] != NO_LINK) detach<C>(x);
    flags[x] |= ORPHAN;
    bucket_push<T>(x, dist<T>(x));
}

template <bool T> inline void BfsGraph::orphan_children(int x) {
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
template <bool C> void BfsGraph::drain(int x) {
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
template <bool C> void BfsGraph::augment(int u, int l) {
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

template <bool C, bool T> void BfsGraph::adopt() {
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
template <bool C, bool T> void BfsGraph::process_orphan(int x) {
    const unsigned char fx = flags[x] &= static_cast<unsigned char>(~ORPHAN);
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
        for (int a = nd[x].fill; a < end; ++a)
            if (fits(arcs[a].head) && tree_cap<T>(a)) {
                nd[x].fill = l = a;
                break;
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
        if (!in_tree<T>(y)) continue;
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
template <bool C, bool T> void BfsGraph::leave_tree(int x) {
    auto wake = [&](int y, int l) {
        const int ly = label[y];
        if (ly > 0 ? link_back<true>(x, l) != 0 : ly < 0 && link_rc<true>(x, l) > 0) enqueue(y);
    };
    const int end = first[x + 1];
    for (int a = first[x]; a < end; ++a) {
        const int y = arcs[a].head;
        if (y == x) continue;
        const int ly = label[y];
        if (ly > 0 ? rev_open(a) : ly < 0 && rc(a) > 0) enqueue(y);
    }
    if (C && (flags[x] & CHAIN_BELOW)) wake(x - 1, BELOW);
    if (C && (flags[x] & CHAIN_ABOVE)) wake(x + 1, ABOVE);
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
template <bool T> bool BfsGraph::grow_link(int v, int l) {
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
template <bool C, bool T> bool BfsGraph::grow(int v) {
    const int end = first[v + 1];
    for (int a = first[v]; a < end; ++a) {
        if (!in_tree<T>(v)) return false;
        const int w = arcs[a].head;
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
    const unsigned char fv = flags[v];
    if ((fv & CHAIN_BELOW) && !grow_link<T>(v, BELOW)) return false;
    if ((fv & CHAIN_ABOVE) && !grow_link<T>(v, ABOVE)) return false;
    return true;
}

// Before the search, each run of chain-linked nodes moves excess up its links to the deficits above it,
// as far as the links carry it: with large terminal capacities of both signs along a chain (costs that
// rise and fall from label to label), most of the flow then needs no search at all. Excess that would
// meet no deficit stays where it is. parent holds, per link, what the upward sweep sends across it.
void BfsGraph::push_up_chains() {
    for (int s = 0; s < node_num;) {
        int e = s;
        while (e + 1 < node_num && (flags[e + 1] & CHAIN_BELOW))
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

// The trees take turns, one level each: a pass ends with the node that was last in the queue when it
// began.
template <bool C> void BfsGraph::solve() {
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

long long BfsGraph::maxflow() {
    qhead[0] = qhead[1] = qtail[0] = qtail[1] = -1;
    omin[0] = omin[1] = INT_MAX;
    omax[0] = omax[1] = 0;
    top_label[0] = top_label[1] = 1;
    if (!bucket[0]) grow_bucket(0, BUCKETS_AT_START - 1);
    if (!bucket[1]) grow_bucket(1, BUCKETS_AT_START - 1);

    long long deficit_before = 0;
    for (int v = 0; v < node_num; ++v)
        if (ex[v] < 0) deficit_before -= ex[v];
    if (chain) push_up_chains();
    for (int v = 0; v < node_num; ++v) {
        flags[v] &= CHAIN_BELOW | CHAIN_ABOVE;
        parent[v] = NO_LINK;
        nd[v].first_child = -1;
        nd[v].fill = first[v];
        const long long e = ex[v];
        label[v] = e > 0 ? 1 : e < 0 ? -1 : 0;
        if (e) enqueue(v);
    }

    if (chain)
        solve<true>();
    else
        solve<false>();

    long long deficit_after = 0;
    for (int v = 0; v < node_num; ++v)
        if (ex[v] < 0) deficit_after -= ex[v];
    flow += deficit_before - deficit_after;
    return flow;
}
