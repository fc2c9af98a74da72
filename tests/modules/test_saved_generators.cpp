// A patch of every generator, clock, synchro and sequencer module made through
// the module factory, saved and loaded: the old numbers come back as the
// current ones, the sequencers keep their steps, and the loaded local synchro
// drives the patch's LFO.
#include "controls/standard/uListbox.h"
#include "core/ini/uMemIniFile.h"
#include "core/services/uMessages.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "tests/modules/GeneratorsTestSupport.h"
#include "tests/support/patch_fixture.h"

namespace tarvo::testing {
namespace {

class SavedGenerators : public GeneratorsTest, public TPatchFixture {
  protected:
    void SetUp() override {
        GeneratorsTest::SetUp();
        OpenPatch({RegisterSyncedGeneratorModules});
    }
    void TearDown() override {
        ClosePatch();
        GeneratorsTest::TearDown();
    }
};

TEST_F(SavedGenerators, EveryKindSavedAndLoaded) {
    const std::vector<std::pair<int32_t, int32_t>> modules = {
        {84, 84},   {304, 304}, {200, 304}, {65, 65},   {179, 179}, {63, 179},  {180, 180}, {360, 360},
        {469, 469}, {449, 449}, {890, 890}, {269, 269}, {270, 270}, {272, 272}, {271, 271}, {339, 339}};
    for (const auto& [num, saved] : modules)
        ASSERT_NE(patch->AddModule(num, 0, 0, "", "", false, -1), nullptr) << num;
    for (size_t i = 0; i < modules.size(); ++i)
        EXPECT_EQ(M(int32_t(i))->Num, modules[i].second) << modules[i].first;
    Feed(M(11), M(11)->findFaderIndexByCaption("values"), E({0.25f, 0.5f, 0.75f}));
    M(6)->findFaderByCaption("tempo")->SetValue(60, false);
    static_cast<TuListBox*>(M(0)->findFaderByCaption("synchro"))->setItemIndex(3); // beat

    TuMemIniFile ini("");
    patch->SavePatchData(ini, "PATCH");
    NewPatch();
    ASSERT_TRUE(patch->LoadPatchData(ini, "PATCH"));
    ProcessMessagesQueue(qtMain);
    ASSERT_EQ(patch->TabModulesLength(), int32_t(modules.size()));
    for (size_t i = 0; i < modules.size(); ++i)
        EXPECT_EQ(M(int32_t(i))->Num, modules[i].second) << modules[i].first;
    EXPECT_TRUE(Equal(Out(M(11), M(11)->findFaderIndexByCaption("values")), E({0.25f, 0.5f, 0.75f})));
    // The loaded local synchro is the patch's synchro: the LFO's beat follows its tempo.
    ASSERT_NE(patch->SynchroPanel.Load(), nullptr);
    LocalSynchroOf(M(6))->TempoFader->SetValue(60, false);
    M(6)->Process();
    M(0)->Process();
    EXPECT_FLOAT_EQ(M(0)->findFaderByCaption("freq")->EVT->GetValue(), 1);
}

} // namespace
} // namespace tarvo::testing
