// The convolution reverb (one channel, a 1 s response file, latency 512,
// "dry-wet" 0.7, "low cut freq" 100) run by the real patch processing after a
// 440 Hz sine, 64-sample blocks at 48 kHz, 5 s a round, beside the same
// sums done by hand around zita-convolver 4 (Convproc, minpart = maxpart =
// quantum = 512, process(true), fed through a 512-sample FIFO): the sine,
// 0.125 w, a direct-form biquad with the module's coefficients, w, the
// convolution and (1 - w) times the dry input. By turns, Rounds times each;
// reported: the median and minimum of each side's microseconds a block and
// of the per-round ratios (ratio_median, ratio_min). Both sides run on the
// benchmark's thread: pinned to one processor, the module computes its stages
// there (it starts workers only where the process may use several), and
// zita-convolver's single level runs in its synchronous mode.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <unistd.h>

#include <zita-convolver.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/dsp/uDspIIRFilter.h"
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
constexpr int32_t Block = 64;
constexpr int32_t Latency = 512;
constexpr double Rate = 48000;
constexpr double Seconds = 5;
constexpr float DryWet = 0.7f, LowCut = 100;
const int64_t Blocks = int64_t(Seconds * Rate / Block);

std::vector<float> Response() {
    std::vector<float> h(static_cast<size_t>(Rate));
    uint32_t s = 77;
    for (size_t i = 0; i < h.size(); ++i) {
        s = s * 1664525u + 1013904223u;
        h[i] = float(int32_t(s)) * (1.0f / 2147483648.0f) * 0.9f * float(std::exp(-6.0 * double(i) / Rate));
    }
    h[0] = 1; // the file's peak: the module's normalisation keeps the samples
    return h;
}

// A mono 32-bit float WAV.
bool WriteFloatWav(const std::string& APath, const std::vector<float>& AData) {
    FILE* f = std::fopen(APath.c_str(), "wb");
    if (!f) return false;
    auto u32 = [&](uint32_t v) { std::fwrite(&v, 4, 1, f); };
    auto u16 = [&](uint16_t v) { std::fwrite(&v, 2, 1, f); };
    const uint32_t bytes = uint32_t(AData.size() * 4);
    std::fwrite("RIFF", 1, 4, f);
    u32(36 + bytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    u32(16);
    u16(3);
    u16(1);
    u32(uint32_t(Rate));
    u32(uint32_t(Rate) * 4);
    u16(4);
    u16(32);
    std::fwrite("data", 1, 4, f);
    u32(bytes);
    std::fwrite(AData.data(), 4, AData.size(), f);
    return std::fclose(f) == 0;
}

void Set(TuModule* M, const std::string& Capt, float V) {
    TuFader* f = M->TabFader(bench::Terminal(M, Capt)).Control;
    f->SetValue(V, false);
    M->CallBack(M, MsgControl, f->CallBackID, 0);
}

void BM_ConvolutionReverb(benchmark::State& state) {
    const std::string folder = "/tmp/tarvo-bench-convolution-" + std::to_string(::getpid());
    std::filesystem::create_directories(folder);
    ::setenv("XDG_DOCUMENTS_DIR", folder.c_str(), 1); // the folder impulse files may come from
    const std::vector<float> h = Response();
    const std::string file = folder + "/ir.wav";
    if (!WriteFloatWav(file, h)) {
        state.SkipWithError("the response file was not written");
        return;
    }

    auto patch = bench::SinePatch(Rate, Block, RegisterAudioOperatorModules);
    InitVector(false);
    TuModule* m = patch->AddModule(419, 0, 0, "", "", false, 1);
    patch->addConnexion(0, 0, TTout, 1, bench::Terminal(m, "in 1"), TTIn);
    Set(m, "dry-wet", DryWet);
    Set(m, "low cut freq", LowCut);
    auto* latency = static_cast<TuListBox*>(m->TabFader(bench::Terminal(m, "latency")).Control);
    latency->ForceItemIndexNoCallBack(2); // 512 samples
    m->CallBack(m, MsgControl, latency->CallBackID, 0);
    TuFader* name = m->TabFader(bench::Terminal(m, "impulse")).Control;
    name->EVT->SetText(file);
    m->CallBack(m, MsgControl, name->CallBackID, 0);

    Convproc zita;
    if (zita.configure(1, 1, uint32_t(h.size()), Latency, Latency, Latency, 0) ||
        zita.impdata_create(0, 0, 1, const_cast<float*>(h.data()), 0, int32_t(h.size())) ||
        zita.start_process(0, SCHED_OTHER)) {
        state.SkipWithError("zita-convolver did not start");
        return;
    }
    dsp::TdspCookFilter design;
    design.CalcFilterCoeffs(dsp::cftHighPass, LowCut, 0.6f, 0);
    const dsp::TFilterCoeffs c = design.Coeffs();
    bench::TBenchPhasor sine;
    float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    int32_t fifo = 0;
    std::vector<float> x(Block), out(Block);
    auto reference = [&] {
        sine.Run(x.data(), Block, Rate);
        float* in = zita.inpdata(0) + fifo;
        const float* wet = zita.outdata(0) + fifo;
        for (int32_t i = 0; i < Block; ++i) {
            const float a = x[size_t(i)] * 0.125f * DryWet;
            const float y = c.a0 * a + c.a1 * x1 + c.a2 * x2 + c.b1 * y1 + c.b2 * y2;
            x2 = x1;
            x1 = a;
            y2 = y1;
            y1 = y;
            in[i] = y * DryWet;
            out[size_t(i)] = wet[i] + (1 - DryWet) * x[size_t(i)];
        }
        benchmark::DoNotOptimize(out.data());
        if ((fifo += Block) == Latency) {
            zita.process(true);
            fifo = 0;
        }
    };

    // Both sides compute the same output from the same start.
    {
        const TEVT& wet = *m->TabFader(bench::Terminal(m, "out 1")).Control->EVT;
        double worst = 0, peak = 0;
        for (int k = 0; k < 400; ++k) {
            patch->Process(false);
            reference();
            for (int32_t i = 0; i < Block && i < wet.Flen; ++i) {
                peak = std::max(peak, double(std::fabs(out[size_t(i)])));
                if (k >= 40) worst = std::max(worst, double(std::fabs(wet.Pvalue[i] - out[size_t(i)])));
            }
        }
        state.counters["max_difference_of_peak"] = peak > 0 ? worst / peak : worst;
    }
    bench::InterleavedRatios(
        state, Rounds, [&] { return bench::TimeEngineBlocks(Blocks, [&] { patch->Process(false); }); },
        [&] { return bench::TimeEngineBlocks(Blocks, reference); }, "us_block_median",
        "zita_us_block_median");
    zita.stop_process();
    zita.cleanup();
    patch.reset();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}
BENCHMARK(BM_ConvolutionReverb)->Name("convolution_reverb")->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
