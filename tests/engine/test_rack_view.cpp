// A rack and its output strip drawn offscreen: the rack in its header colour,
// the strip's master fader with the meters as bars behind its cursor, its
// mute, solo and on/off switch laid out beside it; the video lines shown only
// on a strip that carries video, its height holding them.
#include <gtest/gtest.h>

#include "controls/standard/uSwitch.h"
#include "core/base/uPolicies.h"
#include "controls/standard/uVuMeter.h"
#include "engine/patch/uPatch.h"
#include "engine/structure/uRack.h"
#include "engine/structure/uRackGainFader.h"
#include "engine/structure/uRackInOut.h"
#include "engine/structure/uRackInOutHost.h"
#include "engine/structure/uRackStripItem.h"
#include "tests/controls/VisualTestSupport.h"

namespace tarvo::testing {
namespace {

using uitest::At;

// Pixels of a region whose colour is near C.
int CountNear(const TUiBitmap& B, const TRectF& R, TAlphaColor C, int Tol = 40) {
    int n = 0;
    for (int y = int(R.Top); y < int(R.Bottom); ++y)
        for (int x = int(R.Left); x < int(R.Right); ++x) {
            const uitest::Rgba p = At(B, x, y);
            if (std::abs(p.R - int(RedOf(C))) <= Tol && std::abs(p.G - int(GreenOf(C))) <= Tol &&
                std::abs(p.B - int(BlueOf(C))) <= Tol)
                ++n;
        }
    return n;
}

class RackView : public VisualTest {
  protected:
    // An output strip of ARack at (140, 4) with one audio device item.
    TuRackInOutPanel* OutputStrip(TuRack& ARack) {
        Host = MakeRackHost(ARack);
        auto* strip = new TuRackInOutPanel(Panel, Host.get(), 140, 4, 114, 250, tisOutput);
        strip->SetBackColor(claWhite);
        strip->SetVisible(true);
        Device = std::make_unique<TuPatch>(nullptr, ptAudioOutDevice);
        Device->SetCaption("speakers");
        EXPECT_NE(strip->AddDeviceFrom(Device.get(), true, false, false), nullptr);
        return strip;
    }
    void TearDown() override {
        Device.reset();
        VisualTest::TearDown();
    }
    std::unique_ptr<TuRackStripHost> Host;
    std::unique_ptr<TuPatch> Device;
};

TEST_F(RackView, RackAndOutputStripDrawnWithMetersFaderAndSwitches) {
    constexpr TAlphaColor Header = 0xFF2050C0, Meter = 0xFF00C000;
    auto* rack = new TuRack(Panel);
    rack->SetCaption("stage");
    rack->SetLeft(4);
    rack->SetTop(4);
    rack->SetWidth(120);
    rack->SetHeight(250);
    rack->SetBackColor(Header);
    rack->SetHeaderColor(Header);
    rack->SetVisible(true);
    TuRackInOutPanel* strip = OutputStrip(*rack);
    strip->ReorderChilds();
    strip->SetNbVuMeter(2, 2); // two channels, as a patch with a stereo output gives
    TuRackGainFader* g = strip->MasterGain();
    ASSERT_TRUE(g->GetVisible());
    EXPECT_EQ(g->ANumVisibleVumeters, 2);
    EXPECT_EQ(g->GetCaption(), "stage");
    for (TuVuMeter* m : strip->VuMeters) {
        m->FaderColor = Meter;
        m->Publish(0.8f, 0.5f, -6.02f); // a level step's reading: bar, peak, decibels
    }
    // The switches sit beside the fader, the on/off switch under the others.
    ASSERT_TRUE(strip->Mute->GetVisible());
    // The fader is turned upright about its centre: its box on screen.
    const float cx = g->GetLeft() + g->GetWidth() / 2, cy = g->GetTop() + g->GetHeight() / 2;
    EXPECT_GE(strip->Mute->GetLeft(), cx + g->GetHeight() / 2);
    EXPECT_GT(strip->Onoff->GetTop(), strip->Solo->GetTop());
    EXPECT_EQ(strip->Onoff->GetOnColor(), Header);
    // Without an item the strip is 70 high; with one, as high as its controls need.
    EXPECT_GE(strip->GetHeight(), cy + g->GetWidth() / 2);
    Serve(20);
    auto shot = Shot();
    if (const char* keep = getenv("TARVO_KEEP_SHOT")) shot->SaveToFile(keep);
    const TRectF rackBox = rack->GetAbsoluteRect();
    EXPECT_GT(CountNear(*shot, rackBox, Header), int(rackBox.Width() * rackBox.Height() / 4));
    const TRectF box = strip->GetAbsoluteRect();
    const TRectF fader(box.Left + cx - g->GetHeight() / 2, box.Top + cy - g->GetWidth() / 2,
                       box.Left + cx + g->GetHeight() / 2, box.Top + cy + g->GetWidth() / 2);
    // The meters' bars fill most of the fader's length in the meter colour.
    EXPECT_GT(CountNear(*shot, fader, Meter, 60), int(fader.Width() * fader.Height() / 4));
    // Nothing of the meter colour outside the fader.
    const TRectF right(fader.Right + 1, fader.Top, fader.Right + 60, fader.Bottom);
    EXPECT_EQ(CountNear(*shot, right, Meter, 60), 0);
    // No meter shown: no bar.
    g->ANumVisibleVumeters = 0;
    g->uFullPaint();
    Serve(20);
    auto bare = Shot();
    EXPECT_LT(CountNear(*bare, fader, Meter, 60), int(fader.Width() * fader.Height() / 20));
    strip->ClearDevices();
    EXPECT_EQ(strip->GetHeight(), 70);
}

// The output strip's master fader, turned upright, draws its caption (the
// rack's) and its value across half its thickness at most, one after the
// other along its length; reduced, the strip is as narrow as the fader and
// the texts still fit across it.
TEST_F(RackView, TheUprightMasterFadersCaptionAndValueFitItsThickness) {
    auto* rack = new TuRack(Panel);
    rack->SetCaption("grid show");
    rack->SetVisible(true);
    TuRackInOutPanel* strip = OutputStrip(*rack);
    TuRackGainFader* g = strip->MasterGain();
    for (bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced" : "full");
        strip->SetReduced(reduced);
        strip->ReorderChilds();
        g->ANumVisibleVumeters = 0;
        g->SetBackColor(claWhite);
        g->SetCaptionFontColor(claBlack);
        g->ValueFontColor = g->DisplayedValueFontColor = claBlue;
        g->CursorColor = claWhite;
        g->uFullPaint();
        Serve(20);
        auto shot = Shot();
        if (const char* keep = getenv("TARVO_KEEP_SHOT"))
            shot->SaveToFile(std::string(keep) + (reduced ? "reduced.png" : "full.png"));
        // The turned box on screen: as wide as the fader is thick.
        const TRectF box = strip->GetAbsoluteRect();
        const float cx = box.Left + g->GetLeft() + g->GetWidth() / 2;
        const float cy = box.Top + g->GetTop() + g->GetHeight() / 2;
        const float thick = g->GetHeight(), len = g->GetWidth();
        EXPECT_FLOAT_EQ(thick, reduced ? 14 : 40);
        const TRectF on(cx - thick / 2, cy - len / 2, cx + thick / 2, cy + len / 2);
        // Columns across and rows along that hold each text's pixels.
        auto spans = [&](TAlphaColor C, int& AAcross, int& AFirstRow, int& ALastRow) {
            int x0 = 1000, x1 = -1;
            AFirstRow = 1000;
            ALastRow = -1;
            for (int y = int(on.Top); y < int(on.Bottom); ++y)
                for (int x = int(on.Left); x < int(on.Right); ++x)
                    if (CountNear(*shot, TRectF(float(x), float(y), float(x + 1), float(y + 1)), C, 70)) {
                        x0 = std::min(x0, x);
                        x1 = std::max(x1, x);
                        AFirstRow = std::min(AFirstRow, y);
                        ALastRow = std::max(ALastRow, y);
                    }
            AAcross = x1 - x0 + 1;
        };
        int capAcross = 0, capFirst = 0, capLast = 0, valAcross = 0, valFirst = 0, valLast = 0;
        spans(claBlack, capAcross, capFirst, capLast);
        spans(claBlue, valAcross, valFirst, valLast);
        ASSERT_GE(capLast, 0) << "the caption shows";
        ASSERT_GE(valLast, 0) << "the value shows";
        EXPECT_LE(capAcross, int(thick)) << "the caption's letters fit across the fader";
        EXPECT_LE(valAcross, int(thick));
        if (!reduced) {
            EXPECT_LE(capAcross, int(thick / 2)) << "at most half the thickness";
            EXPECT_GT(capLast - capFirst, 40) << "the whole rack caption along the fader";
        }
        EXPECT_TRUE(capLast < valFirst || valLast < capFirst) << "the caption and the value apart along it";
    }
}

// A strip shows its video lines only while video is on and it carries a
// video device, as it shows its MIDI meter only for a MIDI device: an audio
// rack's strips show none and a strip without items stays 70 high. Shown,
// the lines all fit in the strip, so that none runs under the patches below.
TEST_F(RackView, AStripShowsItsVideoLinesOnlyWhenItCarriesVideo) {
    auto* rack = new TuRack(Panel);
    rack->SetVisible(true);
    std::unique_ptr<TuRackStripHost> host = MakeRackHost(*rack);
    auto* strip = new TuRackInOutPanel(Panel, host.get(), 4, 4, 114, 70, tisInput);
    strip->SetVisible(true);
    TuPatch camera(nullptr, ptVideoInDevice);
    camera.SetCaption("camera");
    const TLongBool saved = VideoPolicy.VideoActive;
    struct TCase {
        bool VideoOn, Carries, Shown;
    };
    for (const TCase c : {TCase{false, false, false}, TCase{true, false, false}, TCase{false, true, false},
                          TCase{true, true, true}}) {
        SCOPED_TRACE(std::string(c.VideoOn ? "video on" : "video off") + (c.Carries ? ", a camera" : ", no item"));
        VideoPolicy.VideoActive = c.VideoOn ? LongBoolTrue : LongBoolFalse;
        if (c.Carries && strip->IsEmpty()) {
            ASSERT_NE(strip->AddDeviceFrom(&camera, true), nullptr);
        }
        strip->ReorderChilds();
        if (!c.Carries) {
            EXPECT_EQ(strip->GetHeight(), 70);
        }
        for (TuFader* v : strip->VideoVumeter) {
            ASSERT_NE(v, nullptr);
            EXPECT_EQ(v->GetVisible(), c.Shown);
            if (c.Shown) {
                EXPECT_LE(v->GetTop() + v->GetHeight(), strip->GetHeight());
            }
        }
    }
    VideoPolicy.VideoActive = saved;
    strip->ClearDevices(); // before the camera goes
}

} // namespace
} // namespace tarvo::testing
