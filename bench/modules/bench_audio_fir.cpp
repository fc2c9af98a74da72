// The "FIR" module (one channel, a hamming low pass at 100 Hz, the longest of
// its lengths: eight blocks of taps) run by the real patch processing after a
// 440 Hz sine, beside a plain direct-form loop over the same kernel and the
// same sine (each output the sum of the taps times the inputs before it, one
// tap after the other). 64-sample blocks (512 taps) and 128-sample blocks
// (1024 taps) at 48 kHz, 5 s a round, by turns, Rounds times each; reported:
// the median and minimum of each side's microseconds a block and of the
// per-round ratios (ratio_median, ratio_min), and the largest difference of
// the two outputs relative to their peak.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "audio/dsp/uDspSincFIR.h"
#include "bench/reference/bench_chain.h"
#include "bench/reference/bench_stats.h"
#include "controls/base/uControlMessages.h"
#include "controls/standard/uListbox.h"
#include "core/model/uGlobals.h"
#include "engine/patch/uPatch.h"
#include "modules/audio/pgAudioOperators.h"
#include "primitives/uBlockRoutines.h"

using namespace tarvo;

namespace {

constexpr int Rounds = 7;
constexpr double Rate = 48000;
constexpr double Seconds = 5;
constexpr int32_t Lengths = 8; // the longest choice of "fir length", in blocks

// y[n] = sum of h[k] x[n - k], k = 0 .. N - 1, over a history of the last
// N - 1 inputs kept before the block.
struct TDirectForm {
    explicit TDirectForm(std::vector<float> AKernel, int32_t ABlock)
        : H(std::move(AKernel)), Block(ABlock), Hist(H.size() - 1 + size_t(ABlock), 0.0f) {}
    void Run(const float* X, float* Y) {
        const size_t n = H.size();
        std::copy(X, X + Block, Hist.begin() + ptrdiff_t(n - 1));
        for (int32_t i = 0; i < Block; ++i) {
            const float* x = Hist.data() + (n - 1) + size_t(i);
            float acc = 0;
            for (size_t k = 0; k < n; ++k)
                acc += H[k] * x[-ptrdiff_t(k)];
            Y[i] = acc;
        }
        std::copy(Hist.end() - ptrdiff_t(n - 1), Hist.end(), Hist.begin());
    }
    std::vector<float> H;
    int32_t Block;
    std::vector<float> Hist;
};

void BM_FIR(benchmark::State& state) {
    const int32_t block = int32_t(state.range(0));
    const int64_t blocks = int64_t(Seconds * Rate / block);
    auto patch = bench::SinePatch(Rate, block, RegisterAudioOperatorModules);
    InitVector(false);
    TuModule* m = patch->AddModule(820, 0, 0, "", "", false, 1);
    patch->addConnexion(0, 0, TTout, 1, bench::Terminal(m, "in 1"), TTIn);
    auto* length = static_cast<TuListBox*>(m->TabFader(bench::Terminal(m, "fir length")).Control);
    length->setItemIndex(Lengths - 1);
    m->CallBack(m, MsgControl, length->CallBackID, 0);

    std::vector<float> h(size_t(Lengths * block));
    dsp::DesignLowPassFIR(h, dsp::TFIRWindowType::wtHamming, float(100 / Rate));
    TDirectForm direct(h, block);
    bench::TBenchPhasor sine;
    std::vector<float> x(static_cast<size_t>(block)), y(static_cast<size_t>(block));
    auto reference = [&] {
        sine.Run(x.data(), block, Rate);
        direct.Run(x.data(), y.data());
        benchmark::DoNotOptimize(y.data());
    };

    // Both sides compute the same output from the same start.
    {
        const TEVT& out = *m->TabFader(bench::Terminal(m, "out 1")).Control->EVT;
        double worst = 0, peak = 0;
        for (int k = 0; k < 200; ++k) {
            patch->Process(false);
            reference();
            for (int32_t i = 0; i < block && i < out.Flen; ++i) {
                peak = std::max(peak, double(std::fabs(y[size_t(i)])));
                worst = std::max(worst, double(std::fabs(out.Pvalue[i] - y[size_t(i)])));
            }
        }
        state.counters["taps"] = double(h.size());
        state.counters["max_difference_of_peak"] = peak > 0 ? worst / peak : worst;
    }
    bench::InterleavedRatios(
        state, Rounds, [&] { return bench::TimeEngineBlocks(blocks, [&] { patch->Process(false); }); },
        [&] { return bench::TimeEngineBlocks(blocks, reference); }, "us_block_median",
        "direct_us_block_median");
    patch.reset();
}
BENCHMARK(BM_FIR)->Name("fir")->Arg(64)->Arg(128)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
