#pragma once
// Flow networks shared by every solver of the benchmark, and the instance families that generate them.
//
// A network lists its arc pairs in the order the engine receives them (arc from -> to with capacity cap,
// its reverse with rev) and one net terminal capacity per node: a positive value is an arc from the
// source to the node, a negative value minus an arc from the node to the sink. Every family is
// deterministic from its seed.

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct Network {
    int n = 0;                           ///< nodes 0..n-1; the terminals are implicit
    std::vector<int> from, to, cap, rev; ///< arc pairs, in insertion order
    std::vector<int> term;               ///< net terminal capacity per node
    /// Per pair, 1 for a chain arc of a label-chain network (from a node to the next): the breadth-first
    /// engine stores those as chain links. Empty for the other families.
    std::vector<char> chain;

    int pairs() const { return static_cast<int>(from.size()); }
    void add_pair(int i, int j, int c, int r) {
        from.push_back(i);
        to.push_back(j);
        cap.push_back(c);
        rev.push_back(r);
    }
    /// Terminal arcs a peer has to create explicitly (one per node with a non-zero capacity).
    long long terminal_arcs() const;
    /// Sum of the source capacities: an upper bound of the flow.
    long long source_total() const;
};

/// A multi-label denoising problem in the reduction's input form (all int32, column-major).
struct LabelProblem {
    int K = 0, nV = 0;
    std::vector<int> E;  ///< 2 x nE vertex ids
    std::vector<int> f1; ///< K x nV
    std::vector<int> f2; ///< K x K x nE
    int nE() const { return static_cast<int>(E.size() / 2); }
};

/// Small deterministic generator (splitmix64), identical on every platform.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : s(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    /// Uniform integer in [lo, hi].
    int uniform(int lo, int hi) {
        return lo + static_cast<int>(next() % static_cast<std::uint64_t>(hi - lo + 1));
    }
    /// Uniform real in [0, 1).
    double real() { return (next() >> 11) * (1.0 / 9007199254740992.0); }
    /// Standard normal deviate (Box-Muller, one of the pair).
    double normal();

private:
    std::uint64_t s;
};

/// 2-D 4-connected grid of w x h nodes, random net terminal capacities of both signs, random independent
/// capacities in both directions of every pair.
Network make_rand(int w, int h, std::uint64_t seed);

/// 2-D 8-connected foreground/background segmentation of a synthetic noisy image: smooth intensity data
/// term, contrast-sensitive symmetric pairwise weights (diagonals divided by sqrt 2).
Network make_seg(int w, int h, std::uint64_t seed);

/// 3-D 6-connected binary segmentation of a synthetic noisy volume of n^3 voxels.
Network make_vol(int n, std::uint64_t seed);

/// 2-D 4-connected grid whose pairwise weights lie far above its weak, noisy data term: the minimum cut
/// is a long smooth boundary and augmenting paths grow long.
Network make_stress(int w, int h, std::uint64_t seed);

/// Image denoising with K labels on a w x h 4-connected grid: noisy piecewise-constant image, quadratic
/// data term, prior lambda*|a-b| (quadratic false) or lambda*(a-b)^2 (quadratic true).
LabelProblem make_denoise(int w, int h, int K, bool quadratic, std::uint64_t seed);

/// A multi-label problem in the compact form: one K x K table T for every edge, scaled per edge by w.
struct CompactProblem {
    int K = 0, nV = 0;
    std::vector<int> E;  ///< 2 x nE vertex ids
    std::vector<int> f1; ///< K x nV
    std::vector<int> T;  ///< K x K, T[a + K * b]
    std::vector<int> w;  ///< one weight per edge
    int nE() const { return static_cast<int>(E.size() / 2); }
};

/// Stereo-like matching on a w x h 4-connected grid with K disparities: a random texture (left image) and
/// its copy shifted by a disparity field of two planes, a tilted background and an elliptic foreground,
/// with noise (right image). Data term: the absolute intensity difference of left column x and right
/// column x - k, truncated at 20 and scaled by 4, the truncation value where x - k leaves the image.
/// Table |a - b|, contrast weights round(lambda * exp(-dI^2 / (2 sigma^2))) over the left image with
/// sigma = 10 (intensities 0..255); lambda 40 by default, larger for a more strongly regularised problem.
CompactProblem make_stereo(int w, int h, int K, std::uint64_t seed, double lambda = 40);

/// Total variation with a truncated data term on a w x h 4-connected grid: a piecewise-constant image of
/// K levels with Gaussian noise and 10 % outliers; data term min(8 (I - a)^2, 72), table |a - b|, every
/// weight 12.
CompactProblem make_tv_truncated(int w, int h, int K, std::uint64_t seed);

/// Two-label segmentation on a w x h 8-connected grid: the noisy two-class image of make_seg, data term
/// f1(1, v) = max(0, -d), f1(0, v) = max(0, d) for make_seg's terminal capacity d (label 1 the
/// foreground), Potts table [0 1; 1 0] and make_seg's contrast weights (lambda 60, diagonals divided by
/// sqrt 2; a weight may be 0).
CompactProblem make_binary_seg(int w, int h, std::uint64_t seed);

/// Two-label segmentation of an n^3 6-connected volume: a smooth foreground of 12 overlapping ellipsoids
/// (intensity 170, background 80) under Gaussian noise of deviation 60, so that thresholding the data
/// misclassifies about a fifth of the voxels; data term 20 per unit of Gaussian log-likelihood ratio, in
/// the two-label form of make_binary_seg; Potts table [0 1; 1 0], every weight 10: the prior, not the data
/// alone, decides the cut.
CompactProblem make_binary_blob(int n, std::uint64_t seed);

/// Energy of labelling x.
long long energy(const LabelProblem& p, const std::vector<int>& x);

} // namespace bench
