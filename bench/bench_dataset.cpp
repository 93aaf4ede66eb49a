// Cost of reading a K x K x nE table through a column-major data-set view, per element, by multi-index
// and by three loose indices, against plain pointer arithmetic on the same memory. The reduction reads
// its cost tables this way in its inner loops, so the three figures should agree.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "code/data/dataset.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The second differences of every table, summed, as the reduction forms them.
template <class F> long long second_differences(int K, int nE, F f) {
    long long s = 0;
    for (int e = 0; e < nE; ++e)
        for (int i = 1; i < K; ++i)
            for (int j = 1; j < K; ++j) s += f(i, j, e) + f(i - 1, j - 1, e) - f(i - 1, j, e) - f(i, j - 1, e);
    return s;
}

}  // namespace

int main() {
    const int K = 16, nE = 20000, runs = 7;
    std::vector<int> data(std::size_t(K) * K * nE);
    for (std::size_t k = 0; k < data.size(); ++k) data[k] = int(k % 97) - 48;
    const dynamic::DataSet<int, 3> f2(kvec::intn<3>(K, K, nE), data.data());
    const int* raw = data.data();

    std::vector<double> t_raw, t_args, t_index;
    long long check[3] = {0, 0, 0};
    for (int r = 0; r < runs; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        check[0] = second_differences(K, nE, [=](int i, int j, int e) { return raw[i + K * (j + K * e)]; });
        t_raw.push_back(seconds_since(t0));
        t0 = std::chrono::steady_clock::now();
        check[1] = second_differences(K, nE, [&f2](int i, int j, int e) { return f2(i, j, e); });
        t_args.push_back(seconds_since(t0));
        t0 = std::chrono::steady_clock::now();
        check[2] = second_differences(K, nE, [&f2](int i, int j, int e) { return f2[kvec::intn<3>(i, j, e)]; });
        t_index.push_back(seconds_since(t0));
    }
    const double reads = 4.0 * (K - 1) * (K - 1) * nE;
    std::printf("%-22s %12s\n", "access", "ns/read");
    std::printf("%-22s %12.3f\n", "pointer arithmetic", 1e9 * median(t_raw) / reads);
    std::printf("%-22s %12.3f\n", "f2(i, j, e)", 1e9 * median(t_args) / reads);
    std::printf("%-22s %12.3f\n", "f2[intn<3>(i, j, e)]", 1e9 * median(t_index) / reads);
    if (check[0] != check[1] || check[0] != check[2]) {
        std::printf("results differ\n");
        return 1;
    }
    return 0;
}
