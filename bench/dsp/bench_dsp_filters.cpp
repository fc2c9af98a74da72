// The DSP library's filters in per-channel chains (64-sample blocks at
// 48 kHz, 32-bit blocks in place, 10 s of audio a round) beside the same
// chains in Pure Data in batch mode. Each benchmark runs both sides by turns,
// Rounds times each, and reports the median and the minimum of each side in
// microseconds per block and their ratios (ours to Pure Data's: ratio_median,
// ratio_min). Both chains start from white noise. The chains:
//   peak         100 TBasicPeakFilter, +3 and -3 dB at 1 kHz by turns
//                  100 biquad~ with the same coefficients
//   first_order  100 first-order high-cuts (5 kHz) and low-cuts (50 Hz) by turns
//                  100 lop~ 5000 and hip~ 50 by turns
//   butterworth  25 Butterworth order-8 low-passes at 10 kHz
//                  100 biquad~ with their sections' coefficients
// Pure Data's filters work in single precision throughout; ours work each
// sample in double precision and round its output to single before it is fed
// back, and that rounding is on the path from one sample to the next, so a
// chain of them waits longer per sample than Pure Data's. Beside both, the
// peak and first-order chains also run that arithmetic as a plain loop (the
// algorithm written the obvious way, the same values bit for bit), by turns
// with ours: floor_ratio_median and floor_ratio_min are ours over it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "audio/dsp/uDspFilterBasics.h"
#include "audio/dsp/uDspFilterButterworth.h"
#include "audio/dsp/uDspFilterSimple.h"
#include "bench/dsp/dsp_bench_setup.h"
#include "bench/reference/pd_reference.h"
#include "tests/support/plain_filters.h"

using namespace tarvo;
using namespace tarvo::dsp;

namespace {

constexpr int32_t Block = bench::DspBlock;
constexpr double Rate = bench::DspRate;
constexpr double Seconds = bench::DspSeconds;
constexpr int Rounds = bench::DspRounds;
constexpr int64_t Blocks = bench::DspBlocks;

// One stage's arithmetic as a plain loop: a biquad or a one-pole section.
struct TPlainStage {
    bool Biquad = false;
    testsupport::TPlainBiquad B{};
    testsupport::TPlainOnePole P{};
    void Block(float* D, int32_t N) {
        if (Biquad)
            B.Block(D, N);
        else
            P.Block(D, N);
    }
};

struct TChain {
    std::vector<std::unique_ptr<TCustomFilter>> Filters;
    std::vector<std::string> PdStages; // one object text per stage
    std::vector<TPlainStage> Plain;    // empty: no plain loop beside it
};

std::string BiquadText(double a1, double a2, double b0, double b1, double b2) {
    char s[256];
    std::snprintf(s, sizeof s, "biquad~ %.9g %.9g %.9g %.9g %.9g", -a1, -a2, b0, b1, b2);
    return s;
}

TChain PeakChain() {
    TChain c;
    for (int k = 0; k < 100; ++k) {
        auto f = std::make_unique<TBasicPeakFilter>();
        f->SetSampleRate(Rate);
        f->SetGain(k % 2 ? -3 : 3);
        const double *b = f->Nominator(), *a = f->Denominator();
        c.PdStages.push_back(BiquadText(a[0], a[1], b[0], b[1], b[2]));
        TPlainStage plain;
        plain.Biquad = true;
        plain.B = {b[0], b[1], b[2], a[0], a[1]};
        c.Plain.push_back(plain);
        c.Filters.push_back(std::move(f));
    }
    return c;
}

TChain FirstOrderChain() {
    TChain c;
    for (int k = 0; k < 100; ++k) {
        std::unique_ptr<TCustomGainFrequencyFilter> f;
        if (k % 2) {
            f = std::make_unique<TFirstOrderLowcutFilter>();
            f->SetFrequency(50);
            c.PdStages.push_back("hip~ 50");
        } else {
            f = std::make_unique<TFirstOrderHighcutFilter>();
            f->SetFrequency(5000);
            c.PdStages.push_back("lop~ 5000");
        }
        f->SetSampleRate(Rate);
        auto* first = static_cast<TCustomFirstOrderFilter*>(f.get());
        TPlainStage plain;
        // The high-cut adds a tiny offset to its input; the low-cut subtracts its input part.
        plain.P = {first->FilterGain(), k % 2 ? 0 : double(DenormalOffset32), k % 2 ? -1.0 : 1.0,
                   first->Coefficient()};
        c.Plain.push_back(plain);
        c.Filters.push_back(std::move(f));
    }
    return c;
}

TChain ButterworthChain() {
    TChain c;
    for (int k = 0; k < 25; ++k) {
        auto f = std::make_unique<TButterworthLowPassFilter>(8);
        f->SetSampleRate(Rate);
        f->SetFrequency(10000);
        // Sections (1 + z^-1)² / (1 − c0 z^-1 − c1 z^-2); the gain goes into
        // the first one.
        const double* coef = f->Coefficients();
        for (int s = 0; s < 4; ++s) {
            const double g = s == 0 ? f->FilterGain() : 1;
            c.PdStages.push_back(BiquadText(-coef[2 * s], -coef[2 * s + 1], g, 2 * g, g));
        }
        c.Filters.push_back(std::move(f));
    }
    return c;
}

TChain ChainOf(int Index) {
    switch (Index) {
    case 0:
        return PeakChain();
    case 1:
        return FirstOrderChain();
    default:
        return ButterworthChain();
    }
}

// Microseconds per block of the chain over Blocks blocks of noise.
template <class FStage> double RunChain(FStage&& Stages) {
    std::vector<float> block(Block);
    uint32_t seed = 12345;
    const auto t0 = std::chrono::steady_clock::now();
    for (int64_t b = 0; b < Blocks; ++b) {
        bench::FillNoise(block, seed);
        Stages(block.data());
        benchmark::DoNotOptimize(block.data());
    }
    const double us =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
    return us / double(Blocks);
}

double RunOurs(TChain& C) {
    return RunChain([&](float* d) {
        for (auto& f : C.Filters)
            f->ProcessBlock32(d, Block);
    });
}

double RunPlain(TChain& C) {
    return RunChain([&](float* d) {
        for (TPlainStage& p : C.Plain)
            p.Block(d, Block);
    });
}

bench::TPdResult RunPd(const TChain& C) {
    return bench::RunPdChain(
        "noise~", [&](int k) { return C.PdStages[size_t(k - 1)]; }, int(C.PdStages.size()),
        int(Seconds * 1000));
}

void BM_FilterChain(benchmark::State& state) {
    TChain c = ChainOf(int(state.range(0)));
    const bench::TRounds r = bench::CompareWithPd(
        state, Rounds, [&] { return RunOurs(c); }, [&] { return RunPd(c); });
    if (c.Plain.empty() || r.Ours.empty()) return;
    std::vector<double> ratios;
    for (int k = 0; k < Rounds; ++k) {
        const double o = RunOurs(c), p = RunPlain(c);
        ratios.push_back(o / p);
    }
    state.counters["floor_ratio_median"] = bench::Median(ratios);
    state.counters["floor_ratio_min"] = bench::Minimum(ratios);
}
BENCHMARK(BM_FilterChain)->Arg(0)->Name("peak")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterChain)->Arg(1)->Name("first_order")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterChain)->Arg(2)->Name("butterworth")->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
