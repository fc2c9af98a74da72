#pragma once
// Median and minimum of the rounds a benchmark takes by turns.
#include <benchmark/benchmark.h>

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

// Seconds from A to B on the steady clock.
inline double Seconds(std::chrono::steady_clock::time_point A, std::chrono::steady_clock::time_point B) {
    return std::chrono::duration<double>(B - A).count();
}

// Microseconds per call of Step(i), over N calls.
template <class F> double UsPer(int N, F&& Step) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < N; ++i)
        Step(i);
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() / N;
}

// The rounds' figures as the benchmark's counters: our median and minimum
// microseconds, the reference's, and the ratios of the medians and minimums.
inline void ReportRounds(benchmark::State& State, const std::vector<double>& Ours,
                         const std::vector<double>& Ref) {
    const double om = Median(Ours), rm = Median(Ref);
    const double o0 = Minimum(Ours), r0 = Minimum(Ref);
    State.counters["us_median"] = om;
    State.counters["us_min"] = o0;
    State.counters["ref_median"] = rm;
    State.counters["ref_min"] = r0;
    State.counters["ratio_median"] = rm > 0 ? om / rm : 0;
    State.counters["ratio_min"] = r0 > 0 ? o0 / r0 : 0;
}

// Runs Ours and Ref by turns Rounds times (each returns its time of one
// round) and reports both medians under their keys and the median and minimum
// of the per-round ratios.
template <class FO, class FR>
void InterleavedRatios(benchmark::State& State, int Rounds, FO&& Ours, FR&& Ref, const char* AOursKey,
                       const char* ARefKey) {
    Ours();
    Ref();
    std::vector<double> ratios, oursUs, refUs;
    for (auto _ : State)
        for (int r = 0; r < Rounds; ++r) {
            const double o = Ours(), f = Ref();
            oursUs.push_back(o);
            refUs.push_back(f);
            ratios.push_back(o / f);
        }
    State.counters[AOursKey] = Median(oursUs);
    State.counters[ARefKey] = Median(refUs);
    State.counters["ratio_median"] = Median(ratios);
    State.counters["ratio_min"] = Minimum(ratios);
}

} // namespace tarvo::bench
