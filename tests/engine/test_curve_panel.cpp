// The curve panel: curves made from controls, showing and hiding them by
// command, their settings and saved keys, drawing, and editing points with
// synthesised mouse input (double clicks add and delete, drags move,
// Ctrl-click resets, release rounds integer curves).
#include <gtest/gtest.h>

#include "controls/standard/uButton.h"
#include "controls/standard/uListbox.h"
#include "core/ini/uMemIniFile.h"
#include "engine/modules/uCurvePanel.h"
#include "tests/engine/PanelTestSupport.h"

namespace tarvo::testing {
namespace {

using uitest::At;

class CurvePanel : public PanelTest {
  protected:
    // A 0..10 slider of the player at 5, default 2.
    TuFader* Slider(const std::string& Capt = "gain") {
        TuFader* f = TuFader::CreateFloatSlider(Player, Capt, 0, 0, "dB", "%.2f");
        f->SetMinMax(0, 10);
        f->DefaultValue = 2;
        f->SetValue(5, false);
        return f;
    }
    // Window coordinates of a curve point of a panel shown by Show().
    static TPointF At01(float X, float V01) { return {20 + 2 + 200 * X, 20 + 2 + 100 * (1 - V01)}; }
    static std::vector<std::string> CommandCaptions(TuControlBase& C) {
        std::vector<std::string> r;
        for (const TCommandType& c : C.Commands)
            r.push_back(c.Caption);
        return r;
    }
};

TEST_F(CurvePanel, CurvesTakeTheRangeAndKindOfTheirControl) {
    auto* p = Show<TuCurvePanel>();
    TuFader* f = Slider();
    auto* sw = TuSwitch::CreateSwitch(Player, "on", 0, 0);
    auto* lb = TuListBox::CreateComboBox(Player, "mode", 0, 0, "a,b,c,d,e,f,g,h");
    lb->maxMappingValue = 7;
    lb->SetValue(3, false);
    auto* bt = TuButton::CreateButton(Player, "go", 0, 0, false);
    TuControlBase plain(nullptr, 0, 0, 10, 10, "plain");
    struct Case {
        TuControlBase* Control;
        const char* Caption;
        int32_t Mode;
        float Min, Max, Default;
        bool Integer;
        float Value; // of both points
    } cases[] = {
        {f, "value", dmCurve, 0, 10, 2, false, 5},     {sw, "on", dmstep, 0, 1, 0, true, 0},
        {lb, "mode", dmstep, 0, 7, 0, true, 3},        {bt, "go", dmTrigger, 0, 1, 0, true, 0},
        {&plain, "plain", dmCurve, 0, 1, 0, false, 0},
    };
    for (const Case& k : cases) {
        TuWaveCurve* c = p->CreateCurveFromControl(k.Control, k.Control == f ? "" : k.Caption);
        ASSERT_NE(c, nullptr);
        SCOPED_TRACE(k.Caption);
        EXPECT_EQ(c->caption, k.Caption);
        EXPECT_TRUE(c->CaptionSaved);
        EXPECT_TRUE(c->visible);
        EXPECT_EQ(c->TargetControl, k.Control);
        EXPECT_EQ(c->DisplayMode, k.Mode);
        EXPECT_EQ(c->MinValue, k.Min);
        EXPECT_EQ(c->MaxValue, k.Max);
        EXPECT_EQ(c->Default, k.Default);
        EXPECT_EQ(c->IsInteger != 0, k.Integer);
        ASSERT_EQ(c->Count(), 2);
        EXPECT_EQ(c->Points(0).Point, TPointF(0, k.Value));
        EXPECT_EQ(c->Points(1).Point, TPointF(1, k.Value));
    }
    EXPECT_EQ(p->Curve(0).Symbol, "dB");
    EXPECT_EQ(p->Curve(0).formatString, "%.2f");
    EXPECT_EQ(p->Curve(2).formatString, "%.0f");
    EXPECT_EQ(p->FnbVGridDivisions, 7); // the list box's steps
    EXPECT_EQ(p->Curve(4).AllowedMaxValue, std::numeric_limits<float>::max());
    EXPECT_EQ(p->getCurvesListCommaText(), "value,on,mode,go,plain");
    p->CanHaveCurves = 0;
    EXPECT_EQ(p->CreateCurveFromControl(f, "x"), nullptr);
}

TEST_F(CurvePanel, CommandsShowHideAndResetCurves) {
    auto* empty = Show<TuCurvePanel>();
    empty->CreateCommands();
    empty->CreateSettings();
    const auto none = CommandCaptions(*empty);
    EXPECT_EQ(std::find(none.begin(), none.end(), "cmd_curves"), none.end());
    for (const TSettingsType& s : empty->Settings)
        EXPECT_EQ(s.SavedName.find(" curve type"), std::string::npos);

    auto* p = Show<TuCurvePanel>();
    for (const char* c : {"a", "b", "c"})
        p->CreateCurveFromControl(Slider(c), c);
    p->CreateCommands();
    const auto caps = CommandCaptions(*p);
    const auto sep = std::find(caps.begin(), caps.end(), "cmd_curves");
    ASSERT_NE(sep, caps.end());
    EXPECT_EQ(std::vector<std::string>(sep + 1, caps.end()),
              (std::vector<std::string>{"a", "b", "c", "cmd_hide", "cmd_clear"}));
    p->CreateSettings();
    EXPECT_GE(p->GetSettingsTabNum("tab_curves"), 0);
    for (const char* line : {"b min", "b max", "b scale", "b curve type", "b bezier curve"})
        EXPECT_GE(p->GetSettingIndex(line), 0) << line;

    auto shown = [&] {
        std::string s;
        for (int32_t i = 0; i < p->CurveCount(); ++i)
            s += p->Curve(i).visible ? '1' : '0';
        return s;
    };
    auto command = [&](intptr_t Id) { p->CallBack(p, MsgControl, Id, 0); };
    EXPECT_EQ(shown(), "111"); // made shown
    command(idHideCurves);
    command(idShowCurveFirst + 1);
    EXPECT_EQ(shown(), "010");
    command(idShowCurveFirst + 1); // shown: now all hidden
    EXPECT_EQ(shown(), "000");
    command(idShowCurveFirst + 2);
    EXPECT_EQ(shown(), "001");
    command(0xFAF10);                                // the 16th curve's id: nothing
    p->CallBack(p, MsgControl, idShowCurveFirst, 5); // not a plain command
    EXPECT_EQ(shown(), "001");
    p->Curve(2).AddPoint(0.5f, 9);
    p->Curve(1).AddPoint(0.5f, 9);
    Serve();
    const int before = Player->Changes();
    command(idClearCurves); // resets the shown curve only
    EXPECT_FALSE(p->Curve(2).HasBeenModified());
    EXPECT_TRUE(p->Curve(1).HasBeenModified());
    Serve();
    EXPECT_EQ(Player->Changes(), before + 1);
    command(idHideCurves);
    EXPECT_EQ(shown(), "000");
    p->ResetFirstCurve();
    EXPECT_EQ(shown(), "100");
}

TEST_F(CurvePanel, OnlyModifiedCurvesAreSavedAndCaptionsComeBack) {
    auto* p = Show<TuCurvePanel>();
    p->CreateCurveFromControl(Slider("a"), "volume");
    p->CreateCurveFromControl(Slider("b"), "pitch");
    p->Curve(0).Default = 5; // its two points at 5: the reset shape
    p->Curve(1).AddPoint(0.5f, 8);
    p->Curve(1).caption = "tune";
    p->DisplayStartPos = 0.25f;
    TuMemIniFile ini("");
    p->SaveData(ini, "P");
    EXPECT_FALSE(ini.ValueExists("P", "C0"));
    EXPECT_EQ(ini.ReadString("P", "C1", ""), p->Curve(1).GetAsString());
    EXPECT_EQ(ini.ReadString("P", "CAPTION1", ""), "tune");

    // A panel made the same way, with settings already built, loads it.
    auto* q = Show<TuCurvePanel>();
    q->CreateCurveFromControl(Slider("c"), "volume");
    q->CreateCurveFromControl(Slider("d"), "pitch");
    q->Curve(0).Default = 5;
    q->Curve(0).AddPoint(0.3f, 1); // lost at loading: the file holds the reset shape
    q->CreateSettings();
    q->LoadData(ini, "P");
    EXPECT_FALSE(q->Curve(0).HasBeenModified());
    EXPECT_EQ(q->Curve(1).GetAsString(), p->Curve(1).GetAsString());
    EXPECT_EQ(q->Curve(1).caption, "tune");
    EXPECT_EQ(q->DisplayStartPos, 0.25f);
    // The curve lines follow the new caption, once.
    EXPECT_GE(q->GetSettingIndex("tune min"), 0);
    EXPECT_LT(q->GetSettingIndex("pitch min"), 0);
    int lines = 0;
    for (int32_t i = 0; i < q->nbOfSettings; ++i)
        lines += q->Settings[size_t(i)].SavedName == "volume max";
    EXPECT_EQ(lines, 1);

    // SaveCurves writes every curve, reset or not.
    TuMemIniFile all("");
    q->SaveCurves(all, "Q");
    EXPECT_EQ(all.ReadString("Q", "C0", ""), q->Curve(0).GetAsString());
}

TEST_F(CurvePanel, EditingPointsWithTheMouse) {
    auto* p = Show<TuCurvePanel>();
    TuWaveCurve* c = p->CreateCurveFromControl(Slider(), "");
    c->LineColor = claBlack;
    c->PointsColor = 0xFFFF0000;
    Shot(); // points get their hit squares when drawn

    // A double click on empty ground adds a point there.
    UiSynth::DoubleClick(F(), TMouseButton::mbLeft, {20 + 102, 20 + 32});
    Serve();
    ASSERT_EQ(c->Count(), 3);
    EXPECT_NEAR(c->Points(1).Point.X, 0.5f, 1e-4);
    EXPECT_NEAR(c->Points(1).Point.Y, 7, 1e-4);
    EXPECT_GE(Player->Changes(), 1);
    auto shot = Shot();
    const auto dot = At(*shot, 20 + 102, 20 + 32);
    EXPECT_GT(dot.R, 200);
    EXPECT_LT(dot.G, 80);

    // Hovering shows the point's value; a drag moves it and reports each step.
    Player->Requests.clear(); // the double click's first press was a plain click
    UiSynth::MouseMove(F(), {20 + 102, 20 + 32});
    Serve();
    EXPECT_EQ(p->ValueToDisplay, "7.00 dB");
    const int before = Player->Changes();
    UiSynth::MouseDown(F(), TMouseButton::mbLeft, {20 + 102, 20 + 32});
    UiSynth::MouseMove(F(), {20 + 130, 20 + 50}, ssLeft);
    UiSynth::MouseMove(F(), {20 + 152, 20 + 62}, ssLeft);
    EXPECT_EQ(p->ValueToDisplay.substr(0, 3), "3.9");
    UiSynth::MouseUp(F(), TMouseButton::mbLeft, {20 + 152, 20 + 62});
    Serve();
    EXPECT_NEAR(c->Points(1).Point.X, 0.74f, 1e-4); // the grab is 2 pixels left of the mouse
    EXPECT_NEAR(c->Points(1).Point.Y, 10 * (1 - (62 - 1 + 2 * 62.0f / 104 - 2) / 100), 1e-3);
    EXPECT_TRUE(p->ValueToDisplay.empty());
    EXPECT_GT(Player->Changes(), before);
    EXPECT_TRUE(Player->Requests.empty()); // a drag asks for no play position

    // The first point keeps its place and takes only the value.
    Shot();
    UiSynth::MouseMove(F(), At01(0, 0.5f));
    UiSynth::MouseDown(F(), TMouseButton::mbLeft, At01(0, 0.5f));
    UiSynth::MouseMove(F(), {20 + 60, 20 + 12}, ssLeft);
    UiSynth::MouseUp(F(), TMouseButton::mbLeft, {20 + 60, 20 + 12});
    Serve();
    EXPECT_EQ(c->Points(0).Point.X, 0.0f);
    EXPECT_GT(c->Points(0).Point.Y, 8.5f);

    // Ctrl-click puts a point back to the default, a double click on it deletes it.
    Shot();
    const TPointF mid = At01(c->Points(1).Point.X, c->Points(1).Point.Y / 10);
    UiSynth::MouseMove(F(), mid);
    UiSynth::MouseDown(F(), TMouseButton::mbLeft, mid, ssCtrl);
    UiSynth::MouseUp(F(), TMouseButton::mbLeft, mid, ssCtrl);
    Serve();
    EXPECT_EQ(c->Points(1).Point.Y, 2.0f);
    Shot();
    const TPointF reset = At01(c->Points(1).Point.X, 0.2f);
    UiSynth::MouseMove(F(), reset);
    UiSynth::DoubleClick(F(), TMouseButton::mbLeft, reset);
    Serve();
    EXPECT_EQ(c->Count(), 2);
    // The ends are never deleted.
    Shot();
    UiSynth::MouseMove(F(), At01(1, 0.5f));
    UiSynth::DoubleClick(F(), TMouseButton::mbLeft, At01(1, 0.5f));
    Serve();
    EXPECT_EQ(c->Count(), 2);

    // A double click in the caption band adds nothing.
    p->SetShowHeader(true);
    p->HeaderHeight = 18;
    Shot();
    UiSynth::MouseMove(F(), {20 + 100, 20 + 10});
    UiSynth::DoubleClick(F(), TMouseButton::mbLeft, {20 + 100, 20 + 10});
    Serve();
    EXPECT_EQ(c->Count(), 2);
}

TEST_F(CurvePanel, IntegerCurvesRoundAtReleaseAndStepsDrawWithoutRisers) {
    auto* p = Show<TuCurvePanel>();
    auto* sw = TuSwitch::CreateSwitch(Player, "on", 0, 0);
    TuWaveCurve* c = p->CreateCurveFromControl(sw, "on");
    c->LineColor = claBlack;
    Shot();
    UiSynth::MouseMove(F(), At01(1, 0));
    UiSynth::MouseDown(F(), TMouseButton::mbLeft, At01(1, 0));
    UiSynth::MouseMove(F(), {At01(1, 0).X, 20 + 40}, ssLeft);
    EXPECT_NEAR(c->Points(1).Point.Y, 0.62f, 0.03f); // unrounded while dragged
    UiSynth::MouseUp(F(), TMouseButton::mbLeft, {At01(1, 0).X, 20 + 40});
    Serve();
    EXPECT_EQ(c->Points(1).Point.Y, 1.0f);

    // Steps: (0, 0) .. (0.5, 1) .. (1, 1) drawn as two runs, no riser at 0.5.
    c->AddPoint(0.5f, 1);
    auto shot = Shot();
    auto ink = [&](const TPointF& P) { return At(*shot, int(P.X), int(P.Y)).R < 128; };
    EXPECT_TRUE(ink({At01(0.25f, 0).X, At01(0.25f, 0).Y - 1}) || ink(At01(0.25f, 0)));
    EXPECT_TRUE(ink({At01(0.75f, 1).X, At01(0.75f, 1).Y}) || ink({At01(0.75f, 1).X, At01(0.75f, 1).Y - 1}));
    EXPECT_FALSE(ink(At01(0.5f, 0.5f))); // no riser
}

} // namespace
} // namespace tarvo::testing
