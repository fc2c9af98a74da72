// Sub-patches: ports of the inner patch as the module's terminals, voices
// that each take their item of a comma text and whose audio is summed, the
// lock and hierarchy of inner patches, and sub-patches in patch files.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <thread>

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
    auto loaded = std::make_unique<TuPatch>(nullptr);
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
    TuPatch file(nullptr);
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

} // namespace
} // namespace tarvo
