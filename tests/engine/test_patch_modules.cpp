// The patch with real modules: creation through the type table and
// placeholders, the owner services modules ask for, values moved by wires
// into their controls, the data-only step, the stop countdown seen by a
// module, a module switched off with its panel or rack, and patch files that
// keep what they do not understand.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "controls/panels/uPanel.h"
#include "controls/standard/uFader.h"
#include "engine/patch/panControlPanel.h"
#include "engine/patch/uInvalidModule.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "tests/core/temp_tree.h"
#include "tests/engine/ModuleTestSupport.h"
#include "tests/support/patch_fixture.h"

namespace tarvo {
namespace {

using testing::TpgTestModule;

// Type 500: data "in" -> "out" (out = in * 2, in its block).
class TpgDouble : public TpgTestModule {
  public:
    using TpgTestModule::TpgTestModule;
    void Process() override {
        ++Runs;
        if (OnProcess) OnProcess();
        Out->EVT->setLen(1);
        Out->EVT->Pvalue[0] = In->EVT->GetValue() * 2;
    }
    TuFader* In = nullptr;
    TuFader* Out = nullptr;
    int Runs = 0;
    std::function<void()> OnProcess;
};

TuModule* MakeDouble(const TModuleCreateArgs& a) {
    return NewModule<TpgDouble>(a.Owner, a.L, a.T, a.QIdx1, a.QIdx2, false, [](TpgTestModule& m) {
        auto& d = static_cast<TpgDouble&>(m);
        d.In = TuFader::CreateFloatSlider(&m, "in", 0, 0, "", "%g");
        d.In->SetMinMax(-1000, 1000);
        d.Out = TuFader::CreateFloatSlider(&m, "out", 0, 0, "", "%g");
        d.Out->SetMinMax(-1000, 1000);
        m.registerControl(d.In, true, false, true);
        m.registerControl(d.Out, false, true, true);
    });
}

// Type 501: audio "in" -> "out" (out = in * 2), its inlet taking lent values
// and its block a routine over its events.
class TpgLentDouble : public TpgTestModule {
  public:
    using TpgTestModule::TpgTestModule;
    static void Twice(const TEVT& i, TEVT& o) {
        o.setLen(i.Flen);
        for (int32_t k = 0; k < i.Flen; ++k)
            o.Pvalue[k] = 2 * i.Pvalue[k];
    }
    void Process() override {
        ++Runs;
        Twice(*In->EVT, *Out->EVT);
    }
    TBlockRoutine BlockRoutine() override {
        return {[](const TBlockRoutine& r) {
                    ++static_cast<TpgLentDouble*>(r.Module)->RoutineRuns;
                    Twice(*r.Ev[0], *r.Ev[1]);
                },
                this,
                {In->EVT, Out->EVT},
                [](const TBlockRoutine& r) { ++static_cast<TpgLentDouble*>(r.Module)->AheadCalls; }};
    }
    TuFader* In = nullptr;
    TuFader* Out = nullptr;
    int Runs = 0, RoutineRuns = 0, AheadCalls = 0;
};

TuModule* MakeLentDouble(const TModuleCreateArgs& a) {
    return NewModule<TpgLentDouble>(a.Owner, a.L, a.T, a.QIdx1, a.QIdx2, false, [](TpgTestModule& m) {
        auto& d = static_cast<TpgLentDouble&>(m);
        for (TuFader** f : {&d.In, &d.Out}) {
            *f = TuFader::CreateFloatValue(&m, f == &d.In ? "in" : "out", 0, 0, "", "%g");
            (*f)->SetFlowType(AUDIO);
            (*f)->EVT->MinMaxNoLimit = LongBoolTrue;
        }
        m.registerControl(d.In, true, false, true);
        m.registerControl(d.Out, false, true, true);
        m.InletsReadOnly = true;
    });
}

void TestFamily(TModuleTypeTable& t) {
    t.Register({500, "TpgDouble", MakeDouble});
    t.Register({501, "TpgLentDouble", MakeLentDouble});
    t.Register({418, "TpgDouble", MakeDouble}); // stands in for the limiter that 112 became
}

class PatchModules : public testing::ModuleTest, public testing::TPatchFixture {
  protected:
    void SetUp() override {
        ModuleTest::SetUp();
        root = test::MakeTempFolder("tarvo-patchmod");
        OpenPatch({TestFamily}, {}, ForgetFamilies);
    }
    void TearDown() override {
        ClosePatch();
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
        ModuleTest::TearDown();
    }
    TpgDouble* Double() { return static_cast<TpgDouble*>(patch->AddModule(500, 10, 20)); }
    std::string root;
};

TEST_F(PatchModules, CreatesThroughTheTableOrAsPlaceholder) {
    TuModule* m = patch->AddModule(112, 5, 6); // the older number of 418
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Num, 418);
    EXPECT_EQ(m->Patch(), static_cast<TuModuleOwner*>(patch));
    EXPECT_EQ(patch->AddModule(9999, 0, 0), nullptr);
    TuModule* p = patch->AddModule(9999, 0, 0, "lib/new.usr-linux64", "", false, 3, 4, true);
    ASSERT_NE(dynamic_cast<TpgInvalid_Module*>(p), nullptr);
    EXPECT_EQ(p->Num, 9999);
    EXPECT_EQ(p->GetCaption(), "new.usr-linux64");
    EXPECT_EQ(patch->TabModulesLength(), 2);
}

TEST_F(PatchModules, WiresMoveValuesIntoControls) {
    TpgDouble* a = Double();
    TpgDouble* b = Double();
    ASSERT_TRUE(patch->addConnexion(0, 1, TTout, 1, 0, TTIn));
    EXPECT_TRUE(a->TabFaders[1].connected);
    EXPECT_TRUE(b->IsConnectedInput(b->In));
    EXPECT_FALSE(b->IsConnectedInput(b->Out));
    a->In->SetValue(3, false);
    patch->Process(false);
    EXPECT_EQ(b->Out->EVT->GetValue(), 12);
    // The data-only step moves the wire's value without running the modules.
    a->Out->EVT->Pvalue[0] = 7;
    patch->CallBack(nullptr, MsgControl, idRunPatchDataOnly, 0);
    EXPECT_EQ(b->In->EVT->GetValue(), 7);
    EXPECT_EQ(b->Runs, 1);
}

// A plain inlet of a module that only reads its inlets takes its wire's
// values lent, and a module that gives its block as a routine runs that in
// place of Process; the data-only step runs neither.
TEST_F(PatchModules, LentInletsAndBlockRoutines) {
    auto* a = static_cast<TpgLentDouble*>(patch->AddModule(501, 0, 0));
    auto* b = static_cast<TpgLentDouble*>(patch->AddModule(501, 0, 0));
    ASSERT_TRUE(patch->addConnexion(0, 1, TTout, 1, 0, TTIn));
    a->In->EVT->setLen(3);
    for (int32_t k = 0; k < 3; ++k)
        a->In->EVT->Pvalue[k] = float(k + 1);
    patch->Process(false);
    EXPECT_TRUE(b->In->EVT->Borrowed());
    EXPECT_EQ(b->In->EVT->Pvalue, a->Out->EVT->Pvalue);
    ASSERT_EQ(b->Out->EVT->Flen, 3);
    EXPECT_EQ(b->Out->EVT->Pvalue[2], 12);
    EXPECT_EQ(a->RoutineRuns + b->RoutineRuns, 2);
    EXPECT_EQ(a->Runs + b->Runs, 0);
    a->Out->EVT->Pvalue[0] = 7;
    patch->CallBack(nullptr, MsgControl, idRunPatchDataOnly, 0);
    EXPECT_EQ(b->In->EVT->GetValue(), 7);
    EXPECT_EQ(b->RoutineRuns, 1);
    // Gone from the patch, the source leaves the inlet what it last lent.
    ASSERT_TRUE(patch->delModule(0));
    patch->Process(false);
    EXPECT_FALSE(b->In->EVT->Borrowed());
    EXPECT_EQ(b->In->EVT->GetValue(), 7);
    EXPECT_EQ(b->Out->EVT->GetValue(), 14);
}

// A chain of lent modules runs its lends and blocks back to back from one
// step: the same values as one by one, every block once, the later blocks
// asked for ahead, and a data-only pass lends without running a block.
TEST_F(PatchModules, AChainOfLendThenRunStepsRunsEachBlockOnce) {
    constexpr int32_t Stages = 6;
    std::vector<TpgLentDouble*> m;
    for (int32_t k = 0; k < Stages; ++k) {
        m.push_back(static_cast<TpgLentDouble*>(patch->AddModule(501, 0, 0)));
        if (k > 0) {
            ASSERT_TRUE(patch->addConnexion(k - 1, 1, TTout, k, 0, TTIn));
        }
    }
    TEVT& in = *m[0]->In->EVT;
    in.setLen(4);
    for (int32_t k = 0; k < 4; ++k)
        in.Pvalue[k] = float(k) - 1.5f;
    for (int block = 1; block <= 2; ++block) {
        patch->Process(false);
        const TEVT& out = *m.back()->Out->EVT;
        ASSERT_EQ(out.Flen, 4);
        for (int32_t k = 0; k < 4; ++k)
            EXPECT_EQ(out.Pvalue[k], 64.0f * (float(k) - 1.5f)) << "block " << block << " cell " << k;
        for (int32_t k = 0; k < Stages; ++k) {
            EXPECT_EQ(m[size_t(k)]->RoutineRuns, block) << "stage " << k;
            EXPECT_EQ(m[size_t(k)]->Runs, 0) << "stage " << k;
        }
    }
    EXPECT_EQ(m[0]->AheadCalls, 0); // runs before the chain's lends
    EXPECT_EQ(m.back()->AheadCalls, 2);
    m[4]->Out->EVT->Pvalue[0] = 5;
    patch->CallBack(nullptr, MsgControl, idRunPatchDataOnly, 0);
    EXPECT_EQ(m.back()->In->EVT->GetValue(), 5);
    for (TpgLentDouble* d : m)
        EXPECT_EQ(d->RoutineRuns, 2);
}

TEST_F(PatchModules, SaveLoadSaveKeepsModulesWiresAndUnknownTypes) {
    TpgDouble* a = Double();
    a->In->SetValue(4.5f, false);
    patch->AddModule(9999, 40, 50, "", "", false, 2, -1, true);
    Double();
    ASSERT_TRUE(patch->addConnexion(0, 1, TTout, 2, 0, TTIn));
    patch->SetFileName(root + "/m.pat");
    ASSERT_TRUE(patch->Sauver());
    const std::string first = test::ReadBytes(root + "/m.pat");

    // Loaded in place: the modules it replaces free their ids for the loaded ones.
    ASSERT_TRUE(patch->openPatch(root + "/m.pat"));
    ASSERT_EQ(patch->TabModulesLength(), 3);
    EXPECT_EQ(static_cast<TpgDouble*>(patch->findModuleByIndex(0))->In->EVT->GetValue(), 4.5f);
    EXPECT_EQ(patch->findModuleByIndex(1)->Num, 9999);
    EXPECT_EQ(patch->Wires().size(), 1u);
    ASSERT_TRUE(patch->Sauver());
    EXPECT_EQ(test::ReadBytes(root + "/m.pat"), first);
}

// A placeholder writes back every section its module owned (panel design,
// control settings, an inner patch), under its new number when it moved.
TEST_F(PatchModules, PlaceholderKeepsEverySectionItOwns) {
    const std::string own = "[PA-1]\nORIGINID=9999\nX=1\n"
                            "[PA-1CTRL]\nW=0.5\n"
                            "[PA-1CTRLSE]\ncolor=$FF00FF00\n"
                            "[PA-1SP-]\nCNT=0\n"; // saved as module 0's below
    test::WriteBytes(root + "/p.pat", "[PA-]\nCNT=3\nID0=500\nID1=9999\nID2=500\nWCNT=0\n[PA-0]\n" + own +
                                          "[PA-12]\nNOT=mine\n[PA-2]\n");
    ASSERT_TRUE(patch->openPatch(root + "/p.pat"));
    ASSERT_NE(dynamic_cast<TpgInvalid_Module*>(patch->findModuleByIndex(1)), nullptr);
    ASSERT_TRUE(patch->delModule(0)); // the placeholder becomes module 0
    patch->SetFileName(root + "/q.pat");
    ASSERT_TRUE(patch->Sauver());
    const std::string back = test::ReadBytes(root + "/q.pat");
    for (const char* section : {"[PA-0]\nORIGINID=9999\nX=1\n", "[PA-0CTRL]\nW=0.5\n",
                                "[PA-0CTRLSE]\ncolor=$FF00FF00\n", "[PA-0SP-]\nCNT=0\n"})
        EXPECT_NE(back.find(section), std::string::npos) << section << "\n" << back;
    EXPECT_EQ(back.find("NOT=mine"), std::string::npos) << "module 12's section is not its own";
}

TEST_F(PatchModules, StopCountdownSeenByAModuleOfADisabledPatch) {
    TpgDouble* probe = Double();
    std::vector<int32_t> seen;
    std::vector<bool> just;
    probe->OnProcess = [&] {
        seen.push_back(patch->AboutToStop);
        just.push_back(patch->JustActivated());
    };
    TuModuleOwner* owner = patch;
    EXPECT_TRUE(owner->StoppedOrStopping()); // never processed yet
    patch->Process(false);
    EXPECT_FALSE(owner->StoppedOrStopping());
    patch->SetEnabled(false);
    patch->SetAboutToStop();
    for (int i = 0; i < 4; ++i)
        patch->Process(false);
    EXPECT_EQ(seen, (std::vector<int32_t>{0, 2, 1})); // then stopped
    EXPECT_TRUE(owner->StoppedOrStopping());
    EXPECT_TRUE(probe->NeedAllNotesOff); // sent before the last block
    patch->SetEnabled(true);
    patch->SetJustActivated();
    patch->Process(false);
    EXPECT_EQ(just, (std::vector<bool>{true, false, false, true}));
    EXPECT_EQ(patch->GetAboutToStopCoeff(), 1.0f);
}

TEST_F(PatchModules, AModuleIsOffInTheBlocksOfADisabledPanelOrRackAndOnOnceEnabled) {
    TpgDouble* probe = Double();
    std::vector<bool> on;
    probe->OnProcess = [&] { on.push_back(probe->IsOn()); };
    // Engine blocks counted, so that the patch counts as running.
    const uint64_t count0 = TarvoSettings.EngineCount;
    auto block = [&] {
        TarvoSettings.EngineCount = TarvoSettings.EngineCount + 1;
        patch->Process(false);
    };
    block();
    // The panel switched off: the fade-out blocks still run, with the module off.
    patch->ControlPanel()->SetEnabled(false);
    EXPECT_FALSE(probe->IsOn()) << "outside a block the panel is read as it is";
    for (int i = 0; i < 4; ++i)
        block();
    patch->ControlPanel()->SetEnabled(true);
    EXPECT_TRUE(probe->IsOn());
    block();
    EXPECT_EQ(on, (std::vector<bool>{true, false, false, true}));
    // The rack holding the patch, off for a block and on again.
    TuPanel rack(nullptr, 0, 0, 10, 10);
    patch->FParentRack = &rack;
    on.clear();
    for (bool enabled : {false, true, false}) {
        rack.SetEnabled(enabled);
        block();
    }
    patch->FParentRack = nullptr;
    block();
    EXPECT_EQ(on, (std::vector<bool>{false, true, false, true}));
    TarvoSettings.EngineCount = count0;
}

} // namespace
} // namespace tarvo
