// The convolver panel of the main window: the two listings, a run on the
// worker thread whose result file holds the convolution of the selected pair
// (mono with mono, stereo with mono), a pair it cannot use, saving the result,
// and the results deleted with the panel.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "RackContainerTestSupport.h"
#include "app/mainform/fMain.h"
#include "app/mainform/uConvolverPanel.h"
#include "app/mainform/uMainFormPanels.h"
#include "app/mainform/uPreListen.h"
#include "audio/files/uFileWaveIn.h"
#include "controls/standard/uListbox.h"
#include "core/model/uGlobals.h"
#include "engine/devices/TuSetup_Panel.h"
#include "tests/audio/AudioTestSupport.h"

namespace tarvo {
namespace {

class ConvolverPanel : public ::testing::Test {
  protected:
    void SetUp() override {
        test::BeginMainFormTest(folder);
        if (HasFatalFailure()) return;
        test::AnswerMessagesWith(yes);
        form = test::BuildTestProgram();
        auto* intf = dynamic_cast<TuControlPanelIntf*>(form->PanelNamed("ConvolverPanel"));
        ASSERT_NE(intf, nullptr);
        panel = dynamic_cast<TuConvolverPanel*>(intf->Control);
        ASSERT_NE(panel, nullptr);
        std::filesystem::create_directories(folder.Root + "/a");
        std::filesystem::create_directories(folder.Root + "/b");
    }
    void TearDown() override {
        form.reset();
        test::EndMainFormTest(folder);
    }
    // A 16-bit file of the given frames (channel c of frame i: v[c][i] / 32768).
    std::string File(const std::string& name, const std::vector<std::vector<int16_t>>& v) {
        const std::string f = folder.Root + "/" + name;
        test::WriteFileBytes(f, test::MakeWav16(int64_t(v[0].size()), int32_t(v.size()), 44100,
                                                [&](int64_t i, int32_t c) { return v[size_t(c)][size_t(i)]; }));
        return f;
    }
    void Select(TuListBox* AList, const std::string& AFile) {
        const int32_t i = AList->FindItemIndex(AFile);
        ASSERT_GE(i, 0) << AFile;
        AList->setItemIndex(i);
    }
    // Lists both folders, selects the pair and runs it to its end.
    bool Run(const std::string& A, const std::string& B) {
        panel->ListDir(folder.Root + "/a", panel->list1);
        panel->ListDir(folder.Root + "/b", panel->list2);
        Select(panel->list1, A);
        Select(panel->list2, B);
        if (!panel->doProcess()) return false;
        EXPECT_TRUE(panel->Processing());
        const bool ok = panel->WaitForRun();
        EXPECT_FALSE(panel->Processing());
        return ok;
    }
    static std::vector<std::vector<float>> Load(const std::string& AFile) {
        TuWaveFile w;
        bool ok = false;
        w.OpenForRead(AFile, ok);
        EXPECT_TRUE(ok);
        int64_t got = 0;
        std::vector<std::vector<float>> r;
        if (!ok || !w.ReadData(w.PosDebutData, w.numSamples(), got, w.PCM, true)) return r;
        for (int32_t c = 0; c < w.waveFormat.data.nChannels; ++c)
            r.emplace_back(w.PCM[size_t(c)].begin(), w.PCM[size_t(c)].begin() + got);
        w.CloseFileR();
        return r;
    }

    bool yes = true;
    test::TAppFolder folder;
    std::unique_ptr<TMainForm> form;
    TuConvolverPanel* panel = nullptr;
};

void ExpectNear(const std::vector<float>& got, const std::vector<float>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-5) << i;
}

TEST_F(ConvolverPanel, ListsTheAudioFilesBelowAFolder) {
    std::filesystem::create_directories(folder.Root + "/a/sub");
    const std::string w = File("a/sub/x.wav", {{1, 2}});
    test::WriteFileBytes(folder.Root + "/a/notes.txt", "x");
    panel->ListDir(folder.Root + "/a", panel->list1);
    EXPECT_EQ(panel->list1->Items(), TStringList{w});
    // One reading of the folder fills both lists (as the panel starts).
    panel->ListDir(folder.Root + "/a/sub", panel->list2, panel->list1);
    EXPECT_EQ(panel->list1->Items(), TStringList{w});
    EXPECT_EQ(panel->list2->Items(), TStringList{w});
    EXPECT_FALSE(form->PanelNamed("ConvolverPanel")->GetVisible());
}

TEST_F(ConvolverPanel, TheSetupPanelsButtonShowsIt) {
    ASSERT_NE(SetupPanel(), nullptr);
    // Without audio the button leaves the panel alone.
    const bool was = KioskPolicy.ModeNoAudio.IsOn();
    KioskPolicy.ModeNoAudio = 1;
    SetupPanel()->CallBack(nullptr, 0xFAB679, CallBackConvolverPanel, 0);
    EXPECT_FALSE(panel->GetCanShow());
    KioskPolicy.ModeNoAudio = 0;
    SetupPanel()->CallBack(nullptr, 0xFAB679, CallBackConvolverPanel, 0);
    KioskPolicy.ModeNoAudio = was ? 1 : 0;
    EXPECT_TRUE(panel->GetCanShow());
    EXPECT_TRUE(panel->TuControlBase::GetVisible());
}

TEST_F(ConvolverPanel, ARunWritesTheScaledConvolutionAndPlaysIt) {
    // [1, 2, 3] * [1, 1] = [1, 3, 5, 3] and the trailing 0; scaled to a peak of 0.5.
    const std::string a = File("a/x.wav", {{1, 2, 3}});
    const std::string b = File("b/h.wav", {{1, 1}});
    ASSERT_TRUE(Run(a, b));
    EXPECT_EQ(panel->Counter, 1);
    const std::string out = panel->GetRandomFilename();
    EXPECT_EQ(out, TarvoSettings.TempPath + "convol1.wav");
    auto r = Load(out);
    ASSERT_EQ(r.size(), 1u);
    ExpectNear(r[0], {0.1f, 0.3f, 0.5f, 0.3f, 0.0f});
    auto* player = dynamic_cast<TuPreListen*>(form->WavePool.get());
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->PlayingFile(), out);

    // Stereo with mono: each channel with the mono file; the next run has its own file.
    const std::string s = File("a/s.wav", {{1, 0, 0}, {0, 2, 0}});
    ASSERT_TRUE(Run(s, b));
    EXPECT_EQ(panel->GetRandomFilename(), TarvoSettings.TempPath + "convol2.wav");
    r = Load(panel->GetRandomFilename());
    ASSERT_EQ(r.size(), 2u);
    ExpectNear(r[0], {0.5f, 0.5f, 0, 0, 0});
    ExpectNear(r[1], {0, 0.5f, 0.5f, 0, 0});
    EXPECT_TRUE(std::filesystem::exists(out));

    // Saved where the user says; the results go with the panel.
    std::string chosen = folder.Root + "/kept.wav";
    UiDialogs::SetResponder([&](const TDialogRequest& q) {
        TDialogAnswer ans;
        ans.Result = mrOk;
        if (q.Kind == TDialogKind::SaveFile) ans.Files = {chosen};
        return ans;
    });
    panel->doSave();
    EXPECT_EQ(test::ReadFileBytes(chosen), test::ReadFileBytes(panel->GetRandomFilename()));
    const std::string second = panel->GetRandomFilename();
    form.reset();
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_FALSE(std::filesystem::exists(second));
    EXPECT_TRUE(std::filesystem::exists(chosen));
}

TEST_F(ConvolverPanel, APairItCannotUseStartsNothing) {
    const std::string good = File("b/h.wav", {{1, 1}});
    const std::string three = File("a/t.wav", {{1}, {1}, {1}});
    test::WriteFileBytes(folder.Root + "/a/bad.wav", "not a wave");
    EXPECT_FALSE(Run(three, good));
    EXPECT_FALSE(Run(folder.Root + "/a/bad.wav", good));
    EXPECT_FALSE(panel->Processing());
    EXPECT_FALSE(std::filesystem::exists(panel->GetRandomFilename()));
}

} // namespace
} // namespace tarvo
