// The dynamics, distortion and small mix modules, 100 of one kind (one
// channel each) after a 440 Hz sine, run by the real patch processing
// (64-sample blocks at 48 kHz, 5 s a round), beside their references in the
// same run, by turns, Rounds times each; reported: the median and the
// minimum of each side and ours over the reference (ratio_median, ratio_min).
//   phaser      six [rzero_rev~]/[rpole~] pairs a stage, swept by one [osc~]
//   cross_fade  four inputs a stage (the chain on one, [sig~] on the others):
//               four [*~] by [line~] and three [+~]
//   dc_blocker  [hip~ 5]
//   gate, compressor, limiter, kick_detector, shaper, crusher: plain loops of
//               their formulas over the same blocks, one state a stage.
// The gate's, compressor's, limiter's and kick detector's modules take the
// processor's fused multiply-add for the step of their level where it has one
// (one rounding in place of two, as their tests check); the plain loops are
// the formulas as written, built for the base instruction set like every
// other loop here. The compressor's loop on this sine stays below its
// threshold, so its gain is 1 and the compiler drops its stores; the module
// writes its outlet.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "bench/reference/bench_chain.h"
#include "bench/reference/bench_stats.h"
#include "bench/reference/pd_reference.h"
#include "controls/base/uControlMessages.h"
#include "core/model/uGlobals.h"
#include "engine/patch/uPatch.h"
#include "modules/audio/pgAudioOperators.h"
#include "primitives/uBlockRoutines.h"

using namespace tarvo;

namespace {

constexpr int Rounds = 7;
constexpr int32_t Stages = 100;
constexpr int32_t Block = 64;
constexpr double Rate = 48000;
constexpr double Seconds = 5;
const int64_t Blocks = int64_t(Seconds * Rate / Block);

void SetParam(TuModule* M, const std::string& Capt, float V) {
    TuFader* f = M->TabFader(bench::Terminal(M, Capt)).Control;
    f->SetValue(V, false);
    M->CallBack(M, MsgControl, f->CallBackID, 0);
}

// The sine, then Stages modules of type Num wired "out 1" to the next "in 1"
// (the kick detector, which has no audio outlet, each on the sine).
std::unique_ptr<TuPatch> ModuleChain(int32_t Num, int32_t Q2, const std::function<void(TuModule*)>& Setup) {
    auto patch = bench::SinePatch(Rate, Block, RegisterAudioOperatorModules);
    InitVector(false); // the built-in block routines
    int32_t prev = 0, prevOut = 0;
    for (int32_t k = 1; k <= Stages; ++k) {
        TuModule* m = patch->AddModule(Num, 0, 0, "", "", false, 1, Q2);
        if (Setup) Setup(m);
        const bool kick = Num == 565;
        const int32_t in = bench::Terminal(m, kick ? "in" : Num == 305 ? "in B 1" : "in 1");
        patch->addConnexion(kick ? 0 : prev, kick ? 0 : prevOut, TTout, k, in, TTIn);
        if (!kick) {
            prev = k;
            prevOut = bench::Terminal(m, "out 1");
        }
    }
    patch->Process(false);
    return patch;
}

double RunPatch(TuPatch& P) {
    return bench::TimeEngineBlocks(Blocks, [&] { P.Process(false); });
}

void Compare(benchmark::State& State, TuPatch& P, const std::function<bench::TPdResult()>& Pd) {
    bench::CompareWithPd(
        State, Rounds, [&] { return RunPatch(P); }, Pd);
}

std::string Connect(int a, int o, int b, int i) {
    return "#X connect " + std::to_string(a) + " " + std::to_string(o) + " " + std::to_string(b) + " " +
           std::to_string(i) + ";";
}

void BM_Phaser(benchmark::State& state) {
    auto patch = ModuleChain(325, -1, nullptr);
    Compare(state, *patch, [] {
        std::vector<std::string> objs{"obj osc~ 0.5", "obj *~ 0.02", "obj +~ 0.9", "obj osc~ 440"},
            conns{Connect(0, 0, 1, 0), Connect(1, 0, 2, 0)};
        int prev = 3;
        for (int k = 0; k < Stages * 6; ++k) {
            objs.push_back("obj rzero_rev~");
            const int z = int(objs.size()) - 1;
            objs.push_back("obj rpole~");
            const int p = z + 1;
            conns.push_back(Connect(prev, 0, z, 0));
            conns.push_back(Connect(2, 0, z, 1));
            conns.push_back(Connect(z, 0, p, 0));
            conns.push_back(Connect(2, 0, p, 1));
            prev = p;
        }
        return bench::RunPdObjects(objs, conns, int(Seconds * 1000));
    });
}
BENCHMARK(BM_Phaser)->Name("phaser")->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_CrossFade(benchmark::State& state) {
    auto patch = ModuleChain(305, 4, [](TuModule* m) {
        m->TabFader(bench::Terminal(m, "cross")).Control->SetValue(1.5f, false); // B and C
    });
    Compare(state, *patch, [] {
        std::vector<std::string> objs{"obj line~", "obj line~",    "obj line~",
                                      "obj line~", "obj sig~ 0.1", "obj osc~ 440"},
            conns;
        int prev = 5;
        for (int k = 0; k < Stages; ++k) {
            int mul[4];
            for (int i = 0; i < 4; ++i) {
                objs.push_back("obj *~");
                mul[i] = int(objs.size()) - 1;
                conns.push_back(Connect(i == 1 ? prev : 4, 0, mul[i], 0));
                conns.push_back(Connect(i, 0, mul[i], 1));
            }
            int sum = mul[0];
            for (int i = 1; i < 4; ++i) {
                objs.push_back("obj +~");
                const int s = int(objs.size()) - 1;
                conns.push_back(Connect(sum, 0, s, 0));
                conns.push_back(Connect(mul[i], 0, s, 1));
                sum = s;
            }
            prev = sum;
        }
        return bench::RunPdObjects(objs, conns, int(Seconds * 1000));
    });
}
BENCHMARK(BM_CrossFade)->Name("cross_fade")->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_DCBlocker(benchmark::State& state) {
    auto patch = ModuleChain(445, -1, nullptr);
    Compare(state, *patch, [] {
        return bench::RunPdChain(
            "osc~ 440", [](int) { return std::string("hip~ 5"); }, Stages, int(Seconds * 1000));
    });
}
BENCHMARK(BM_DCBlocker)->Name("dc_blocker")->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- plain loops of the formulas ----

// One stage's state: enough for every formula below.
struct TLoopState {
    float a = 0, b = 0, c = 0;
    int32_t n = 0;
    bool t = false, u = false;
    std::array<float, 258> line{};
};

// Stages loops over the blocks of a 440 Hz sine, Kernel(state, block) each.
template <class K> double RunLoops(K&& Kernel, bool Chain) {
    std::vector<TLoopState> st(Stages);
    std::vector<float> sine(Block), block(Block);
    double ph = 0;
    const double w = 2 * M_PI * 440 / Rate;
    const auto t0 = std::chrono::steady_clock::now();
    for (int64_t b = 0; b < Blocks; ++b) {
        for (float& x : sine) {
            x = float(std::sin(ph));
            ph += w;
        }
        block = sine;
        for (TLoopState& s : st) {
            if (!Chain) block = sine;
            Kernel(s, block.data());
            benchmark::DoNotOptimize(block.data());
        }
    }
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() /
           double(Blocks);
}

void CompareLoops(benchmark::State& State, TuPatch& P, const std::function<double()>& Loops) {
    std::vector<double> ours, ref;
    for (auto _ : State)
        for (int r = 0; r < Rounds; ++r) {
            ours.push_back(RunPatch(P));
            ref.push_back(Loops());
        }
    bench::ReportRounds(State, ours, ref);
}

void BM_Gate(benchmark::State& state) {
    auto patch = ModuleChain(337, -1, nullptr);
    const float thr = 0.891f, att = 0.0029f, dec = 0.99986f;
    CompareLoops(state, *patch, [&] {
        return RunLoops(
            [&](TLoopState& s, float* x) {
                for (int32_t i = 0; i < Block; ++i) {
                    if (s.c > thr)
                        s.a += (1 - s.a) * att;
                    else
                        s.a = s.c + (s.a - s.c) * dec;
                    s.b = s.a < thr ? s.b * dec : std::min(1.0f, s.b + att);
                    s.b = std::max(s.b, 1e-10f);
                    s.c = std::fabs(x[i]);
                    x[i] *= s.b;
                }
            },
            true);
    });
}
BENCHMARK(BM_Gate)->Name("gate")->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_Compressor(benchmark::State& state) {
    auto patch = ModuleChain(336, -1, nullptr);
    const float thr = 0.891f, att = 0.0003f, dec = 0.9997f, ex = 1 / 50.0f - 1,
                mk1 = std::pow(thr, 1 - 1 / 50.0f);
    CompareLoops(state, *patch, [&] {
        return RunLoops(
            [&](TLoopState& s, float* x) {
                for (int32_t i = 0; i < Block; ++i) {
                    if (s.c > s.a)
                        s.a += (s.c - s.a) * att;
                    else
                        s.a = s.c + (s.a - s.c) * dec;
                    s.b = thr > s.a ? 1.0f : mk1 * std::pow(s.a, ex);
                    s.c = std::fabs(x[i]);
                    x[i] *= s.b;
                }
            },
            true);
    });
}
BENCHMARK(BM_Compressor)->Name("compressor")->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_Limiter(benchmark::State& state) {
    auto patch = ModuleChain(418, -1, nullptr);
    const float a = 0.981f, r = 0.99968f;
    CompareLoops(state, *patch, [&] {
        return RunLoops(
            [&](TLoopState& s, float* x) {
                for (int32_t i = 0; i < Block; ++i) {
                    const float b = x[i];
                    s.line[size_t((s.n + 64) % 257)] = b;
                    const float c = std::fabs(b);
                    s.a = c + (s.a < c ? a : r) * (s.a - c);
                    const float y = s.line[size_t(s.n)];
                    x[i] = s.a > 1 ? y / s.a : y;
                    s.n = (s.n + 1) % 257;
                }
            },
            true);
    });
}
BENCHMARK(BM_Limiter)->Name("limiter")->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_KickDetector(benchmark::State& state) {
    auto patch = ModuleChain(565, -1, nullptr);
    const float k = float(2 * M_PI * 500 / Rate), rel = float(std::exp(-1 / (Rate * 0.02)));
    CompareLoops(state, *patch, [&] {
        return RunLoops(
            [&](TLoopState& s, float* x) {
                bool fired = false;
                for (int32_t i = 0; i < Block; ++i) {
                    s.a += k * (x[i] - s.a);
                    s.b += k * (s.a - s.b);
                    const float e = std::fabs(s.b);
                    s.c = s.c < e ? e : s.c * rel + (1 - rel) * e;
                    if (s.t) {
                        if (s.c < 0.15f) s.t = false;
                    } else if (s.c > 0.3f) {
                        s.t = true;
                    }
                    fired |= s.t && !s.u;
                    s.u = s.t;
                }
                benchmark::DoNotOptimize(fired);
            },
            false);
    });
}
BENCHMARK(BM_KickDetector)->Name("kick_detector")->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_Shaper(benchmark::State& state) {
    auto patch = ModuleChain(324, -1, [](TuModule* m) { SetParam(m, "drive", 2); });
    const float kpos = 2, apos = 1 / std::atan(2.0f);
    CompareLoops(state, *patch, [&] {
        return RunLoops(
            [&](TLoopState&, float* x) {
                for (int32_t i = 0; i < Block; ++i)
                    x[i] = apos * std::atan(x[i] * kpos);
            },
            true);
    });
}
BENCHMARK(BM_Shaper)->Name("shaper")->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_Crusher(benchmark::State& state) {
    auto patch = ModuleChain(323, -1, [](TuModule* m) {
        SetParam(m, "sample rate", 8000);
        SetParam(m, "bits", 8);
    });
    const float f = 8000 / float(Rate), step = 128;
    CompareLoops(state, *patch, [&] {
        return RunLoops(
            [&](TLoopState& s, float* x) {
                for (int32_t i = 0; i < Block; ++i) {
                    s.a += f;
                    if (s.a >= 1) {
                        s.a -= 1;
                        s.b = std::nearbyint(x[i] * step) / step;
                    }
                    x[i] = s.b;
                }
            },
            true);
    });
}
BENCHMARK(BM_Crusher)->Name("crusher")->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
