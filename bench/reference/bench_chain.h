#pragma once
// The chain of the operator benchmarks: a 440 Hz sine on an audio outlet (one
// block per Process, made through the module type table as BenchSineType)
// into operators "*" 0.999 and "+" 0.001 by turns.
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

#include "controls/standard/uFader.h"
#include "core/base/uEngineFormat.h"
#include "core/model/uFlowTypes.h"
#include "core/model/uGlobals.h"
#include "engine/modules/uModule.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"

namespace tarvo::bench {

inline constexpr int32_t BenchSineType = 90001;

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
    // A rotating phasor (one complex product per sample, renormalised each
    // block): a sine as cheap as the reference's table oscillator, so that the
    // chain, not the source, is what the figures compare.
    void Process() override {
        const int32_t n = TarvoSettings.BLOC;
        const double w = 2 * M_PI * 440 / TarvoSettings.SampleRate;
        const double cw = std::cos(w), sw = std::sin(w);
        TEVT& e = *Out->EVT;
        e.setLen(n);
        for (int32_t i = 0; i < n; ++i) {
            e.Pvalue[i] = float(Im);
            const double re = Re * cw - Im * sw;
            Im = Re * sw + Im * cw;
            Re = re;
        }
        const double r = std::sqrt(Re * Re + Im * Im);
        Re /= r;
        Im /= r;
    }
    TuFader* Out = nullptr;
    double Re = 1, Im = 0;
};

inline void RegisterBenchSine(TModuleTypeTable& t) {
    t.Register({BenchSineType, "TBenchSine", [](const TModuleCreateArgs& a) -> TuModule* {
                    return NewModule<TBenchSine>(a.Owner, a.L, a.T, a.QIdx1, a.QIdx2, false);
                }});
}

// Fills APatch with the source and Stages operators, wired in a chain; the
// operator family and RegisterBenchSine must be registered.
inline void BuildOperatorChain(TuPatch& APatch, int32_t Stages) {
    APatch.AddModule(BenchSineType, 0, 0);
    for (int32_t i = 1; i <= Stages; ++i) {
        const bool mult = i % 2 == 1;
        TuModule* m = APatch.AddModule(mult ? 38 : 35, 0, 0);
        TEVT b(nullptr, 1);
        b.Pvalue[0] = mult ? 0.999f : 0.001f;
        m->TabFader(1).Control->SetEVTValue(&b);
        APatch.addConnexion(i - 1, i == 1 ? 0 : 2, TTout, i, 0, TTIn);
    }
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
