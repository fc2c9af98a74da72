// The oscillator and envelope modules run by the real patch processing,
// 64-sample blocks at 48 kHz, beside Pure Data in batch mode doing the same
// work: 100 sines beside [osc~], 100 saws beside [phasor~], 100 Digital and
// 100 wavetable saws beside [tabosc4~] on a band-limited table, 1024 partials
// beside 1024 [osc~] summed, 100 ADSR envelopes shaping a channel beside
// 100 [vline~] each into its [*~] (one constant source into every envelope
// on both sides; each of our envelopes is a generator of its own, as each
// [vline~]; one_vline_ratio_*: beside one [vline~] into all 100 [*~]). Like
// for like: our 100 oscillators each write their own
// outlet and nothing sums them, so Pure Data's are left unconnected too (it
// runs every signal object whether its outlet is connected or not); the
// additive module sums its partials, so the 1024 [osc~] go into one [*~]. The
// frequencies are set values on both sides (a fader ours, a creation argument
// or a float into the signal inlet Pure Data's), not signals. Both sides run by turns, Rounds times each; reported:
// the median and minimum of each side in microseconds per block and their
// ratios (ours to Pure Data's: ratio_median, ratio_min). The FM, Analog and
// VPS modules (100 each) run beside plain loops of their formulas over the
// same number of oscillators, by turns; reported: the median and minimum of
// the per-round ratios. The VPS loop takes the library's single-precision
// cosine sample by sample, as the formula reads; the module takes a block
// cosine four samples at a time, rounded once from double precision (the
// library's is a unit in the last place off it now and then). The Analog
// loop ticks its generators with the library's double-precision sine; the
// module, its frequency standing, ticks a block whose sines are taken four at
// a time in double precision, within a unit or two in the last place of the
// library's, and writes six outlets where the loop sums into one.
#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/dsp/uDspOscillators.h"
#include "bench/reference/bench_chain.h"
#include "bench/reference/bench_stats.h"
#include "bench/reference/pd_reference.h"
#include "core/model/uSetEngineFormat.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "modules/audio/pgAudioOperators.h"

using namespace tarvo;

namespace {

constexpr int32_t Block = 64;
constexpr double Rate = 48000;
constexpr double Seconds = 5;
constexpr int Rounds = 5;
const int64_t Blocks = int64_t(Seconds * Rate / Block);

// N modules of type Num, each set up by Setup(module, k).
std::unique_ptr<TuPatch> MakePatch(int32_t Num, int32_t N,
                                   const std::function<void(TuModule*, int32_t)>& Setup, int32_t Q1 = -1) {
    static const bool registered = [] {
        SetEngineFormat(Rate, Block);
        TModuleTypeTable::AddFamily(RegisterAudioOperatorModules);
        TModuleTypeTable::AddFamily(bench::RegisterBenchSine);
        return true;
    }();
    (void)registered;
    auto patch = std::make_unique<TuPatch>(nullptr);
    for (int32_t k = 0; k < N; ++k)
        Setup(patch->AddModule(Num, 0, 0, "", "", false, Q1), k);
    patch->Process(false);
    return patch;
}

void Set(TuModule* M, const std::string& Capt, float V) {
    M->findFaderByCaption(Capt)->SetValue(V, false);
}

float Freq(int32_t k) {
    return 110.0f + 7.0f * float(k);
}

std::string Connect(int a, int b) {
    return "#X connect " + std::to_string(a) + " 0 " + std::to_string(b) + " 0;";
}

// N copies of Text (with "$f", the frequency, replaced), with their outlets
// summed into one [*~ 0.01] when Summed, else left unconnected. When Fed, each
// takes its frequency as a float into its signal inlet at load.
bench::TPdResult PdOscillators(int N, const std::string& Text, bool Fed, bool Summed,
                               std::vector<std::string> Objs = {}, std::vector<std::string> Conns = {}) {
    int sum = -1;
    if (Summed) {
        sum = int(Objs.size());
        Objs.push_back("obj *~ 0.01");
    }
    int load = -1;
    if (Fed) {
        load = int(Objs.size());
        Objs.push_back("obj loadbang");
    }
    for (int k = 0; k < N; ++k) {
        const std::string f = std::to_string(Freq(k));
        std::string t = Text;
        if (const size_t p = t.find("$f"); p != std::string::npos) t.replace(p, 2, f);
        if (Fed) {
            Objs.push_back("msg " + f);
            Conns.push_back(Connect(load, int(Objs.size()) - 1));
            Conns.push_back(Connect(int(Objs.size()) - 1, int(Objs.size())));
        }
        Objs.push_back("obj " + t);
        if (Summed) Conns.push_back(Connect(int(Objs.size()) - 1, sum));
    }
    return bench::RunPdObjects(std::move(Objs), std::move(Conns), int(Seconds * 1000));
}

// A 2051-point table holding a saw's first 40 harmonics, for [tabosc4~ wt].
bench::TPdResult PdTableSaws(int N) {
    std::string sinesum = "msg \\; wt sinesum 2048";
    for (int h = 1; h <= 40; ++h)
        sinesum += " " + std::to_string(1.0 / h);
    std::vector<std::string> objs = {"#N canvas 0 0 450 300 (subpatch) 0;\n#X array wt 2051 float 0;\n"
                                     "#X coords 0 1 2051 -1 200 140 1;\n#X restore 10 10 graph;\n",
                                     "obj loadbang", sinesum};
    return PdOscillators(N, "tabosc4~ wt", true, false, objs, {Connect(1, 2)});
}

void Compare(benchmark::State& state, TuPatch& patch, const std::function<bench::TPdResult()>& Pd) {
    bench::CompareWithPd(
        state, Rounds, [&] { return bench::TimeEngineBlocks(Blocks, [&] { patch.Process(false); }); }, Pd);
}

void BM_SimpleSines(benchmark::State& state) {
    auto p = MakePatch(338, 100, [](TuModule* m, int32_t k) { Set(m, "frequency", Freq(k)); });
    Compare(state, *p, [] { return PdOscillators(100, "osc~ $f", false, false); });
}
BENCHMARK(BM_SimpleSines)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_SimpleSaws(benchmark::State& state) {
    auto p = MakePatch(338, 100, [](TuModule* m, int32_t k) {
        Set(m, "type", 2);
        Set(m, "frequency", Freq(k));
    });
    Compare(state, *p, [] { return PdOscillators(100, "phasor~ $f", false, false); });
}
BENCHMARK(BM_SimpleSaws)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_DigitalSaws(benchmark::State& state) {
    auto p = MakePatch(415, 100, [](TuModule* m, int32_t k) {
        Set(m, "type", 3);
        Set(m, "frequency", Freq(k));
    });
    Compare(state, *p, [] { return PdTableSaws(100); });
}
BENCHMARK(BM_DigitalSaws)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_WavetableSaws(benchmark::State& state) {
    auto p = MakePatch(431, 100, [](TuModule* m, int32_t k) {
        Set(m, "type", 1);
        Set(m, "frequency", Freq(k));
    });
    Compare(state, *p, [] { return PdTableSaws(100); });
}
BENCHMARK(BM_WavetableSaws)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_AdditivePartials(benchmark::State& state) {
    auto p = MakePatch(725, 1, [](TuModule* m, int32_t) {
        TuFader* f = m->findFaderByCaption("frequency");
        TuFader* a = m->findFaderByCaption("amplitude");
        TEVT fe(nullptr, 1024), ae(nullptr, 1);
        fe.setLen(1024);
        for (int32_t k = 0; k < 1024; ++k)
            fe.Pvalue[k] = 20.0f + 15.0f * float(k);
        ae.setLen(1);
        ae.Pvalue[0] = 1;
        f->SetEVTValue(&fe);
        a->SetEVTValue(&ae);
        m->CallBack(f, 0, f->CallBackID, 0);
    });
    Compare(state, *p, [] { return PdOscillators(1024, "osc~ $f", false, true); });
}
BENCHMARK(BM_AdditivePartials)->Iterations(1)->Unit(benchmark::kMillisecond);

// Pure Data's envelopes: [sig~ 0.5] into 100 [*~], each also fed by a
// [vline~] that goes to 0.8 after 5 + 20 ms and holds there, its own (Own)
// or one for all of them.
bench::TPdResult PdEnvelopes(bool Own) {
    std::vector<std::string> objs = {"obj loadbang", "msg 1 5 \\, 0.8 20 5", "obj sig~ 0.5"};
    std::vector<std::string> conns = {Connect(0, 1)};
    int line = -1;
    for (int k = 0; k < 100; ++k) {
        if (Own || k == 0) {
            objs.push_back("obj vline~");
            line = int(objs.size()) - 1;
            conns.push_back(Connect(1, line));
        }
        objs.push_back("obj *~");
        const int m = int(objs.size()) - 1;
        conns.push_back(Connect(2, m));
        conns.push_back("#X connect " + std::to_string(line) + " 0 " + std::to_string(m) + " 1;");
    }
    return bench::RunPdObjects(std::move(objs), std::move(conns), int(Seconds * 1000));
}

// Each envelope held in its sustain, multiplying one channel. One constant
// block source feeds every envelope's channel, as [sig~ 0.5] feeds every
// [*~]: both sides multiply the same block 100 times, each envelope into a
// block of its own. Beside them, by turns, the floor of our steady blocks as
// a plain loop: 100 products of the source's block by a level, each into
// its own block, as our outlets are (floor_median, floor_min; ours over it:
// floor_ratio_*).
void BM_ADSR(benchmark::State& state) {
    auto p = MakePatch(
        241, 100, [](TuModule* m, int32_t) { Set(m, "play", 1); }, 1);
    auto* src = static_cast<bench::TBenchConst*>(p->AddModule(bench::BenchConstType, 0, 0));
    src->Value = 0.5f;
    for (int32_t k = 0; k < 100; ++k)
        p->addConnexion(100, bench::Terminal(src, "out"), TTout, k, bench::Terminal(p->findModuleByIndex(k), "in 1"),
                        TTIn);
    p->Process(false);
    std::vector<float> in(size_t(Block), 0.5f);
    std::vector<std::unique_ptr<std::vector<float>>> outs;
    for (int32_t k = 0; k < 100; ++k)
        outs.push_back(std::make_unique<std::vector<float>>(size_t(Block)));
    std::vector<double> floors, one;
    const bench::TRounds r = bench::CompareWithPd(
        state, Rounds,
        [&] {
            const double us = bench::TimeEngineBlocks(Blocks, [&] { p->Process(false); });
            floors.push_back(bench::TimeEngineBlocks(Blocks, [&] {
                const float* __restrict x = in.data();
                for (auto& o : outs) {
                    float* __restrict y = o->data();
                    for (int32_t i = 0; i < Block; ++i)
                        y[i] = x[i] * 0.8f;
                }
                benchmark::ClobberMemory();
            }));
            const bench::TPdResult shared = PdEnvelopes(false);
            one.push_back(shared.ok ? shared.UsPerBlock() : 0);
            return us;
        },
        [] { return PdEnvelopes(true); });
    const double om = bench::Median(r.Ours), o0 = bench::Minimum(r.Ours);
    const double fm = bench::Median(floors), f0 = bench::Minimum(floors);
    const double sm = bench::Median(one), s0 = bench::Minimum(one);
    state.counters["floor_median"] = fm;
    state.counters["floor_min"] = f0;
    state.counters["floor_ratio_median"] = fm > 0 ? om / fm : 0;
    state.counters["floor_ratio_min"] = f0 > 0 ? o0 / f0 : 0;
    state.counters["one_vline_median"] = sm;
    state.counters["one_vline_ratio_median"] = sm > 0 ? om / sm : 0;
    state.counters["one_vline_ratio_min"] = s0 > 0 ? o0 / s0 : 0;
}
BENCHMARK(BM_ADSR)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

// Microseconds per block of a plain loop: Sample(k, i) for 100 oscillators.
template <class F> double LoopUs(F&& Sample) {
    std::vector<float> out(static_cast<size_t>(Block));
    volatile float sink = 0;
    const double us = bench::TimeEngineBlocks(Blocks, [&] {
        for (int32_t k = 0; k < 100; ++k)
            for (int32_t i = 0; i < Block; ++i)
                out[size_t(i)] = Sample(k, i);
        sink = sink + out[0];
    });
    return us;
}

void CompareLoop(benchmark::State& state, TuPatch& patch, const std::function<double()>& Loop) {
    bench::InterleavedRatios(
        state, Rounds, [&] { return bench::TimeEngineBlocks(Blocks, [&] { patch.Process(false); }); }, Loop,
        "us_median", "loop_median");
}

void BM_FMSines(benchmark::State& state) {
    auto p = MakePatch(658, 100, [](TuModule* m, int32_t k) {
        Set(m, "frequency", Freq(k));
        Set(m, "FM feedback", 0.3f);
    });
    std::vector<float> phase(100), last(100);
    const float fb = 0.3f * 0.9f * 6.2831855f;
    CompareLoop(state, *p, [&] {
        return LoopUs([&](int32_t k, int32_t) {
            const float y = std::sin(phase[size_t(k)] + std::sin(last[size_t(k)] * fb));
            last[size_t(k)] = y;
            phase[size_t(k)] += Freq(k) * 6.2831855f / 48000;
            if (phase[size_t(k)] >= 6.2831855f) phase[size_t(k)] -= 6.2831855f;
            return y;
        });
    });
}
BENCHMARK(BM_FMSines)->Iterations(1)->Unit(benchmark::kMillisecond);

// The reference ticks the impulse-train generators alone and sums their outputs.
void BM_AnalogOscillators(benchmark::State& state) {
    auto p = MakePatch(616, 100, [](TuModule* m, int32_t k) { Set(m, "frequency", Freq(k)); });
    std::vector<dsp::TdspBlitOscillator> gens;
    for (int32_t k = 0; k < 100; ++k)
        gens.emplace_back(Freq(k));
    CompareLoop(state, *p, [&] {
        return LoopUs([&](int32_t k, int32_t) {
            dsp::TdspBlitOscillator& g = gens[size_t(k)];
            g.tick();
            return float(g.lastFrameSawAfterDC_ + g.lastFrameSquareAfterDC_ + g.lastFrameTriAfterDC_ +
                         g.lastFrameSinAfterDC_ + g.lastFrameNoiseAfterDC_);
        });
    });
}
BENCHMARK(BM_AnalogOscillators)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_VPSOscillators(benchmark::State& state) {
    auto p = MakePatch(432, 100, [](TuModule* m, int32_t k) { Set(m, "frequency", Freq(k)); });
    std::vector<float> phase(100);
    CompareLoop(state, *p, [&] {
        return LoopUs([&](int32_t k, int32_t) {
            float& x = phase[size_t(k)];
            x += Freq(k) / 48000;
            if (x >= 1) x -= 1;
            const float v = 0.5f, d = 0.1f;
            const float phi = x <= d ? v * x / d : v + (1 - v) * (x - d) / (1 - d);
            return -std::cos(6.2831855f * phi);
        });
    });
}
BENCHMARK(BM_VPSOscillators)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
