// The direct-to-disk recorder in the real main window, headless: a rack and
// the default stereo output recorded block by block across many hand-overs
// to the writer and read back by sox, a muted rack and a disabled row, start
// refusals, stopping at once, a cancelled name, a caption holding a folder
// separator, rows saved by caption and the default output added by the
// devices panel.
#include <gtest/gtest.h>

#include <stdio.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "RackContainerTestSupport.h"
#include "app/mainform/fMain.h"
#include "app/panels/uDevicesPanel.h"
#include "app/panels/uDirectToDisk.h"
#include "app/panels/uMasterPanel.h"
#include "controls/panels/uShowSwitch.h"
#include "controls/standard/uSwitch.h"
#include "controls/standard/uVuMeter.h"
#include "core/base/uPolicies.h"
#include "core/ini/uMemIniFile.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "core/model/uLockers.h"
#include "engine/devices/uNoAudioClock.h"
#include "engine/patch/uPatch.h"
#include "engine/structure/uDocumentServices.h"
#include "engine/structure/uRack.h"
#include "engine/structure/uRackInOut.h"
#include "engine/structure/uWorkspace.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

// Interleaved 32-bit floats of a file as sox decodes it.
std::vector<float> SoxFloats(const std::string& AFile) {
    std::vector<float> r;
    const std::string cmd = "sox '" + AFile + "' -t f32 - 2>/dev/null";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return r;
    float buf[4096];
    size_t n = 0;
    while ((n = ::fread(buf, sizeof(float), 4096, p)) > 0)
        r.insert(r.end(), buf, buf + n);
    ::pclose(p);
    return r;
}

// The sample of frame f and channel c: exact in 32-bit floats and inside
// -1..1, which sox keeps unclipped.
float Value(int64_t f, int32_t c) {
    return float(f % 4096) / 16384.0f + 0.25f * float(c);
}

class DirectToDiskTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::BeginMainFormTest(folder);
        if (HasFatalFailure()) return;
        test::AnswerMessagesWith(Answer);
        form = test::BuildTestProgram();
        test::ServeMainWindow();
        form->ModeNoAudioThreader.reset(); // the blocks run here
        rec = TheDirectToDiskPanel();
        ASSERT_NE(rec, nullptr);
        rec->ClearItems(true);
        RecordDir = folder.Root + "/recorded";
        fs::create_directories(RecordDir);
        TarvoSettings.RecordAudioDir = RecordDir;
        ws = form->mainWorkspace();
        rack = ws->AddEmptyRack();
        rack->SetCaption("Rack 1");
        strip = dynamic_cast<TuRackInOutPanel*>(rack->FirstOut());
        ASSERT_NE(strip, nullptr);
        strip->SetNbVuMeter(2, 2);
        Block = TarvoSettings.BLOC;
        ASSERT_GT(Block, 0);
        DocumentServices().SaveFile = [this](std::string& AName, std::string& AFolder, const std::string&,
                                             const std::string&) {
            ++Asked;
            Proposed = AName;
            if (Chosen.empty()) return false;
            AName = Chosen;
            AFolder = fs::path(Chosen).parent_path().string();
            return true;
        };
    }

    void TearDown() override {
        DocumentServices().SaveFile = nullptr;
        form.reset();
        TarvoSettings.LoadingOrSaving = false;
        test::EndMainFormTest(folder);
    }

    void SetRec(bool AOn) {
        rec->Rec->SetValueNoCallBack(AOn ? 1 : 0);
        rec->BtnRecordClick();
    }

    // One engine block: the rack's buses and the output's ports hold the
    // values of the frames from AFrame on.
    void Block_(int64_t AFrame, TuPatch* AOut = nullptr) {
        CallLocked(Lockers.MainAudioLock, rec, [&] {
            for (int32_t c = 0; c < strip->BusCount(); ++c) {
                TEVT* e = strip->VuMeters[size_t(c)]->EVT;
                e->setLen(Block);
                for (int32_t i = 0; i < Block; ++i)
                    e->Pvalue[i] = Value(AFrame + i, c);
            }
            if (AOut)
                for (int32_t k = 1; k <= AOut->PortCount(pkAudioInPort); ++k)
                    if (TEVT* e = AOut->Port(pkAudioInPort, k)->NodePortEVT()) {
                        e->setLen(Block);
                        for (int32_t i = 0; i < Block; ++i)
                            e->Pvalue[i] = -Value(AFrame + i, k - 1);
                    }
            rec->Process();
        });
    }

    std::vector<std::string> Recorded() const {
        std::vector<std::string> r;
        for (const auto& e : fs::directory_iterator(RecordDir))
            r.push_back(e.path().filename().string());
        std::sort(r.begin(), r.end());
        return r;
    }

    test::TAppFolder folder;
    std::unique_ptr<TMainForm> form;
    TuDirectToDiskPanel* rec = nullptr;
    TuWorkspace_panel* ws = nullptr;
    TuRack* rack = nullptr;
    TuRackInOutPanel* strip = nullptr;
    std::string RecordDir, Chosen, Proposed;
    int32_t Block = 0;
    int32_t Asked = 0;
    bool Answer = true;
};

// Many hand-overs (a threshold of three blocks), two sources: every frame
// reaches its file once and in order, under the names made from the choice.
TEST_F(DirectToDiskTest, ARackAndADeviceAreRecordedWholeAcrossHandOvers) {
    TuDevices_Panel* devices = TheDevicesPanel();
    ASSERT_NE(devices, nullptr);
    devices->ClearAll(true);
    devices->CreateDefaultAudioDevices();
    TuPatch* out = devices->GetPatchByCaption("Stereo Out", {ptAudioOutDevice});
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(rec->Items().size(), 1u) << "the devices panel adds its stereo output";
    EXPECT_EQ(rec->Items()[0]->GetCaption(), "Stereo Out");
    ASSERT_NE(rec->AddItem(rack, false), nullptr);
    EXPECT_EQ(rec->AddItem(rack, false), nullptr) << "one row per source";
    ASSERT_EQ(out->PortCount(pkAudioInPort), 2);

    rec->SetBufferSize(3 * Block);
    SetRec(true);
    ASSERT_TRUE(rec->Recording());
    constexpr int32_t Blocks = 50;
    for (int32_t b = 0; b < Blocks; ++b) {
        Block_(int64_t(b) * Block, out);
        rec->WaitForWriter(); // the disk keeps pace with the blocks
    }
    EXPECT_EQ(rec->NumSamplesRec(), int64_t(Blocks) * Block);
    Chosen = RecordDir + "/Show.wav";
    SetRec(false);
    EXPECT_FALSE(rec->Recording());
    EXPECT_EQ(Asked, 1);
    EXPECT_NE(Proposed.find(".wav"), std::string::npos);
    EXPECT_EQ(Recorded(), (std::vector<std::string>{"Show-Rack 1-1.wav", "Show-Stereo Out-0.wav"}))
        << "temporary files are gone";
    EXPECT_EQ(rec->Overruns(), 0);

    for (const auto& [file, sign] :
         {std::pair{"Show-Stereo Out-0.wav", -1.0f}, {"Show-Rack 1-1.wav", 1.0f}}) {
        SCOPED_TRACE(file);
        const std::vector<float> s = SoxFloats(RecordDir + "/" + file);
        ASSERT_EQ(int64_t(s.size()), int64_t(Blocks) * Block * 2);
        int64_t wrong = 0;
        for (int64_t f = 0; f < int64_t(Blocks) * Block; ++f)
            for (int32_t c = 0; c < 2; ++c)
                if (s[size_t(f * 2 + c)] != sign * Value(f, c) && wrong++ < 3)
                    ADD_FAILURE() << "frame " << f << " channel " << c << ": " << s[size_t(f * 2 + c)]
                                  << " instead of " << sign * Value(f, c);
        EXPECT_EQ(wrong, 0);
    }
}

// Blocks far faster than the disk: full buffers are dropped whole, never one
// the writer still reads; what reaches the file is whole buffers in order,
// and the loss is shown beside the time.
TEST_F(DirectToDiskTest, AWriterBehindDropsWholeBuffersAndSaysSo) {
    rec->AddItem(rack, false);
    rec->SetBufferSize(3 * Block); // buffers of four blocks
    SetRec(true);
    constexpr int32_t Blocks = 400;
    for (int32_t b = 0; b < Blocks; ++b)
        Block_(int64_t(b) * Block);
    Chosen = RecordDir + "/fast.wav";
    SetRec(false);
    const int64_t lost = rec->Overruns();
    const std::vector<float> s = SoxFloats(RecordDir + "/fast-Rack 1-0.wav");
    ASSERT_EQ(int64_t(s.size()) / 2 + lost * 4 * Block, int64_t(Blocks) * Block);
    // Each four-block run continues itself; a run starts on a buffer's first frame.
    const int64_t frames = int64_t(s.size()) / 2, run = 4 * int64_t(Block);
    int64_t wrong = 0;
    for (int64_t f = 0; f < frames; ++f) {
        const int64_t start = f - f % run;
        const float first = s[size_t(start * 2)];
        const int64_t origin = int64_t(first * 16384.0f) - start; // frame offset of this run, mod 4096
        for (int32_t c = 0; c < 2; ++c)
            wrong += s[size_t(f * 2 + c)] != Value(((f + origin) % 4096 + 4096) % 4096, c);
    }
    EXPECT_EQ(wrong, 0);
    if (lost > 0) {
        test::ServeMainWindow();
        EXPECT_NE(rec->CurrentTime->EVT->GetText().find("lost"), std::string::npos);
    }
}

TEST_F(DirectToDiskTest, AMutedRackAndADisabledRowRecordSilenceOrNothing) {
    TuRack* second = ws->AddEmptyRack();
    second->SetCaption("Off");
    rec->AddItem(rack, false);
    rec->AddItem(second, false)->SetEnabled(false);
    strip->Mute->SetValueNoCallBack(1);
    SetRec(true);
    ASSERT_TRUE(rec->Recording());
    // Switching a row on while recording changes nothing until the next start.
    rec->Items()[1]->SetEnabled(true);
    for (int32_t b = 0; b < 4; ++b)
        Block_(int64_t(b) * Block);
    Chosen = RecordDir + "/m.wav";
    SetRec(false);
    EXPECT_EQ(Recorded(), (std::vector<std::string>{"m-Rack 1-0.wav"}));
    const std::vector<float> s = SoxFloats(RecordDir + "/m-Rack 1-0.wav");
    ASSERT_EQ(int64_t(s.size()), 4 * int64_t(Block) * 2);
    EXPECT_EQ(std::count(s.begin(), s.end(), 0.0f), int64_t(s.size()));
}

TEST_F(DirectToDiskTest, StartRefusalsStopAtOnceAndCancelledNames) {
    // Nothing enabled: the switch goes back off.
    SetRec(true);
    EXPECT_FALSE(rec->Recording());
    EXPECT_TRUE(rec->Rec->IsOff());
    // A missing folder is made and the take starts in it.
    rec->AddItem(rack, false);
    TarvoSettings.RecordAudioDir = RecordDir + "/missing/music";
    SetRec(true);
    EXPECT_TRUE(fs::is_directory(RecordDir + "/missing/music"));
    EXPECT_TRUE(rec->Recording());
    Chosen.clear();
    SetRec(false);
    fs::remove_all(RecordDir + "/missing");
    // A folder that cannot be made (a file stands in its way) starts
    // nothing; the switch and the error, which names it, say so.
    { std::ofstream(RecordDir + "/a file") << "x"; }
    TarvoSettings.RecordAudioDir = RecordDir + "/a file/music";
    const int32_t tracedBefore = TraceRingIndex();
    SetRec(true);
    EXPECT_FALSE(rec->Recording());
    EXPECT_TRUE(rec->Rec->IsOff());
    bool named = false;
    const int32_t tracedAfter = TraceRingIndex();
    for (int32_t slot = tracedBefore; slot != tracedAfter && !named;) {
        slot = (slot + 1) % TraceRingSize;
        std::string text;
        bool breaks = false;
        named = ReadTraceSlot(slot, text, breaks) && text.find(RecordDir + "/a file/music") != std::string::npos;
    }
    EXPECT_TRUE(named) << "the error names the folder";
    fs::remove(RecordDir + "/a file");
    TarvoSettings.RecordAudioDir = RecordDir;
    // Stopped before any block: a file with no samples.
    SetRec(true);
    ASSERT_TRUE(rec->Recording());
    Chosen = RecordDir + "/empty.wav";
    SetRec(false);
    ASSERT_EQ(Recorded(), (std::vector<std::string>{"empty-Rack 1-0.wav"}));
    EXPECT_TRUE(SoxFloats(RecordDir + "/empty-Rack 1-0.wav").empty());
    fs::remove(RecordDir + "/empty-Rack 1-0.wav");
    // A cancelled name keeps no file at all.
    SetRec(true);
    Block_(0);
    Chosen.clear();
    SetRec(false);
    EXPECT_TRUE(Recorded().empty());
}

TEST_F(DirectToDiskTest, ACaptionWithFolderSeparatorsStaysInTheChosenFolder) {
    rack->SetCaption("../../evil");
    rec->AddItem(rack, false);
    SetRec(true);
    Block_(0);
    Chosen = RecordDir + "/take.wav";
    SetRec(false);
    const std::vector<std::string> r = Recorded();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].find('/'), std::string::npos);
    EXPECT_EQ(r[0].rfind("take-", 0), 0u) << r[0];
    EXPECT_FALSE(fs::exists(folder.Root + "/evil-0.wav"));
}

TEST_F(DirectToDiskTest, RowsAreSavedByCaptionAndALostSourceIsLeftOut) {
    TuRack* b = ws->AddEmptyRack();
    b->SetCaption("B");
    TuRack* c = ws->AddEmptyRack();
    c->SetCaption("C");
    rec->AddItem(rack, false);
    rec->AddItem(b, false);
    rec->AddItem(c, false);
    ws->RemoveRack(b);
    EXPECT_EQ(rec->Items()[1]->GetCaption(), "invalid");
    TuMemIniFile ini("");
    rec->SaveData(ini, "DIRECTTODISK");
    EXPECT_EQ(ini.ReadInteger("DIRECTTODISK", "COUNT", -1), 2);
    EXPECT_EQ(ini.ReadString("DIRECTTODISK", "ITEM-0", ""), "Rack 1");
    EXPECT_EQ(ini.ReadString("DIRECTTODISK", "ITEM-1", ""), "C");
    rec->ClearItems(true);
    rec->LoadData(ini, "DIRECTTODISK");
    ASSERT_EQ(rec->Items().size(), 2u);
    EXPECT_EQ(rec->Items()[1]->Target(), c);
    // A damaged count reads only the keys there are.
    ini.WriteInteger("DIRECTTODISK", "COUNT", 2000000000);
    rec->LoadData(ini, "DIRECTTODISK");
    EXPECT_EQ(rec->Items().size(), 2u);
    // With no devices the list stays empty.
    KioskPolicy.ModeNoDevice = -1;
    rec->LoadData(ini, "DIRECTTODISK");
    KioskPolicy.ModeNoDevice = 0;
    EXPECT_TRUE(rec->Items().empty());
    // The main workspace's file carries the rows.
    rec->AddItem(c, false);
    const std::string file = folder.Root + "/rows.wkp";
    ASSERT_TRUE(ws->SaveName(file, false, false));
    rec->ClearItems(true);
    const std::unique_ptr<TuMemIniFile> saved = TuMemIniFile::LoadForRead(file, "test");
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->ReadString("DIRECTTODISK", "ITEM-0", ""), "C");
}

TEST_F(DirectToDiskTest, TheRecorderOpensFromItsSwitchInTheMasterSection) {
    ASSERT_NE(rec->ShowSwitch, nullptr);
    EXPECT_EQ(rec->ShowSwitch->Owner(), TheMasterPanel());
    EXPECT_TRUE(rec->CanShowCommentText() || ExpertPolicy.DisableTips.IsOn());
    rec->AddItem(rack, false);
    EXPECT_FALSE(rec->CanShowCommentText());
}

} // namespace
} // namespace tarvo
