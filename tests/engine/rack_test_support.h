#pragma once
// Test support of the racks and the workspace list: a probe module that counts
// its blocks, keeps a running value and may sleep; a strip that records its
// calls and takes its signal from the objects a test names; and a fixture
// with a workspace list whose blocks run as the engine runs them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/model/uGlobals.h"
#include "core/model/uLockers.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "engine/structure/uRack.h"
#include "engine/structure/uWorkspaceList.h"
#include "tests/engine/ModuleTestSupport.h"

namespace tarvo::testing {

// What ran, in order, across the rack and patch threads.
class TRunLog {
  public:
    void Add(const std::string& S) {
        std::lock_guard<std::mutex> g(FLock);
        FLines.push_back(S);
    }
    std::vector<std::string> Lines() {
        std::lock_guard<std::mutex> g(FLock);
        return FLines;
    }
    void Clear() {
        std::lock_guard<std::mutex> g(FLock);
        FLines.clear();
    }

  private:
    std::mutex FLock;
    std::vector<std::string> FLines;
};

inline TRunLog& RunLog() {
    static TRunLog l;
    return l;
}

inline constexpr int32_t ProbeType = 9301;

// Data "in" -> "out": out = in * 0.5 + Seed + blocks run so far; sleeps
// SleepMs (once, when SleepOnce) before its block when set.
class TpgRackProbe : public TpgTestModule {
  public:
    using TpgTestModule::TpgTestModule;
    void Process() override {
        const int ms = SleepOnce ? SleepMs.exchange(0) : SleepMs.load();
        if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        if (!LogAs.empty()) RunLog().Add(LogAs);
        ++Runs;
        Out->EVT->setLen(1);
        Out->EVT->Pvalue[0] = In->EVT->GetValue() * 0.5f + Seed + float(Runs);
    }
    float Value() const { return Out->EVT->GetValue(); }
    TuFader* In = nullptr;
    TuFader* Out = nullptr;
    std::atomic<int> Runs{0};
    std::atomic<int> SleepMs{0};
    bool SleepOnce = true;
    float Seed = 0;
    std::string LogAs;
};

inline void RegisterProbe(TModuleTypeTable& t) {
    t.Register({ProbeType, "TpgRackProbe", [](const TModuleCreateArgs& a) -> TuModule* {
                    return NewModule<TpgRackProbe>(
                        a.Owner, a.L, a.T, a.QIdx1, a.QIdx2, false, [](TpgTestModule& m) {
                            auto& p = static_cast<TpgRackProbe&>(m);
                            p.In = TuFader::CreateFloatSlider(&m, "in", 0, 0, "", "%g");
                            p.Out = TuFader::CreateFloatSlider(&m, "out", 0, 0, "", "%g");
                            p.In->SetMinMax(-1e6f, 1e6f);
                            p.Out->SetMinMax(-1e6f, 1e6f);
                            m.registerControl(p.In, true, false, true);
                            m.registerControl(p.Out, false, true, true);
                        });
                }});
}

// A strip that takes from the objects in Sources (Active false: its item is
// switched off) and records its calls.
class TTestStrip : public TuRackStripIntf {
  public:
    explicit TTestStrip(std::string AName = "") : Name(std::move(AName)) {}
    void Process() override {
        ++Processed;
        if (!Name.empty()) RunLog().Add(Name);
    }
    void ClearVuMeters() override { ++Cleared; }
    void ClearAndResetVuMeters() override { ++Reset; }
    bool IsInListAndActive(const TObject* AObject) const override { return Active && Sources.count(AObject); }
    std::string Name;
    std::set<const TObject*> Sources;
    bool Active = true;
    std::atomic<int> Processed{0}, Cleared{0}, Reset{0};
};

// The probe at Index of APatch, made when it is the next one.
inline TpgRackProbe* Probe(TuPatch* APatch, int Index) {
    if (Index == APatch->TabModulesLength()) APatch->AddModule(ProbeType, 0, 0);
    return static_cast<TpgRackProbe*>(APatch->findModuleByIndex(Index));
}

class RackTest : public ModuleTest {
  protected:
    void SetUp() override {
        ModuleTest::SetUp();
        TModuleTypeTable::AddFamily(RegisterProbe);
        RunLog().Clear();
        TarvoSettings.StartupLoadingDone = true;
        TarvoSettings.EngineCount = 0;
        List.CreateWorkspaces();
        List.MainSwitchOn = true;
    }
    void TearDown() override {
        List.DestroyWorkspaces();
        TModuleTypeTable::Global().Unregister(ProbeType);
        TarvoSettings.StartupLoadingDone = false;
        TarvoSettings.MaxThreads = 0;
        ModuleTest::TearDown();
    }
    TuWorkspace_panel& Main() { return *List.mainWorkspace; }
    // A rack of the main workspace with Patches patches of Probes probes each.
    TuRack* AddRack(const std::string& Caption, int Patches = 1, int Probes = 1) {
        TuRack* r = Main().AddRack();
        r->SetCaption(Caption);
        while (int(r->Patches.size()) < Patches)
            r->AddPatch();
        for (int i = 0; i < Patches; ++i) {
            TuPatch* p = r->Patches[size_t(i)];
            p->SetCaption(Caption + "." + std::to_string(i));
            for (int k = 0; k < Probes; ++k) {
                Probe(p, k)->Seed = float(i * 10 + k);
                if (k > 0) p->addConnexion(k - 1, 1, TTout, k, 0, TTIn);
            }
        }
        return r;
    }
    static TTestStrip* InStrip(TuRack* R, const std::string& Name = "") {
        auto s = std::make_unique<TTestStrip>(Name);
        TTestStrip* raw = s.get();
        R->AddInDevice(std::move(s));
        return raw;
    }
    static TTestStrip* OutStrip(TuRack* R, const std::string& Name = "") {
        auto s = std::make_unique<TTestStrip>(Name);
        TTestStrip* raw = s.get();
        R->AddOutDevice(std::move(s));
        return raw;
    }
    // One engine block, as the engine step runs it.
    void Block() {
        Lock(Lockers.MainAudioLock, nullptr);
        TarvoSettings.EngineCount = TarvoSettings.EngineCount + 1;
        List.Process();
        UnLock(Lockers.MainAudioLock);
    }
    // The groups as the racks' display indices of the main workspace.
    std::vector<std::vector<int>> Groups() {
        std::vector<std::vector<int>> g;
        for (const TRackGroup& grp : List.CalcOrderList) {
            g.emplace_back();
            for (TuRack* r : grp)
                g.back().push_back(r->RackOrder - 1);
        }
        return g;
    }
    TuWorkspaceList List;
};

} // namespace tarvo::testing
