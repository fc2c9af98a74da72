// The audio operators beside their references, each side run by turns,
// Rounds times, in the same run; reported: the median and the minimum of each
// side and ours over the reference (ratio_median, ratio_min).
//   fft_real     the modules' real FFT (one forward transform, the modules'
//                bin layout) beside FFTW's own plan of the same size run bare
//                (fftwf_execute), nanoseconds of thread CPU time per
//                transform, 15 rounds; ratio_* against the plan FFTW_ESTIMATE
//                picks, measure_ratio_* against the one FFTW_MEASURE picks
//                by timing here (measure_median its time).
//   delay_chain  1,000 "Delay" modules (one channel, 1 ms, smoothing off,
//                "delay max" 100 ms)
//                after a 440 Hz sine, run by the real patch processing
//                (64-sample blocks at 48 kHz), beside the same chain of
//                [delwrite~]/[delread~] pairs in Pure Data in batch mode,
//                microseconds per block. Like for like: both chains start
//                at a 440 Hz sine (ours a rotating phasor, Pure Data's
//                [osc~]), hold one 100 ms ring a stage
//                and read it 48 samples back, each stage's one outlet feeds
//                the next and the last is left unconnected on both sides
//                (nothing summed, nothing played). Pure Data's delwrite~
//                clears denormal and non-number samples as ours clears the
//                non-numbers; ours writes every stage's block to its own
//                outlet (a module's outlet is its own event) where Pure Data
//                hands one signal buffer on, so ours moves a block more
//                through the cache per stage. Neither side sums anything.
//                Beside both, in the same rounds, the floor of our modules'
//                own work: the same chain as a plain loop, 1,000 rings of the
//                modules' size (each its own allocation from the heap the
//                modules' rings and blocks come from, as each module's),
//                each read 48 samples back and written with its non-numbers
//                cleared, each stage's block written to a block of its own
//                (as each module's outlet) that the next stage reads
//                (floor_median, floor_min; ours over it: floor_ratio_*).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <memory>
#include <vector>

#include "bench/reference/bench_chain.h"
#include "bench/reference/fftw_real.h"
#include "bench/reference/pd_reference.h"
#include "core/base/uBlockHeap.h"
#include "core/base/uEngineFormat.h"
#include "core/model/uGlobals.h"
#include "controls/base/uControlMessages.h"
#include "core/model/uSetEngineFormat.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "modules/audio/FFTReal.h"
#include "modules/audio/pgAudioOperators.h"

using namespace tarvo;

namespace {

constexpr int Rounds = 7;
constexpr int FftRounds = 15;

// Thread CPU time, so that other work on a loaded machine counts on neither side.
double ThreadNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

template <typename F> double NsPerCall(int Count, F&& Call) {
    const double t0 = ThreadNs();
    for (int i = 0; i < Count; ++i)
        Call();
    return (ThreadNs() - t0) / Count;
}

void Report(benchmark::State& State, const std::vector<double>& Ours, const std::vector<double>& Ref) {
    const double om = bench::Median(Ours), rm = bench::Median(Ref);
    const double o0 = bench::Minimum(Ours), r0 = bench::Minimum(Ref);
    State.counters["ours_median"] = om;
    State.counters["ours_min"] = o0;
    State.counters["ref_median"] = rm;
    State.counters["ref_min"] = r0;
    State.counters["ratio_median"] = rm > 0 ? om / rm : 0;
    State.counters["ratio_min"] = r0 > 0 ? o0 / r0 : 0;
}

void BM_FFTReal(benchmark::State& state) {
    const int n = 1 << int(state.range(0));
    const int count = std::max(16, (1 << 22) / n);
    std::vector<float> x(static_cast<size_t>(n)), f(static_cast<size_t>(n));
    uint32_t seed = 1;
    for (float& v : x) {
        seed = seed * 1664525u + 1013904223u;
        v = float(int32_t(seed)) * (1.0f / 2147483648.0f);
    }
    TFFTReal ours(n);
    bench::TFftwReal estimate(x, FFTW_ESTIMATE), measure(x, FFTW_MEASURE);
    std::vector<double> o, r, m;
    for (auto _ : state)
        for (int k = 0; k < FftRounds; ++k) {
            o.push_back(NsPerCall(count, [&] {
                ours.do_fft(f.data(), x.data());
                benchmark::DoNotOptimize(f.data());
            }));
            r.push_back(NsPerCall(count, [&] {
                estimate.Execute();
                benchmark::DoNotOptimize(estimate.Out());
            }));
            m.push_back(NsPerCall(count, [&] {
                measure.Execute();
                benchmark::DoNotOptimize(measure.Out());
            }));
        }
    Report(state, o, r);
    state.counters["measure_median"] = bench::Median(m);
    state.counters["measure_ratio_median"] = bench::Median(o) / bench::Median(m);
    state.counters["measure_ratio_min"] = bench::Minimum(o) / bench::Minimum(m);
}
BENCHMARK(BM_FFTReal)->Name("fft_real")->DenseRange(8, 13)->Iterations(1)->Unit(benchmark::kMillisecond);

constexpr int32_t Stages = 1000;
constexpr int32_t Block = 64;
constexpr double Rate = 48000;
constexpr double Seconds = 10;
const int64_t Blocks = int64_t(Seconds * Rate / Block);

std::unique_ptr<TuPatch> MakeDelayChain() {
    auto patch = bench::SinePatch(Rate, Block, RegisterAudioOperatorModules);
    int32_t prevOut = 0;
    for (int32_t k = 1; k <= Stages; ++k) {
        TuModule* m = patch->AddModule(328, 0, 0, "", "", false, 1);
        // Rings of 100 ms, as the reference's [delwrite~ dN 100].
        TuFader* max = m->TabFader(bench::Terminal(m, "delay max")).Control;
        max->SetValue(100, false);
        m->CallBack(m, MsgControl, max->CallBackID, 0);
        m->TabFader(bench::Terminal(m, "smooth")).Control->SetValue(0, false);
        m->TabFader(bench::Terminal(m, "delay")).Control->SetValue(1, false);
        patch->addConnexion(k - 1, prevOut, TTout, k, bench::Terminal(m, "in 1"), TTIn);
        prevOut = bench::Terminal(m, "out 1");
    }
    patch->Process(false);
    return patch;
}

bench::TPdResult RunPdDelayChain() {
    std::vector<std::string> objs{"obj osc~ 440"}, conns;
    int prev = 0;
    for (int k = 1; k <= Stages; ++k) {
        const std::string name = "d" + std::to_string(k);
        objs.push_back("obj delwrite~ " + name + " 100");
        conns.push_back("#X connect " + std::to_string(prev) + " 0 " + std::to_string(objs.size() - 1) +
                        " 0;");
        objs.push_back("obj delread~ " + name + " 1");
        prev = int(objs.size()) - 1;
    }
    return bench::RunPdObjects(objs, conns, int(Seconds * 1000));
}

// The floor of the chain (see the top): the steady delay's copy out of and
// into each ring, by runs that wrap neither place, as plain loops.
class TDelayChainFloor {
  public:
    TDelayChainFloor() {
        const auto size = static_cast<size_t>(std::lround(100 * Rate / 1000) + 2);
        for (int32_t k = 0; k < Stages; ++k) {
            Rings.push_back(std::make_unique<TBlock>(size, 0.0f));
            Outs.push_back(std::make_unique<TBlock>(size_t(Block), 0.0f));
        }
        Writes.assign(size_t(Stages), 0);
        Source.resize(size_t(Block));
    }
    void Run() {
        Sine.Run(Source.data(), Block, Rate);
        const float* x = Source.data();
        for (size_t k = 0; k < size_t(Stages); ++k) {
            float* y = Outs[k]->data();
            Stage(*Rings[k], Writes[k], x, y);
            x = y;
        }
    }

  private:
    static constexpr int32_t Back = 48; // 1 ms at 48 kHz
    using TBlock = std::vector<float, TBlockHeapAllocator<float>>;
    static void Stage(TBlock& Ring, int32_t& W, const float* X, float* Y) {
        float* s = Ring.data();
        const auto size = static_cast<int32_t>(Ring.size());
        for (int32_t k = 0; k < Block;) {
            if (W >= size) W = 0;
            int32_t r = W - Back;
            if (r < 0) r += size;
            const int32_t len = std::min({Block - k, size - W, size - r, Back});
            // The run reads nothing it writes: each loop is free to go many samples a step.
            const float* __restrict from = s + r;
            float* __restrict to = s + W;
            const float* __restrict x = X + k;
            float* __restrict y = Y + k;
            for (int32_t j = 0; j < len; ++j) {
                y[j] = from[j];
                const float v = x[j];
                to[j] = v != v ? 0.0f : v;
            }
            W += len;
            k += len;
        }
    }
    std::vector<std::unique_ptr<TBlock>> Rings, Outs;
    std::vector<int32_t> Writes;
    std::vector<float> Source;
    bench::TBenchPhasor Sine;
};

void BM_DelayChain(benchmark::State& state) {
    const auto patch = MakeDelayChain();
    TDelayChainFloor floor;
    std::vector<double> floors;
    const bench::TRounds r = bench::CompareWithPd(
        state, Rounds,
        [&] {
            const double us = bench::TimeEngineBlocks(Blocks, [&] { patch->Process(false); });
            floors.push_back(bench::TimeEngineBlocks(Blocks, [&] { floor.Run(); }));
            return us;
        },
        RunPdDelayChain);
    const double fm = bench::Median(floors), f0 = bench::Minimum(floors);
    state.counters["floor_median"] = fm;
    state.counters["floor_min"] = f0;
    state.counters["floor_ratio_median"] = fm > 0 ? bench::Median(r.Ours) / fm : 0;
    state.counters["floor_ratio_min"] = f0 > 0 ? bench::Minimum(r.Ours) / f0 : 0;
}
BENCHMARK(BM_DelayChain)->Name("delay_chain")->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
