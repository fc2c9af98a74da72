// Waveform outlines and MIDI notes as the curve and wave panels draw them:
// rows per channel, the peaks of sample arrays, the cached path and its stamp,
// painted offscreen and checked by pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "../ui/UiTestSupport.h"
#include "engine/modules/uWaveFormDraw.h"
#include "platform/ui/uUiCanvas.h"

namespace tarvo::testing {
namespace {

using uitest::At;

constexpr float W = 200, H = 100;

// The curve panels' layout on a W x H bitmap with a 2-pixel border.
TWaveFormLayout Layout() {
    TWaveFormLayout l;
    l.Width = W;
    l.Left = 2;
    l.DrawableWidth = W - 4;
    l.RowY = [](int32_t c, int32_t n, float y) { return WaveRowY(H, H - 4, c, n, y); };
    return l;
}

bool Inked(const TUiBitmap& b, int x, int y) {
    return At(b, x, y).R < 128;
}

struct Paint {
    Paint() : bmp(int(W), int(H)) { uitest::EnsureApp(); }
    // Paints the list in black on white and returns the picture.
    TUiBitmap& Wave(const TuListWave& L, int32_t Channels) {
        bmp.Clear(claWhite);
        TCanvas& c = bmp.Canvas();
        c.BeginScene();
        doDrawWaveForm(c, path, last, 1, claBlack, L, Channels, Layout(), 1);
        c.EndScene();
        return bmp;
    }
    TUiBitmap bmp;
    TPathData path;
    int32_t last = -1;
};

TEST(WaveForm, ChannelsLieInRowsFromTheTopAndSpreadOverTheWidth) {
    TuListWave l;
    for (int k = 0; k < 100; ++k) {
        AddWavePoint(l, -1, 1);  // channel 0 at the top of its row
        AddWavePoint(l, -1, -1); // channel 1 at the bottom of its row
    }
    Paint p;
    TUiBitmap& b = p.Wave(l, 2);
    // Rows of 48 pixels: the first row's top at 100 - 96 = 4, the second's bottom at 100.
    const auto& ops = p.path.Ops();
    ASSERT_EQ(ops.size(), 200u);
    EXPECT_EQ(ops[0].Kind, 'M');
    EXPECT_EQ(ops[0].P1, TPointF(2, 4));
    EXPECT_EQ(ops[99].P1, TPointF(std::nearbyint(2 + 196 * 0.99f), 4));
    EXPECT_EQ(ops[100].Kind, 'M');
    EXPECT_EQ(ops[100].P1, TPointF(2, 100));
    for (int x : {10, 100, 190}) {
        EXPECT_TRUE(Inked(b, x, 4) || Inked(b, x, 3)) << x;
        EXPECT_FALSE(Inked(b, x, 50)) << x; // nothing between the rows
    }
    // Pixel x given by the module is kept; extra trailing entries are not drawn.
    TuListWave own;
    AddWavePoint(own, 50, 0);
    AddWavePoint(own, 150, 0);
    AddWavePoint(own, -1, 1);
    p.Wave(own, 2);
    ASSERT_EQ(p.path.Ops().size(), 2u);
    EXPECT_EQ(p.path.Ops()[0].P1.X, 50);
    EXPECT_EQ(p.path.Ops()[1].P1.X, 150);
}

TEST(WaveForm, PeaksOfSampleArraysOutlineEveryChannel) {
    // A quiet left channel with one spike, a loud square right channel.
    const int64_t frames = 1000;
    std::vector<float> left(frames, 0.1f), right(frames);
    left[505] = 0.9f;
    for (int64_t i = 0; i < frames; ++i)
        right[size_t(i)] = (i / 50) % 2 ? -0.8f : 0.8f;
    const float* ch[] = {left.data(), right.data()};
    TuListWave l;
    FillWavePeaks(l, ch, 2, frames, 100);
    ASSERT_EQ(l.Count(), 400);
    // Column 50 holds frames 500..509: the spike is its maximum.
    EXPECT_EQ(l[2 * (2 * 50) + 0].Y, 0.9f);
    EXPECT_EQ(l[2 * (2 * 50 + 1) + 0].Y, 0.1f);
    EXPECT_EQ(l[2 * (2 * 50) + 1].Y, 0.8f);
    Paint p;
    TUiBitmap& b = p.Wave(l, 2);
    // The spike reaches near the top of the upper row; the quiet part does not.
    const int spikeX = int(std::nearbyint(2 + 196 * 100.0f / 200));
    const int spikeY = int(std::nearbyint(WaveRowY(H, H - 4, 1, 2, 0.9f)));
    EXPECT_TRUE(Inked(b, spikeX, spikeY + 1));
    EXPECT_FALSE(Inked(b, 20, spikeY + 1));
    // The square wave fills its row between its two levels.
    const float top = WaveRowY(H, H - 4, 2, 2, 0.8f), bottom = WaveRowY(H, H - 4, 2, 2, -0.8f);
    EXPECT_TRUE(Inked(b, 30, int(std::nearbyint(top))));
    EXPECT_TRUE(Inked(b, 30, int(std::nearbyint(bottom)) - 1));
    // More columns than frames: every column shows a frame, nothing is read past the end.
    FillWavePeaks(l, ch, 2, 3, 10);
    EXPECT_EQ(l.Count(), 40);
    FillWavePeaks(l, ch, 2, 0, 10);
    EXPECT_EQ(l.Count(), 0);
}

TEST(WaveForm, PathIsRebuiltOnlyWhenTheStampChanges) {
    TuListWave l;
    AddWavePoint(l, -1, 0.5f);
    AddWavePoint(l, -1, 0.5f);
    Paint p;
    p.Wave(l, 1);
    EXPECT_EQ(p.last, l.hash);
    // Two more points of one value leave the stamp: the cached two-point path stays.
    AddWavePoint(l, -1, 0.25f);
    AddWavePoint(l, -1, 0.25f);
    p.Wave(l, 1);
    EXPECT_EQ(p.path.Ops().size(), 2u);
    // Cleared, painted empty (the old path stays) and refilled with silence,
    // whose points leave the stamp of an empty list: rebuilt all the same.
    ClearWavePoints(l);
    EXPECT_EQ(l.hash, WaveListEmptyHash);
    p.last = -1; // what clearing the panel's points does
    p.Wave(l, 1);
    EXPECT_EQ(p.path.Ops().size(), 2u);
    for (int i = 0; i < 3; ++i)
        AddWavePoint(l, -1, 0);
    EXPECT_EQ(l.hash, WaveListEmptyHash);
    p.Wave(l, 1);
    EXPECT_EQ(p.path.Ops().size(), 3u);
}

TEST(WaveForm, MIDINotesAreBarsInTheRowsOfTheirNotes) {
    auto ev = [](float beat, float dur, uint8_t msg, uint8_t note) {
        TEventTokenDS e;
        e.beat = beat;
        e.duration = dur;
        e.midi.Msg = msg;
        e.midi.Data1 = note;
        return e;
    };
    uitest::EnsureApp();
    TUiBitmap b{int(W), int(H)};
    TPathData path;
    const TMIDIEventsLayout layout{W, 10, 80};
    auto draw = [&](const std::vector<TEventTokenDS>& events, float start, float end) {
        b.Clear(claWhite);
        path.Clear();
        TCanvas& c = b.Canvas();
        c.BeginScene();
        drawMIDIEvents(c, path, 2, claBlack, events.data(), int32_t(events.size()), start, end, layout, 1);
        c.EndScene();
    };
    draw({ev(0, 1, 0x80, 60)}, 0, 4); // a note off alone
    EXPECT_TRUE(path.IsEmpty());
    draw({ev(1, 1, 0x90, 60)}, 0, 4);
    EXPECT_FALSE(path.IsEmpty());
    // Range 56..64 over 80 pixels: note 60 four rows of 10 below the top.
    ASSERT_EQ(path.Ops().size(), 2u);
    EXPECT_EQ(path.Ops()[0].P1, TPointF(50, 50));
    EXPECT_EQ(path.Ops()[1].P1, TPointF(100, 50));
    EXPECT_TRUE(Inked(b, 75, 50));
    EXPECT_FALSE(Inked(b, 40, 50));
    EXPECT_FALSE(Inked(b, 110, 50));
    // A note of no length lasts 0.1 beat; a note outside the window is left out;
    // an empty window draws nothing.
    draw({ev(2, 0, 0x90, 60), ev(9, 1, 0x90, 100)}, 0, 4);
    ASSERT_EQ(path.Ops().size(), 2u);
    EXPECT_EQ(path.Ops()[1].P1.X, 105);
    draw({ev(1, 1, 0x90, 60)}, 4, 4);
    EXPECT_TRUE(path.IsEmpty());
}

} // namespace
} // namespace tarvo::testing
