// The synchro panel: tap tempo, doubling and halving through its buttons,
// the timecode generator and follower, the time texts of the synchro unit,
// the workspace section and presets, the all-notes-off event, the automation
// recorder's musical units, and the panel drawn in a window and played with
// the mouse.
#include <chrono>
#include <cmath>
#include <thread>

#include "controls/base/uCurveRecord.h"
#include "controls/visual/uControlVisuals.h"
#include "controls/visual/uVisualForm.h"
#include "core/ini/uMemIniFile.h"
#include "core/model/uEvtText.h"
#include "engine/synchro/uSynchroTime.h"
#include "platform/ui/uUiSynth.h"
#include "tests/engine/synchro_test_support.h"
#include "tests/ui/UiTestSupport.h"

namespace tarvo::testing {
namespace {

using SynchroPanel = SynchroTest;

TEST_F(SynchroPanel, TapTempoFollowsTheMeanOfASeries) {
    const struct {
        std::vector<double> Taps;
        std::vector<float> Tempos; // after each tap
        bool Large = false;
        double Base = 100000; // the program's clock at the first tap
    } cases[] = {
        {{0, 500, 1000}, {120, 120, 120}},
        {{0, 400, 1000}, {120, 150, 120}},
        {{0, 500, 2501}, {120, 120, 120}}, // a pause of more than 2 s starts a new series
        {{0, 100, 200}, {120, 300, 300}},  // capped at the range's maximum
        {{0, 50, 100}, {120, 800, 800}, true},
        {{0, 0}, {120, 30}}, // two taps in one millisecond: the range's minimum
        // After days of running a 32-bit float of the clock would be 64 ms coarse.
        {{1, 401}, {120, 150}, false, 1e9},
    };
    for (const auto& c : cases) {
        S = NewSynchro();
        if (c.Large) {
            S->HugeTempoScale = LongBoolTrue;
            S->CallBack(S, MsgControl, idSynchroLargeScale, 0);
        }
        for (size_t i = 0; i < c.Taps.size(); ++i) {
            Now = c.Base + c.Taps[i];
            S->TapBtn->SetValue(1, false); // the button's direct report runs the tap
            EXPECT_FLOAT_EQ(S->Tempo(), c.Tempos[i]) << "tap " << i << " of " << c.Taps.back();
            EXPECT_EQ(S->TapBtn->EVT->GetValue(), 0) << "the button falls back";
        }
    }
}

TEST_F(SynchroPanel, DoublingAndHalvingLeaveTheRangeAlone) {
    S->TempoFader->SetValue(240, false);
    S->mult2Btn->SetValue(1, false);
    EXPECT_FLOAT_EQ(S->Tempo(), 480);
    EXPECT_FLOAT_EQ(V(S->BarDurationFader), 500);
    S->TempoFader->SetValue(0.015f, false);
    S->Div2Btn->SetValue(1, false);
    EXPECT_FLOAT_EQ(S->Tempo(), 0.01f);
    S->TempoFader->SetValue(1e9f, false);
    S->mult2Click();
    EXPECT_FLOAT_EQ(S->Tempo(), 1073741824.0f);
    S->TempoFader->SetValue(NAN, false); // a tempo from outside that is no number
    EXPECT_FLOAT_EQ(S->Tempo(), 1e-8f);
    EXPECT_TRUE(std::isfinite(S->TimeInfo.tempo));
}

TEST_F(SynchroPanel, TimecodeRunsFollowsAndRestarts) {
    std::vector<std::pair<double, double>> spans;
    SynchroServices().ProcessTimecode = [&](double a, double b) { spans.emplace_back(a, b); };
    const double block = TarvoSettings.TickCountIncrement;
    Block(0);
    Block(10);
    EXPECT_NEAR(S->GlobTimecodePos, block, 1e-9) << "the first block restarts it from 0";
    ASSERT_FALSE(spans.empty());
    EXPECT_NEAR(spans.back().second - spans.back().first, block, 1e-9);
    // It wraps after a day.
    S->GlobTimecodePos = 86400000 - block / 2;
    Block(10);
    EXPECT_EQ(S->GlobTimecodePos, 0);
    // Received timecode holds the free run while it keeps coming.
    TarvoSettings.TickCountMs = 10000;
    S->Timecode_SetTimeCode(5000, false);
    EXPECT_EQ(S->GlobTimecodePos, 5000);
    EXPECT_FLOAT_EQ(S->Timecode->EVT->GetValue(), 5000);
    TarvoSettings.TickCountMs = 10400;
    Block(10);
    EXPECT_EQ(S->GlobTimecodePos, 5000);
    EXPECT_FALSE(S->TimecodeReceiveMTCIsStoped());
    TarvoSettings.TickCountMs = 10600;
    Block(10);
    EXPECT_TRUE(S->TimecodeReceiveMTCIsStoped());
    EXPECT_NEAR(S->GlobTimecodePos, 5000 + block, 1e-6);
    // The timecode switch off holds the position.
    S->TimecodeON->SetValue(0, false);
    Block(10);
    EXPECT_NEAR(S->GlobTimecodePos, 5000 + block, 1e-6);
    // Its start button puts it back to 0.
    S->RestartTimecode->SetValue(1, false);
    EXPECT_EQ(S->GlobTimecodePos, 0);
    EXPECT_EQ(S->GlobPreviousTimecodePos, 0);
}

TEST_F(SynchroPanel, ReceivedTimecodeStartsTheEngineAfterSilence) {
    int starts = 0;
    bool mainOn = false;
    SynchroServices().MainSwitchIsOn = [&] { return mainOn; };
    SynchroServices().MainOn = [&] { ++starts; };
    TarvoSettings.TickCountMs = 20000;
    S->Timecode_SetTimeCode(1000, true);
    EXPECT_EQ(starts, 1);
    TarvoSettings.TickCountMs = 20100;
    S->Timecode_SetTimeCode(1100, true);
    EXPECT_EQ(starts, 1) << "timecode keeps coming";
    TarvoSettings.TickCountMs = 20700;
    mainOn = true;
    S->Timecode_SetTimeCode(1700, true);
    EXPECT_EQ(starts, 1) << "the main switch is on already";
    S->Timecode_SetTimeCode(1710, false); // within 30 ms of both: not applied
    EXPECT_EQ(S->GlobTimecodePos, 1700);
}

TEST(SynchroTime, TextsAndFields) {
    SetMasterFrameRate(24);
    EXPECT_EQ(MsToTimeString(0), "00:00:00:00");
    EXPECT_EQ(MsToTimeString(61000), "00:01:01");
    EXPECT_EQ(MsToTimeString(3723004), "01:02:03.04");
    EXPECT_EQ(MsToTimeString(3723250), "01:02:03.250");
    EXPECT_EQ(MsToTimeString(NAN), "00:00:00:00");
    EXPECT_EQ(MasterSignedTimeString(-3723500), "-01:02:03:12");
    const struct {
        const char* Text;
        double Ms;
    } texts[] = {
        {"-01:02:03:12", -3723500},
        {"25:00:00:00", 24 * 3600000.0},
        {"00:61:00:00", 3600000},
        {"00:00:00:30", 1000},
        {"12", 0},
        {"aa:01:bb:cc", 60000},
    };
    for (const auto& t : texts)
        EXPECT_DOUBLE_EQ(TimecodeTextToMs(t.Text), t.Ms) << t.Text;
    EXPECT_DOUBLE_EQ(TimecodeToMs(30, 0, 0, 0, 25), 1000);
    EXPECT_DOUBLE_EQ(TimecodeToMs(5, 1, 0, 0, 0), 1000) << "no frame rate: frames count nothing";
    const TTimecodeFields f = MsToTimecode(-3723500, 24);
    EXPECT_EQ(std::vector<int>({f.hours, f.minutes, f.seconds, f.frames}), std::vector<int>({1, 2, 3, 12}));
    EXPECT_EQ(DurationToText(3600, false), "01h ");
    EXPECT_EQ(DurationToText(0, true), "00s 000ms");
    EXPECT_EQ(DurationToText(93784.0051, true), "01d 02h 03m 04s 005ms");
    EXPECT_EQ(DurationToText(60.5, true), "01m 500ms");
    EXPECT_EQ(DurationToText(4, true), "04s ") << "a grid section of 4 seconds";
    EXPECT_EQ(DurationToText(0.25, true), "00s 250ms");
    EXPECT_EQ(DurationToText(64, true), "01m 04s ");
    for (auto [fps, type] :
         {std::pair{24.0f, 0}, {25.0f, 1}, {23.976f, 2}, {29.97f, 2}, {30.0f, 3}, {50.0f, 3}})
        EXPECT_EQ(FPSToTimecodeType(fps), type) << fps;
    EXPECT_FLOAT_EQ(TimecodeTypeToFPS(2), 29.97f);
    EXPECT_FLOAT_EQ(TimecodeTypeToFPS(9), 30);
}

TEST_F(SynchroPanel, TheMasterRateServesEventTextsAndTypedTimecodes) {
    S->frameRate = 30;
    InstallMasterSynchro(S);
    TEVT e(nullptr, 1);
    e.FlowType = TIMECODE;
    e.Pvalue[0] = 1500;
    EXPECT_EQ(e.ToText(1, ""), "00:00:01:15");
    S->Timecode->SetTextValue("00:00:02:15");
    EXPECT_FLOAT_EQ(S->Timecode->EVT->GetValue(), 2500);
    EXPECT_EQ(S->Timecode->ValueText, "00:00:02:15");
    InstallMasterSynchro(nullptr);
    EXPECT_EQ(e.ToText(1, ""), "00:00:01:12") << "back to 25 frames a second";
}

TEST_F(SynchroPanel, TheWorkspaceSectionKeepsTheSettings) {
    S->StrBarList = "3/4,5/8=90";
    S->AutoRestart = 0;
    S->PerfectSync = LongBoolTrue;
    S->frameRate = 30;
    S->HugeTempoScale = LongBoolTrue;
    S->TempoFader->SetValue(97, false);
    S->TempoFader->EditRemoteLine().keyString = "S";
    S->TempoFader->EditRemoteLine().NeedSave = LongBoolTrue;
    TuMemIniFile ini("");
    S->SaveWorkspaceSection(ini);
    EXPECT_EQ(ini.ReadInteger(WorkspaceSynchroSection, "VERSION", 0), 124);

    TuSynchroPanel* T = NewSynchro();
    T->LoadWorkspaceSection(ini);
    EXPECT_EQ(T->SaveVersion, 124);
    EXPECT_EQ(T->StrBarList, "3/4,5/8=90");
    ASSERT_EQ(T->BarListCopy().size(), 2u);
    EXPECT_FLOAT_EQ(T->BarListCopy()[1].tempo, 90);
    EXPECT_EQ(T->AutoRestart, 0);
    EXPECT_NE(T->PerfectSync, 0);
    EXPECT_FLOAT_EQ(T->frameRate, 30);
    EXPECT_FLOAT_EQ(T->TempoFader->EVT->FMax, 800) << "the large range comes back with its setting";
    EXPECT_FLOAT_EQ(T->Tempo(), S->Tempo()) << "97 made whole blocks a bar";
    EXPECT_EQ(T->TempoFader->RemoteLine().keyString, "S");

    // A section of an old version loses the tempo's old default assignments.
    ini.WriteInteger(WorkspaceSynchroSection, "VERSION", 100);
    TuSynchroPanel* U = NewSynchro();
    U->LoadWorkspaceSection(ini);
    EXPECT_EQ(U->SaveVersion, 100);
    EXPECT_EQ(U->TempoFader->RemoteLine().keyString, "");
    EXPECT_FLOAT_EQ(U->Tempo(), S->Tempo());

    // A section without anything keeps what the panel has.
    TuMemIniFile empty("");
    TuSynchroPanel* W = NewSynchro();
    W->LoadWorkspaceSection(empty);
    EXPECT_EQ(W->SaveVersion, 0);
    EXPECT_EQ(W->StrBarList, DefaultBarList);
    EXPECT_FLOAT_EQ(W->Tempo(), 120);
}

TEST_F(SynchroPanel, PresetsRecallTempoAndBars) {
    TuMemIniFile ini("");
    S->TempoFader->SetValue(133, false);
    S->StrBarList = "7/8";
    S->GetPresetStrRecursif(ini, "P", 0);
    S->TempoFader->SetValue(90, false);
    S->StrBarList = "4/4";
    S->ParseBarList(S->StrBarList);
    S->SetPresetStrRecursif(ini, "P", 0, 0, 0);
    EXPECT_FLOAT_EQ(S->Tempo(), 133);
    EXPECT_EQ(S->StrBarList, "7/8");
    EXPECT_FLOAT_EQ(V(S->BarLengthFader), 3.5f);
    // An entry without the keys leaves both.
    TuMemIniFile other("");
    S->SetPresetStrRecursif(other, "P", 0, 0, 0);
    EXPECT_FLOAT_EQ(S->Tempo(), 133);
    EXPECT_EQ(S->StrBarList, "7/8");
}

TEST_F(SynchroPanel, EveryPanelRebuildsTheAllNotesOffEvent) {
    TarvoSettings.MIDIAllNoteOffEvent.setLen(3);
    NewSynchro();
    const TEVT& e = TarvoSettings.MIDIAllNoteOffEvent;
    ASSERT_EQ(e.Flen, 32);
    for (int32_t i = 0; i < 32; ++i) {
        const TMIDI* m = e.GetMIDIArrayValue(i);
        EXPECT_EQ(m->Channel, i % 16 + 1);
        EXPECT_EQ(m->Msg, 176);
        EXPECT_EQ(m->Data1, i < 16 ? 123 : 120);
        EXPECT_EQ(m->Data2, 0);
    }
}

// The automation recorder counts passes in cycles, bars and beats of the
// master synchro and loops only on the unit's trigger.
TEST_F(SynchroPanel, RecorderPassesInMusicalUnits) {
    InstallMasterSynchro(S);
    TuRecControl owner(nullptr);
    TuCurveRecord rec(&owner);
    rec.RecordedControl = &owner;
    rec.LoopMode = 0;
    Block(0);
    const struct {
        int32_t Unit;
        float Duration;
        double Length; // quarter notes
    } cases[] = {{duBar, 1, 4}, {duBeat, 3, 3}, {duCycle, 0.5f, 4}, {duCycle, 2, 16}, {duBar, 1.5f, 6}};
    for (const auto& c : cases) {
        rec.DurationFormat = c.Unit;
        rec.Duration = c.Duration;
        rec.StartActivation();
        EXPECT_DOUBLE_EQ(rec.ppQDuration, c.Length) << c.Unit << " " << c.Duration;
    }
    rec.DurationFormat = duBar;
    rec.Duration = 1;
    rec.StartActivation();
    const double start = S->GetTimeInfo().PpqPos;
    Block(1000); // 2 quarter notes
    rec.CalcCursorPos();
    EXPECT_NEAR(rec.FCursorPos, (S->GetTimeInfo().PpqPos - start) / 4, 1e-6);
    // A restart of the synchro: the position itself is what has run.
    S->RestartClick();
    Block(10);
    Block(500);
    rec.CalcCursorPos();
    EXPECT_NEAR(rec.FCursorPos, 0.25, 1e-6);

    // In loop mode a pass in beats starts again only in a block of a new beat.
    rec.LoopMode = LongBoolTrue;
    rec.DurationFormat = duBeat;
    rec.Duration = 1;
    rec.StartActivation();
    const double a = rec.ActivationTime;
    Block(400); // 0.8 of the beat, no new beat yet
    rec.CalcCursorPos();
    EXPECT_EQ(rec.ActivationTime, a);
    Block(200); // the beat changes in this block
    ASSERT_TRUE(Lit(S->BarLed));
    rec.CalcCursorPos();
    EXPECT_GT(rec.ActivationTime, a);
}

// The panel in a window: it lays its more controls out inside itself, and
// clicks on its buttons and switch drive the clock.
class SynchroPanelView : public SynchroTest {
  protected:
    void SetUp() override {
        SynchroTest::SetUp();
        uitest::EnsureApp();
        InstallControlVisuals();
        Window = new TuVisualForm();
        Window->Form().FillColor = 0xFFFFFFFF;
        Window->Form().SetClientSize(400, 100);
        Window->Form().Show();
        P = new TuSynchroPanel(Window, 0, 0, 400, 65);
        P->ElapsedMs = [this] { return Now; };
        P->SetBackColor(0xFFFFFFFF);
        P->SetVisible(true);
    }
    void TearDown() override {
        delete Window;
        RemoveControlVisuals();
        SynchroTest::TearDown();
    }
    // Serves the queues until delayed messages have had time to arrive.
    void Serve(int AMs = 150) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(AMs);
        do {
            Drain(qtMain);
            Drain(qtGraphic);
            ProcessMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        } while (std::chrono::steady_clock::now() < end);
    }
    std::unique_ptr<TUiBitmap> Shot() {
        Serve();
        auto b = std::make_unique<TUiBitmap>(400, 100);
        Window->Form().PaintTo(*b);
        return b;
    }
    TPointF Centre(const TuControlBase* C) const {
        return {P->FLeft + C->FLeft + C->FWidth / 2, P->FTop + C->FTop + C->FHeight / 2};
    }
    void Click(const TuControlBase* C) {
        const TPointF at = Centre(C);
        UiSynth::MouseMove(Window->Form(), at);
        UiSynth::MouseDown(Window->Form(), TMouseButton::mbLeft, at);
        UiSynth::MouseUp(Window->Form(), TMouseButton::mbLeft, at);
        Serve();
    }
    TuVisualForm* Window = nullptr;
    TuSynchroPanel* P = nullptr;
};

TEST_F(SynchroPanelView, MoreShowsItsControlsInsideThePanel) {
    Serve();
    EXPECT_TRUE(P->onOff->GetVisible());
    EXPECT_TRUE(P->TempoFader->GetVisible());
    EXPECT_FALSE(P->TapBtn->GetVisible());
    P->ShowMore(true);
    Serve();
    std::vector<TuControlBase*> shown = {
        P->onOff,    P->TempoFader, P->CyclePositionFader, P->BarPositionfader, P->RestartBtn,     P->TapBtn,
        P->mult2Btn, P->Div2Btn,    P->Timecode,           P->TimecodeON,       P->RestartTimecode};
    for (TuControlBase* c : shown) {
        EXPECT_TRUE(c->GetVisible()) << c->GetCaption();
        EXPECT_GE(c->FLeft, 0) << c->GetCaption();
        EXPECT_LE(c->FLeft + c->FWidth, P->FWidth + 0.5f) << c->GetCaption();
        EXPECT_LE(c->FTop + c->FHeight, P->FHeight + 0.5f) << c->GetCaption();
    }
    // No two shown controls overlap.
    for (size_t i = 0; i < shown.size(); ++i)
        for (size_t j = i + 1; j < shown.size(); ++j) {
            const TuControlBase *a = shown[i], *b = shown[j];
            const bool apart =
                a->FLeft + a->FWidth <= b->FLeft + 0.5f || b->FLeft + b->FWidth <= a->FLeft + 0.5f ||
                a->FTop + a->FHeight <= b->FTop + 0.5f || b->FTop + b->FHeight <= a->FTop + 0.5f;
            EXPECT_TRUE(apart) << a->GetCaption() << " and " << b->GetCaption();
        }
    for (TuControlBase* c :
         std::initializer_list<TuControlBase*>{P->BarLed, P->CyclePPQposFader, P->ResetTapBtn})
        EXPECT_FALSE(c->GetVisible()) << c->GetCaption();
    P->ShowMore(false);
    EXPECT_FALSE(P->TapBtn->GetVisible()) << "at once";
    Serve();
    EXPECT_FALSE(P->TapBtn->GetVisible());
}

TEST_F(SynchroPanelView, ClicksDriveTheClockAndTheSwitchShows) {
    // The play switch's colours (the tests run without a colour set).
    P->onOff->FOnColor = 0xFF00C000;
    P->onOff->FOffColor = 0xFFC00000;
    P->ShowMore(true);
    auto on = Shot();
    const TPointF sw = Centre(P->onOff);
    const uitest::Rgba lit = uitest::At(*on, int(sw.X), int(sw.Y));
    Click(P->mult2Btn);
    EXPECT_FLOAT_EQ(P->Tempo(), 240);
    Click(P->Div2Btn);
    Click(P->Div2Btn);
    EXPECT_FLOAT_EQ(P->Tempo(), 60);
    Now = 50000;
    Click(P->TapBtn);
    Now = 50400;
    Click(P->TapBtn);
    EXPECT_FLOAT_EQ(P->Tempo(), 150);
    Click(P->onOff);
    EXPECT_EQ(P->onOff->EVT->GetValue(), 0);
    EXPECT_EQ(Sent.back(), "USTOP");
    auto off = Shot();
    const uitest::Rgba dark = uitest::At(*off, int(sw.X), int(sw.Y));

    EXPECT_GT(lit.G, 150);
    EXPECT_LT(lit.R, 100);
    EXPECT_GT(dark.R, 150);
    EXPECT_LT(dark.G, 100);
    // Everything the panel paints stays inside it.
    for (int x = 0; x < 400; x += 7)
        EXPECT_TRUE(uitest::Near(0xFFFFFFFF, uitest::At(*off, x, 90))) << x;
}

} // namespace
} // namespace tarvo::testing
