#pragma once
// The chains of the operator benchmarks: a 440 Hz sine on an audio outlet (one
// block per Process, made through the module type table as BenchSineType)
// into a chain of operator modules, their B typed or wired from constant audio
// sources (BenchConstType, one block of one value per Process, as a sig~).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "controls/standard/uFader.h"
#include "core/base/uEngineFormat.h"
#include "core/model/uFlowTypes.h"
#include "core/model/uGlobals.h"
#include "core/model/uSetEngineFormat.h"
#include "engine/modules/uModule.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"

namespace tarvo::bench {

inline constexpr int32_t BenchSineType = 90001;
inline constexpr int32_t BenchConstType = 90002;

// A 440 Hz sine by a rotating phasor (one complex product per sample,
// renormalised each block): as cheap as the reference's table oscillator, so
// that the chain, not the source, is what the figures compare.
struct TBenchPhasor {
    void Run(float* AOut, int32_t N, double ARate) {
        const double w = 2 * M_PI * 440 / ARate;
        const double cw = std::cos(w), sw = std::sin(w);
        for (int32_t i = 0; i < N; ++i) {
            AOut[i] = float(Im);
            const double re = Re * cw - Im * sw;
            Im = Re * sw + Im * cw;
            Re = re;
        }
        const double r = std::sqrt(Re * Re + Im * Im);
        Re /= r;
        Im /= r;
    }
    double Re = 1, Im = 0;
};

class TBenchSine : public TuModule {
  public:
    using TuModule::TuModule;
    void CreateControls() override {
        Out = TuFader::CreateFloatValue(this, "out", 0, 0, "", "%g");
        registerControl(Out, false, true, true);
        Out->EVT->MinMaxNoLimit = LongBoolTrue;
        Out->SetFlowType(AUDIO);
        Num = BenchSineType;
    }
    void Process() override {
        TEVT& e = *Out->EVT;
        e.setLen(TarvoSettings.BLOC);
        Phasor.Run(e.Pvalue, TarvoSettings.BLOC, TarvoSettings.SampleRate);
    }
    TuFader* Out = nullptr;
    TBenchPhasor Phasor;
};

// A block of one value on an audio outlet, written every Process.
class TBenchConst : public TBenchSine {
  public:
    using TBenchSine::TBenchSine;
    void Process() override {
        TEVT& e = *Out->EVT;
        e.setLen(TarvoSettings.BLOC);
        e.FillValue(Value);
    }
    float Value = 0;
};

// Both sources (the sine also registers the constant).
inline void RegisterBenchSine(TModuleTypeTable& t) {
    t.Register({BenchSineType, "TBenchSine", [](const TModuleCreateArgs& a) -> TuModule* {
                    return NewModule<TBenchSine>(a.Owner, a.L, a.T, a.QIdx1, a.QIdx2, false);
                }});
    t.Register({BenchConstType, "TBenchConst", [](const TModuleCreateArgs& a) -> TuModule* {
                    return NewModule<TBenchConst>(a.Owner, a.L, a.T, a.QIdx1, a.QIdx2, false);
                }});
}

// One stage of a chain: the operator's type number and its B (none for a
// one-input operator).
struct TChainStage {
    int32_t Num;
    float B = 0;
};

// The outlet of an operator: one-input rows have "in" and "out", two-input
// ones "A", "B" and "out".
// A patch whose module 0 is the bench sine, the engine at ARate and ABlock and
// AFamily and the sine registered (each once per process).
inline std::unique_ptr<TuPatch> SinePatch(double ARate, int32_t ABlock, TModuleTypeTable::TFamily AFamily) {
    static std::vector<TModuleTypeTable::TFamily> added;
    SetEngineFormat(ARate, ABlock);
    for (TModuleTypeTable::TFamily f : {AFamily, TModuleTypeTable::TFamily(&RegisterBenchSine)})
        if (std::find(added.begin(), added.end(), f) == added.end()) {
            TModuleTypeTable::AddFamily(f);
            added.push_back(f);
        }
    auto patch = std::make_unique<TuPatch>(nullptr);
    patch->AddModule(BenchSineType, 0, 0);
    return patch;
}

inline int32_t OperatorOutlet(int32_t Num) {
    return Num == 18 ? 1 : 2;
}

// Fills APatch with the sine and Stages operators (Stage(k), k from 1) wired in
// a chain. B is typed into each stage or, with BFromAudio, wired from a
// constant audio source of that value (one source per value, made before the
// sine). The operator family and RegisterBenchSine must be registered.
inline void BuildChain(TuPatch& APatch, int32_t Stages, const std::function<TChainStage(int32_t)>& Stage,
                       bool BFromAudio = false) {
    std::vector<std::pair<float, int32_t>> sources; // value, module
    int32_t count = 0;
    const auto add = [&](int32_t Num) {
        TuModule* m = APatch.AddModule(Num, 0, 0);
        ++count;
        return m;
    };
    if (BFromAudio)
        for (int32_t k = 1; k <= Stages; ++k) {
            const TChainStage s = Stage(k);
            if (s.Num == 18) continue;
            bool known = false;
            for (const auto& v : sources)
                known |= v.first == s.B;
            if (known) continue;
            static_cast<TBenchConst*>(add(BenchConstType))->Value = s.B;
            sources.push_back({s.B, count - 1});
        }
    int32_t prev = count, prevOut = 0;
    add(BenchSineType);
    for (int32_t k = 1; k <= Stages; ++k) {
        const TChainStage s = Stage(k);
        TuModule* m = add(s.Num);
        const int32_t here = count - 1;
        APatch.addConnexion(prev, prevOut, TTout, here, 0, TTIn);
        if (s.Num != 18 && BFromAudio) {
            for (const auto& v : sources)
                if (v.first == s.B) APatch.addConnexion(v.second, 0, TTout, here, 1, TTIn);
        } else if (s.Num != 18) {
            TEVT b(nullptr, 1);
            b.Pvalue[0] = s.B;
            m->TabFader(1).Control->SetEVTValue(&b);
        }
        prev = here;
        prevOut = OperatorOutlet(s.Num);
    }
}

// The k-th stage of the operator chain: "*" 0.999 and "+" 0.001 by turns.
inline TChainStage AlternatingOperator(int32_t k) {
    return k % 2 == 1 ? TChainStage{38, 0.999f} : TChainStage{35, 0.001f};
}

// Fills APatch with the sine and Stages operators "*" 0.999 / "+" 0.001.
inline void BuildOperatorChain(TuPatch& APatch, int32_t Stages) {
    BuildChain(APatch, Stages, AlternatingOperator);
}

// The number of M's terminal captioned Capt, -1 for none.
inline int32_t Terminal(TuModule* M, const std::string& Capt) {
    for (int32_t i = 0; i < M->LengthTabFaders; ++i)
        if (M->TabFader(i).Control && M->TabFader(i).Control->GetCaption() == Capt) return i;
    return -1;
}

// Runs Blocks engine blocks of Step on a thread of their own, as the engine
// runs them (block counter and engine clock advanced before each); returns
// the microseconds per block.
inline double TimeEngineBlocks(int64_t Blocks, const std::function<void()>& Step) {
    double us = 0;
    std::thread engine([&] {
        const double blockMs = 1000.0 * TarvoSettings.BLOC / TarvoSettings.SampleRate;
        const auto t0 = std::chrono::steady_clock::now();
        for (int64_t k = 0; k < Blocks; ++k) {
            TarvoSettings.EngineCount = TarvoSettings.EngineCount + 1;
            EngineClockMs = EngineClockMs + blockMs;
            Step();
        }
        const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - t0;
        us = spent.count() / double(Blocks);
    });
    engine.join();
    return us;
}

} // namespace tarvo::bench
