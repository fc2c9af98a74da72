// The Butterworth and formant kernels of the steep filter modules (64-sample
// blocks at 48 kHz, 10 s of audio a round) beside the same work in Pure Data
// in batch mode, by turns, Rounds times each side; reported as the median and
// the minimum of each side in microseconds per block and their ratios (ours
// to Pure Data's: ratio_median, ratio_min). Both start from white noise.
//   butterworth_order8  25 order-8 low passes at 10 kHz in series
//                         100 biquad~ with their sections' coefficients
//   formant             25 vowel filters (vowel A) in series, each output
//                       scaled by 1 / 21.5, its peak gain
//                         125 biquad~ (five resonators each)
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "audio/dsp/uDspButterworthFilter.h"
#include "audio/dsp/uDspFormantFilter.h"
#include "bench/dsp/dsp_bench_setup.h"
#include "bench/reference/pd_reference.h"

using namespace tarvo;
using namespace tarvo::dsp;

namespace {

constexpr int32_t Block = bench::DspBlock;
constexpr int Stages = 25;

std::string BiquadText(double fb1, double fb2, double b0, double b1, double b2) {
    char s[256];
    std::snprintf(s, sizeof s, "biquad~ %.9g %.9g %.9g %.9g %.9g", fb1, fb2, b0, b1, b2);
    return s;
}

// Microseconds per block of noise blocks run in place through Stage(filter,
// block) for every filter in turn.
template <class T, class S> double RunNoise(std::vector<T>& Filters, S&& Stage) {
    std::vector<float> block(Block);
    uint32_t seed = 12345;
    const auto t0 = std::chrono::steady_clock::now();
    for (int64_t b = 0; b < bench::DspBlocks; ++b) {
        bench::FillNoise(block, seed);
        for (T& f : Filters)
            Stage(f, block);
        benchmark::DoNotOptimize(block.data());
    }
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() /
           double(bench::DspBlocks);
}

bench::TPdResult RunPd(const std::vector<std::string>& Stages) {
    return bench::RunPdChain(
        "noise~", [&](int k) { return Stages[size_t(k - 1)]; }, int(Stages.size()),
        int(bench::DspSeconds * 1000));
}

void BM_Butterworth(benchmark::State& state) {
    std::vector<TuButterworthLP> filters(Stages);
    std::vector<std::string> pd;
    for (TuButterworthLP& f : filters) {
        f.SetSampleRate(bench::DspRate);
        f.SetFrequency(10000);
        f.SetOrder(8);
        const auto& c = f.Coefficients();
        for (int s = 0; s < 4; ++s)
            pd.push_back(BiquadText(c[size_t(4 * s + 2)], c[size_t(4 * s + 3)], c[size_t(4 * s)],
                                    c[size_t(4 * s + 1)], c[size_t(4 * s)]));
    }
    const auto stage = [](TuButterworthLP& f, std::vector<float>& block) {
        for (float& x : block)
            x = float(f.ProcessSample(x));
    };
    bench::CompareWithPd(
        state, bench::DspRounds, [&] { return RunNoise(filters, stage); }, [&] { return RunPd(pd); });
}

void BM_Formant(benchmark::State& state) {
    std::vector<TdspFormantFilter> filters(Stages);
    std::vector<std::string> pd;
    // Five resonators per stage, poles of radius 0.99 spread over 500 .. 4500 Hz.
    for (int k = 0; k < Stages; ++k)
        for (int s = 0; s < 5; ++s) {
            const double w = 2 * M_PI * (500 + 1000 * s) / bench::DspRate, r = 0.99;
            pd.push_back(BiquadText(2 * r * std::cos(w), -r * r, 0.01, 0, -0.01));
        }
    const auto stage = [](TdspFormantFilter& f, std::vector<float>& block) {
        f.process(block.data(), block.data(), Block, 0, 1e-10f);
        for (float& x : block)
            x *= 0.0464f; // the vowel A peak of 21.5 back to unity
    };
    bench::CompareWithPd(
        state, bench::DspRounds, [&] { return RunNoise(filters, stage); }, [&] { return RunPd(pd); });
}

BENCHMARK(BM_Butterworth)->Name("butterworth_order8")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Formant)->Name("formant")->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
