// The synchro modules: a local synchro drives the modules of its patch and of
// the inner patches, hands them back to the master when inactive or deleted
// (a block that still holds it keeps it alive), copies its clock to its
// outlets and takes its inlets; the master module shows the master's controls.
#include <cmath>

#include "controls/standard/uListbox.h"
#include "core/ini/uMemIniFile.h"
#include "tests/modules/GeneratorsTestSupport.h"

namespace tarvo::testing {
namespace {

enum { LCycleTrig = 0, LCyclePos = 3, LBarTrig = 4, LBarDur = 9, LStart = 14, LTempo = 19, LOnOff = 20,
       LBarList = 23, LActive = 25 };
enum { FFreq = 3, FSync = 2 };

// A patch inside another one (a sub-patch or procedure).
class TInnerPatch : public TTestPatch {
  public:
    explicit TInnerPatch(TuModuleOwner* AParent) : Parent(AParent) {}
    TuModuleOwner* getParentPatch() override { return Parent; }
    TuModuleOwner* Parent;
};

class SynchroModules : public GeneratorsTest {
  protected:
    TuModule* MakeLocal(float Tempo) {
        TuModule* l = Make(180);
        TuSynchroPanel* s = LocalSynchroOf(l);
        s->ElapsedMs = [this] { return Now; };
        Set(l, LTempo, Tempo);
        return l;
    }
    // An LFO on "beat" whose frequency tells which synchro it follows.
    TuModule* BeatLFO(TuComponent* AOwner) {
        for (const TModuleKind& k : SyncedGeneratorKinds())
            if (k.Num == 84) {
                TuModule* m = k.Create(AOwner, 0, 0, -1, -1);
                Choose(m, FSync, 3);
                return m;
            }
        return nullptr;
    }
};

TEST_F(SynchroModules, LocalSynchroDrivesItsPatchAndInnerPatches) {
    SetTempo(120);
    TuModule* local = MakeLocal(60);
    EXPECT_FLOAT_EQ(LocalSynchroOf(local)->Tempo(), 60); // the tempo reaches the synchro at once
    TuModule* lfo = BeatLFO(Patch);
    TInnerPatch inner(Patch);
    TuModule* innerLfo = BeatLFO(&inner);
    Block({local, lfo, innerLfo});
    EXPECT_FLOAT_EQ(V(lfo, FFreq), 1); // a beat at 60
    EXPECT_FLOAT_EQ(V(innerLfo, FFreq), 1);
    T(local, LActive)->SetValue(0, false);
    Block({local, lfo, innerLfo});
    EXPECT_FLOAT_EQ(V(lfo, FFreq), 2); // back to the master: a beat at 120
    EXPECT_FLOAT_EQ(V(innerLfo, FFreq), 2);
    T(local, LActive)->SetValue(1, false);
    Block({local, lfo, innerLfo});
    EXPECT_FLOAT_EQ(V(lfo, FFreq), 1);
    // An inner patch with a synchro of its own follows that one.
    TuModule* innerLocal = nullptr;
    for (const TModuleKind& k : SyncedGeneratorKinds())
        if (k.Num == 180) innerLocal = k.Create(&inner, 0, 0, -1, -1);
    LocalSynchroOf(innerLocal)->ElapsedMs = [this] { return Now; };
    Set(innerLocal, LTempo, 240);
    Block({local, innerLocal, lfo, innerLfo});
    EXPECT_FLOAT_EQ(V(lfo, FFreq), 1);
    EXPECT_FLOAT_EQ(V(innerLfo, FFreq), 4);
    delete innerLocal;
    delete innerLfo;
}

TEST_F(SynchroModules, DeletingReturnsToTheMasterAndAHolderKeepsTheSynchro) {
    SetTempo(120);
    TuModule* local = MakeLocal(90);
    TuModule* lfo = BeatLFO(Patch);
    Block({local, lfo});
    TSynchroRef held = GetSynchro(*lfo); // as a block holds it
    ASSERT_EQ(held.Sync, LocalSynchroOf(local));
    delete local;
    EXPECT_EQ(Patch->SynchroPanel.Load(), nullptr);
    EXPECT_FLOAT_EQ(held->Tempo(), 90); // still alive while held
    held = {};
    Block({lfo});
    EXPECT_FLOAT_EQ(V(lfo, FFreq), 2);
}

TEST_F(SynchroModules, OutletsCopyTheClock) {
    TuModule* local = MakeLocal(120);
    int cycleStarts = 0, barStarts = 0;
    for (int b = 0; b < 5000; ++b) { // about 14.5 s: three cycles of two 4/4 bars
        Block({local});
        const bool bar = V(local, LBarTrig) == 1;
        barStarts += bar;
        if (V(local, LCycleTrig) == 1) {
            ++cycleStarts;
            EXPECT_TRUE(bar);
            EXPECT_EQ(V(local, LCyclePos), 1);
        } else if (bar) {
            EXPECT_NE(V(local, LCyclePos), 1);
        }
    }
    EXPECT_GE(barStarts, 6);
    EXPECT_GE(cycleStarts, 3);
    EXPECT_EQ(V(local, LBarDur), 2000);
    // A tempo set on the synchro comes back on "tempo" once its event changed.
    LocalSynchroOf(local)->TempoFader->SetValue(100, false);
    Block({local});
    EXPECT_FLOAT_EQ(V(local, LTempo), 100);
    // A bar list changes the synchro's bars.
    T(local, LBarList)->SetTextValue("3/4");
    local->CallBack(local, MsgControl, LBarList, 0);
    EXPECT_EQ(LocalSynchroOf(local)->StrBarList, "3/4");
}

TEST_F(SynchroModules, LoadingShowsThePrivateSynchrosTempo) {
    TuModule* a = MakeLocal(90);
    T(a, LActive)->SetValue(0, false);
    TuMemIniFile ini("");
    a->SaveData(ini, "L1");
    TuModule* b = MakeLocal(150);
    b->LoadData(ini, "L1");
    // The tempo is not saved: "tempo" shows the private synchro's own.
    EXPECT_FLOAT_EQ(V(b, LTempo), LocalSynchroOf(b)->Tempo());
    EXPECT_FLOAT_EQ(LocalSynchroOf(b)->Tempo(), 150);
    EXPECT_EQ(V(b, LActive), 0); // a saved "active" is kept
    TuMemIniFile old("");
    old.WriteString("L2", "Tbar list", "4/4,4/4");
    TuModule* c = MakeLocal(120);
    T(c, LActive)->SetValue(0, false);
    c->LoadData(old, "L2");
    EXPECT_EQ(V(c, LActive), 1); // none saved: active
    delete a;
    delete b;
    delete c;
}

TEST_F(SynchroModules, MasterModuleShowsTheMasterControls) {
    for (int32_t num : {179, 63}) {
        TuModule* m = Make(num);
        EXPECT_EQ(m->Num, 179); // an old number is saved back as the current one
        EXPECT_EQ(T(m, 0), Master->StartCycleLed);
        EXPECT_EQ(T(m, 24), Master->Timecode);
        EXPECT_EQ(T(m, 19), Master->TempoFader);
        EXPECT_EQ(T(m, 20), Master->onOff);
        EXPECT_TRUE(m->DontNeedProcess);
        delete m;
    }
    EXPECT_FALSE(Master->TempoFader->IsDestroyed()); // the module does not own them
}

} // namespace
} // namespace tarvo::testing
