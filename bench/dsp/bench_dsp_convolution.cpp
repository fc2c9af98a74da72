// The low-latency convolution as the convolution module runs it (one stage:
// minimum = maximum block order, caller blocks of the latency) beside
// zita-convolver 4 configured alike (Convproc, one input and output,
// minpart = maxpart = quantum = the latency, process(true)), on 48 kHz noise
// with a decaying noise response of 1 s or 5 s. Each round runs Seconds of
// audio through one side; the sides run by turns, Rounds times each.
// Reported: CPU time of the whole process (every thread) per second of audio,
// in ms, median and minimum of each side, and ours to zita's (ratio_median,
// ratio_min); beside them the worst block's wall time of each side in us.
#include <benchmark/benchmark.h>

#include <zita-convolver.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <sched.h>
#include <vector>

#include "audio/dsp/uDspConvolution.h"
#include "bench/reference/pd_reference.h"

using namespace tarvo::dsp;
using tarvo::bench::Median;
using tarvo::bench::Minimum;

namespace {

constexpr double Rate = 48000;
constexpr double Seconds = 3;
constexpr int Rounds = 5;

std::vector<float> Noise(size_t N, uint32_t Seed) {
    std::vector<float> v(N);
    for (float& x : v) {
        Seed = Seed * 1664525u + 1013904223u;
        x = float(int32_t(Seed)) * (1.0f / 2147483648.0f);
    }
    return v;
}

std::vector<float> Response(size_t N) {
    std::vector<float> h = Noise(N, 77);
    for (size_t i = 0; i < N; ++i)
        h[i] *= 0.1f * float(std::exp(-6.0 * double(i) / double(N)));
    return h;
}

double CpuSeconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

struct TRound {
    double CpuMsPerSecond; // CPU of every thread per second of audio
    double WorstBlockUs;
};

// Runs the signal block by block through Step(block) and times it.
template <typename F> TRound Time(const std::vector<float>& Signal, int Block, F&& Step) {
    TRound r{0, 0};
    const double c0 = CpuSeconds();
    for (size_t p = 0; p + size_t(Block) <= Signal.size(); p += size_t(Block)) {
        const auto t0 = std::chrono::steady_clock::now();
        Step(Signal.data() + p);
        r.WorstBlockUs = std::max(
            r.WorstBlockUs, std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    r.CpuMsPerSecond = (CpuSeconds() - c0) * 1000 / Seconds;
    return r;
}

void BM_Convolution(benchmark::State& state) {
    const double irSeconds = double(state.range(0));
    const int order = int(state.range(1)), latency = 1 << order;
    const std::vector<float> h = Response(size_t(irSeconds * Rate));
    const std::vector<float> signal = Noise(size_t(Seconds * Rate), 5);

    TLowLatencyConvolution32 ours(static_cast<uint8_t>(order));
    ours.LoadImpulseResponse(h, 1);
    std::vector<float> block(static_cast<size_t>(latency));

    Convproc zita;
    if (zita.configure(1, 1, uint32_t(h.size()), uint32_t(latency), uint32_t(latency), uint32_t(latency), 0) ||
        zita.impdata_create(0, 0, 1, const_cast<float*>(h.data()), 0, int32_t(h.size())) ||
        zita.start_process(0, SCHED_OTHER)) {
        state.SkipWithError("zita-convolver did not start");
        return;
    }

    // Both sides compute the same convolution: their outputs over the first
    // blocks agree, at the shift (in blocks) where they agree best.
    {
        // At most the blocks the signal holds: long latencies fit fewer.
        const size_t blocks = std::min<size_t>(200, signal.size() / size_t(latency));
        std::vector<float> a, b;
        for (size_t k = 0; k < blocks; ++k) {
            const float* in = signal.data() + k * size_t(latency);
            std::copy(in, in + latency, block.begin());
            ours.ProcessBlock(block.data(), latency);
            a.insert(a.end(), block.begin(), block.end());
            std::copy(in, in + latency, zita.inpdata(0));
            zita.process(true);
            b.insert(b.end(), zita.outdata(0), zita.outdata(0) + latency);
        }
        double best = 1e30, peak = 0;
        for (float v : b)
            peak = std::max(peak, double(std::fabs(v)));
        for (int shift = -2; shift <= 2; ++shift) {
            double worst = 0;
            for (size_t i = 2 * size_t(latency); i + 2 * size_t(latency) < a.size(); ++i)
                worst = std::max(worst, double(std::fabs(a[i] - b[size_t(ptrdiff_t(i) + shift * latency)])));
            best = std::min(best, worst);
        }
        state.counters["max_difference_of_peak"] = peak > 0 ? best / peak : best;
    }

    std::vector<TRound> o, z;
    for (auto _ : state)
        for (int r = 0; r < Rounds; ++r) {
            o.push_back(Time(signal, latency, [&](const float* in) {
                std::copy(in, in + latency, block.begin());
                ours.ProcessBlock(block.data(), latency);
                benchmark::DoNotOptimize(block.data());
            }));
            z.push_back(Time(signal, latency, [&](const float* in) {
                std::copy(in, in + latency, zita.inpdata(0));
                zita.process(true);
                benchmark::DoNotOptimize(zita.outdata(0));
            }));
        }
    zita.stop_process();
    zita.cleanup();

    auto cpu = [](const std::vector<TRound>& v) {
        std::vector<double> c;
        for (const TRound& r : v)
            c.push_back(r.CpuMsPerSecond);
        return c;
    };
    auto worst = [](const std::vector<TRound>& v) {
        double w = 0;
        for (const TRound& r : v)
            w = std::max(w, r.WorstBlockUs);
        return w;
    };
    const std::vector<double> oc = cpu(o), zc = cpu(z);
    state.counters["cpu_ms_median"] = Median(oc);
    state.counters["cpu_ms_min"] = Minimum(oc);
    state.counters["zita_ms_median"] = Median(zc);
    state.counters["zita_ms_min"] = Minimum(zc);
    state.counters["ratio_median"] = Median(oc) / Median(zc);
    state.counters["ratio_min"] = Minimum(oc) / Minimum(zc);
    state.counters["worst_block_us"] = worst(o);
    state.counters["zita_worst_block_us"] = worst(z);
}
// IR seconds, block order: the module's latencies 128 to 4096 for both lengths.
BENCHMARK(BM_Convolution)
    ->Name("convolution")
    ->ArgsProduct({{1, 5}, {7, 8, 9, 10, 11, 12}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
