// The FFT modules and the bulk audio buses run by the real patch processing
// (64-sample blocks at 48 kHz, 5 s a round), beside Pure Data in the same run,
// by turns, Rounds times each; reported: the median and the minimum of each
// side and ours over the reference (ratio_median, ratio_min).
//   fft_1024, fft_65536  a 440 Hz sine into FFT forward, its arrays into FFT
//                        inverse; reference: a sub-patch with [block~ N 2],
//                        a root-Hann table, [rfft~], [rifft~] and the scale
//   bulk_32              the sine into 32 channels of a Set module and 32
//                        channels read back by a Get module; reference: 32
//                        [throw~] and 32 [catch~]
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/reference/bench_chain.h"
#include "bench/reference/pd_reference.h"
#include "controls/standard/uListbox.h"
#include "engine/patch/uPatch.h"
#include "modules/audio/pgAudioOperators.h"
#include "modules/audio/pgFFT.h"
#include "primitives/uBlockRoutines.h"

using namespace tarvo;

namespace {

constexpr int Rounds = 5;
constexpr int32_t Block = 64;
constexpr double Rate = 48000;
constexpr double Seconds = 5;
const int64_t Blocks = int64_t(Seconds * Rate / Block);

std::string Connect(int a, int o, int b, int i) {
    return "#X connect " + std::to_string(a) + " " + std::to_string(o) + " " + std::to_string(b) + " " +
           std::to_string(i) + ";";
}

double RunPatch(TuPatch& P) {
    return bench::TimeEngineBlocks(Blocks, [&] { P.Process(false); });
}

// The sub-patch of the reference: root-Hann window, forward and inverse
// transforms of N points at half overlap, the 0.5/N scale.
std::string PdFFTSubPatch(int N) {
    std::string table = "\\; win 0";
    char v[32];
    for (int i = 0; i < N; ++i) {
        std::snprintf(v, sizeof v, " %.7g", std::sqrt(0.5 - 0.5 * std::cos(2 * M_PI * i / N)));
        table += v;
    }
    const char* objs[] = {"obj 10 10 inlet~",
                          "obj 10 30 tabreceive~ win",
                          "obj 10 50 *~",
                          "obj 10 70 rfft~",
                          "obj 10 90 rifft~",
                          "obj 10 110 *~",
                          nullptr,
                          "obj 10 150 outlet~",
                          nullptr,
                          nullptr,
                          "obj 10 210 loadbang",
                          nullptr};
    std::string s = "#N canvas 0 0 450 300 fft 0;\n";
    for (int i = 0; i < 12; ++i) {
        std::string o;
        if (i == 6)
            o = "obj 10 130 *~ " + std::to_string(0.5 / N);
        else if (i == 8)
            o = "obj 10 170 block~ " + std::to_string(N) + " 2";
        else if (i == 9)
            o = "obj 10 190 array define win " + std::to_string(N);
        else if (i == 11)
            o = "msg 10 230 " + table;
        else
            o = objs[i];
        s += "#X " + o + ";\n";
    }
    for (const std::string& c :
         {Connect(0, 0, 2, 0), Connect(1, 0, 2, 1), Connect(2, 0, 3, 0), Connect(3, 0, 4, 0),
          Connect(3, 1, 4, 1), Connect(4, 0, 5, 0), Connect(1, 0, 5, 1), Connect(5, 0, 6, 0),
          Connect(6, 0, 7, 0), Connect(10, 0, 11, 0)})
        s += c + "\n";
    return s + "#X restore 10 40 pd fft;\n";
}

void FFTRoundTrip(benchmark::State& State, int32_t N, int32_t Index) {
    auto patch = bench::SinePatch(Rate, Block, RegisterAudioOperatorModules);
    InitVector(false);
    auto* f = dynamic_cast<TpgFFT_forward*>(patch->AddModule(93, 0, 0));
    auto* v = dynamic_cast<TpgFFT_inverse*>(patch->AddModule(94, 0, 0));
    if (!f || !v) return State.SkipWithError("no FFT modules");
    f->Size->setItemIndex(Index);
    f->initFFT(N);
    v->initFFT(N);
    patch->addConnexion(0, 0, TTout, 1, bench::Terminal(f, "audio in"), TTIn);
    for (const char* a : {"real", "imaginary"})
        patch->addConnexion(1, bench::Terminal(f, a), TTout, 2, bench::Terminal(v, a), TTIn);
    patch->Process(false);
    bench::CompareWithPd(
        State, Rounds, [&] { return RunPatch(*patch); },
        [N] {
            return bench::RunPdObjects({"obj osc~ 440", PdFFTSubPatch(N)}, {Connect(0, 0, 1, 0)},
                                       int(Seconds * 1000));
        });
}

void BM_FFT1024(benchmark::State& State) {
    FFTRoundTrip(State, 1024, 5);
}
BENCHMARK(BM_FFT1024)->Name("fft_1024")->Iterations(1)->Unit(benchmark::kMillisecond);
void BM_FFT65536(benchmark::State& State) {
    FFTRoundTrip(State, 65536, 11);
}
BENCHMARK(BM_FFT65536)->Name("fft_65536")->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_Bulk32(benchmark::State& State) {
    constexpr int Channels = 32;
    auto patch = bench::SinePatch(Rate, Block, RegisterAudioOperatorModules);
    InitVector(false);
    TuModule* set = patch->AddModule(721, 0, 0, "", "", false, Channels);
    TuModule* get = patch->AddModule(720, 0, 0, "", "", false, Channels);
    if (!set || !get) return State.SkipWithError("no bulk bus modules");
    for (int c = 1; c <= Channels; ++c)
        patch->addConnexion(0, 0, TTout, 1, bench::Terminal(set, "audio " + std::to_string(c)), TTIn);
    patch->Process(false);
    bench::CompareWithPd(
        State, Rounds, [&] { return RunPatch(*patch); },
        [] {
            std::vector<std::string> objs{"obj osc~ 440"}, conns;
            for (int c = 1; c <= Channels; ++c) {
                objs.push_back("obj throw~ b" + std::to_string(c));
                conns.push_back(Connect(0, 0, int(objs.size()) - 1, 0));
                objs.push_back("obj catch~ b" + std::to_string(c));
            }
            return bench::RunPdObjects(objs, conns, int(Seconds * 1000));
        });
}
BENCHMARK(BM_Bulk32)->Name("bulk_32")->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
