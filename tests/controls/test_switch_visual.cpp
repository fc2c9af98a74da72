// Switch visuals: toggling and press-and-release clicks, Alt and double
// clicks reported to the owner, quantized switching, and the painted state of
// the normal, LED and two-caption styles.
#include <gtest/gtest.h>

#include "VisualTestSupport.h"
#include "controls/panels/uPanel.h"
#include "controls/panels/uShowSwitch.h"
#include "controls/standard/uSwitch.h"
#include "controls/visual/uSwitchVisual.h"

namespace tarvo::testing {
namespace {

using uitest::Near;

class SwitchVisual : public VisualTest {
  protected:
    void SetUp() override {
        VisualTest::SetUp();
        TarvoSettings.SwitchesModulesList = new TModuleRefList;
    }
    void TearDown() override {
        StandardControlServices().TransportRunning = nullptr;
        StandardControlServices().AddQuantizedChange = nullptr;
        VisualTest::TearDown();
        delete std::exchange(TarvoSettings.SwitchesModulesList, nullptr);
    }
    TuSwitch* Make(int32_t ALayout) {
        TuSwitch* s = TuSwitch::CreateSwitch(Panel, "sw", 50, 40);
        s->SetWidth(100);
        s->SetHeight(30);
        s->layout = ALayout;
        s->SetBorderWidth(0);
        s->SetShowCaption(false);
        s->FOnColor = claRed;
        s->FOffColor = claBlue;
        s->SetBackColor(claWhite);
        s->ShowSmallLed = 0;
        s->SetVisible(true);
        return s;
    }
    void Press(TShiftState S = 0) { UiSynth::MouseDown(F(), TMouseButton::mbLeft, {60, 50}, S); }
    void Release(TShiftState S = 0) { UiSynth::MouseUp(F(), TMouseButton::mbLeft, {60, 50}, S); }
};

TEST_F(SwitchVisual, ClickTogglesAndAbsoluteModeHoldsWhilePressed) {
    TuSwitch* s = Make(0);
    s->SetValue(0.5f, false); // between the two: counts as OFF
    Press();
    Release();
    EXPECT_FLOAT_EQ(s->EVT->GetValue(), 1);
    Press();
    Release();
    EXPECT_FLOAT_EQ(s->EVT->GetValue(), 0);

    s->EditRemoteLine().MouseMode = 0;
    Press();
    EXPECT_FLOAT_EQ(s->EVT->GetValue(), 1);
    Release();
    EXPECT_FLOAT_EQ(s->EVT->GetValue(), 0);
}

TEST_F(SwitchVisual, AltAndDoubleClicksReportToTheOwner) {
    TuSwitch* s = Make(0);
    s->CallBackID = 9;
    s->CallBackProc = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(Module));
    Module->Forget();
    Press(ssAlt);
    Release(ssAlt);
    Drain(qtAsync);
    EXPECT_FLOAT_EQ(s->EVT->GetValue(), 0); // Alt does not toggle
    UiSynth::DoubleClick(F(), TMouseButton::mbLeft, {60, 50});
    Drain(qtAsync);
    EXPECT_FLOAT_EQ(s->EVT->GetValue(), 0); // both presses of a double click toggle
    std::vector<intptr_t> codes;
    for (const TReceived& r : Module->Got())
        if (r.Msg == MsgControl && r.WParam == 9 && r.LParam != 0) codes.push_back(r.LParam);
    EXPECT_EQ(codes, (std::vector<intptr_t>{3, 2}));
}

TEST_F(SwitchVisual, QuantizedClickWaitsWhileTheTransportRuns) {
    TuSwitch* s = Make(0);
    s->EditRemoteLine().Quantize = 3;
    bool running = true;
    std::vector<float> queued;
    StandardControlServices().TransportRunning = [&] { return running; };
    StandardControlServices().AddQuantizedChange = [&](TuControlBase*, int32_t, bool, float V) {
        queued.push_back(V);
    };
    Press();
    Release();
    EXPECT_FLOAT_EQ(s->EVT->GetValue(), 0);
    EXPECT_EQ(queued, (std::vector<float>{1}));
    running = false;
    Press();
    Release();
    EXPECT_FLOAT_EQ(s->EVT->GetValue(), 1);
}

TEST_F(SwitchVisual, PaintsTheStateInEachStyle) {
    struct Case {
        int32_t Layout;
        int X, Y;            // a point of the control that shows the state
        TAlphaColor Off, On; // its colour when OFF and ON
    };
    for (const Case& k : {Case{0, 100, 55, claBlue, claRed},    // normal: the whole body
                          Case{3, 100, 55, claBlue, claRed},    // circle
                          Case{4, 70, 55, claBlue, claRed},     // double: the left half lights
                          Case{4, 130, 55, claRed, claBlue}}) { // ... the right half shows OFF
        TuSwitch* s = Make(k.Layout);
        s->SetValue(0, false);
        Serve(5);
        EXPECT_TRUE(Near(Shot()->Pixel(k.X, k.Y), Of(k.Off), 8)) << "layout " << k.Layout;
        s->SetValue(1, false);
        Serve(5);
        EXPECT_TRUE(Near(Shot()->Pixel(k.X, k.Y), Of(k.On), 8)) << "layout " << k.Layout;
        delete s;
    }
}

// A menu show switch gets no quick colour from its maker: its caption must
// still be drawn, in the caption font colour, in both states.
TEST_F(SwitchVisual, MenuShowSwitchShowsItsCaptionWithoutAQuickColor) {
    PaletteColors[clFontLight] = 0xFFFFFF00;
    PaletteColors[clg1] = 0xFF202020;
    PaletteColors[clg5] = 0xFF606060;
    auto* target = new TuPanel(Panel, 200, 200, 100, 60);
    TuShowSwitch* sw = nullptr;
    target->CreateShowSwitchMenu(sw, Panel, "MMMMM");
    ASSERT_TRUE(sw);
    sw->SetLeftTop(50, 40);
    sw->SetCanShow(true);
    sw->SetVisible(true);
    const int x0 = 50, y0 = 40, x1 = x0 + int(sw->FWidth), y1 = y0 + int(sw->GetHeight());
    for (float v : {0.0f, 1.0f}) {
        sw->SetValueNoCallBack(v);
        Serve(5);
        auto shot = Shot();
        EXPECT_GT(uitest::CountNear(*shot, x0, y0, x1, y1, 0xFFFFFF00, 60), 6) << "value " << v;
    }
    delete target;
}

} // namespace
} // namespace tarvo::testing
