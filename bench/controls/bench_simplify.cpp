// Simplifying a recorded million-point curve (tolerance 0.02) beside a plain
// recursive simplification of the same points, by turns.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include "bench/reference/bench_stats.h"
#include "bench/reference/recursive_simplify.h"
#include "controls/base/uDouglasPeuckers.h"

using namespace tarvo;

namespace {

// The steady clock keeps adjustments of the system time out of the result, and f has returned
// before the second reading is taken.
template <class F> double UsOf(F&& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
}

void BM_SimplifyMillionPoints(benchmark::State& state) {
    const std::vector<TPointF> p = reference::RecordedCurve(1000000);
    // As long as the input, so the result fits even when no point is dropped; allocating it here
    // keeps that cost out of the timed call.
    std::vector<TPointF> out(p.size());
    int32_t kept = 0;
    tarvo::bench::InterleavedRatios(
        state, 7,
        [&] {
            // Both sides assign kept instead of adding to it, so the counter holds the point count
            // of one run, the last.
            return UsOf([&] { kept = SimplifyPolyline(p.data(), int32_t(p.size()), out.data(), 0.02f); });
        },
        [&] { return UsOf([&] { kept = int32_t(reference::RecursiveSimplify(p, 0.02f).size()); }); },
        "us_ours", "us_recursive");
    benchmark::DoNotOptimize(kept);
    state.counters["kept"] = kept;
}
BENCHMARK(BM_SimplifyMillionPoints)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
