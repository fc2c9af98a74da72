#pragma once
// Test support of the generators that follow a synchro: modules of the family
// made by type number on the test patch, and an installed master synchro whose
// clock reads the simulated time that Blocks advances, one engine block at a
// time, the synchro before the modules as the engine runs them.
#include <memory>
#include <vector>

#include "core/model/uSetEngineFormat.h"
#include "engine/synchro/TuSynchroPanel.h"
#include "modules/generators/pgSyncedGenerators.h"
#include "tests/modules/ModulesTestSupport.h"

namespace tarvo {
// The private synchro of a local synchro module (null for any other module).
TuSynchroPanel* LocalSynchroOf(TuModule* M);
} // namespace tarvo

namespace tarvo::testing {

class GeneratorsTest : public ModulesTest {
  protected:
    void SetUp() override {
        ModulesTest::SetUp();
        SetEngineFormat(44100.0, 128);
        SynchroServices() = TSynchroServices{};
        EngineClockMs = 0;
        Master = std::make_unique<TuSynchroPanel>(nullptr, 0, 0, 300, 65);
        Master->ElapsedMs = [this] { return Now; };
        InstallMasterSynchro(Master.get());
    }
    void TearDown() override {
        InstallMasterSynchro(nullptr);
        Master.reset();
        SetEngineFormat(44100.0, 128);
        EngineClockMs = 0;
        ModulesTest::TearDown();
    }
    TuModule* Make(int32_t Num, int32_t Q1 = -1) {
        for (const TModuleKind& k : SyncedGeneratorKinds())
            if (k.Num == Num) return k.Create(Patch, 0, 0, Q1, -1);
        ADD_FAILURE() << "no kind " << Num;
        return nullptr;
    }
    double BlockMs() const { return 1000.0 * TarvoSettings.BLOC / TarvoSettings.SampleRate; }
    // One engine block: the time moves, the master synchro runs, then each module.
    void Block(std::initializer_list<TuModule*> Ms) {
        Now += BlockMs();
        EngineClockMs = static_cast<double>(EngineClockMs) + BlockMs();
        Master->Process();
        for (TuModule* m : Ms)
            m->Process();
    }
    void SetTempo(float Tempo) {
        Master->TempoFader->SetValueNoCallBack(Tempo);
        Master->TempoChange();
    }
    static void Choose(TuModule* M, int32_t Terminal, int32_t Item) {
        static_cast<TuListBox*>(T(M, Terminal))->setItemIndex(Item);
    }
    // A value set the way a user sets it (through the setter and its report).
    static void Set(TuModule* M, int32_t Terminal, float V) {
        TuFader* f = T(M, Terminal);
        f->SetValue(V, false);
        if (!f->DirectCallBackProc) M->CallBack(M, MsgControl, f->CallBackID, 0);
    }
    static float V(TuModule* M, int32_t Terminal) { return T(M, Terminal)->EVT->GetValue(); }

    double Now = 1000;
    std::unique_ptr<TuSynchroPanel> Master;
};

} // namespace tarvo::testing
