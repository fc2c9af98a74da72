// A rack and its output strip drawn offscreen: the rack in its header colour,
// the strip's master fader with the meters as bars behind its cursor, its
// mute, solo and on/off switch laid out beside it; a strip's height holding
// the video lines it shows.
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

class RackView : public VisualTest {};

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
    std::unique_ptr<TuRackStripHost> host = MakeRackHost(*rack);
    auto* strip = new TuRackInOutPanel(Panel, host.get(), 140, 4, 114, 250, tisOutput);
    strip->SetBackColor(claWhite);
    strip->SetVisible(true);
    TuPatch device(nullptr, ptAudioOutDevice);
    device.SetCaption("speakers");
    ASSERT_NE(strip->AddDeviceFrom(&device, true, false, false), nullptr);
    strip->ReorderChilds();
    strip->SetNbVuMeter(2, 2); // two channels, as a patch with a stereo output gives
    TuRackGainFader* g = strip->MasterGain();
    ASSERT_TRUE(g->GetVisible());
    EXPECT_EQ(g->ANumVisibleVumeters, 2);
    EXPECT_EQ(g->GetCaption(), "stage");
    for (TuVuMeter* m : strip->VuMeters) {
        m->FaderColor = Meter;
        m->peak = 0.5f;
        m->FFaderPosition = 0.8f;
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

// A strip without items is 70 high; with the video lines shown it holds them
// all, so that none runs under the patches below it.
TEST_F(RackView, AStripWithoutItemsHoldsTheVideoLinesItShows) {
    auto* rack = new TuRack(Panel);
    rack->SetVisible(true);
    std::unique_ptr<TuRackStripHost> host = MakeRackHost(*rack);
    auto* strip = new TuRackInOutPanel(Panel, host.get(), 4, 4, 114, 70, tisInput);
    strip->SetVisible(true);
    const TLongBool saved = VideoPolicy.VideoActive;
    for (const bool video : {false, true}) {
        SCOPED_TRACE(video);
        VideoPolicy.VideoActive = video ? LongBoolTrue : LongBoolFalse;
        strip->ReorderChilds();
        if (!video) EXPECT_EQ(strip->GetHeight(), 70);
        for (TuFader* v : strip->VideoVumeter) {
            ASSERT_NE(v, nullptr);
            EXPECT_EQ(v->GetVisible(), video);
            if (video) EXPECT_LE(v->GetTop() + v->GetHeight(), strip->GetHeight());
        }
    }
    VideoPolicy.VideoActive = saved;
}

} // namespace
} // namespace tarvo::testing
