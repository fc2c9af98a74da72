#pragma once
// Median and minimum of the rounds a benchmark takes by turns.
#include <algorithm>
#include <chrono>
#include <vector>

namespace tarvo::bench {

inline double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t h = v.size() / 2;
    return v.size() % 2 ? v[h] : (v[h - 1] + v[h]) / 2;
}
inline double Minimum(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

// Microseconds per call of Step(i), over N calls.
template <class F> double UsPer(int N, F&& Step) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < N; ++i)
        Step(i);
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() / N;
}

} // namespace tarvo::bench
