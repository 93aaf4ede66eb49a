/*
 * Generates the benchmark's random instances: plain flow networks, label problems with one full
 * cost table per edge, and compact problems with one shared table plus a weight per edge. A
 * generator seeds its own random stream, draws an image or capacities, and derives terminal or
 * label costs and neighbour weights from them. Nodes are numbered row by row, and slice by slice
 * in volumes, and costs and edges both rely on that numbering. Since all draws come from one
 * stream, moving or adding a draw changes everything generated after it.
 */
#include "bench/flow/network.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace bench {

long long Network::terminal_arcs() const {
    long long k = 0;
    for (int t : term)
        k += t != 0;
    return k;
}

// The source arcs form a cut themselves, so this sum is an upper bound on the flow value.
long long Network::source_total() const {
    long long s = 0;
    for (int t : term)
        if (t > 0) s += t;
    return s;
}

// Box-Muller transform of two uniform draws. Zero is redrawn because its logarithm is infinite.
// The sine partner is discarded, so no state is kept between calls.
double Rng::normal() {
    double u = real();
    while (u <= 0)
        u = real();
    const double v = real();
    return std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * v);
}

namespace {

// The blob family: ellipsoids of the foreground, data scale (per unit of log-likelihood), Potts weight.
// At 160^3 the cut then puts about 9 % of the voxels in the foreground; its labelling differs from the
// true ellipsoids in 0.6 % of the voxels and from thresholding the data in about 22 %.
constexpr int BLOB_COUNT = 12, BLOB_WEIGHT = 10;
constexpr double BLOB_SCALE = 20.0;

// Clamping happens before rounding, so lround gets a value that fits an int. Halves round away
// from zero: 22.5 becomes 23.
int clamp_int(double x, int lo, int hi) {
    return static_cast<int>(std::lround(std::min<double>(hi, std::max<double>(lo, x))));
}

// A foreground made of a few random ellipsoids whose sizes scale with the extent, so that the length
// of the object boundaries grows with the side and not with the area.
struct Blobs {
    struct Blob {
        double c[3], r[3];
    };
    std::vector<Blob> blobs;

    // For an extent of 100, centres fall between 15 and 85 and radii between 6 and 20, so a blob
    // may reach past the border. Axes beyond dims get centre 0 and radius 1, which keeps the
    // division in inside() defined.
    Blobs(Rng& rng, int count, const int ext[3], int dims) {
        for (int k = 0; k < count; ++k) {
            Blob b;
            for (int d = 0; d < 3; ++d) {
                if (d < dims) {
                    b.c[d] = ext[d] * (0.15 + 0.7 * rng.real());
                    b.r[d] = ext[d] * (0.06 + 0.14 * rng.real());
                } else {
                    b.c[d] = 0;
                    b.r[d] = 1;
                }
            }
            blobs.push_back(b);
        }
    }
    // The foreground is the union of the blobs, so overlaps need no care. For a flat image the
    // caller passes z = 0.5, which adds 0.25 to the sum; the x and y terms may then reach 0.75 at
    // most.
    bool inside(double x, double y, double z) const {
        for (const Blob& b : blobs) {
            const double dx = (x - b.c[0]) / b.r[0], dy = (y - b.c[1]) / b.r[1], dz = (z - b.c[2]) / b.r[2];
            if (dx * dx + dy * dy + dz * dz <= 1) return true;
        }
        return false;
    }
};

// Noisy two-class intensity volume (a 2-D image when nz is 1): foreground around 170, background
// around 80 with a slow shading, Gaussian noise of deviation 30.
std::vector<double> two_class_image(Rng& rng, int nx, int ny, int nz, int blobs) {
    // The blobs are drawn before the noise. Pixels are stored with x running fastest, the order
    // contrast_beta and the generators index by.
    const int ext[3] = {nx, ny, nz};
    const Blobs fg(rng, blobs, ext, nz > 1 ? 3 : 2);
    std::vector<double> I(static_cast<size_t>(nx) * ny * nz);
    size_t p = 0;
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x, ++p) {
                const double shade = 20.0 * std::sin(3.0 * x / nx) * std::cos(2.0 * y / ny);
                // The shading belongs to the background branch only; the foreground stays at a
                // flat 170 before noise.
                const double base = fg.inside(x + 0.5, y + 0.5, z + 0.5) ? 170.0 : 80.0 + shade;
                I[p] = base + 30.0 * rng.normal();
            }
    return I;
}

// Segmentation data term for noise of deviation sigma: positive prefers the foreground (source side),
// scaled to `scale` per unit of log-likelihood.
int data_term(double I, double sigma = 30.0, double scale = 10.0) {
    // Difference of the squared distances to the two class means, each over twice the variance.
    // With the defaults, I = 170 gives 8100 / 1800 = 4.5 and so 45, I = 80 gives -45, and the
    // midpoint 125 gives 0.
    const double s2 = 2.0 * sigma * sigma;
    const double db = (I - 80.0) * (I - 80.0) / s2, df = (I - 170.0) * (I - 170.0) / s2;
    return clamp_int(scale * (db - df), -10000, 10000);
}

// Two-label costs of a terminal capacity d: label 1 (the foreground) costs what label 0 saves.
void binary_costs(int d, int* f) {
    // At most one of the two costs is nonzero: d = 45 gives {45, 0} and d = -45 gives {0, 45}.
    f[0] = std::max(0, d);
    f[1] = std::max(0, -d);
}

// Equal labels cost 0 and different ones 1; the strength of each edge is kept in the problem's
// weights.
std::vector<int> potts_table() { return {0, 1, 1, 0}; }

// Contrast-sensitive weight of a neighbour pair at distance dist.
int contrast_weight(double a, double b, double beta, double lambda, double dist) {
    // Equal intensities give the full lambda / dist, for example 60 / 1.414 rounded to 42 on a
    // diagonal. Strong contrast rounds down to 0, which callers must expect.
    const double d = a - b;
    return clamp_int(lambda * std::exp(-beta * d * d) / dist, 0, 1000000);
}

// beta = 1 / (2 <(I_p - I_q)^2>) over the axis-aligned neighbour pairs.
double contrast_beta(const std::vector<double>& I, int nx, int ny, int nz) {
    // The sum of squared differences and the pair count are gathered in one pass, looking only at
    // the next neighbour on each axis so that a pair counts once.
    double s = 0;
    long long k = 0;
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x) {
                const size_t p = (static_cast<size_t>(z) * ny + y) * nx + x;
                if (x + 1 < nx) s += (I[p] - I[p + 1]) * (I[p] - I[p + 1]), ++k;
                if (y + 1 < ny) s += (I[p] - I[p + nx]) * (I[p] - I[p + nx]), ++k;
                if (z + 1 < nz) {
                    const size_t q = p + static_cast<size_t>(nx) * ny;
                    s += (I[p] - I[q]) * (I[p] - I[q]), ++k;
                }
            }
    // This is 1 / (2 s / k). A pair whose squared difference equals the mean thus keeps exp(-0.5),
    // about 0.61, of lambda. An image without neighbour pairs gives 0.
    return k ? 0.5 * k / s : 0.0;
}

} // namespace

// Grid with 4 neighbours and no structure. The two directions of a pair get separate draws, so
// capacities are generally asymmetric and may be 0.
Network make_rand(int w, int h, std::uint64_t seed) {
    Rng rng(seed);
    Network g;
    g.n = w * h;
    g.term.resize(g.n);
    for (int& t : g.term)
        t = rng.uniform(-100, 100);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int p = y * w + x;
            if (x + 1 < w) g.add_pair(p, p + 1, rng.uniform(0, 50), rng.uniform(0, 50));
            if (y + 1 < h) g.add_pair(p, p + w, rng.uniform(0, 50), rng.uniform(0, 50));
        }
    return g;
}

// Segmentation network on a grid with 8 neighbours. Each pixel links only to its right, lower and
// two lower diagonal neighbours, so no pair is added twice.
Network make_seg(int w, int h, std::uint64_t seed) {
    Rng rng(seed);
    const std::vector<double> I = two_class_image(rng, w, h, 1, 6);
    const double beta = contrast_beta(I, w, h, 1), lambda = 60.0, diag = std::sqrt(2.0);
    Network g;
    g.n = w * h;
    g.term.resize(g.n);
    for (int p = 0; p < g.n; ++p)
        g.term[p] = data_term(I[p]);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int p = y * w + x;
            auto pair = [&](int q, double dist) {
                const int c = contrast_weight(I[p], I[q], beta, lambda, dist);
                // Pairs whose weight rounds to 0 are left out, so the number of pairs depends on
                // the image and not only on its size.
                if (c > 0) g.add_pair(p, q, c, c);
            };
            if (x + 1 < w) pair(p + 1, 1.0);
            if (y + 1 < h) pair(p + w, 1.0);
            if (x + 1 < w && y + 1 < h) pair(p + w + 1, diag);
            // Without the x > 0 test, p + w - 1 in the first column would be the last pixel of the
            // same row.
            if (x > 0 && y + 1 < h) pair(p + w - 1, diag);
        }
    return g;
}

// Volume counterpart of make_seg with 6 neighbours. The node count n * n * n is an int, which
// limits n to 1290.
Network make_vol(int n, std::uint64_t seed) {
    Rng rng(seed);
    const std::vector<double> I = two_class_image(rng, n, n, n, 8);
    const double beta = contrast_beta(I, n, n, n), lambda = 50.0;
    Network g;
    g.n = n * n * n;
    g.term.resize(g.n);
    for (int p = 0; p < g.n; ++p)
        g.term[p] = data_term(I[p]);
    // Index distance to the next row and to the next slice.
    const int sy = n, sz = n * n;
    for (int z = 0; z < n; ++z)
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const int p = z * sz + y * sy + x;
                auto pair = [&](int q) {
                    const int c = contrast_weight(I[p], I[q], beta, lambda, 1.0);
                    if (c > 0) g.add_pair(p, q, c, c);
                };
                if (x + 1 < n) pair(p + 1);
                if (y + 1 < n) pair(p + sy);
                if (z + 1 < n) pair(p + sz);
            }
    return g;
}

// Weak terminals against strong neighbour arcs. After the clamp a terminal is at most 20 in size,
// so one arc of capacity 450 can carry the supply of 22 nodes, and flow can travel far before a
// neighbour arc fills up.
Network make_stress(int w, int h, std::uint64_t seed) {
    Rng rng(seed);
    Network g;
    g.n = w * h;
    g.term.resize(g.n);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // A weak bias towards the source on the left, the sink on the right, drowned in noise.
            const double bias = 3.0 * std::cos(3.141592653589793 * (x + 0.5) / w);
            // The bias runs from about +3 in the first column to about -3 in the last, well below
            // the noise of up to 10 either way.
            g.term[y * w + x] = clamp_int(bias + rng.uniform(-10, 10), -20, 20);
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int p = y * w + x;
            if (x + 1 < w) {
                const int c = rng.uniform(450, 550);
                g.add_pair(p, p + 1, c, c);
            }
            if (y + 1 < h) {
                const int c = rng.uniform(450, 550);
                g.add_pair(p, p + w, c, c);
            }
        }
    return g;
}

// Image denoising with K ordered labels and either a linear or a quadratic smoothness cost. Every
// edge receives its own copy of the table, so f2 holds K * K * nE entries and grows quickly with
// K.
LabelProblem make_denoise(int w, int h, int K, bool quadratic, std::uint64_t seed) {
    Rng rng(seed);
    LabelProblem p;
    p.K = K;
    p.nV = w * h;
    // Piecewise-constant image: a background level and random rectangles of random levels.
    std::vector<int> level(p.nV, rng.uniform(0, K - 1));
    // Rectangles are clipped at the image border, and later ones paint over earlier ones.
    for (int r = 0; r < 12; ++r) {
        const int x0 = rng.uniform(0, w - 1), y0 = rng.uniform(0, h - 1);
        const int x1 = std::min(w, x0 + rng.uniform(w / 10, w / 3)),
                  y1 = std::min(h, y0 + rng.uniform(h / 10, h / 3));
        const int l = rng.uniform(0, K - 1);
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                level[y * w + x] = l;
    }
    // Noise grows with the number of labels. The data cost divides by sigma again, so a label one
    // deviation away from the observation costs 20 whatever K is.
    const double sigma = K / 6.0;
    p.f1.resize(static_cast<size_t>(K) * p.nV);
    for (int v = 0; v < p.nV; ++v) {
        // The observation is not clamped and may lie outside 0..K-1; the costs stay defined
        // because they use only the distance to it.
        const double z = level[v] + sigma * rng.normal();
        for (int k = 0; k < K; ++k) {
            const double d = (k - z) / sigma;
            p.f1[static_cast<size_t>(K) * v + k] = clamp_int(20.0 * d * d, 0, 100000);
        }
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int v = y * w + x;
            if (x + 1 < w) p.E.push_back(v), p.E.push_back(v + 1);
            if (y + 1 < h) p.E.push_back(v), p.E.push_back(v + w);
        }
    // The same table for every edge, scaled so that the prior matters against the data term.
    const int nE = p.nE();
    // Integer weights keep the tables exactly convex in |a-b|, hence submodular.
    const int lambda = std::max(1, quadratic ? clamp_int(40.0 / (sigma * sigma), 0, 10000)
                                             : clamp_int(30.0 / sigma, 0, 10000));
    // With K = 12, sigma is 2 and lambda is 10 for the quadratic table or 15 for the linear one.
    std::vector<int> T(static_cast<size_t>(K) * K);
    for (int a = 0; a < K; ++a)
        for (int b = 0; b < K; ++b) {
            const int d = std::abs(a - b);
            T[a + K * b] = lambda * (quadratic ? d * d : d);
        }
    p.f2.resize(T.size() * nE);
    // The tables lie one after another in edge order, the layout that energy() reads.
    for (int e = 0; e < nE; ++e)
        std::copy(T.begin(), T.end(), p.f2.begin() + T.size() * e);
    return p;
}

namespace {

// Appends two node numbers per edge. A 2 x 2 grid gives 0,1, 0,2, 1,3, 2,3.
void grid_edges(int w, int h, std::vector<int>& E) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int v = y * w + x;
            if (x + 1 < w) E.push_back(v), E.push_back(v + 1);
            if (y + 1 < h) E.push_back(v), E.push_back(v + w);
        }
}

std::vector<int> abs_table(int K) {
    std::vector<int> T(static_cast<size_t>(K) * K);
    for (int a = 0; a < K; ++a)
        for (int b = 0; b < K; ++b)
            T[a + K * b] = std::abs(a - b);
    return T;
}

} // namespace

// Synthetic stereo pair: a textured left image is shifted by a known disparity map to form the
// right one, and the label cost of a pixel is how badly the two match at that disparity.
// Smoothness is the absolute label difference, weighted per edge by lambda and the left image's
// contrast.
CompactProblem make_stereo(int w, int h, int K, std::uint64_t seed, double lambda) {
    Rng rng(seed);
    CompactProblem p;
    p.K = K;
    p.nV = w * h;
    // Texture: coarse noise on a lattice of 4 pixels, interpolated, plus fine noise.
    const int cw = w / 4 + 2, ch = h / 4 + 2;
    // The two spare columns and rows keep the interpolation in range: x0 + 1 is at most (w - 1) /
    // 4 + 1, which is below cw.
    std::vector<double> coarse(static_cast<size_t>(cw) * ch);
    for (double& c : coarse)
        c = rng.uniform(0, 255);
    std::vector<double> L(p.nV);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double fx = x / 4.0, fy = y / 4.0;
            const int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
            const double ax = fx - x0, ay = fy - y0;
            auto c = [&](int i, int j) { return coarse[static_cast<size_t>(j) * cw + i]; };
            const double v = (1 - ay) * ((1 - ax) * c(x0, y0) + ax * c(x0 + 1, y0)) +
                             ay * ((1 - ax) * c(x0, y0 + 1) + ax * c(x0 + 1, y0 + 1));
            L[static_cast<size_t>(y) * w + x] = std::min(255.0, std::max(0.0, 0.8 * v + rng.uniform(0, 50)));
        }
    // Disparities: a background plane rising with the row, a foreground ellipse leaning with the column.
    std::vector<int> d(p.nV);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double u = (x - 0.55 * w) / (0.3 * w), v = (y - 0.45 * h) / (0.25 * h);
            // The foreground lies at 0.65 K or more and the background at 0.45 K or less, so the
            // ellipse stands in front. For K = 32 the top row has disparity 5 and the ellipse's
            // centre 23.
            const double dd = u * u + v * v < 1 ? K * (0.8 - 0.15 * x / w) : K * (0.15 + 0.3 * y / h);
            d[static_cast<size_t>(y) * w + x] = clamp_int(dd, 0, K - 1);
        }
    // Right image: left pixel (x, y) lands at x - d; where nothing lands, fresh texture.
    std::vector<double> R(p.nV, -1);
    // When two left pixels land on the same spot, the one further right has the larger disparity
    // and is nearer. Scanning x upwards writes it last, so occlusion comes out right without
    // comparing depths; x = 10 with d = 2 and x = 20 with d = 12 both land at 8, and the second
    // stays.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t v = static_cast<size_t>(y) * w + x;
            const int xr = x - d[v];
            if (xr >= 0) R[static_cast<size_t>(y) * w + xr] = L[v];
        }
    // Left intensities are not negative, so a value below 0 can only mark a hole.
    for (double& r : R)
        r = r < 0 ? rng.uniform(0, 255) : std::min(255.0, std::max(0.0, r + 3 * rng.normal()));
    const int trunc = 20, scale = 4;
    p.f1.resize(static_cast<size_t>(K) * p.nV);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t v = static_cast<size_t>(y) * w + x;
            for (int k = 0; k < K; ++k) {
                // Truncation limits a pixel's cost to 4 * 20 = 80, so occluded pixels cannot
                // dominate. A disparity that points left of the right image gets that same maximum
                // and reads nothing.
                const int diff = x - k < 0 ? trunc
                                           : std::min(trunc, static_cast<int>(std::lround(std::fabs(
                                                                 L[v] - R[static_cast<size_t>(y) * w + x - k]))));
                p.f1[static_cast<size_t>(K) * v + k] = scale * diff;
            }
        }
    grid_edges(w, h, p.E);
    p.T = abs_table(K);
    const double sigma = 10;
    p.w.resize(p.nE());
    for (int e = 0; e < p.nE(); ++e) {
        // With lambda = 40, equal neighbours get weight 40, a difference of 10 gets 24, and strong
        // edges drop to 0. Edges of weight 0 stay in the list.
        const double dI = L[p.E[2 * e]] - L[p.E[2 * e + 1]];
        p.w[e] = static_cast<int>(std::lround(lambda * std::exp(-dI * dI / (2 * sigma * sigma))));
    }
    return p;
}

// Denoising with a truncated quadratic data cost, which is not convex in the label, and a
// total-variation smoothness cost with one weight for all edges.
CompactProblem make_tv_truncated(int w, int h, int K, std::uint64_t seed) {
    Rng rng(seed);
    CompactProblem p;
    p.K = K;
    p.nV = w * h;
    std::vector<int> level(p.nV, rng.uniform(0, K - 1));
    for (int r = 0; r < 16; ++r) {
        const int x0 = rng.uniform(0, w - 1), y0 = rng.uniform(0, h - 1);
        const int x1 = std::min(w, x0 + rng.uniform(w / 10, w / 3)),
                  y1 = std::min(h, y0 + rng.uniform(h / 10, h / 3));
        const int l = rng.uniform(0, K - 1);
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                level[y * w + x] = l;
    }
    p.f1.resize(static_cast<size_t>(K) * p.nV);
    for (int v = 0; v < p.nV; ++v) {
        // About one pixel in ten is an outlier whose observation is a random level unrelated to
        // the image.
        const double z = rng.uniform(0, 9) == 0 ? rng.uniform(0, K - 1) : level[v] + 1.0 * rng.normal();
        // The cost 8 (k - z)^2 reaches its cap of 72 at a distance of 3 levels, so an outlier
        // pulls no harder the further off it is.
        for (int k = 0; k < K; ++k)
            p.f1[static_cast<size_t>(K) * v + k] = std::min(72, clamp_int(8 * (k - z) * (k - z), 0, 100000));
    }
    grid_edges(w, h, p.E);
    p.T = abs_table(K);
    // An inner pixel two levels away from four equal neighbours pays 4 * 12 * 2 = 96, more than
    // the data cap of 72 could save.
    p.w.assign(p.nE(), 12);
    return p;
}

// Two-label form of make_seg: the same size and seed give the same image and data terms. Edges
// whose weight rounds to 0 are kept here, so the edge count follows from the size alone.
CompactProblem make_binary_seg(int w, int h, std::uint64_t seed) {
    Rng rng(seed);
    const std::vector<double> I = two_class_image(rng, w, h, 1, 6);
    const double beta = contrast_beta(I, w, h, 1), lambda = 60.0, diag = std::sqrt(2.0);
    CompactProblem p;
    p.K = 2;
    p.nV = w * h;
    p.f1.resize(2 * static_cast<size_t>(p.nV));
    for (int v = 0; v < p.nV; ++v)
        binary_costs(data_term(I[v]), &p.f1[2 * static_cast<size_t>(v)]);
    // Horizontal, vertical and both diagonal kinds of pairs; a 3 x 3 image has 6 + 6 + 8 = 20.
    const size_t nE = static_cast<size_t>(w - 1) * h + static_cast<size_t>(w) * (h - 1) +
                      2 * static_cast<size_t>(w - 1) * (h - 1);
    p.E.reserve(2 * nE);
    p.w.reserve(nE);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int v = y * w + x;
            auto pair = [&](int q, double dist) {
                p.E.push_back(v), p.E.push_back(q);
                p.w.push_back(contrast_weight(I[v], I[q], beta, lambda, dist));
            };
            if (x + 1 < w) pair(v + 1, 1.0);
            if (y + 1 < h) pair(v + w, 1.0);
            if (x + 1 < w && y + 1 < h) pair(v + w + 1, diag);
            if (x > 0 && y + 1 < h) pair(v + w - 1, diag);
        }
    p.T = potts_table();
    return p;
}

// Noisy volume with 6 neighbours and a constant Potts weight. The background has no shading,
// unlike the image of two_class_image.
CompactProblem make_binary_blob(int n, std::uint64_t seed) {
    Rng rng(seed);
    const int ext[3] = {n, n, n};
    const Blobs fg(rng, BLOB_COUNT, ext, 3);
    // The same deviation is used for the noise and the data term. The class means lie only 1.5
    // deviations apart, so single voxels are often misleading; an intensity of 170 gives 22.5,
    // rounded to 23.
    const double sigma = 60.0;
    CompactProblem p;
    p.K = 2;
    p.nV = n * n * n;
    p.f1.resize(2 * static_cast<size_t>(p.nV));
    // Voxel by voxel: the intensity is drawn and turned into costs at once, no volume of intensities.
    size_t v = 0;
    for (int z = 0; z < n; ++z)
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x, ++v) {
                const double I = (fg.inside(x + 0.5, y + 0.5, z + 0.5) ? 170.0 : 80.0) + sigma * rng.normal();
                binary_costs(data_term(I, sigma, BLOB_SCALE), &p.f1[2 * v]);
            }
    // Must equal the number of edges pushed below, because the weights are filled from it and not
    // edge by edge.
    const size_t nE = 3 * static_cast<size_t>(n) * n * (n - 1);
    p.E.reserve(2 * nE);
    const int sy = n, sz = n * n;
    for (int z = 0; z < n; ++z)
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const int q = z * sz + y * sy + x;
                if (x + 1 < n) p.E.push_back(q), p.E.push_back(q + 1);
                if (y + 1 < n) p.E.push_back(q), p.E.push_back(q + sy);
                if (z + 1 < n) p.E.push_back(q), p.E.push_back(q + sz);
            }
    p.T = potts_table();
    p.w.assign(nE, BLOB_WEIGHT);
    return p;
}

// Total cost of a labelling. x needs one label in 0..K-1 for each of the nV nodes; nothing is
// checked.
long long energy(const LabelProblem& p, const std::vector<int>& x) {
    long long s = 0;
    for (int v = 0; v < p.nV; ++v)
        s += p.f1[x[v] + static_cast<size_t>(p.K) * v];
    // The first end of the edge selects the fastest index of its table: with K = 3, edge 2 and
    // labels 1 and 2, the entry is 1 + 3 * (2 + 3 * 2) = 25.
    for (int e = 0; e < p.nE(); ++e)
        s += p.f2[x[p.E[2 * e]] + p.K * (x[p.E[2 * e + 1]] + static_cast<size_t>(p.K) * e)];
    return s;
}

} // namespace bench
