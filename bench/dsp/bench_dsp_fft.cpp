// The real FFT (forward, 32-bit, packed complex layout) beside kissfft's
// kiss_fftr at orders 7 to 15, with FFTW's own plans run bare as further
// columns (what the layout and copy passes cost): the plan FFTW_ESTIMATE
// picks by its rules, and the one FFTW_MEASURE picks by timing the
// candidates here, as a program that plans once at start would use. Each
// round times enough transforms for about 4 M samples; the sides run by
// turns, Rounds times each. Reported: nanoseconds per transform (median and
// minimum of each side) and ours to kissfft's (ratio_median, ratio_min), ours
// to bare FFTW's estimated plan (fftw_ratio_median, fftw_ratio_min) and to
// its measured one (fftw_measure_ratio_median, fftw_measure_ratio_min).
#include <benchmark/benchmark.h>

#include <kissfft/kiss_fftr.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include "audio/dsp/uDspFftReal2Complex.h"
#include "bench/reference/fftw_real.h"
#include "bench/reference/pd_reference.h"

using namespace tarvo::dsp;
using tarvo::bench::Median;
using tarvo::bench::Minimum;

namespace {

constexpr int Rounds = 7;

template <typename F> double NsPerCall(int Count, F&& Call) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < Count; ++i)
        Call();
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() / Count;
}

void BM_RealFft(benchmark::State& state) {
    const int order = int(state.range(0)), n = 1 << order;
    const int count = std::max(16, (1 << 22) / n);
    std::vector<float> input(static_cast<size_t>(n));
    uint32_t seed = 1;
    for (float& x : input) {
        seed = seed * 1664525u + 1013904223u;
        x = float(int32_t(seed)) * (1.0f / 2147483648.0f);
    }

    TFftReal2ComplexNativeFloat32 ours(order);
    ours.SetDataOrder(TFftDataOrder::doPackedComplex);
    std::vector<TComplex32> oursOut(static_cast<size_t>(n / 2 + 1));

    kiss_fftr_cfg kiss = kiss_fftr_alloc(n, 0, nullptr, nullptr);
    std::vector<kiss_fft_cpx> kissOut(static_cast<size_t>(n / 2 + 1));

    tarvo::bench::TFftwReal estimate(input, FFTW_ESTIMATE), measure(input, FFTW_MEASURE);

    std::vector<double> o, k, f, m;
    for (auto _ : state)
        for (int r = 0; r < Rounds; ++r) {
            o.push_back(NsPerCall(count, [&] {
                ours.PerformFFTPackedComplex(oursOut.data(), input.data());
                benchmark::DoNotOptimize(oursOut.data());
            }));
            k.push_back(NsPerCall(count, [&] {
                kiss_fftr(kiss, input.data(), kissOut.data());
                benchmark::DoNotOptimize(kissOut.data());
            }));
            f.push_back(NsPerCall(count, [&] {
                estimate.Execute();
                benchmark::DoNotOptimize(estimate.Out());
            }));
            m.push_back(NsPerCall(count, [&] {
                measure.Execute();
                benchmark::DoNotOptimize(measure.Out());
            }));
        }
    state.counters["ns_median"] = Median(o);
    state.counters["ns_min"] = Minimum(o);
    state.counters["kiss_median"] = Median(k);
    state.counters["kiss_min"] = Minimum(k);
    state.counters["fftw_median"] = Median(f);
    state.counters["fftw_min"] = Minimum(f);
    state.counters["ratio_median"] = Median(o) / Median(k);
    state.counters["ratio_min"] = Minimum(o) / Minimum(k);
    state.counters["fftw_ratio_median"] = Median(o) / Median(f);
    state.counters["fftw_ratio_min"] = Minimum(o) / Minimum(f);
    state.counters["fftw_measure_median"] = Median(m);
    state.counters["fftw_measure_ratio_median"] = Median(o) / Median(m);
    state.counters["fftw_measure_ratio_min"] = Minimum(o) / Minimum(m);

    kiss_fftr_free(kiss);
}
BENCHMARK(BM_RealFft)->Name("real_fft")->DenseRange(7, 15)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
