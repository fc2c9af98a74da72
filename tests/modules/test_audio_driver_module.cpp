// The "Audio Driver" module over layouts published the way the setup and the
// master section publish them: no device, the 256 cap, outlets following a
// change only at the slow refresh tick, nothing saved, and whole snapshots
// read while another thread publishes.
#include <atomic>
#include <thread>

#include "core/ini/uMemIniFile.h"
#include "core/model/uAudioDriverLayout.h"
#include "core/model/uGlobals.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "modules/audio/pgAudioDriverSettings.h"
#include "tests/modules/ModulesTestSupport.h"
#include "tests/support/patch_fixture.h"

namespace tarvo::testing {
namespace {

class AudioDriverModule : public ModulesTest, public TPatchFixture {
  protected:
    void SetUp() override {
        ModulesTest::SetUp();
        ClearAudioDriverLayout();
        FSlowMax = TarvoSettings.SlowCptMax;
        FSlow = TarvoSettings.SlowCpt;
    }
    void TearDown() override {
        ClosePatch();
        ClearAudioDriverLayout();
        TarvoSettings.SlowCptMax = FSlowMax;
        TarvoSettings.SlowCpt = FSlow;
        ModulesTest::TearDown();
    }
    static TpgDevice_Audio_Driver_settings* Make(TuComponent* Owner) {
        std::vector<TModuleKind> k;
        AudioDriverSettingsKinds(k);
        return dynamic_cast<TpgDevice_Audio_Driver_settings*>(k.at(0).Create(Owner, 0, 0, -1, -1));
    }
    // The slow tick of M due (or not) at the next block.
    static void SlowTick(TuModule* M, bool Due) {
        TarvoSettings.SlowCptMax = 7;
        for (int32_t c = 0; c < 7; ++c) {
            TarvoSettings.SlowCpt = c;
            if (M->needSlowCptRefresh() == Due) return;
        }
    }
    static std::vector<float> Vals(const TEVT& E) { return {E.Pvalue, E.Pvalue + std::max(E.Flen, 0)}; }
    static TAudioDriverLayout Stereo() { return {2, 2, "in L,in R", "out L,out R", {1, 0}, {1, 1}}; }
    int32_t FSlowMax = 0, FSlow = 0;
};

TEST_F(AudioDriverModule, NoDeviceThenALayoutAtTheSlowTick) {
    TpgDevice_Audio_Driver_settings* m = Make(Patch);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Num, 838);
    EXPECT_EQ(m->GetCaption(), "Audio Driver");
    EXPECT_EQ(m->nbInputs->EVT->GetIntegerValue(), 0);
    EXPECT_EQ(m->nbOutputs->EVT->GetIntegerValue(), 0);
    EXPECT_EQ(m->inputCaptionsList->EVT->GetText(), "");
    EXPECT_EQ(m->outputCaptionsList->EVT->GetText(), "");
    EXPECT_EQ(m->inputActive->EVT->Flen, 0);
    EXPECT_EQ(m->outputActive->EVT->Flen, 0);

    PublishAudioDriverLayout(Stereo());
    SlowTick(m, false);
    m->Process();
    EXPECT_EQ(m->nbInputs->EVT->GetIntegerValue(), 0); // not at the next block
    SlowTick(m, true);
    m->Process();
    EXPECT_EQ(m->nbInputs->EVT->GetIntegerValue(), 2);
    EXPECT_EQ(m->nbOutputs->EVT->GetIntegerValue(), 2);
    EXPECT_EQ(m->inputCaptionsList->EVT->GetText(), "in L,in R");
    EXPECT_EQ(m->outputCaptionsList->EVT->GetText(), "out L,out R");
    EXPECT_EQ(Vals(*m->inputActive->EVT), (std::vector<float>{1, 0}));
    EXPECT_EQ(Vals(*m->outputActive->EVT), (std::vector<float>{1, 1}));

    // The setup's counts alone keep the names; the counts and lists stop at 256.
    PublishAudioDriverCounts(300, -4);
    m->Process();
    EXPECT_EQ(m->nbInputs->EVT->GetIntegerValue(), 256);
    EXPECT_EQ(m->nbOutputs->EVT->GetIntegerValue(), 0);
    EXPECT_EQ(m->inputCaptionsList->EVT->GetText(), "in L,in R");
    PublishAudioDriverLayout({1000, 1, "", "", std::vector<float>(1000, 1.0f), {0}});
    m->Process();
    EXPECT_EQ(m->nbInputs->EVT->GetIntegerValue(), 256);
    EXPECT_EQ(m->inputActive->EVT->Flen, 256);
    EXPECT_EQ(m->inputCaptionsList->EVT->GetText(), "");
    // Back to no device.
    ClearAudioDriverLayout();
    m->Process();
    EXPECT_EQ(m->nbInputs->EVT->GetIntegerValue(), 0);
    EXPECT_EQ(m->inputActive->EVT->Flen, 0);
}

TEST_F(AudioDriverModule, AReloadedPatchShowsTheCurrentDriverNotTheSavedOne) {
    OpenPatch({RegisterAudioOperatorModules});
    PublishAudioDriverLayout(Stereo());
    auto* m = dynamic_cast<TpgDevice_Audio_Driver_settings*>(patch->AddModule(838, 0, 0));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->nbInputs->EVT->GetIntegerValue(), 2); // refreshed at creation
    m->dummy[3]->SetValue(0.25f, false);
    TuMemIniFile ini("");
    patch->SavePatchData(ini, "PATCH");
    PublishAudioDriverLayout({8, 4, "a,b,c,d,e,f,g,h", "w,x,y,z", std::vector<float>(8, 1.0f), {0, 0, 0, 1}});
    ASSERT_TRUE(patch->LoadPatchData(ini, "PATCH"));
    m = dynamic_cast<TpgDevice_Audio_Driver_settings*>(patch->findModuleByIndex(0));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->nbInputs->EVT->GetIntegerValue(), 8);
    EXPECT_EQ(m->outputCaptionsList->EVT->GetText(), "w,x,y,z");
    EXPECT_EQ(Vals(*m->outputActive->EVT), (std::vector<float>{0, 0, 0, 1}));
    EXPECT_FLOAT_EQ(m->dummy[3]->EVT->GetValue(), 0.25f); // the placeholders are saved as usual
    ClosePatch();
}

TEST_F(AudioDriverModule, ReadersTakeWholeSnapshotsWhileTheMainThreadPublishes) {
    const TAudioDriverLayout one{1, 1, "a", "x", {1}, {0}};
    const TAudioDriverLayout three{3, 2, "a,b,c", "x,y", {1, 1, 0}, {0, 1}};
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    // Publishes until the reader has taken a hundred snapshots (a loaded
    // machine may run the whole first 20,000 before the reader gets a turn).
    std::thread writer([&] {
        for (int i = 0; i < 20000000 && (i < 20000 || reads.load() < 100); ++i)
            PublishAudioDriverLayout(i & 1 ? three : one);
        stop = true;
    });
    TAudioDriverLayout l;
    uint32_t g = 0;
    int torn = 0;
    while (!stop) {
        if (!TryReadAudioDriverLayout(l, g)) continue;
        ++reads;
        const bool isOne =
            l.Inputs == 1 && l.InputNames == "a" && l.InputActive.size() == 1 && l.Outputs == 1;
        const bool isThree = l.Inputs == 3 && l.InputNames == "a,b,c" && l.OutputActive.size() == 2;
        torn += !(isOne || isThree || l.Inputs == 0);
    }
    writer.join();
    EXPECT_EQ(torn, 0);
    EXPECT_GT(reads, 0);
}

} // namespace
} // namespace tarvo::testing
