// The knob: its constructors, the sweep geometry for the apertures, the six
// designs drawn on an offscreen window, the centre disc, and the vertical drag.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "VisualTestSupport.h"
#include "controls/standard/uFaderValues.h"
#include "controls/standard/uKnob.h"
#include "controls/visual/uKnobVisual.h"

namespace tarvo::testing {
namespace {

using uitest::At;
using uitest::Near;

constexpr TAlphaColor KnobRed = 0xFFFF0000, BackBlue = 0xFF0000FF;

class Knob : public VisualTest {
  protected:
    // A knob at (20, 20) without caption or value text: centre (50, 50),
    // stroke 6, radius 24; red marks over a blue back arc.
    TuKnob* Plain(int32_t ADesign, float APosition) {
        TuKnob* k = TuKnob::CreateFloatKnob(Panel, "k", 20, 20, "", "%.2f");
        k->SetShowCaption(false);
        k->ShowValue = 0;
        k->ShowSymbol = 0;
        k->FaderColor = KnobRed;
        k->CursorBackgroundColor = BackBlue;
        k->KnobDesign = ADesign;
        k->RoundedCursor = 0;
        k->SetVisible(true);
        k->SetFaderPosition(APosition, false);
        return k;
    }
    // The window pixel at radius R and angle ADeg about the knob's centre.
    static TPointF Polar(float R, float ADeg) {
        const float a = ADeg * std::numbers::pi_v<float> / 180;
        return {50 + R * std::cos(a), 50 + R * std::sin(a)};
    }
    static bool Is(const TUiBitmap& B, const TPointF& P, TAlphaColor C) {
        return Near(C, At(B, int(std::floor(P.X)), int(std::floor(P.Y))), 40);
    }
    // Mostly the marks' red (a mark's edge blends into the back arc).
    static bool Red(const TUiBitmap& B, const TPointF& P) {
        const auto c = At(B, int(std::floor(P.X)), int(std::floor(P.Y)));
        return c.R > c.B + 100 && c.G < 100;
    }
};

TEST_F(Knob, ConstructorsAndDefaults) {
    TuKnob* k = TuKnob::CreateFloatKnob(Panel, "k", 0, 0, "", "%.2f");
    EXPECT_EQ(k->FWidth, 60);
    EXPECT_EQ(k->GetHeight(), 60);
    EXPECT_FALSE(k->GetShowBorder());
    EXPECT_TRUE(k->TransparentBackground);
    EXPECT_FLOAT_EQ(k->CaptionFontSizeFactor, 0.8f);
    EXPECT_FLOAT_EQ(k->ValueFontSizeFactor, 0.8f);
    EXPECT_EQ(k->KnobDesign, kdArc);
    EXPECT_TRUE(k->VerticalMouseKnob);
    EXPECT_EQ(k->CaptionVAlignment, 2);

    TuKnob* g = TuKnob::CreateGainKnob(Panel, "g", 0, 0);
    EXPECT_EQ(g->EVT->FMin, -84);
    EXPECT_EQ(g->EVT->FMax, 12);
    EXPECT_EQ(g->GetSymbol(), "dB");
    EXPECT_EQ(g->FormatString, "%.1f");
    auto* n = TuKnob::CreateIntKnob<TuKnobMidiNote>(Panel, "n", 0, 0, "");
    EXPECT_EQ(n->EVT->FMin, 0);
    EXPECT_EQ(n->EVT->FMax, 100);
    EXPECT_TRUE(n->IsInteger);

    n->SetQuickColor(0xFF406080);
    EXPECT_EQ(n->CursorBackgroundColor, DarkerColor(0xFF406080));
    EXPECT_EQ(n->FaderColor, LighterColor(0xFF406080));
    n->CanEditDesign = LongBoolTrue;
    n->CreateBasicDesignSettings();
    EXPECT_GE(n->GetSettingsTabNum("tab_mouse"), 0);
}

TEST_F(Knob, SweepForTheApertures) {
    struct {
        float Ouverture, Start, Sweep;
    } cases[] = {{0.5f, -225, 270}, {0, -270, 360}, {1, -180, 180}};
    for (const auto& c : cases) {
        TuKnob* k = Plain(kdArc, 0.5f);
        k->Ouverture = c.Ouverture;
        Serve(5);
        Shot();
        EXPECT_FLOAT_EQ(k->START_ANGLE, c.Start) << c.Ouverture;
        EXPECT_FLOAT_EQ(k->SWEEP_ANGLE, c.Sweep) << c.Ouverture;
        k->Free();
    }
    // Without caption the knob is centred in the whole height; with both
    // texts trailing it sits at the left as a circle of the control's height.
    TuKnob* k = Plain(kdArc, 0);
    auto* v = dynamic_cast<TuKnobVisual*>(VisualOf(k));
    ASSERT_NE(v, nullptr);
    EXPECT_FLOAT_EQ(v->Geometry().cy, 30);
    EXPECT_FLOAT_EQ(v->Geometry().r, 24);
    k->SetWidth(200);
    k->CaptionHAlignment = k->ValueHAlignment = 2;
    EXPECT_TRUE(v->Geometry().Side);
    EXPECT_FLOAT_EQ(v->Geometry().cx, 30);
}

// At three quarters the value angle is -225 + 202.5 = -22.5 degrees.
TEST_F(Knob, SixDesignsDrawn) {
    struct {
        int32_t Design;
        bool Left, Top, Tick; // red at -120 degrees, at -60 degrees, on the tick's inner half
    } cases[] = {
        {kdArc, true, true, false},         {kdArcSymmetric, false, true, false},
        {kdPoint, false, false, false},     {kdTickOnly, false, false, true},
        {kdArcTick, true, true, true},      {kdArcSymmetricTick, false, true, true},
    };
    for (const auto& c : cases) {
        TuKnob* k = Plain(c.Design, 0.75f);
        Serve(5);
        auto img = Shot();
        EXPECT_EQ(Red(*img, Polar(24, -120)), c.Left) << c.Design;
        EXPECT_EQ(Red(*img, Polar(24, -60)), c.Top) << c.Design;
        EXPECT_TRUE(Red(*img, Polar(22.5f, -24))) << c.Design; // every design marks the value
        EXPECT_EQ(Red(*img, Polar(10, -22.5f)), c.Tick) << c.Design;
        EXPECT_TRUE(Is(*img, Polar(24, 20), BackBlue)) << c.Design; // the back arc past the value
        EXPECT_TRUE(Is(*img, Polar(24, 90), claWhite)) << c.Design; // the gap at the bottom
        k->Free();
    }
    // A design outside the list draws the back arc and no mark.
    TuKnob* k = Plain(6, 0.75f);
    Serve(5);
    auto img = Shot();
    EXPECT_TRUE(Is(*img, Polar(22.5f, -24), BackBlue));
    k->Free();

    // The plain centre disc.
    k = Plain(kdArc, 0.75f);
    k->DrawCenterCircle = LongBoolTrue;
    k->CircleBackgroundColor = 0xFF00FF00;
    Serve(5);
    img = Shot();
    EXPECT_TRUE(Is(*img, {50, 50}, 0xFF00FF00));
}

// However small the knob, its range takes a hand's travel: a 30-pixel drag
// is that part of KnobDragTravel.
TEST_F(Knob, VerticalDragSweepsTheRangeOverAHandsTravel) {
    TuKnob* k = Plain(kdArc, 0);
    Serve(5);
    UiSynth::MouseMove(F(), {50, 60});
    UiSynth::MouseDown(F(), TMouseButton::mbLeft, {50, 60});
    UiSynth::MouseMove(F(), {50, 45});
    UiSynth::MouseMove(F(), {50, 30});
    UiSynth::MouseUp(F(), TMouseButton::mbLeft, {50, 30});
    Serve(5);
    const float moved = 30 / KnobDragTravel;
    EXPECT_NEAR(k->FFaderPosition, moved, 0.02f);
    // Sideways moves do nothing while the mouse is vertical.
    UiSynth::MouseDown(F(), TMouseButton::mbLeft, {50, 30});
    UiSynth::MouseMove(F(), {80, 30});
    UiSynth::MouseUp(F(), TMouseButton::mbLeft, {80, 30});
    Serve(5);
    EXPECT_NEAR(k->FFaderPosition, moved, 0.02f);
}

} // namespace
} // namespace tarvo::testing
