// The ladder filters and the vocoder per channel (64-sample blocks at 48 kHz,
// 10 s of audio a round, white noise in) beside Pure Data in batch mode doing
// the same filter work. Each benchmark runs both sides by turns, Rounds times
// each, and reports the median and the minimum of each side in microseconds
// per block (of all channels) and their ratios (ours to Pure Data's:
// ratio_median, ratio_min). The cases:
//   moog_saturating  32 channels of TLightweightImprovedClassicMoogFilter,
//                      1 kHz, resonance 2, over events
//                    32 bob~ at 1 kHz, resonance 2
//   moog_light       32 channels of TdspMoogFilterLoQuality, 1 kHz
//                    32 bob~ as above
//   vocoder          4 channels of TVocoder sample by sample, as the module
//                    runs it, noise carrier
//                    4 times 22 bands of six biquad~ (the analysis pair's
//                    sections, with our coefficients), abs~ and lop~ for the
//                    envelope, *~ on the carrier and one biquad~ for synthesis
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "audio/dsp/uDspFilterMoog.h"
#include "audio/dsp/uDspMoogFilterLo.h"
#include "audio/dsp/uDspVocoder.h"
#include "bench/dsp/dsp_bench_setup.h"
#include "bench/reference/pd_reference.h"
#include "core/model/uSetEngineFormat.h"

using namespace tarvo;
using namespace tarvo::dsp;

namespace {

constexpr int32_t Block = bench::DspBlock;
constexpr double Rate = bench::DspRate;
constexpr double Seconds = bench::DspSeconds;
constexpr int Rounds = bench::DspRounds;
constexpr int64_t Blocks = bench::DspBlocks;
constexpr int LadderChannels = 32;
constexpr int VocoderChannels = 4;

template <typename TRun> double MicrosecondsPerBlock(TRun Run) {
    const auto t0 = std::chrono::steady_clock::now();
    Run();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() /
           double(Blocks);
}

// One event per channel, filled with noise each block, as the module copies
// its input into the output event it hands the filter.
template <typename TFilter, typename TProcess>
double RunLadders(std::vector<TFilter>& Filters, TProcess Process) {
    std::vector<TEVT> events;
    events.reserve(Filters.size());
    for (size_t c = 0; c < Filters.size(); ++c)
        events.emplace_back(nullptr, Block);
    std::vector<float> noise(Block);
    uint32_t seed = 12345;
    return MicrosecondsPerBlock([&] {
        for (int64_t b = 0; b < Blocks; ++b) {
            bench::FillNoise(noise, seed);
            for (size_t c = 0; c < Filters.size(); ++c) {
                std::copy(noise.begin(), noise.end(), events[c].Pvalue);
                Process(Filters[c], events[c]);
                benchmark::DoNotOptimize(events[c].Pvalue);
            }
        }
    });
}

bench::TPdResult RunPdBob(int Channels) {
    std::vector<std::string> objs{"obj noise~", "obj sig~ 1000", "obj sig~ 2"};
    std::vector<std::string> conns;
    for (int c = 0; c < Channels; ++c) {
        const int o = int(objs.size());
        objs.push_back("obj bob~");
        for (int inlet = 0; inlet < 3; ++inlet)
            conns.push_back("#X connect " + std::to_string(inlet) + " 0 " + std::to_string(o) + " " +
                            std::to_string(inlet) + ";");
    }
    return bench::RunPdObjects(objs, conns, int(Seconds * 1000));
}

void BM_MoogSaturating(benchmark::State& state) {
    std::vector<TLightweightImprovedClassicMoogFilter> filters(LadderChannels);
    for (auto& f : filters) {
        f.SetSampleRate(Rate);
        f.SetResonance(2);
    }
    bench::CompareWithPd(
        state, Rounds,
        [&] {
            return RunLadders(filters, [](TLightweightImprovedClassicMoogFilter& f, TEVT& e) {
                f.ProcessSample32tirko(&e);
            });
        },
        [] { return RunPdBob(LadderChannels); });
}

void BM_MoogLight(benchmark::State& state) {
    SetEngineFormat(Rate, Block);
    std::vector<TdspMoogFilterLoQuality> filters(LadderChannels);
    for (auto& f : filters)
        f.SetFrequency(1000);
    bench::CompareWithPd(
        state, Rounds,
        [&] {
            return RunLadders(filters, [](TdspMoogFilterLoQuality& f, TEVT& e) { f.processSample32(&e); });
        },
        [] { return RunPdBob(LadderChannels); });
}

std::string BiquadText(double c0, double c1, double b0, double b1, double b2) {
    char s[256];
    std::snprintf(s, sizeof s, "obj biquad~ %.9g %.9g %.9g %.9g %.9g", c0, c1, b0, b1, b2);
    return s;
}

// The Chebyshev pair's sections (1 ± z^-1)² / (1 − c0 z^-1 − c1 z^-2), the
// gain in the first.
template <typename TFilter> std::vector<std::string> SectionTexts(TFilter& F, bool HighPass) {
    std::vector<std::string> t;
    const double* c = F.Coefficients();
    for (uint32_t s = 0; s < F.Order() / 2; ++s) {
        const double g = s == 0 ? F.FilterGain() : 1;
        t.push_back(BiquadText(c[2 * s], c[2 * s + 1], g, (HighPass ? -2 : 2) * g, g));
    }
    return t;
}

bench::TPdResult RunPdVocoder(TVocoder& V, int Channels) {
    std::vector<std::string> objs{"obj noise~", "obj noise~"};
    std::vector<std::string> conns;
    auto obj = [&](const std::string& s) {
        objs.push_back(s);
        return int(objs.size()) - 1;
    };
    auto connect = [&](int a, int b, int inlet) {
        conns.push_back("#X connect " + std::to_string(a) + " 0 " + std::to_string(b) + " " +
                        std::to_string(inlet) + ";");
    };
    for (int c = 0; c < Channels; ++c) {
        int chain = 0;
        const int out = obj("obj +~");
        for (int32_t i = 0; i < VocoderBands; ++i) {
            for (const std::string& t : SectionTexts(V.Band(i).AnalysisLowpass, false)) {
                const int o = obj(t);
                connect(chain, o, 0);
                chain = o;
            }
            int band = chain;
            for (const std::string& t : SectionTexts(V.Band(i).AnalysisHighpass, true)) {
                const int o = obj(t);
                connect(band, o, 0);
                band = o;
            }
            const int rect = obj("obj abs~"), env = obj("obj lop~ 50"), mul = obj("obj *~");
            connect(band, rect, 0);
            connect(rect, env, 0);
            connect(1, mul, 0);
            connect(env, mul, 1);
            const TBasicBandpassFilter& s = V.SynthesisFilter(i);
            const int synth = obj(BiquadText(-s.Denominator()[0], -s.Denominator()[1], s.Nominator()[0],
                                             s.Nominator()[1], s.Nominator()[2]));
            connect(mul, synth, 0);
            connect(synth, out, 0);
        }
    }
    return bench::RunPdObjects(objs, conns, int(Seconds * 1000));
}

void BM_Vocoder(benchmark::State& state) {
    std::vector<std::unique_ptr<TVocoder>> vocoders;
    for (int c = 0; c < VocoderChannels; ++c) {
        vocoders.push_back(std::make_unique<TVocoder>());
        vocoders.back()->SetSampleRate(Rate);
        vocoders.back()->SetAttack(5);
        vocoders.back()->SetRelease(20);
    }
    auto ours = [&] {
        std::vector<float> input(Block), carrier(Block), out(Block);
        uint32_t s1 = 12345, s2 = 777;
        return MicrosecondsPerBlock([&] {
            for (int64_t b = 0; b < Blocks; ++b) {
                bench::FillNoise(input, s1);
                bench::FillNoise(carrier, s2);
                for (auto& v : vocoders) {
                    for (int32_t i = 0; i < Block; ++i)
                        out[size_t(i)] = v->ProcessSample(input[size_t(i)], carrier[size_t(i)]);
                    benchmark::DoNotOptimize(out.data());
                }
            }
        });
    };
    bench::CompareWithPd(state, Rounds, ours, [&] { return RunPdVocoder(*vocoders[0], VocoderChannels); });
}

BENCHMARK(BM_MoogSaturating)->Name("moog_saturating")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoogLight)->Name("moog_light")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Vocoder)->Name("vocoder")->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
