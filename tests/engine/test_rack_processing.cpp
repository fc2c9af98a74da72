// A rack's block: the calculation modes giving the same results, patches in
// list order before the output strips, the stop protocol, the patch list and
// its order numbers; the lines of its settings that only developers see.
#include <gtest/gtest.h>

#include "core/base/uPolicies.h"
#include "core/ini/uMemIniFile.h"
#include "core/ini/uTranslate.h"
#include "tests/engine/rack_test_support.h"

namespace tarvo {
namespace {

using testing::Probe;
using testing::RackTest;
using testing::RunLog;
using testing::TTestStrip;

// Every probe value of the rack, patch by patch.
std::vector<float> Values(TuRack* R) {
    std::vector<float> v;
    for (TuPatch* p : R->Patches)
        for (int k = 0; k < p->TabModulesLength(); ++k)
            v.push_back(Probe(p, k)->Value());
    return v;
}

TEST_F(RackTest, CalculationModesGiveTheSameResults) {
    std::vector<std::vector<float>> results;
    for (TRackCalculationMode mode : {trcmSerie, trcmParallel, trcmThreads}) {
        TuRack* r = AddRack("R" + std::to_string(int(mode)), 4, 5);
        r->CalculationMode = mode;
        TTestStrip* out = OutStrip(r);
        for (int block = 0; block < 6; ++block)
            r->doProcess();
        EXPECT_EQ(out->Processed, 6);
        for (TuPatch* p : r->Patches)
            EXPECT_EQ(Probe(p, 4)->Runs, 6) << "mode " << int(mode);
        results.push_back(Values(r));
    }
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(results[0], results[2]);
    EXPECT_NE(results[0][0], 0.0f);
}

TEST_F(RackTest, PatchesRunInListOrderThenTheOutputStrips) {
    for (TRackCalculationMode mode : {trcmSerie, trcmThreads}) {
        RunLog().Clear();
        TuRack* r = AddRack("R", 3);
        r->CalculationMode = mode;
        for (int i = 0; i < 3; ++i)
            Probe(r->Patches[size_t(i)], 0)->LogAs = "p" + std::to_string(i);
        OutStrip(r, "out");
        r->doProcess();
        std::vector<std::string> lines = RunLog().Lines();
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_EQ(lines.back(), "out");
        if (mode == trcmSerie) {
            EXPECT_EQ(lines, (std::vector<std::string>{"p0", "p1", "p2", "out"}));
        }
        EXPECT_EQ(r->CurrentProcessRackID, 0);
    }
}

TEST_F(RackTest, PatchThreadThatOverrunsIsTracedAndTheOutputStripsStillRun) {
    TuRack* r = AddRack("Slow rack", 2);
    r->CalculationMode = trcmThreads;
    r->PatchThreadsTimeOutMs = 50;
    Probe(r->Patches[1], 0)->SleepMs = 300;
    TTestStrip* out = OutStrip(r);
    r->doProcess();
    EXPECT_EQ(out->Processed, 1);
    EXPECT_TRUE(Traced(Translate("error_rack_thread_timeout") + "/nSlow rack"));
    // The late patch's completion does not count for the next block, which
    // the rack waits for in full.
    r->PatchThreadsTimeOutMs = 500;
    Probe(r->Patches[1], 0)->SleepMs = 100;
    r->doProcess();
    EXPECT_EQ(Probe(r->Patches[1], 0)->Runs, 2);
    EXPECT_EQ(Probe(r->Patches[0], 0)->Runs, 2);
}

TEST_F(RackTest, SwitchedOffRackRunsTwoMoreBlocksThenStops) {
    TuRack* r = AddRack("R");
    TTestStrip* in = InStrip(r);
    TTestStrip* out = OutStrip(r);
    testing::TpgRackProbe* probe = Probe(r->Patches[0], 0);
    Block();
    r->SetEnabled(false);
    EXPECT_EQ(r->AboutToStop, 3);
    EXPECT_EQ(r->Patches[0]->AboutToStop, 3);
    Block();
    Block();
    EXPECT_EQ(probe->Runs, 3) << "the patches fade out during two blocks";
    EXPECT_EQ(out->Reset, 0);
    EXPECT_FALSE(List.needCalcProcessOrder);
    Block();
    EXPECT_EQ(probe->Runs, 3);
    EXPECT_EQ(r->AboutToStop, 0);
    EXPECT_EQ(in->Reset, 1);
    EXPECT_EQ(out->Reset, 1);
    EXPECT_TRUE(List.needCalcProcessOrder);
    Block();
    EXPECT_TRUE(List.CalcOrderList.empty()) << "the stopped rack drops out of the order";
    EXPECT_FALSE(r->isOn());
    // Switched on again: activated, back in the order.
    r->SetEnabled(true);
    EXPECT_TRUE(r->JustActivated());
    Block();
    EXPECT_EQ(probe->Runs, 4);
}

// With the main switch off no rack runs: the meters of its strips fall to
// silence instead of showing the last block's level.
TEST_F(RackTest, TheMainSwitchOffBringsTheStripMetersOfEveryRackToSilence) {
    TuRack* a = AddRack("A");
    TuRack* b = AddRack("B");
    TTestStrip* in = InStrip(a);
    TTestStrip* outA = OutStrip(a);
    TTestStrip* outB = OutStrip(b);
    Block();
    ASSERT_EQ(List.CalcOrderList.size(), 1u);
    EXPECT_EQ(outA->Reset + outB->Reset + in->Reset, 0) << "running racks keep their meters";
    List.MainSwitchOn = false; // as the main switch's off does
    List.needCalcProcessOrder = true;
    Block();
    EXPECT_TRUE(List.CalcOrderList.empty());
    EXPECT_GE(in->Reset, 1);
    EXPECT_GE(outA->Reset, 1);
    EXPECT_GE(outB->Reset, 1);
}

TEST_F(RackTest, AlwaysCalculatedRackRunsWithTheMainSwitchOffButNotWhileLoading) {
    TuRack* r = AddRack("R");
    List.MainSwitchOn = false;
    EXPECT_FALSE(r->isOn());
    r->SetAlwaysCalculated(true);
    EXPECT_TRUE(List.needCalcProcessOrder);
    EXPECT_TRUE(r->isOn());
    TarvoSettings.LoadingOrSaving = true;
    EXPECT_FALSE(r->isOn());
    TarvoSettings.LoadingOrSaving = false;
}

// How the engine schedules a rack is for developers: its calculation lines
// show in the rack's settings in god mode only, and are saved either way.
TEST_F(RackTest, TheCalculationLinesShowInGodModeOnlyAndAreSavedEitherWay) {
    for (const bool god : {false, true}) {
        SCOPED_TRACE(god);
        ExpertPolicy.GodMode = god ? LongBoolTrue : 0;
        TuRack* r = AddRack(god ? "G" : "N");
        r->CalculationMode = trcmThreads;
        r->CreateSettingsIfNeeded();
        for (const char* line : {"calculation", "always calculated", "calculated at the end", "calculation mode"}) {
            ASSERT_NE(r->GetSetting(line), nullptr) << line;
            EXPECT_EQ(r->GetSettingVisibility(line), god) << line;
        }
        EXPECT_TRUE(r->GetSettingVisibility("name"));
        TuMemIniFile ini("");
        r->SaveData(ini, "R");
        EXPECT_EQ(ini.ReadInteger("RSE", "calculation mode", -1), int32_t(trcmThreads));
    }
    ExpertPolicy.GodMode = 0;
}

TEST_F(RackTest, PatchListEditsKeepOrderNumbersAndOnePatch) {
    TuRack* r = AddRack("R", 3);
    TuPatch* a = r->Patches[0];
    TuPatch* b = r->Patches[1];
    TuPatch* c = r->Patches[2];
    using L = std::vector<TuPatch*>;
    r->MoveBefore(a, c);
    EXPECT_EQ(r->Patches, (L{c, a, b}));
    r->MoveBefore(b, c);
    EXPECT_EQ(r->Patches, (L{a, b, c}));
    r->MoveBefore(c, a);
    EXPECT_EQ(r->Patches, (L{b, c, a}));
    // Order numbers: audio outputs counted over the enabled patches before.
    // Placeholders of the audio output port's number count as such ports.
    b->AddModule(ModuleTypeAudioOut, 0, 0, "", "", false, -1, -1, true);
    c->AddModule(ModuleTypeAudioOut, 0, 0, "", "", false, -1, -1, true);
    a->TuPanel::SetEnabled(false);
    r->doProcess();
    EXPECT_EQ(c->PatchOrder, 1);
    EXPECT_EQ(a->CalcOrderAudio, 2);
    EXPECT_EQ(c->CalcOrderAudio, 1);
    EXPECT_EQ(r->GetNbOutputs(), 1);
    EXPECT_EQ(r->FindPatchById(c->UID()), c);
    EXPECT_EQ(r->FindPatchById(12345), nullptr);
    r->ClearRack();
    ASSERT_EQ(r->Patches.size(), 1u);
    EXPECT_TRUE(r->Patches[0]->TPatchModel::IsEmpty());
    r->RemovePatch(r->Patches[0]);
    EXPECT_EQ(r->Patches.size(), 1u) << "a rack keeps one patch";
}

} // namespace
} // namespace tarvo
