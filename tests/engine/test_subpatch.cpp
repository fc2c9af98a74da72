// Sub-patches: ports of the inner patch as the module's terminals, voices
// that each take their item of a comma text and whose audio is summed, the
// lock and hierarchy of inner patches, and sub-patches in patch files.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <thread>

#include "core/ini/uMemIniFile.h"
#include "engine/patch/uPatchTreeBudget.h"
#include "engine/structure/uPortModules.h"
#include "engine/structure/uSubPatch.h"
#include "tests/engine/structure_test_support.h"

namespace tarvo {
namespace {

using testing::StructureTest;
using testing::TpgTestBlock;
using testing::TpgTestPort;
using testing::TypeProbe;
using testing::TypeTextSource;
using testing::TypeTextToAudio;

class SubPatch : public StructureTest {
  protected:
    void SetUp() override {
        StructureTest::SetUp();
        TModuleTypeTable::AddFamily(RegisterSubPatchModules);
        TModuleTypeTable::AddFamily(RegisterAudioPortModules); // in place of the test's audio ports
    }
    void TearDown() override {
        StructureTest::TearDown();
        TModuleTypeTable::Global().Unregister(ModuleTypeSubPatch);
    }
    // A text source -> sub-patch of Voices voices -> probe; inside each voice
    // "notes" (comma text in) -> text-to-audio -> audio out (named "audio in").
    TpgSub_Patch* Build(int32_t Voices) {
        src = Add(*patch, TypeTextSource);
        sp = Add<TpgSub_Patch>(*patch, ModuleTypeSubPatch, Voices);
        probe = Add(*patch, TypeProbe);
        TSubPatch& in = *sp->patch();
        notes = Add<TpgTestPort>(in, 857);
        notes->SetPortName("notes");
        auto* synth = Add(in, TypeTextToAudio);
        mix = Add<TpgOutput_Audio>(in, 2);
        EXPECT_TRUE(Wire(in, notes, "poly value", synth, "in"));
        EXPECT_TRUE(Wire(in, synth, "out", mix, "audio in"));
        EXPECT_TRUE(Wire(*patch, src, "out", sp, "notes"));
        EXPECT_TRUE(Wire(*patch, sp, "audio in", probe, "in"));
        return sp;
    }
    static float Sample(TuModule* M, const std::string& Outlet, int32_t I = 0) {
        return M->findFaderByCaption(Outlet)->EVT->GetArrayValue(I);
    }
    TpgTestBlock *src = nullptr, *probe = nullptr;
    TpgSub_Patch* sp = nullptr;
    TpgTestPort* notes = nullptr;
    TpgOutput_Audio* mix = nullptr;
};

TEST_F(SubPatch, VoicesTakeTheirItemAndTheirAudioIsSummed) {
    Build(3);
    ASSERT_EQ(sp->nbPoly(), 3);
    for (int32_t k = 1; k <= 3; ++k)
        EXPECT_EQ(sp->Voice(k)->PolyOrder, k);
    ASSERT_EQ(sp->LengthTabFaders >= 2, true);
    EXPECT_EQ(sp->TabFaders[0].Control->GetCaption(), "notes");
    EXPECT_TRUE(sp->TabFaders[0].TerminalIn);
    EXPECT_EQ(sp->TabFaders[1].Control->GetCaption(), "audio in");
    EXPECT_TRUE(sp->TabFaders[1].TerminalOut);

    src->Out->SetTextValue("1,2,4");
    patch->Process(false);
    const TEVT& out = *sp->findFaderByCaption("audio in")->EVT;
    ASSERT_EQ(out.Flen, EVTBlockSize());
    EXPECT_EQ(out.Pvalue[0], 7.0f);
    EXPECT_EQ(out.Pvalue[out.Flen - 1], 7.0f);
    // Fewer items than voices: the items go round.
    src->Out->SetTextValue("2,3");
    patch->Process(false);
    EXPECT_EQ(Sample(sp, "audio in"), 2.0f + 3.0f + 2.0f);
}

TEST_F(SubPatch, OnceInPolyPortRunsInVoiceOneOnly) {
    Build(3);
    mix->OnceInPoly = LongBoolTrue;
    // Clones are rebuilt on the next change of voice 1.
    sp->patch()->AddModule(TypeProbe, 0, 0);
    EXPECT_EQ(sp->Voice(2)->TabModulesLength(), sp->patch()->TabModulesLength() - 1);
    src->Out->SetTextValue("1,2,4");
    patch->Process(false);
    EXPECT_EQ(Sample(sp, "audio in"), 1.0f);
}

TEST_F(SubPatch, InnerPatchesShareTheRootLockAndHierarchy) {
    Build(2);
    TSubPatch* v2 = sp->Voice(2);
    TuModuleOwner* rootOwner = patch;
    EXPECT_EQ(v2->getRootPatch(), rootOwner);
    EXPECT_EQ(v2->getParentPatch(), rootOwner);
    EXPECT_EQ(v2->PatchType(), ptSubpatch);
    // Held by the root on another thread, the inner lock is not free.
    patch->LockPatch();
    bool freeElsewhere = true;
    std::thread([&] { freeElsewhere = v2->TryLockPatch(); }).join();
    patch->unLockPatch();
    EXPECT_FALSE(freeElsewhere);
    // A nested sub-patch reaches the same root.
    auto* inner = Add<TpgSub_Patch>(*sp->patch(), ModuleTypeSubPatch, 1);
    EXPECT_EQ(inner->patch()->getRootPatch(), rootOwner);
    int count = 0;
    ForEachModuleInTree(*patch, [&](TuModule*) { ++count; });
    // src, sp, probe; the three modules and the nested sub-patch in each voice.
    EXPECT_EQ(count, 3 + 4 + 4);
}

// The copies load their modules' preset lists, whose lock comes before the
// patch lock: an edit of voice 1 made under the patch lock is copied as the
// outermost hold ends, and a sub-patch removed meanwhile is left alone.
TEST_F(SubPatch, AnEditOfVoiceOneUnderThePatchLockIsCopiedAsTheLockGoes) {
    Build(2);
    const int32_t before = sp->Voice(2)->TabModulesLength();
    patch->LockPatch();
    patch->LockPatch();
    sp->patch()->AddModule(TypeProbe, 0, 0);
    sp->patch()->AddModule(TypeProbe, 0, 20);
    patch->unLockPatch();
    EXPECT_EQ(sp->Voice(2)->TabModulesLength(), before);
    patch->unLockPatch();
    EXPECT_EQ(sp->Voice(2)->TabModulesLength(), before + 2);
    EXPECT_EQ(sp->Voice(2)->TabModulesLength(), sp->patch()->TabModulesLength());
    // Unheld, the copy is made at once.
    sp->patch()->AddModule(TypeProbe, 0, 40);
    EXPECT_EQ(sp->Voice(2)->TabModulesLength(), before + 3);
    // Removed while its copies wait: nothing runs on the freed module.
    const int32_t n = patch->TabModulesLength();
    patch->LockPatch();
    sp->patch()->AddModule(TypeProbe, 0, 60);
    ASSERT_TRUE(patch->delModule(patch->findModuleIndexByModule(sp)));
    patch->unLockPatch();
    sp = nullptr;
    EXPECT_EQ(patch->TabModulesLength(), n - 1);
}

TEST_F(SubPatch, VoicesAreActivatedAgainWithTheirHolder) {
    Build(2);
    std::vector<bool> just;
    auto* probe2 = Add(*sp->Voice(2), TypeProbe); // voice 2 only: clones are not edited
    probe2->OnProcess = [&](TpgTestBlock&) { just.push_back(sp->Voice(2)->JustActivatedNow()); };
    patch->Process(false);
    patch->Process(false);
    patch->SetJustActivated();
    patch->Process(false);
    EXPECT_EQ(just, (std::vector<bool>{true, false, true}));
}

TEST_F(SubPatch, RenamingAPortRenamesTheTerminalAndKeepsItsWire) {
    Build(1);
    notes->SetPortName("melody");
    EXPECT_EQ(sp->TabFaders[0].Control->GetCaption(), "melody");
    // The wire into the old terminal follows the terminal (it is found by its number).
    ASSERT_EQ(patch->Wires().size(), 2u);
    src->Out->SetTextValue("5");
    patch->Process(false);
    EXPECT_EQ(Sample(sp, "audio in"), 5.0f);
}

TEST_F(SubPatch, SavedAndLoadedWithItsVoicesPortsAndWires) {
    Build(3);
    sp->SetSubPatchName("chord");
    src->Out->SetTextValue("1,2,4");
    const std::string f = root + "/sub.pat";
    patch->SetFileName(f);
    ASSERT_TRUE(patch->Sauver());
    const std::string first = test::ReadBytes(f);
    TuPatch* loaded = AnotherPatch();
    ASSERT_TRUE(loaded->openPatch(f));
    ASSERT_EQ(loaded->TabModulesLength(), 3);
    auto* sp2 = dynamic_cast<TpgSub_Patch*>(loaded->findModuleByIndex(1));
    ASSERT_NE(sp2, nullptr);
    EXPECT_EQ(sp2->nbPoly(), 3);
    EXPECT_EQ(sp2->SubPatchName(), "chord");
    EXPECT_EQ(sp2->GetCaption(), "chord");
    EXPECT_EQ(sp2->Voice(3)->TabModulesLength(), 3);
    EXPECT_EQ(sp2->Voice(3)->Wires().size(), 2u);
    ASSERT_EQ(loaded->Wires().size(), 2u);
    EXPECT_TRUE(loaded->Wires()[0].valid && loaded->Wires()[1].valid);
    // Saved again, the same but for the ids (the first patch still holds its own).
    ASSERT_TRUE(loaded->Sauver());
    EXPECT_EQ(testing::WithoutIds(test::ReadBytes(f)), testing::WithoutIds(first));
    loaded->Process(false);
    EXPECT_EQ(Sample(sp2, "audio in"), 7.0f);
}

TEST_F(SubPatch, OpensASubPatchFileIntoItsVoices) {
    TuPatch& file = *AnotherPatch();
    auto* x = Add<TuModule>(file, 20);
    auto* times = Add(file, testing::TypeTimesTen);
    auto* y = Add<TuModule>(file, 21);
    ASSERT_TRUE(Wire(file, x, "in", times, "in"));
    ASSERT_TRUE(Wire(file, times, "out", y, "out"));
    const std::string f = root + "/scale.tarvo-subpatch";
    ASSERT_TRUE(file.SavePatch(f));

    sp = Add<TpgSub_Patch>(*patch, ModuleTypeSubPatch, 2);
    sp->SetSubPatchName("scale");
    ASSERT_TRUE(sp->OpenSubPatch(f));
    EXPECT_FALSE(sp->OpenSubPatch(root + "/missing.tarvo-subpatch"));
    EXPECT_EQ(sp->SubPatchName(), "scale");
    EXPECT_EQ(sp->Voice(2)->TabModulesLength(), 3);
    src = Add(*patch, testing::TypeDataSource);
    ASSERT_TRUE(Wire(*patch, src, "out", sp, "in"));
    src->Out->EVT->setLen(1);
    src->Out->EVT->Pvalue[0] = 4;
    patch->Process(false);
    // A data output gives voice 1's value.
    EXPECT_EQ(Sample(sp, "out"), 40.0f);
}

TEST_F(SubPatch, UnwiredAudioInletIsSilentNotRepeated) {
    sp = Add<TpgSub_Patch>(*patch, ModuleTypeSubPatch, 1);
    TSubPatch& in = *sp->patch();
    ASSERT_TRUE(Wire(in, Add<TuModule>(in, 1), "audio in", Add<TuModule>(in, 2), "audio in"));
    // Inside, input and output are both named "audio in": the output terminal is "audio in 2".
    auto* text = Add(*patch, TypeTextSource);
    auto* synth = Add(*patch, TypeTextToAudio);
    ASSERT_TRUE(Wire(*patch, text, "out", synth, "in"));
    ASSERT_TRUE(Wire(*patch, synth, "out", sp, "audio in"));
    text->Out->SetTextValue("3");
    patch->Process(false);
    EXPECT_EQ(Sample(sp, "audio in 2", EVTBlockSize() - 1), 3.0f);
    ASSERT_TRUE(patch->DelConnexion(patch->findModuleIndexByModule(synth), 1, TTout,
                                    patch->findModuleIndexByModule(sp), 0, TTIn));
    patch->Process(false);
    EXPECT_LT(std::abs(Sample(sp, "audio in 2", EVTBlockSize() - 1)), 1e-6f); // silence
}

TEST_F(SubPatch, DamagedVoiceCountIsBounded) {
    for (const auto& [asked, made] :
         std::vector<std::pair<int32_t, int32_t>>{{0, 1}, {-5, 1}, {100000, 128}}) {
        auto* m = Add<TpgSub_Patch>(*patch, ModuleTypeSubPatch, asked);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->nbPoly(), made) << asked;
    }
}

// Sub-patches nested Levels deep, each of Voices voices, with Leaf modules of
// type TypeTimesTen at the bottom: a few hundred bytes that ask for a tree of
// any size.
std::string NestedPatchText(int32_t Levels, int32_t Voices, int32_t Leaf = 1) {
    std::string text, p = PatchKeyPrefix;
    for (int32_t l = 0; l < Levels; ++l, p += "0SP-")
        text += "[" + p + "]\nCNT=1\nID0=6\nQIDX1NEW0=" + std::to_string(Voices) + "\n";
    text += "[" + p + "]\nCNT=" + std::to_string(Leaf) + "\n";
    for (int32_t i = 0; i < Leaf; ++i)
        text += "ID" + std::to_string(i) + "=" + std::to_string(testing::TypeTimesTen) + "\n";
    return text;
}

bool LoadText(TuPatch& P, const std::string& Text) {
    TuMemIniFile ini("");
    ini.Items().SetText(Text);
    return P.LoadPatchData(ini, PatchKeyPrefix);
}

// Modules and voices of a tree, as the budget counts them.
int64_t TreeSize(const TuPatch& P) {
    int64_t n = 0;
    ForEachModuleInTree(P, [&](TuModule* m) {
        ++n;
        if (auto* s = dynamic_cast<TpgSub_Patch*>(m)) n += s->nbPoly();
    });
    return n;
}

class PatchTreeBounds : public SubPatch {
  protected:
    void TearDown() override {
        SetPatchTreeLimits(0, 0);
        SubPatch::TearDown();
    }
};

// Voices multiply: each of these asks for millions of modules or nests past
// the bound, and is refused from the file alone while the patch keeps what it had.
TEST_F(PatchTreeBounds, TreesPastTheBoundsAreRefusedWholeAndThePatchKeepsItsModules) {
    const struct {
        int32_t Levels, Voices, Leaf;
        const char* Why;
    } cases[] = {
        {9, 4, 1, "max modules per patch tree"},   // 4^9 voices at the bottom
        {8, 4, 2, "max modules per patch tree"},   // two modules a voice
        {3, 128, 1, "max modules per patch tree"}, // 128^3
        {65, 1, 1, "max sub-patch depth"},         // one level past the bound
        {300, 1, 1, "max sub-patch depth"},
    };
    Add(*patch, testing::TypeDataSource);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Levels) + " levels of " + std::to_string(c.Voices));
        testing::TracedLines().clear();
        EXPECT_FALSE(LoadText(*patch, NestedPatchText(c.Levels, c.Voices, c.Leaf)));
        EXPECT_TRUE(Traced(c.Why));
        ASSERT_EQ(patch->TabModulesLength(), 1);
        EXPECT_EQ(patch->findModuleByIndex(0)->Num, testing::TypeDataSource);
    }
}

TEST_F(PatchTreeBounds, ATreeAtTheDepthBoundLoadsAndItsDeepestPatchTakesTheRootLock) {
    ASSERT_TRUE(LoadText(*patch, NestedPatchText(DefaultMaxSubPatchDepth, 1)));
    TSubPatch* deepest = nullptr;
    ForEachModuleInTree(*patch, [&](TuModule* m) {
        if (auto* s = dynamic_cast<TpgSub_Patch*>(m)) deepest = s->patch();
    });
    ASSERT_NE(deepest, nullptr);
    EXPECT_EQ(deepest->NestingDepth(), DefaultMaxSubPatchDepth);
    EXPECT_EQ(deepest->getRootPatch(), static_cast<TuModuleOwner*>(patch));
    deepest->LockPatch();
    bool rootFree = true;
    std::thread([&] { rootFree = patch->TryLockPatch(); }).join();
    deepest->unLockPatch();
    EXPECT_FALSE(rootFree);
    // No sub-patch is made one level further down.
    EXPECT_EQ(deepest->AddModule(ModuleTypeSubPatch, 0, 0, "", "", false, 1), nullptr);
    EXPECT_TRUE(Traced("max sub-patch depth"));
}

// Voices made outside any file (a sub-patch added to voice 1 of a polyphonic
// one) stop at the budget too.
TEST_F(PatchTreeBounds, VoicesCopiedAfterAnEditStopAtTheBudget) {
    SetPatchTreeLimits(1000, 0);
    sp = Add<TpgSub_Patch>(*patch, ModuleTypeSubPatch, 128);
    Add<TpgSub_Patch>(*sp->patch(), ModuleTypeSubPatch, 128);
    // Unbounded: 129 + 128 * 129 = 16,641; the budget stops the copies near 1,000.
    EXPECT_LE(TreeSize(*patch), 1500);
    EXPECT_TRUE(Traced("max modules per patch tree"));
    testing::TracedLines().clear();
    // Within the budget everything is made, and loaded again alike.
    SetPatchTreeLimits(0, 0);
    ASSERT_TRUE(LoadText(*patch, NestedPatchText(2, 8, 3)));
    EXPECT_EQ(TreeSize(*patch), 1 + 8 + 8 * (1 + 8 + 8 * 3));
    EXPECT_FALSE(Traced("max modules"));
}

} // namespace
} // namespace tarvo
