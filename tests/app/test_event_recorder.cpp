// The event recorder: values the remote input gives controls recorded against
// the time code and replayed identically by the engine block, takes that
// replace a control's later events, the saved lines, and play without a take.
#include <gtest/gtest.h>

#include <thread>
#include <utility>
#include <vector>

#include "app/grid/uRecorderPanel.h"
#include "controls/base/uControlServices.h"
#include "controls/standard/uFader.h"
#include "controls/standard/uSwitch.h"
#include "core/ini/uMemIniFile.h"
#include "core/services/uMessages.h"
#include "engine/structure/uRack.h"
#include "engine/structure/uWorkspaceList.h"
#include "tests/app/DocumentTestSupport.h"

namespace tarvo::test {
namespace {

class EventRecorderTest : public DocumentTest {
  protected:
    void SetUp() override {
        DocumentTest::SetUp();
        if (HasFatalFailure()) return;
        SavedInput = ControlServices().RecordRemoteInput;
        ControlServices().RecordRemoteInput = nullptr;
        Recorder = new TuRecorder_panel(nullptr, 0, 0, 200, 70);
        Recorder->TimecodeNow = [this] { return Now; };
        Recorder->SetTimecode = [this](double AMs) { Located.push_back(AMs); };
        InstallProgramRecorder(Recorder, &List);
        TuRack* r = Main().AddEmptyRack();
        A = TuFader::CreateFloatSlider(r, "a", 0, 0, "", "%.3f");
        B = TuFader::CreateFloatSlider(r, "b", 0, 0, "", "%.3f");
        for (TuFader* f : {A, B})
            f->CallBackID = -1;
    }
    void TearDown() override {
        InstallProgramRecorder(nullptr, nullptr);
        if (Recorder) Recorder->Free();
        ControlServices().RecordRemoteInput = SavedInput;
        DocumentTest::TearDown();
    }
    void Switch(TuSwitch* S, bool AOn) {
        S->SetValue(AOn ? 1.0f : 0.0f, true);
        MessagesHandler(qtMain)->ProcessPostedMsg();
    }
    // A value arriving from the network on the remote input's thread.
    void Remote(double AAt, TuFader* F, float V) {
        Now = AAt;
        std::thread([F, V] {
            F->SetValue(V, false);
            ControlServices().RecordRemoteInput(F, V, 0, 0);
        }).join();
    }
    // One engine block at time code AAt, on the engine's thread.
    void Block(double AAt) {
        Now = AAt;
        std::thread([this] { List.ProcessRecorder(); }).join();
    }
    float Value(const TuFader* F) const { return F->EVT->GetValue(); }

    double Now = 0;
    std::vector<double> Located;
    TuRecorder_panel* Recorder = nullptr;
    TuFader *A = nullptr, *B = nullptr;
    std::function<void(TuControlBase*, float, float, float)> SavedInput;
};

TEST_F(EventRecorderTest, RemoteInputIsReplayedIdentically) {
    Now = 1000;
    Switch(Recorder->Rec, true);
    const std::vector<std::tuple<double, TuFader*, float>> take = {
        {1000, A, 0.2f}, {1500, B, 0.7f}, {2000, A, 0.4f}, {2000, B, 0.1f}};
    for (const auto& [t, f, v] : take)
        Remote(t, f, v);
    Now = 2500;
    Switch(Recorder->Rec, false);
    ASSERT_EQ(Recorder->Items().size(), 4u);
    EXPECT_FLOAT_EQ(Recorder->TimecodePos->EVT->FMin, 1000);
    EXPECT_FLOAT_EQ(Recorder->TimecodePos->EVT->FMax, 2000);

    A->SetValue(0, false);
    B->SetValue(0, false);
    Switch(Recorder->OnOff, true);
    EXPECT_EQ(Located, std::vector<double>{1000}); // play starts at the first event
    // Blocks every 100 ms: each value lands in the first block after its time code.
    std::vector<std::tuple<double, float, float>> seen;
    for (double t = 1000; t <= 2200; t += 100) {
        Block(t);
        seen.emplace_back(t, Value(A), Value(B));
    }
    EXPECT_EQ(seen[0],
              std::make_tuple(1000.0, 0.0f, 0.0f)); // an event at the step's own time plays next step
    EXPECT_EQ(seen[1], std::make_tuple(1100.0, 0.2f, 0.0f));
    EXPECT_EQ(seen[5], std::make_tuple(1500.0, 0.2f, 0.0f));
    EXPECT_EQ(seen[6], std::make_tuple(1600.0, 0.2f, 0.7f));
    EXPECT_EQ(seen[11], std::make_tuple(2100.0, 0.4f, 0.1f));
    // Back in time, then a jump: every event passed plays, in time order.
    A->SetValue(0, false);
    Block(900);
    Block(5000);
    EXPECT_FLOAT_EQ(Value(A), 0.4f);
    EXPECT_FLOAT_EQ(Value(B), 0.1f);
}

TEST_F(EventRecorderTest, ATakeReplacesTheLaterEventsOfTheControlsItRecorded) {
    Now = 1000;
    Switch(Recorder->Rec, true);
    Remote(1000, A, 0.1f);
    Remote(1000, A, 0.15f); // two at one time code: both kept, in order
    Remote(1500, B, 0.5f);
    Remote(2000, A, 0.2f);
    Remote(2100, A, 0.3f);
    Now = 3000;
    Switch(Recorder->Rec, false);
    // A again from 1800: its events from there on go, B's stay.
    Now = 1800;
    Switch(Recorder->Rec, true);
    Remote(1900, A, 0.9f);
    Now = 2600;
    Switch(Recorder->Rec, false);
    std::vector<std::pair<double, float>> items;
    for (const TuRecordeItem& i : Recorder->Items())
        items.emplace_back(i.Timecode, i.X);
    EXPECT_EQ(items, (std::vector<std::pair<double, float>>{
                         {1000, 0.1f}, {1000, 0.15f}, {1500, 0.5f}, {1900, 0.9f}}));
    // Without the record switch nothing is recorded.
    Remote(2700, A, 0.3f);
    EXPECT_EQ(Recorder->Items().size(), 4u);
}

TEST_F(EventRecorderTest, SavedLinesAndExactTimeCodes) {
    TuRecordeItem it;
    it.Timecode = 1500;
    it.TargetUID = 1234567;
    it.X = 0.5f;
    EXPECT_EQ(EncodeRecordeItem(it), "0080BB440000000087D6120000000000030000000000003F0000000000000000");
    // Beyond what a single-precision time code holds to the millisecond.
    Now = 20000001;
    Switch(Recorder->Rec, true);
    Remote(20000001, A, 0.25f);
    Remote(20000003, B, 0.75f);
    Now = 20000010;
    Switch(Recorder->Rec, false);
    TuMemIniFile ini("");
    Recorder->SaveData(ini, "REC");
    EXPECT_EQ(ini.ReadInteger("REC", "COUNT", 0), 2);
    EXPECT_EQ(ini.ReadString("REC", "LINE-1", "").size(), 64u);
    Recorder->ClearAll();
    EXPECT_TRUE(Recorder->Items().empty());
    Recorder->LoadData(ini, "REC");
    const std::vector<TuRecordeItem> items = Recorder->Items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].Timecode, 20000001.0);
    EXPECT_EQ(items[1].Timecode, 20000003.0);
    EXPECT_EQ(items[0].TargetUID, A->UID());
    EXPECT_FLOAT_EQ(items[1].X, 0.75f);
    // A line from a file without exact time codes: its own time code; a damaged one stops decoding.
    TuMemIniFile old("");
    old.WriteInteger("R", "COUNT", 2);
    old.WriteString("R", "LINE-0", EncodeRecordeItem(it));
    old.WriteString("R", "LINE-1",
                    "0000FA44"
                    "00000000"
                    "zz");
    Recorder->LoadData(old, "R");
    const std::vector<TuRecordeItem> back = Recorder->Items();
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].Timecode, 1500.0);
    EXPECT_EQ(back[1].Timecode, 2000.0);
    EXPECT_EQ(back[1].TargetUID, 1234567); // the bytes not decoded stay as the line before left them
}

TEST_F(EventRecorderTest, PlayWithNothingRecordedSwitchesBackOff) {
    Switch(Recorder->OnOff, true);
    EXPECT_FALSE(Recorder->OnOff->IsOn());
    EXPECT_TRUE(Located.empty());
}

} // namespace
} // namespace tarvo::test
