// Frames per second of the per-pixel frame routines at 1920 x 1080. The
// counter x_copy is the routine's time over that of a plain copy of a 1080p
// frame, timed in the same benchmark right after it, as many times.
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <vector>

#include "primitives/uFramePool.h"
#include "primitives/uFrameScale.h"
#include "primitives/uPixelOps.h"

using namespace tarvo;

namespace {

void Noise(TuFrame& f, uint32_t seed) {
    std::mt19937 rng(seed);
    for (int32_t i = 0; i < f.NbPixels(); ++i)
        f.GetData()[i].I = rng() | 0xFF000000u;
}

using Clock = std::chrono::steady_clock;

// Call with the time the benchmark's loop started, right after the loop (or
// with the time it ended).
void Fps(benchmark::State& state, Clock::time_point start, Clock::time_point end = Clock::now()) {
    TuFrame a(nullptr, 1920, 1080), b(nullptr, 1920, 1080);
    Noise(a, 9);
    const auto t0 = Clock::now();
    for (benchmark::IterationCount i = 0; i < state.iterations(); ++i) {
        a.CopyTo(&b);
        benchmark::DoNotOptimize(b.GetData());
    }
    const auto t1 = Clock::now();
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["x_copy"] =
        std::chrono::duration<double>(end - start).count() / std::chrono::duration<double>(t1 - t0).count();
}

void BM_ProcessPixels3(benchmark::State& state) {
    TuFrame a(nullptr, 1920, 1080), b(nullptr, 1920, 1080), out(nullptr, 1920, 1080);
    Noise(a, 1);
    Noise(b, 2);
    const auto mode = static_cast<TProcessPixels3>(state.range(0));
    const auto start = Clock::now();
    for (auto _ : state) {
        ProcessPixels3(&a, &b, &out, mode, 0.3f);
        benchmark::DoNotOptimize(out.GetData());
    }
    Fps(state, start);
}
BENCHMARK(BM_ProcessPixels3)->DenseRange(0, 17)->Unit(benchmark::kMillisecond);

// Source -> destination sizes: 1080p down to 720p and 720p up to 1080p.
void BM_BilinearScaleFrame(benchmark::State& state) {
    const bool down = state.range(0) == 0;
    TuFrame src(nullptr, down ? 1920 : 1280, down ? 1080 : 720),
        dst(nullptr, down ? 1280 : 1920, down ? 720 : 1080);
    Noise(src, 3);
    const auto start = Clock::now();
    for (auto _ : state) {
        BilinearScaleFrame(&src, &dst);
        benchmark::DoNotOptimize(dst.GetData());
    }
    Fps(state, start);
}
BENCHMARK(BM_BilinearScaleFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A frame clock that moves on more than a lease at every reading: the frame
// released in one round has expired by the next request, so the pool hands it
// out again, as it does in a running program once leases run out, and the
// loop times the scaling rather than fresh memory for every frame.
double LeapingClock() {
    static double now = 0;
    return now += 1000.0;
}

void BM_Resampler(benchmark::State& state) {
    const bool down = state.range(0) == 0;
    SetFrameClock(&LeapingClock);
    TuFramePoolNew pool;
    SetMainFramePool(&pool);
    TuFrame src(nullptr, down ? 1920 : 1280, down ? 1080 : 720);
    Noise(src, 4);
    TuFrameResampler r(&src);
    const int32_t w = down ? 1280 : 1920, h = down ? 720 : 1080;
    const auto start = Clock::now();
    for (auto _ : state) {
        TuFrame* out = r.process(nullptr, w, h, false);
        benchmark::DoNotOptimize(out);
        pool.ReleaseFrame(out, nullptr);
    }
    const auto end = Clock::now();
    SetMainFramePool(nullptr);
    SetFrameClock(nullptr);
    Fps(state, start, end);
}
BENCHMARK(BM_Resampler)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The other whole-frame routines, one frame pass each.
void BM_FrameRoutine(benchmark::State& state) {
    TuFrame a(nullptr, 1920, 1080), b(nullptr, 1920, 1080), t(nullptr, 1920, 1080);
    Noise(a, 5);
    Noise(b, 6);
    const std::vector<int32_t> box(9, 1);
    const auto start = Clock::now();
    for (auto _ : state) {
        switch (state.range(0)) {
        case 0:
            a.CopyTo(&b);
            break;
        case 1:
            ChangePixelColor(&a, &b, YUV);
            break;
        case 2:
            ChangePixelColor(&a, &b, BGR);
            break;
        case 3:
            FrameRGBAToBGRA(&a);
            break;
        case 4:
            DimFrameTo(&a, &b, 0.5f);
            break;
        case 5:
            DimFrame(&a, 0.99f);
            break;
        case 6:
            ThresholdFrame(&a, &b, 0.5f);
            break;
        case 7:
            ThresholdKeepFrame(&a, &b, false, 0.5f);
            break;
        case 8:
            PosterizeFrame(&a, &b, 0.3f);
            break;
        case 9:
            SmoothFrameCross(&a);
            break;
        case 10:
            FadeFrameEdges(&a, &b, 100, 100, 100, 100);
            break;
        case 11:
            GrowWhiteFrame(&a, &b, 1, true, 0.5f);
            break;
        case 12:
            ConvolveFrame(&a, &b, box, 1, 9);
            break;
        case 13:
            AddFrameTo(&a, &b);
            break;
        case 14:
            FlipFrameVertical(&a, &b);
            break;
        case 15:
            b.Add(&a);
            break;
        case 16:
            a.ApplyTransparency();
            break;
        case 17:
            ScaleFrameIntoFrame(&a, &b);
            break;
        case 18:
            a.Clear(0xFF203040u);
            break;
        }
        benchmark::DoNotOptimize(b.GetData());
    }
    Fps(state, start);
}
BENCHMARK(BM_FrameRoutine)->DenseRange(0, 18)->Unit(benchmark::kMillisecond);

} // namespace
