#pragma once
// Test support of rack strips and port modules: a rack stand-in that runs one
// block the way the workspace list and the rack do (input strips, patches,
// output strips), device patches around it, and the engine state they need.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "controls/standard/uVuMeter.h"
#include "core/model/uGlobals.h"
#include "core/model/uSetEngineFormat.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "engine/structure/uAudioDeviceChannels.h"
#include "engine/structure/uAudioDeviceModules.h"
#include "engine/structure/uPortModules.h"
#include "engine/structure/uRackInOut.h"
#include "engine/structure/uRackStripItem.h"
#include "primitives/uBlockRoutines.h"
#include "tests/engine/ModuleTestSupport.h"
#include "tests/support/patch_fixture.h"

namespace tarvo::testing {

inline constexpr int32_t StripBlock = 64;

// A rack with one input and one output strip and its patches in order.
class TTestRack : public TuTestPanel, public TuRackStripHost {
  public:
    explicit TTestRack(const std::string& Capt = "rack") : TuTestPanel(nullptr, 0, 0, 300, 400, Capt) {
        In = new TuRackInOutPanel(this, this, 0, 0, 114, 70, tisInput);
        Out = new TuRackInOutPanel(this, this, 0, 0, 114, 70, tisOutput);
    }
    ~TTestRack() override {
        for (TuPatch* p : Patches)
            delete p;
        FreeLocker(Locker);
    }
    // A new top patch of the rack.
    TuPatch* AddPatch() {
        auto* p = new TuPatch(nullptr);
        p->FParentRack = this;
        Patches.push_back(p);
        return p;
    }
    // What the rack keeps of its patches: the audio counters of a serial rack
    // and the bus counts of its strips.
    void UpdateOrders() {
        int32_t audio = 0;
        for (size_t i = 0; i < Patches.size(); ++i) {
            TuPatch* p = Patches[i];
            p->Process(true); // compiles and numbers the ports
            p->PatchOrder = int32_t(i);
            p->CalcOrderAudio = audio;
            if (p->PortCount(pkAudioOutPort) > 0) ++audio;
        }
        In->UpdateVumeterList();
        Out->UpdateVumeterList();
    }
    // The input strip step of the workspace list, then the rack's own block.
    void Block() {
        In->ClearVuMeters();
        In->Process();
        Out->ClearVuMeters();
        for (TuPatch* p : Patches)
            p->Process(false);
        Out->Process();
        ++Counter;
    }

    TuControlBase* RackControl() override { return this; }
    TuRackInOutPanel* FirstInStrip() override { return In; }
    TuRackInOutPanel* FirstOutStrip() override { return Out; }
    bool CalculatesInSerie() const override { return Serie; }
    uint64_t RackProcessCounter() const override { return Counter; }
    TuLocker*& RackLocker() override { return Locker; }
    int32_t GetNbInputs() override { return MaxPorts(pkAudioInPort); }
    int32_t GetNbOutputs() override { return MaxPorts(pkAudioOutPort); }
    int32_t RackOrder() const override { return Order; }
    TPatchNode* GetPreviousMIDIOutModule(int32_t AOrder) const override {
        for (int32_t i = AOrder - 1; i >= 0; --i)
            if (Patches[size_t(i)]->PortCount(pkMIDIOutPort) > 0)
                return Patches[size_t(i)]->Port(pkMIDIOutPort, 1);
        return nullptr;
    }
    TPatchNode* GetNextVideoInModule(int32_t ARackOrder, int32_t AVideoOrder) const override {
        for (size_t i = size_t(ARackOrder + 1); i < Patches.size(); ++i)
            if (Patches[i]->PortCount(pkVideoInPort) > 0) return Patches[i]->Port(pkVideoInPort, AVideoOrder);
        return nullptr;
    }
    TPatchNode* GetNextMIDIInModule(int32_t AOrder) const override {
        for (size_t i = size_t(AOrder + 1); i < Patches.size(); ++i)
            if (Patches[i]->PortCount(pkMIDIInPort) > 0) return Patches[i]->Port(pkMIDIInPort, 1);
        return nullptr;
    }
    bool RackEnabled() const override { return GetEnabled(); }
    void SetRackEnabled(bool V) override { SetEnabled(V); }

    int32_t MaxPorts(TPortKind K) const {
        int32_t n = 0;
        for (TuPatch* p : Patches)
            n = std::max(n, p->PortCount(K));
        return n;
    }

    TuRackInOutPanel *In = nullptr, *Out = nullptr;
    std::vector<TuPatch*> Patches;
    bool Serie = false;
    uint64_t Counter = 0;
    int32_t Order = 1;
    TuLocker* Locker = nullptr;
};

// Blocks of StripBlock samples, the port and device module families, the
// device channels and the solo list.
class StripTest : public ModuleTest, public TPatchFixture {
  protected:
    void SetUp() override {
        ModuleTest::SetUp();
        InitVector(false);
        OpenPatch({RegisterAudioPortModules, RegisterAudioDeviceModules}, {.Rate = 44100.0, .Block = StripBlock});
        TarvoSettings.MAXBLOC = StripBlock;
        TarvoSettings.SoloList = new TNativeList<TObject*>;
        Channels = CreateAudioDeviceChannels();
    }
    void TearDown() override {
        Racks.clear();
        ClosePatch(); // the device patches
        FreeAudioDeviceChannels();
        delete std::exchange(TarvoSettings.SoloList, nullptr);
        ModuleTest::TearDown();
    }
    TTestRack* NewRack(const std::string& Capt = "rack") {
        Racks.push_back(std::make_unique<TTestRack>(Capt));
        return Racks.back().get();
    }
    TuPatch* NewDevicePatch(TPatchType T, const std::string& Capt) {
        TuPatch* p = AnotherPatch(T);
        p->SetCaption(Capt);
        return p;
    }
    // Device input channel n (from 1) holds the constant v for the next block.
    void SetDeviceInput(int32_t n, float v) {
        TEVT& e = *Channels->inputsAudio[size_t(n - 1)]->EVT;
        e.setLen(StripBlock);
        std::fill(e.Pvalue, e.Pvalue + StripBlock, v);
    }
    TEVT& DeviceOutput(int32_t n) { return *Channels->outputsAudio[size_t(n - 1)]->EVT; }

    TuAudioDeviceChannels* Channels = nullptr;
    std::vector<std::unique_ptr<TTestRack>> Racks;
};

// A constant block of StripBlock samples.
inline void FillBlock(TEVT& e, float v) {
    e.setLen(StripBlock);
    std::fill(e.Pvalue, e.Pvalue + StripBlock, v);
}

} // namespace tarvo::testing
