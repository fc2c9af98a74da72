// Button visuals: a press notifies once and the release falls back silently;
// a quantized press waits for the quantize point; Alt-clicks report to the
// owner; dragging leaves the value; the caption and the extra text paint.
#include <gtest/gtest.h>

#include "VisualTestSupport.h"
#include "controls/standard/uButton.h"
#include "controls/visual/uButtonVisual.h"

namespace tarvo::testing {
namespace {

using uitest::Near;

// A button in the shared panel reports through its main slot to Module, and the tests read
// Module's record back.
class ButtonVisual : public VisualTest {
  protected:
    // The quantize test installs a hook that captures its locals by reference, so both hooks are
    // cleared before the base fixture tears the window down.
    void TearDown() override {
        StandardControlServices().TransportRunning = nullptr;
        StandardControlServices().AddQuantizedChange = nullptr;
        VisualTest::TearDown();
    }
    // The button covers x 50 to 150 and y 40 to 70 of the window, so the pointer positions (60,
    // 50) and (120, 50) used below both lie inside it.
    TuButton* Make() {
        TuButton* b = TuButton::CreateButton(Panel, "go", 50, 40, false);
        b->SetWidth(100);
        b->SetHeight(30);
        b->CallBackID = 5;
        b->CallBackProc = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(Module));
        b->SetVisible(true);
        Module->Forget();
        return b;
    }
    // Reports wait in the queues, so they are drained first. Reading does not clear the record:
    // call Module->Forget() before counting a new action.
    std::vector<intptr_t> Reports() {
        Drain(qtMain);
        Drain(qtAsync);
        std::vector<intptr_t> out;
        for (const TReceived& r : Module->Got())
            if (r.Msg == MsgControl && r.WParam == 5 && (r.LParam == 0 || r.LParam == 3))
                out.push_back(r.LParam); // value reports and Alt-clicks, not the pointer codes
        return out;
    }
};

TEST_F(ButtonVisual, PressNotifiesOnceAndReleaseFallsBack) {
    TuButton* b = Make();
    UiSynth::MouseDown(F(), TMouseButton::mbLeft, {60, 50});
    EXPECT_FLOAT_EQ(b->EVT->GetValue(), 1);
    UiSynth::MouseMove(F(), {120, 50});
    EXPECT_FLOAT_EQ(b->EVT->GetValue(), 1); // dragging changes nothing
    UiSynth::MouseUp(F(), TMouseButton::mbLeft, {120, 50});
    EXPECT_FLOAT_EQ(b->EVT->GetValue(), 0);
    // One 0 for the whole press, drag and release: the fall back to value 0 adds no second report.
    EXPECT_EQ(Reports(), (std::vector<intptr_t>{0}));

    Module->Forget();
    UiSynth::MouseDown(F(), TMouseButton::mbLeft, {60, 50}, ssAlt);
    UiSynth::MouseUp(F(), TMouseButton::mbLeft, {60, 50}, ssAlt);
    EXPECT_EQ(Reports(), (std::vector<intptr_t>{3}));
    EXPECT_FLOAT_EQ(b->EVT->GetValue(), 0);
}

TEST_F(ButtonVisual, QuantizedPressIsQueuedWhileTheTransportRuns) {
    TuButton* b = Make();
    b->EditRemoteLine().Quantize = 2;
    std::vector<float> queued;
    StandardControlServices().TransportRunning = [] { return true; };
    StandardControlServices().AddQuantizedChange = [&](TuControlBase* C, int32_t L, bool, float V) {
        EXPECT_EQ(C, b);
        EXPECT_EQ(L, 2);
        queued.push_back(V);
    };
    UiSynth::MouseDown(F(), TMouseButton::mbLeft, {60, 50});
    // The value stays 0 after the press; the 1 goes to AddQuantizedChange instead, and the release
    // must not queue another entry.
    EXPECT_FLOAT_EQ(b->EVT->GetValue(), 0);
    UiSynth::MouseUp(F(), TMouseButton::mbLeft, {60, 50});
    EXPECT_EQ(queued, (std::vector<float>{1}));
    EXPECT_TRUE(Reports().empty());
}

TEST_F(ButtonVisual, PaintsBackgroundCaptionAndExtraText) {
    TuButton* b = Make();
    b->SetBackColor(claBlue);
    b->SetShowCaption(true);
    b->SetCaptionFontColor(claWhite);
    b->CaptionFontSizeFactor = 0.8f;
    b->CaptionHAlignment = 1;
    b->SetCaption("M");
    b->AdditionalInfo = "M";
    b->AdditionalInfoFontColor = claRed;
    b->SetRoundSize(0);
    Serve(5);
    auto shot = Shot();
    // Looks for one matching pixel in columns X0 up to X1, two rows clear of the button's top and
    // bottom edges. Splitting at x = 100, the button's middle, tells the two texts apart although
    // both are "M".
    auto has = [&](int X0, int X1, TAlphaColor C) {
        for (int y = 42; y < 68; ++y)
            for (int x = X0; x < X1; ++x)
                if (Near(shot->Pixel(x, y), Of(C), 60)) return true;
        return false;
    };
    EXPECT_TRUE(Near(shot->Pixel(100, 41), Of(claBlue), 8));
    EXPECT_TRUE(has(50, 100, claWhite)); // caption at the left
    EXPECT_FALSE(has(100, 150, claWhite));
    EXPECT_TRUE(has(100, 150, claRed)); // extra text at the right
    EXPECT_FALSE(has(50, 100, claRed));
}

} // namespace
} // namespace tarvo::testing
