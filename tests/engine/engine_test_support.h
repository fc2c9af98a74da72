#pragma once
// Test helpers of the engine drivers: a recording engine step in place of the
// main form's, and the engine state every driver test starts from.
#include <functional>
#include <vector>

#include "core/model/uEVT.h"
#include "core/model/uGlobals.h"
#include "core/model/uSetEngineFormat.h"
#include "engine/devices/TuSetup_Panel.h"
#include "engine/devices/uEngineBlockStep.h"
#include "engine/devices/uEngineDriver.h"
#include "primitives/uBlockRoutines.h"
#include "tests/core/TraceCapture.h"

namespace tarvo::testing {

// An engine with nIn active input and nOut active output channels. Each block
// it records its inputs and, unless OnProcess says otherwise, copies input j to
// output j (outputs without an input get the block number).
class TTestEngineStep : public TuEngineBlockStep {
  public:
    TTestEngineStep(int32_t nIn, int32_t nOut)
        : In(static_cast<size_t>(nIn)), Out(static_cast<size_t>(nOut)) {
        for (TEVT& e : In)
            e.create(nullptr, TarvoSettings.BLOC);
        for (TEVT& e : Out)
            e.create(nullptr, TarvoSettings.BLOC);
        Recorded.resize(In.size());
    }
    int32_t ActiveInputsCount() override { return static_cast<int32_t>(In.size()); }
    TEVT& ActiveInputEvent(int32_t i) override { return In[static_cast<size_t>(i)]; }
    int32_t ActiveOutputsCount() override { return static_cast<int32_t>(Out.size()); }
    TEVT& ActiveOutputEvent(int32_t i) override { return Out[static_cast<size_t>(i)]; }
    void ClearAudioOut() override { ++Clears; }
    void ProcessAudioOut() override { ++AudioOuts; }
    void Process() override {
        ++Blocks;
        for (size_t i = 0; i < In.size(); ++i)
            Recorded[i].insert(Recorded[i].end(), In[i].Pvalue, In[i].Pvalue + In[i].Flen);
        const int32_t B = TarvoSettings.BLOC;
        for (size_t j = 0; j < Out.size(); ++j) {
            Out[j].setLen(B);
            for (int32_t k = 0; k < B; ++k)
                Out[j].Pvalue[k] = j < In.size() && In[j].Flen > k ? In[j].Pvalue[k] : float(Blocks);
        }
        if (OnProcess) OnProcess();
    }

    std::vector<TEVT> In, Out;
    std::vector<std::vector<float>> Recorded; // everything each input channel received
    std::function<void()> OnProcess;
    int Blocks = 0, Clears = 0, AudioOuts = 0;
};

// 44100 Hz, blocks of 128, ready to play, a setup panel, fresh counters.
class EngineDriverTest : public TraceCapture {
  protected:
    void SetUp() override {
        TraceCapture::SetUp();
        InitVector(false);
        SetEngineFormat(44100.0, 128);
        TarvoSettings.ReadyToPlay = true;
        TarvoSettings.SoftClipping = 0;
        TarvoSettings.TickCountMs = 0.0;
        TarvoSettings.EngineCount = 0;
        Panel = std::make_unique<TuSetup_Panel>();
    }
    void TearDown() override {
        SetEngineBlockStep(nullptr);
        SetEngineWallClock(nullptr);
        FreeAudioFifos();
        Panel.reset();
        TarvoSettings.ReadyToPlay = false;
        TraceCapture::TearDown();
    }
    std::unique_ptr<TuSetup_Panel> Panel;
};

} // namespace tarvo::testing
