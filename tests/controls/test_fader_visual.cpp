// Fader visuals: dragging (relative, absolute, precision, circular), the
// wheel, the reset click, the in-place editor and the choosers reached by a
// click; the painted bar, cursor, caption and value of horizontal and
// vertical faders.
#include <gtest/gtest.h>

#include <algorithm>

#include "VisualTestSupport.h"
#include "controls/standard/uFader.h"
#include "controls/standard/uKnob.h"
#include "controls/visual/uFaderVisual.h"
#include "platform/ui/uUiMemo.h"

namespace tarvo::testing {
namespace {

using uitest::Near;

class FaderVisual : public VisualTest {
  protected:
    void TearDown() override {
        UiDialogs::SetResponder(nullptr);
        StandardControlServices().TransportRunning = nullptr;
        StandardControlServices().AddQuantizedChange = nullptr;
        TarvoSettings.CtrlPressed = false;
        TarvoSettings.ShiftPressed = false;
        VisualTest::TearDown();
    }
    // A plain float fader at (L, T) of W × H without border, caption or value.
    TuFader* Plain(float L, float T, float W, float H) {
        TuFader* f = TuFader::CreateFloatSlider(Panel, "f", L, T, "", "%.2f");
        f->SetWidth(W);
        f->SetHeight(H);
        f->SetBorderWidth(0);
        f->SetShowBorder(false);
        f->SetShowCaption(false);
        f->ShowValue = 0;
        f->ShowSymbol = 0;
        f->ShowCursor = 0;
        f->FaderColor = claRed;
        f->SetBackColor(claWhite);
        f->MouseHiPrecisionFactor = 10;
        f->SetVisible(true);
        return f;
    }
    // A fader at (100, 100) of W × H without bar, its caption black at the
    // left and its value blue at the right, both fonts at AFontFactor.
    TuFader* Labelled(float W, float H, float AFontFactor) {
        TuFader* f = Plain(100, 100, W, H);
        f->ShowFader = 0;
        f->SetShowCaption(true);
        f->SetCaptionFontColor(claBlack);
        f->CaptionFontSizeFactor = f->ValueFontSizeFactor = AFontFactor;
        f->CaptionHAlignment = 1;
        f->ShowValue = LongBoolTrue;
        f->ValueFontColor = claBlue;
        f->ValueHAlignment = 2;
        return f;
    }
    void Drag(const TPointF& From, const std::vector<TPointF>& Path, TShiftState S = 0) {
        UiSynth::MouseMove(F(), From);
        UiSynth::MouseDown(F(), TMouseButton::mbLeft, From, S);
        for (const TPointF& p : Path)
            UiSynth::MouseMove(F(), p, S);
        UiSynth::MouseUp(F(), TMouseButton::mbLeft, Path.empty() ? From : Path.back(), S);
        Drain(qtMain);
    }
    std::unique_ptr<TUiBitmap> Shot() {
        Serve(5);
        return VisualTest::Shot();
    }
};

TEST_F(FaderVisual, DragMovesByTheTravelInNormalFineAndCircularModes) {
    struct Case {
        const char* Name;
        int32_t Mode; // 0 relative, 1 absolute
        bool Shift, Circular;
        float Start; // position before the drag
        float FromX, ToX;
        float Expect;
    };
    // A 100-pixel fader at x = 50: the full width is the full travel.
    for (const Case& k : {Case{"relative", 0, false, false, 0.2f, 60, 110, 0.7f},
                          Case{"clamped at the top", 0, false, false, 0.8f, 60, 140, 1.0f},
                          Case{"fine: a tenth of the speed", 0, true, false, 0.2f, 60, 110, 0.25f},
                          Case{"circular past the end", 0, false, true, 0.8f, 60, 100, 0.2f},
                          Case{"absolute jumps to the pointer", 1, false, false, 0.9f, 60, 80, 0.3f}}) {
        TuFader* f = Plain(50, 40, 100, 20);
        f->MouseMode = k.Mode;
        f->CircularFader = k.Circular ? LongBoolTrue : 0;
        f->SetFaderPosition(k.Start, false);
        Drag({k.FromX, 50}, {{(k.FromX + k.ToX) / 2, 50}, {k.ToX, 50}},
             k.Shift ? TShiftState(ssShift) : TShiftState(0));
        EXPECT_NEAR(f->GetFaderPosition(), k.Expect, 0.011f) << k.Name;
        delete f;
    }
}

// A knob is dragged up and down over a hand's travel, whatever its size; Shift
// divides the step by the precision factor.
TEST_F(FaderVisual, AKnobsDragTakesAHandsTravelOverItsRange) {
    struct Case {
        float Size;
        bool Shift;
        float Expect; // value after a 10-pixel drag up from 100 of 0..500
    };
    for (const Case& k : {Case{60, false, 125}, Case{20, false, 125}, Case{20, true, 102.5f}}) {
        TuKnob* n = TuKnob::CreateFloatKnob(Panel, "k", 50, 40, "", "%.2f");
        n->SetWidth(k.Size);
        n->SetHeight(k.Size);
        n->SetMinMax(0, 500);
        n->MouseHiPrecisionFactor = 10;
        n->SetValue(100, false);
        n->SetVisible(true);
        const float cx = 50 + k.Size / 2, cy = 40 + k.Size / 2;
        Drag({cx, cy}, {{cx, cy - 5}, {cx, cy - 10}}, k.Shift ? TShiftState(ssShift) : TShiftState(0));
        EXPECT_NEAR(n->EVT->GetValue(), k.Expect, 0.6f) << k.Size << " " << k.Shift;
        delete n;
    }
}

TEST_F(FaderVisual, DragPastAnEndAnswersAtOnceWhenItTurnsBack) {
    TuFader* f = Plain(50, 40, 100, 20);
    f->SetFaderPosition(0.9f, false);
    Drag({60, 50}, {{100, 50}, {90, 50}});
    EXPECT_NEAR(f->GetFaderPosition(), 0.9f, 0.011f); // 1 then back by 10 pixels
}

TEST_F(FaderVisual, PrecisionOnAnIntegerFaderMovesOneUnitPerPixel) {
    TuFader* f = TuFader::CreateIntSlider(Panel, "i", 50, 40, "");
    f->SetWidth(50);
    f->SetBorderWidth(0);
    f->SetMinMax(0, 100);
    f->SetVisible(true);
    f->MouseHiPrecisionFactor = 1;
    f->MouseHiPrecision = 2; // "always": no key needed
    f->SetValue(10, false);
    Drag({60, 50}, {{70, 50}});
    EXPECT_FLOAT_EQ(f->EVT->GetValue(), 20);
}

// A place in pixels ranges over several screens either way: a drag moves it
// a pixel per pixel of the pointer, and only as far as the range goes.
TEST_F(FaderVisual, APixelFaderMovesOnePixelPerPixelOverAWideRange) {
    TuFader* f = TuFader::CreateFloatSlider(Panel, "left", 50, 40, "pix", "%.0f");
    f->SetWidth(100);
    f->SetBorderWidth(0);
    f->SetMinMax(-9600, 9600);
    f->SetVisible(true);
    f->SetValue(120, false);
    Drag({60, 50}, {{80, 50}, {90, 50}});
    EXPECT_NEAR(f->EVT->GetValue(), 150, 0.5f);
    Drag({90, 50}, {{60, 50}, {55, 50}});
    EXPECT_NEAR(f->EVT->GetValue(), 115, 0.5f);
    f->SetMinMax(0, 200);
    f->SetValue(10, false);
    Drag({100, 50}, {{60, 50}, {52, 50}});
    EXPECT_NEAR(f->EVT->GetValue(), 0, 0.5f);
    // Without a unit in pixels the whole travel is still the whole range.
    f->SetSymbol("");
    f->SetValue(0, false);
    Drag({60, 50}, {{110, 50}});
    EXPECT_NEAR(f->EVT->GetValue(), 100, 2.5f);
    delete f;
}

TEST_F(FaderVisual, VerticalFaderDragsUpwards) {
    TuFader* f = Plain(50, 40, 30, 100);
    f->VerticalNew = LongBoolTrue;
    f->ShowValueOnClick = 0; // no value area: the travel is the whole height
    f->SetFaderPosition(0.5f, false);
    Drag({60, 100}, {{60, 80}, {60, 70}});
    // 30 pixels of a travel that keeps half the cursor inside at each end.
    EXPECT_NEAR(f->GetFaderPosition(), 0.5f + 30 / (100 - f->CursorWidth), 0.011f);
}

TEST_F(FaderVisual, AVerticalFadersHandleFollowsThePointerBetweenCaptionAndValue) {
    TuFader* f = Plain(100, 50, 40, 200);
    f->VerticalNew = LongBoolTrue;
    f->faderWidthFactor = 0.85f;
    f->SetShowCaption(true);
    f->ShowValue = LongBoolTrue;
    f->SetFaderPosition(0, false);
    // The travel runs from 30 to 170 inside the control: half of it is 70 pixels.
    Drag({120, 50 + 168}, {{120, 50 + 140}, {120, 50 + 98}});
    EXPECT_NEAR(f->GetFaderPosition(), 0.5f, 0.011f);
}

TEST_F(FaderVisual, QuantizedDragWaitsForTheQuantizePointWhileTheTransportRuns) {
    TuFader* f = Plain(50, 40, 100, 20);
    f->EditRemoteLine().Quantize = 3;
    std::vector<float> queued;
    bool running = true;
    StandardControlServices().TransportRunning = [&] { return running; };
    StandardControlServices().AddQuantizedChange = [&](TuControlBase* C, int32_t L, bool, float V) {
        EXPECT_EQ(C, f);
        EXPECT_EQ(L, 3);
        queued.push_back(V);
    };
    Drag({60, 50}, {{110, 50}});
    EXPECT_FLOAT_EQ(f->GetFaderPosition(), 0);
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_NEAR(queued[0], 0.5f, 0.011f);
    running = false;
    Drag({60, 50}, {{80, 50}});
    EXPECT_NEAR(f->GetFaderPosition(), 0.2f, 0.011f);
}

TEST_F(FaderVisual, WheelStepsOnlyASelectedDataFader) {
    TuFader* f = Plain(50, 40, 100, 20);
    f->MouseWheelEnabled = LongBoolTrue;
    f->CanBeSelected = LongBoolTrue;
    f->SetFaderPosition(0.5f, false);
    UiSynth::Wheel(F(), {60, 50}, 120);
    EXPECT_FLOAT_EQ(f->GetFaderPosition(), 0.5f); // not clicked yet
    f->SetSelected(true);
    UiSynth::Wheel(F(), {60, 50}, 480); // only the sign counts
    EXPECT_NEAR(f->GetFaderPosition(), 0.51f, 1e-4f);
    UiSynth::Wheel(F(), {60, 50}, -120, ssShift);
    f->MouseHiPrecisionFactor = 100;
    UiSynth::Wheel(F(), {60, 50}, -120, ssShift);
    EXPECT_NEAR(f->GetFaderPosition(), 0.51f - 0.01f / std::sqrt(10.0f) - 0.001f, 1e-4f);

    TuFader* i = TuFader::CreateIntSlider(Panel, "i", 50, 100, "");
    i->MouseWheelEnabled = LongBoolTrue;
    i->SetMinMax(0, 3);
    i->CircularFader = LongBoolTrue;
    i->SetValue(3, false);
    i->SetVisible(true);
    i->SetSelected(true);
    UiSynth::Wheel(F(), {60, 105}, 120, ssShift);
    EXPECT_FLOAT_EQ(i->EVT->GetValue(), 0); // one unit, wrapped
    UiSynth::Wheel(F(), {60, 105}, -120);
    EXPECT_FLOAT_EQ(i->EVT->GetValue(), 3);

    TuFader* t = TuFader::CreateTextField(Panel, "t", "abc", 50, 150);
    t->MouseWheelEnabled = LongBoolTrue;
    t->SetVisible(true);
    t->SetSelected(true);
    UiSynth::Wheel(F(), {60, 155}, 120);
    EXPECT_EQ(t->EVT->ToText(1, ""), "abc");
}

TEST_F(FaderVisual, CtrlClickResetsByFlowTypeAndCtrlShiftDoesNothing) {
    TuFader* d = Plain(50, 40, 100, 20);
    d->DefaultValue = 0.25f;
    d->SetValue(0.75f, false);
    UiSynth::MouseDown(F(), TMouseButton::mbLeft, {60, 50}, ssCtrl);
    UiSynth::MouseUp(F(), TMouseButton::mbLeft, {60, 50}, ssCtrl);
    EXPECT_FLOAT_EQ(d->EVT->GetValue(), 0.25f);

    TuFader* c = TuFader::CreateColorFader(Panel, "c", 50, 100);
    c->SetColorValue(0xFF123456, -1);
    c->SetVisible(true);
    UiSynth::MouseDown(F(), TMouseButton::mbLeft, {60, 105}, ssCtrl);
    UiSynth::MouseUp(F(), TMouseButton::mbLeft, {60, 105}, ssCtrl);
    EXPECT_EQ(c->EVT->GetColorArrayValue(0), 0xFF000000u);

    d->SetValue(0.75f, false);
    TarvoSettings.CtrlPressed = true;
    TarvoSettings.ShiftPressed = true;
    UiSynth::MouseDown(F(), TMouseButton::mbLeft, {60, 50}, ssCtrl | ssShift);
    UiSynth::MouseUp(F(), TMouseButton::mbLeft, {60, 50}, ssCtrl | ssShift);
    EXPECT_FLOAT_EQ(d->EVT->GetValue(), 0.75f);
}

TEST_F(FaderVisual, DoubleClickEditsTheValueInPlace) {
    TuFader* f = Plain(50, 40, 100, 20);
    f->SetValue(0.5f, false);
    UiSynth::DoubleClick(F(), TMouseButton::mbLeft, {60, 50});
    TMemo* m = SharedCaptionEditor();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Text(), f->EVT->EVTtoString(1, f->FormatString));
    m->SetText("0.125");
    UiSynth::MemoKey(*m, vkReturn, 0);
    EXPECT_FLOAT_EQ(f->EVT->GetValue(), 0.125f);
    // Escape leaves the value.
    UiSynth::DoubleClick(F(), TMouseButton::mbLeft, {60, 50});
    m = SharedCaptionEditor();
    m->SetText("0.9");
    UiSynth::MemoKey(*m, vkEscape, 0);
    EXPECT_FLOAT_EQ(f->EVT->GetValue(), 0.125f);
}

TEST_F(FaderVisual, ClickOnAFolderFaderAsksTheChooser) {
    TuFader* d = TuFader::CreateDir(Panel, "folder", "", 50, 40, "/tmp");
    d->SetVisible(true);
    std::vector<TDialogRequest> asked;
    std::string answer = "/tmp/chosen";
    UiDialogs::SetResponder([&](const TDialogRequest& R) {
        asked.push_back(R);
        TDialogAnswer a;
        a.Result = answer.empty() ? mrCancel : mrOk;
        a.Folder = answer;
        return a;
    });
    UiSynth::MouseDown(F(), TMouseButton::mbLeft, {60, 45});
    UiSynth::MouseUp(F(), TMouseButton::mbLeft, {60, 45});
    Drain(qtMain);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].Caption, "folder");
    EXPECT_EQ(d->EVT->ToText(1, ""), "/tmp/chosen");
    answer.clear(); // cancelled: unchanged
    UiSynth::MouseDown(F(), TMouseButton::mbLeft, {60, 45});
    UiSynth::MouseUp(F(), TMouseButton::mbLeft, {60, 45});
    Drain(qtMain);
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(d->EVT->ToText(1, ""), "/tmp/chosen");
}

TEST_F(FaderVisual, PaintsTheBarAndCursorAtThePosition) {
    struct Case {
        const char* Name;
        int32_t Layout;
        bool Symmetric;
        float Pos;
        std::vector<std::pair<int, bool>> RedAt; // x inside the fader → bar colour there
    };
    // 200 pixels wide at x = 100; the bar runs from the left (or the middle) to the position.
    for (const Case& k :
         {Case{"plain", 0, false, 0.5f, {{105, true}, {190, true}, {210, false}, {295, false}}},
          Case{"plain full", 0, false, 1.0f, {{105, true}, {295, true}}},
          Case{"symmetric", 0, true, 0.25f, {{140, false}, {160, true}, {190, true}, {210, false}}},
          Case{"fixed line", 3, false, 0.1f, {{105, true}, {295, true}}}}) {
        TuFader* f = Plain(100, 100, 200, 40);
        f->faderLayout = k.Layout;
        f->FaderSymmetric = k.Symmetric ? LongBoolTrue : 0;
        f->FaderLineThickness = 6;
        f->roundBorder = 0;
        f->SetFaderPosition(k.Pos, false);
        auto b = Shot();
        for (auto [x, red] : k.RedAt)
            EXPECT_EQ(Near(b->Pixel(x, 120), Of(claRed)), red) << k.Name << " x=" << x;
        delete f;
    }
    // Beyond the bar the travel shows as a track where the fader's
    // background is its panel's: the background darkened, told apart from
    // both the background and the bar. On a background of its own, none.
    {
        TuFader* t = Plain(100, 100, 200, 40);
        t->SetBackColor(0xFFC0C0C0);
        t->SetFaderPosition(0.25f, false);
        EXPECT_TRUE(Near(Shot()->Pixel(250, 120), Of(0xFFC0C0C0)));
        delete t;
    }
    for (int32_t layout : {0, 1}) {
        TuFader* t = Plain(100, 100, 200, 40);
        t->faderLayout = layout;
        t->SetFaderPosition(0.25f, false);
        const uitest::Rgba p = uitest::At(*Shot(), 250, 120);
        EXPECT_LT(p.G, 230) << layout << ": the track is not the background";
        EXPECT_GT(p.G, 100) << layout << ": nor the bar";
        EXPECT_EQ(p.R, p.G) << layout << ": the background's hue";
        delete t;
    }
    TuFader* f = Plain(100, 100, 200, 40);
    f->ShowFader = 0;
    f->ShowCursor = LongBoolTrue;
    f->CursorWidth = 10;
    f->CursorColor = claBlue;
    f->SetFaderPosition(0.5f, false);
    auto b = Shot();
    EXPECT_TRUE(Near(b->Pixel(200, 120), Of(claBlue))); // centre x0 + CW/2 + (W - CW)·p
    EXPECT_TRUE(Near(b->Pixel(185, 120), Of(claWhite)));
}

TEST_F(FaderVisual, VerticalFaderFillsFromTheBottomBetweenCaptionAndValue) {
    TuFader* f = Plain(100, 50, 40, 200);
    f->VerticalNew = LongBoolTrue;
    f->faderWidthFactor = 0.85f;
    f->SetShowCaption(true);
    f->ShowValue = LongBoolTrue;
    f->roundBorder = 0;
    f->SetFaderPosition(0.5f, false);
    // The travel runs from 0.15·H to 0.85·H: 30 to 170 inside the control.
    auto b = Shot();
    EXPECT_TRUE(Near(b->Pixel(120, 50 + 160), Of(claRed)));
    EXPECT_TRUE(Near(b->Pixel(120, 50 + 110), Of(claRed)));
    EXPECT_FALSE(Near(b->Pixel(120, 50 + 90), Of(claRed)));
    EXPECT_FALSE(Near(b->Pixel(120, 50 + 185), Of(claRed)));
}

TEST_F(FaderVisual, CaptionAndValueTextsArePaintedInTheirHalves) {
    TuFader* f = Labelled(200, 40, 0.8f);
    f->SetValue(0.5f, false);
    f->SetCaption("MMMM");
    f->TextAlign = 1;
    auto dark = [](const TUiBitmap& B, int X0, int X1, int Y0, int Y1, TAlphaColor C) {
        for (int y = Y0; y < Y1; ++y)
            for (int x = X0; x < X1; ++x)
                if (Near(B.Pixel(x, y), Of(C), 60)) return true;
        return false;
    };
    auto b = Shot();
    EXPECT_TRUE(dark(*b, 100, 200, 100, 120, claBlack)); // caption top left
    EXPECT_FALSE(dark(*b, 100, 300, 121, 140, claBlack));
    EXPECT_TRUE(dark(*b, 200, 300, 100, 120, f->DisplayedValueFontColor)); // value top right
}

// A caption and a value too wide together for the fader: the value is drawn
// smaller right of the caption and, when that is not enough, the caption
// gives up its end; the two are never drawn over each other.
TEST_F(FaderVisual, ACaptionAndAValueTooWideTogetherAreNeverDrawnOverEachOther) {
    for (const char* caption : {"fader 12", "a caption longer than the fader"}) {
        TuFader* f = Labelled(160, 34, 0.82f);
        f->TextAlign = 0;
        f->FormatString = "%.4f";
        f->SetValue(0.4f, false);
        f->SetCaption(caption);
        Serve(5);
        f->NeedCalcSizes = LongBoolTrue;
        f->CalcSizes();
        ASSERT_GT(f->FCaptionWidth, 40) << caption << ": the caption is measured";
        auto b = Shot();
        // The columns holding the caption's and the value's pixels.
        auto columns = [&](TAlphaColor C, int& AFirst, int& ALast) {
            AFirst = 1000;
            ALast = -1;
            for (int y = 100; y < 134; ++y)
                for (int x = 100; x < 260; ++x)
                    if (Near(b->Pixel(x, y), Of(C), 60)) {
                        AFirst = std::min(AFirst, x);
                        ALast = std::max(ALast, x);
                    }
        };
        int capFirst = 0, capLast = 0, valFirst = 0, valLast = 0;
        columns(claBlack, capFirst, capLast);
        columns(f->DisplayedValueFontColor, valFirst, valLast);
        ASSERT_GE(capLast, 0) << caption << ": the caption shows";
        ASSERT_GE(valLast, 0) << caption << ": the value shows";
        EXPECT_LT(capFirst, valFirst) << caption << ": the caption at the left";
        EXPECT_LT(capLast, valFirst) << caption << ": the value right of the caption, not over it";
        EXPECT_GT(valLast, 240) << caption << ": the value at the right end";
        delete f;
    }
}

} // namespace
} // namespace tarvo::testing
