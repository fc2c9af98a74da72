// The modules that act on their own patch: the on/off switch with its three
// blocks of fade before the calculation stops, the bypass, a message list run
// with the patch as target, and the workspace and patch loaders (found by a
// bare name, a missing file traced, the loader freed by its own load).
#include <fstream>

#include "core/ini/uMemIniFile.h"
#include "core/ini/uTranslate.h"
#include "tests/app/DocumentTestSupport.h"

namespace tarvo::test {
namespace {

class PatchControlModules : public OneRackTest {
  protected:
    static void Press(TuModule* M, intptr_t AId = 0) { M->CallBack(M, MsgControl, AId, 0); }
    static void SetText(TuModule* M, int32_t T, const std::string& S) {
        M->TabFader(T).Control->EVT->SetText(S);
    }
    static float Value(TuModule* M, int32_t T) { return M->TabFader(T).Control->EVT->GetValue(); }
    static int32_t Count(TuPatch* Q) { return Q->TabModulesLength(); }
};

TEST_F(PatchControlModules, OnOffStopsTheCalculationAfterThreeBlocksAndRestartsAtOnce) {
    TuModule* sw = P->AddModule(169, 10, 10);
    ASSERT_NE(sw, nullptr);
    ASSERT_EQ(sw->TabFader(0).Control->GetCaption(), "on");
    P->AddModule(38, 60, 10);
    EXPECT_EQ(Block(), beDone);

    Set(sw, 0, 0); // off while the patch runs
    EXPECT_EQ(Block(), beDone);
    EXPECT_EQ(P->AboutToStop, 3); // about to stop: the panel fades out
    EXPECT_EQ(Block(), beDone);
    EXPECT_FALSE(P->FadeOutOut);
    EXPECT_EQ(Block(), beDone);
    EXPECT_TRUE(P->FadeOutOut); // the outputs fade over the third block
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Block(), beDeactivated) << i;
    EXPECT_FALSE(P->IsRunning());

    Set(sw, 0, 1);
    EXPECT_EQ(Block(), beDone);
    EXPECT_FALSE(P->FadeOutOut);
    // Off again: the count starts over.
    Set(sw, 0, 0);
    EXPECT_EQ(Block(), beDone);
    EXPECT_EQ(Block(), beDone);
    EXPECT_EQ(Block(), beDone);
    EXPECT_EQ(Block(), beDeactivated);

    // Deleting the module leaves the patch running from the next block.
    ASSERT_TRUE(P->delModule(sw));
    EXPECT_EQ(Block(), beDone);
}

TEST_F(PatchControlModules, APatchThatStartsSwitchedOffIsNotComputedAndEitherSwitchStopsIt) {
    TuModule* a = P->AddModule(169, 10, 10);
    TuModule* b = P->AddModule(169, 10, 60);
    Set(b, 0, 0);
    P->SetJustActivated();
    EXPECT_EQ(Block(), beDeactivated); // not yet computed since its activation
    // From then on the count goes on as for a running patch.
    EXPECT_EQ(Block(), beDone);
    EXPECT_EQ(Block(), beDone);
    EXPECT_EQ(Block(), beDeactivated);
    Set(b, 0, 1);
    EXPECT_EQ(Block(), beDone);
    Set(a, 0, 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Block(), beDone) << i;
    EXPECT_EQ(Block(), beDeactivated);
}

TEST_F(PatchControlModules, BypassPassesThePatchThroughWhileOn) {
    TuModule* by = P->AddModule(412, 10, 10);
    ASSERT_NE(by, nullptr);
    ASSERT_EQ(by->TabFader(0).Control->GetCaption(), "bypass");
    EXPECT_TRUE(by->TabFader(0).TerminalIn && by->TabFader(0).TerminalOut);
    EXPECT_EQ(Block(), beDone);
    Set(by, 0, 1);
    EXPECT_EQ(Block(), beBypassed);
    EXPECT_EQ(Block(), beBypassed);
    Set(by, 0, 0);
    EXPECT_EQ(Block(), beDone);
    Set(by, 0, 1);
    EXPECT_EQ(Block(), beBypassed);
    ASSERT_TRUE(P->delModule(by));
    EXPECT_EQ(Block(), beDone);
}

TEST_F(PatchControlModules, SendInternalMessagesRunsItsListInOrderOnItsOwnPatch) {
    TuModule* m = P->AddModule(248, 10, 10);
    ASSERT_NE(m, nullptr);
    const int32_t before = Count(P);
    // Through "lines msg": the text becomes the list and is sent.
    SetText(m, 1, "CREATE_MODULE MUL 38 10 100,SET_VALUE MUL B 2,SET_VALUE MUL B 3");
    Press(m, 1);
    ASSERT_EQ(Count(P), before + 1);
    TuPatch* owner = nullptr;
    TuModule* mul = P->findModuleByUserName("MUL", owner);
    ASSERT_NE(mul, nullptr);
    EXPECT_EQ(owner, P);
    EXPECT_EQ(Value(mul, mul->findFaderIndexByCaption("B")), 3); // the second value came last

    // The list is saved under "LIST" and read back before the module's own keys.
    TuMemIniFile ini("");
    m->SaveData(ini, "M");
    EXPECT_EQ(ini.ReadString("M", "LIST", ""),
              "CREATE_MODULE MUL 38 10 100,SET_VALUE MUL B 2,SET_VALUE MUL B 3");
    TuModule* copy = P->AddModule(248, 10, 200);
    TuMemIniFile other("");
    other.WriteString("M", "LIST", "SET_VALUE MUL B 5");
    copy->LoadData(other, "M");
    Press(copy, 0); // "send msg"
    EXPECT_EQ(Value(mul, mul->findFaderIndexByCaption("B")), 5);

    // An empty list sends nothing but the template's end.
    TuModule* empty = P->AddModule(248, 10, 300);
    const int32_t now = Count(P);
    Press(empty, 0);
    EXPECT_EQ(Count(P), now);
}

TEST_F(PatchControlModules, LoadWorkspaceFindsABareNameAndSurvivesItsOwnReplacement) {
    // A workspace file of two racks, kept in the bundle's library.
    std::filesystem::create_directories(Dir + "/Contents/Resources/Library/shows");
    const std::string file = Dir + "/Contents/Resources/Library/shows/show.wkp";
    {
        TuRack* extra = Main().AddEmptyRack();
        extra->SetCaption("saved");
        extra->Patches[0]->AddModule(35, 10, 10);
        ASSERT_TRUE(Main().SaveName(file, false, false));
        Main().RemoveRack(extra);
    }
    TuModule* m = P->AddModule(121, 10, 10);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetCaption(), "Load Wkp");
    EXPECT_FALSE(m->TabFader(0).Control->CallBackProc); // the press goes through the asynchronous queue
    EXPECT_TRUE(m->TabFader(0).Control->AsyncCallBackProc);

    SetText(m, 1, "elsewhere/missing.wkp");
    Press(m);
    EXPECT_TRUE(Traced(tarvo::Translate("error_file_not_found")) || Traced("error_file_not_found"));
    EXPECT_TRUE(Traced("file :missing.wkp"));
    EXPECT_EQ(Main().Racks().back()->Patches[0], P); // nothing loaded

    // "ask for confirmation" off: the workspace is replaced without a question,
    // and with it the module that asked.
    SetText(m, 1, "old/place/show.wkp");
    m->CreateSettingsIfNeeded();
    TEVT off(nullptr, 1);
    off.setLen(1);
    off.Pvalue[0] = 0;
    m->SetSettingValueByName("ask for confirmation", &off);
    Press(m);
    bool found = false;
    for (TuRack* r : Main().Racks())
        found = found || r->GetCaption() == "saved";
    EXPECT_TRUE(found);
}

TEST_F(PatchControlModules, LoadPatchTargetsTheRackAndPatchItNamesOrAddsThem) {
    const std::string file = Dir + "/two.pat";
    {
        TuRack* src = Main().AddEmptyRack();
        src->Patches[0]->AddModule(38, 10, 10);
        src->Patches[0]->AddModule(35, 60, 10);
        ASSERT_TRUE(src->Patches[0]->SavePatch(file));
        Main().RemoveRack(src);
    }
    TuRack* target = Main().AddEmptyRack();
    ASSERT_EQ(Main().Racks()[1], target);
    TuModule* m = P->AddModule(122, 10, 10);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetCaption(), "Load Patch");
    const intptr_t load = m->TabFader(0).Control->CallBackID;
    EXPECT_EQ(load, 0xF01);
    SetText(m, 1, file);
    Set(m, 2, 2.9f); // truncated: rack 2
    Set(m, 3, 1);
    Press(m, load);
    EXPECT_EQ(Count(target->Patches[0]), 2);
    EXPECT_EQ(Value(m, 4), 1); // "loaded"
    EXPECT_EQ(Value(m, 0), 0); // "load" set back

    // A patch number past the rack's patches appends one; a missing file
    // leaves what was added and loads nothing.
    const size_t patches = target->Patches.size();
    Set(m, 3, 60);
    SetText(m, 1, Dir + "/none.pat");
    Press(m, load);
    ASSERT_EQ(target->Patches.size(), patches + 1);
    EXPECT_EQ(Count(target->Patches.back()), 0);
    EXPECT_EQ(Value(m, 4), 0);
    EXPECT_TRUE(Traced("file :none.pat"));

    // Into its own patch: the module goes with the old content.
    const size_t racks = Main().Racks().size();
    Set(m, 2, 1); // the loader's own rack
    Set(m, 3, 1);
    SetText(m, 1, file);
    Press(m, load);
    EXPECT_EQ(Count(P), 2);
    EXPECT_EQ(Main().Racks().size(), racks);
}

} // namespace
} // namespace tarvo::test
