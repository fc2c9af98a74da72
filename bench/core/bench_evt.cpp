// Per-block event arithmetic at the engine's block sizes, on the built-in loops.
#include <benchmark/benchmark.h>

#include <cmath>

#include "core/model/uEVT.h"
#include "core/model/uGlobals.h"
#include "core/model/uMix.h"
#include "core/model/uSetEngineFormat.h"

using namespace tarvo;

namespace {

// The events take their length from n directly, while the engine format is set in the constructor
// body, after the events exist. Each benchmark builds its own instance, so the format follows the
// block size under test.
struct Blocks {
    explicit Blocks(int32_t n) : a(nullptr, n), b(nullptr, n), out(nullptr, n), gain(nullptr, 1) {
        SetEngineFormat(44100.0, n);
        for (int32_t i = 0; i < n; ++i) {
            // a repeats every 97 samples between -0.05 and 0.046, b every 31 between -0.03 and
            // 0.03. The periods share no factor, so a pair of values recurs only after 3007
            // samples, beyond the largest block of 512.
            a.Pvalue[i] = 0.001f * static_cast<float>(i % 97) - 0.05f;
            b.Pvalue[i] = 0.002f * static_cast<float>(i % 31) - 0.03f;
        }
        gain.Pvalue[0] = 0.7f;
    }
    // Runs before the four events are destroyed, at the end of each benchmark function.
    ~Blocks() { FinalizeMix(); }
    TEVT a, b, out, gain;
};

void BM_AddEVT(benchmark::State& st) {
    Blocks k(static_cast<int32_t>(st.range(0)));
    for (auto _ : st) {
        // out is not reset between iterations, so its values keep growing with the iteration
        // count.
        k.out.AddEVT(k.a);
        benchmark::DoNotOptimize(k.out.Pvalue);
    }
    // Items are samples: iterations times block length, which makes the rates of the three block
    // sizes comparable.
    st.SetItemsProcessed(st.iterations() * st.range(0));
}

void BM_MultiplyEVTs(benchmark::State& st) {
    Blocks k(static_cast<int32_t>(st.range(0)));
    for (auto _ : st) {
        MultiplyEVTs(k.a, k.b, k.out);
        benchmark::DoNotOptimize(k.out.Pvalue);
    }
    st.SetItemsProcessed(st.iterations() * st.range(0));
}

void BM_MultEVTAudioGain(benchmark::State& st) {
    Blocks k(static_cast<int32_t>(st.range(0)));
    // The product is written back into a, so the gain compounds. With the 0.7 set by Blocks, a
    // sample of 0.05 would sink below the normal float range after about 240 iterations, where
    // arithmetic can be much slower.
    k.gain.Pvalue[0] = 1.0000001f; // stays audible over many iterations
    for (auto _ : st) {
        k.a.MultEVTAudio(k.gain);
        benchmark::DoNotOptimize(k.a.Pvalue);
    }
    st.SetItemsProcessed(st.iterations() * st.range(0));
}

// One channel into a bus: source times gain, then added to the bus.
void BM_MixChannelIntoBus(benchmark::State& st) {
    Blocks k(static_cast<int32_t>(st.range(0)));
    // Created once outside the loop, so its allocation is not timed.
    TEVT scaled(nullptr, static_cast<int32_t>(st.range(0)));
    for (auto _ : st) {
        MultiplyEVTs(k.a, k.gain, scaled);
        k.out.AddEVT(scaled);
        benchmark::DoNotOptimize(k.out.Pvalue);
    }
    st.SetItemsProcessed(st.iterations() * st.range(0));
}

void BM_FadeOutAudio(benchmark::State& st) {
    Blocks k(static_cast<int32_t>(st.range(0)));
    for (auto _ : st) {
        // The fade changes out in place, so each iteration starts from a fresh copy of a; the copy
        // is part of the measured time.
        k.a.copyto(k.out);
        k.out.FadeOutAudio();
        benchmark::DoNotOptimize(k.out.Pvalue);
    }
    st.SetItemsProcessed(st.iterations() * st.range(0));
}

void BM_FadeInAudioLong(benchmark::State& st) {
    Blocks k(static_cast<int32_t>(st.range(0)));
    int32_t step = 32;
    for (auto _ : st) {
        k.a.copyto(k.out);
        k.out.FadeInAudioLong(step);
        // Counts 32, 31, down to 1 and then starts at 32 again, so the timing averages over the
        // steps of a long fade.
        step = step > 1 ? step - 1 : 32;
        benchmark::DoNotOptimize(k.out.Pvalue);
    }
    st.SetItemsProcessed(st.iterations() * st.range(0));
}

// A moving control value ramped at audio rate (the worst case: a full block each time).
void BM_SmoothValueToEVT(benchmark::State& st) {
    Blocks k(static_cast<int32_t>(st.range(0)));
    float state = 0.0f, target = 1.0f;
    for (auto _ : st) {
        SmoothValueToEVT(state, k.out, target, 0.99f);
        // Once state is within 0.01 of the target, the target changes sign, which leaves a
        // distance of about 2 to cover. Without this the value would settle and there would be no
        // ramp left to measure.
        if (std::fabs(state - target) < 0.01f) target = -target;
        benchmark::DoNotOptimize(k.out.Pvalue);
    }
    st.SetItemsProcessed(st.iterations() * st.range(0));
}

void BM_SmoothEVTAudioRate(benchmark::State& st) {
    Blocks k(static_cast<int32_t>(st.range(0)));
    for (auto _ : st) {
        k.a.SmoothEVTAudioRate(0.99f);
        benchmark::DoNotOptimize(k.a.Pvalue);
    }
    st.SetItemsProcessed(st.iterations() * st.range(0));
}

} // namespace

BENCHMARK(BM_AddEVT)->Arg(64)->Arg(128)->Arg(512);
BENCHMARK(BM_MultiplyEVTs)->Arg(64)->Arg(128)->Arg(512);
BENCHMARK(BM_MultEVTAudioGain)->Arg(64)->Arg(128)->Arg(512);
BENCHMARK(BM_MixChannelIntoBus)->Arg(64)->Arg(128)->Arg(512);
BENCHMARK(BM_FadeOutAudio)->Arg(64)->Arg(128)->Arg(512);
BENCHMARK(BM_FadeInAudioLong)->Arg(64)->Arg(128)->Arg(512);
BENCHMARK(BM_SmoothValueToEVT)->Arg(64)->Arg(128)->Arg(512);
BENCHMARK(BM_SmoothEVTAudioRate)->Arg(64)->Arg(128)->Arg(512);
