// The wave panel: the loop section and its drags, markers (their order, the
// marker of a play position, editing by double clicks and drags), saved keys,
// the reports and requests to the module, and the offscreen picture of a
// waveform over two channels with markers, loop section and curves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/ini/uMemIniFile.h"
#include "engine/modules/uWavePanel.h"
#include "platform/ui/uUiMemo.h"
#include "tests/engine/PanelTestSupport.h"

namespace tarvo::testing {
namespace {

using uitest::At;

// A sample player with a file list.
class TpgTestSampler : public TpgTestPlayer, public TuWaveFilesOwner {
  public:
    using TpgTestPlayer::TpgTestPlayer;
    void EditWaveFile() override { ++Edits; }
    void StretchWaveFile() override { ++Stretches; }
    TuControlBase* FilesListDisplay() override { return nullptr; }
    int Edits = 0, Stretches = 0;
    std::vector<intptr_t> OwnIds() const {
        std::vector<intptr_t> ids;
        for (const TReceived& r : Own)
            ids.push_back(r.WParam);
        return ids;
    }
};

class WavePanel : public PanelTest {
  protected:
    // A wave panel of the player, its top bar 10 pixels high below the caption.
    TuWavePanel* Wave() {
        auto* p = Show<TuWavePanel>();
        p->SetQuickColor(0xFF2060A0);
        return p;
    }
    TuWavePanelVisual& Visual(TuWavePanel* p) {
        return *dynamic_cast<TuWavePanelVisual*>(p->ControlVisual());
    }
    // The window point of panel point (x, y) for a panel shown at (20, 20).
    static TPointF In(float x, float y) { return {20 + x, 20 + y}; }
};

TEST_F(WavePanel, LoopSectionKeepsItsOrderAndTellsTheModule) {
    TuWavePanel* p = Wave();
    EXPECT_EQ(p->Curves.size(), 5u);
    p->setEndPos(0.5f, false);
    p->setStartPos(0.2f, false);
    Serve();
    const int before = Player->Changes();
    p->setStartPos(0.9f, false); // past the end
    p->setStartPos(0.5f, false); // not below the end
    p->setEndPos(0.1f, false);   // below the start
    p->setStartPos(0.2f, false); // unchanged
    EXPECT_EQ(p->StartPos, 0.2f);
    EXPECT_EQ(p->EndPos, 0.5f);
    Serve();
    EXPECT_EQ(Player->Changes(), before); // refused changes are not reported
    // Automation playback sets both ends.
    p->SetRecordedValue(0.3f, 0.9f, 0);
    EXPECT_EQ(p->StartPos, 0.3f);
    EXPECT_EQ(p->EndPos, 0.9f);
}

TEST_F(WavePanel, LoopDragsMoveTheSectionWholeAndTheHandlesAlone) {
    TuWavePanel* p = Wave();
    p->setStartPos(0.25f, false);
    p->setEndPos(0.5f, false);
    Shot();
    TuWavePanelVisual& v = Visual(p);
    const float barY = (v.TopBarRect.Top + v.TopBarRect.Bottom) / 2;
    // Dragging inside the section 40 pixels left: 0.2 of the axis, but only
    // 0.25 room: the section stops moving rather than shrinking.
    const float mid = p->PosPCtoX(0.4f);
    Drag(In(mid, barY), {In(mid - 20, barY), In(mid - 100, barY)});
    EXPECT_NEAR(p->StartPos, 0.15f, 1e-4);
    EXPECT_NEAR(p->EndPos - p->StartPos, 0.25f, 1e-4);
    // The right handle moves the end alone, never below the start.
    Shot();
    const TRectF r = v.SelectorPosRightRect;
    const TPointF grab = In((r.Left + r.Right) / 2, barY);
    Drag(grab, {In(p->PosPCtoX(0.8f), barY)});
    EXPECT_NEAR(p->EndPos, 0.8f, 0.01);
    EXPECT_NEAR(p->StartPos, 0.15f, 1e-4);
    Shot();
    const TRectF r2 = v.SelectorPosRightRect;
    Drag(In((r2.Left + r2.Right) / 2, barY), {In(p->PosPCtoX(0.05f), barY)});
    EXPECT_NEAR(p->EndPos, 0.8f, 0.01);
}

TEST_F(WavePanel, MarkerOfAPlayPosition) {
    TuWavePanel* p = Wave();
    for (float pos : {0.2f, 0.5f, 0.8f})
        p->InsertNewMarker(pos);
    struct {
        float pos;
        int32_t shown, hidden;
    } cases[] = {{0.1f, -1, 2}, {0.5f, 1, 2}, {0.9f, 2, 2}};
    for (const auto& c : cases) {
        p->ShowMarkers = LongBoolTrue;
        EXPECT_EQ(p->GetCurrentMarkerNum(c.pos), c.shown) << c.pos;
        p->ShowMarkers = 0;
        EXPECT_EQ(p->GetCurrentMarkerNum(c.pos), c.hidden) << c.pos;
    }
    // An index outside the list changes nothing, but the module still hears of it.
    Serve();
    const int before = Player->Changes();
    p->SetMarkerPos(5, 0.3f);
    EXPECT_EQ(p->MarkerCount(), 3);
    Serve();
    EXPECT_EQ(Player->Changes(), before + 1);
}

TEST_F(WavePanel, MarkersAreAddedRemovedAndDraggedInTheMarkerBar) {
    TuWavePanel* p = Wave();
    p->ShowMarkers = LongBoolTrue;
    Shot();
    TuWavePanelVisual& v = Visual(p);
    const float y = (v.BottomBarRect.Top + v.BottomBarRect.Bottom) / 2;
    const float x = p->PosPCtoX(0.5f);
    auto dblClick = [&](float atX) {
        UiSynth::MouseMove(F(), In(atX, y));
        UiSynth::DoubleClick(F(), TMouseButton::mbLeft, In(atX, y));
        Serve();
    };
    dblClick(x);
    ASSERT_EQ(p->MarkerCount(), 1);
    EXPECT_NEAR(p->MarkersList[0].pos, 0.5f, 0.01);
    dblClick(x + 2); // on the marker: removed
    EXPECT_EQ(p->MarkerCount(), 0);

    // Alt-click on a marker opens the editor on its caption; Return renames it.
    p->MarkersList = {{0.5f, "verse"}};
    Shot();
    Click(In(x, y), ssAlt);
    TMemo* ed = TuControlBaseVisual::LocalEditor();
    ASSERT_NE(ed, nullptr);
    ASSERT_TRUE(ed->Visible());
    EXPECT_EQ(ed->SelectedText(), "verse");
    ed->SetText("chorus");
    UiSynth::MemoKey(*ed, vkReturn, 0);
    Serve();
    EXPECT_EQ(p->MarkersList[0].caption, "chorus");
    EXPECT_EQ(p->MarkerCount(), 1);

    // Dragged past its neighbour, a marker is put back in order on release,
    // unless markers stay where they are put.
    for (bool autoSort : {true, false}) {
        p->MarkersList = {{0.2f, "a"}, {0.6f, "b"}};
        p->AutoSortMarkers = autoSort ? LongBoolTrue : 0;
        Shot();
        Drag(In(p->PosPCtoX(0.2f), y), {In(p->PosPCtoX(0.5f), y), In(p->PosPCtoX(0.9f), y)});
        ASSERT_EQ(p->MarkerCount(), 2);
        EXPECT_EQ(p->MarkersList[autoSort ? 1 : 0].caption, "a") << autoSort;
        EXPECT_NEAR(p->MarkersList[autoSort ? 1 : 0].pos, 0.9f, 0.01) << autoSort;
    }
}

TEST_F(WavePanel, SavedKeysOfLoopAndMarkers) {
    TuWavePanel* p = Wave();
    p->setStartPos(0.125f, false);
    p->setEndPos(0.75f, false);
    p->InsertNewMarker(0.6f);
    p->InsertNewMarker(0.3f);
    p->MarkersList[0].caption = "chorus";
    TuMemIniFile ini("");
    p->SaveData(ini, "W1");
    EXPECT_EQ(ini.ReadInteger("W1", "MKRCOUNT", -1), 2);
    EXPECT_EQ(ini.ReadString("W1", "MKRCAP-0", "?"), "chorus");
    EXPECT_EQ(ini.ReadString("W1", "MKRCAP-1", "?"), "");
    EXPECT_FLOAT_EQ(ini.ReadData("W1", "MKRPOS-1", -1), 0.3f);

    TuWavePanel* q = Wave();
    q->LoadData(ini, "W1");
    EXPECT_EQ(q->StartPos, 0.125f);
    EXPECT_EQ(q->EndPos, 0.75f);
    ASSERT_EQ(q->MarkerCount(), 2); // sorted on loading
    EXPECT_EQ(q->MarkersList[0].pos, 0.3f);
    EXPECT_EQ(q->MarkersList[1].caption, "chorus");

    // Without keys: the whole sound, no marker; a count the file does not back is not trusted.
    TuMemIniFile other("");
    other.WriteInteger("W2", "MKRCOUNT", 2000000000);
    other.WriteData("W2", "MKRPOS-0", 0.5f);
    q->LoadData(other, "W2");
    EXPECT_EQ(q->StartPos, 0.0f);
    EXPECT_EQ(q->EndPos, 1.0f);
    EXPECT_EQ(q->MarkerCount(), 1);
}

TEST_F(WavePanel, ToolBarAndFileCommandsReachTheModule) {
    auto* sampler = NewModule<TpgTestSampler>(Patch, 10, 60, -1, -1, false);
    TuWavePanel* p = Wave();
    p->FModuleParent = sampler;
    p->CallBack(p, MsgControl, idToolBarPrevious, 0);
    p->CallBack(p, MsgControl, idToolBarNext, 0);
    p->CallBack(p, MsgControl, idToolBarList, 0);
    p->CallBack(p, MsgControl, idWaveEditFile, 0);
    p->CallBack(p, MsgControl, idWaveStretchFile, 0);
    p->CallBack(p, MsgControl, idWaveEditFile, 1); // not a press
    p->RequestFill();
    Serve();
    EXPECT_EQ(sampler->OwnIds(), (std::vector<intptr_t>{24, 23, 9966255}));
    EXPECT_EQ(sampler->Edits, 1);
    EXPECT_EQ(sampler->Stretches, 1);
    bool refill = false;
    for (const TReceived& r : sampler->Basic)
        refill |= r.WParam == idWavePanelRefill;
    EXPECT_TRUE(refill);
}

TEST_F(WavePanel, PaintsWaveformLoopMarkersAndCurves) {
    TuWavePanel* p = Wave();
    p->nbChannels = 2;
    p->ShowMarkers = LongBoolTrue;
    p->WaveColor = 0xFF00C000;
    p->MarkerColor = 0xFFFF0000;
    p->TopBarColor = 0xFF0000FF;
    p->SelectorColor = 0xFFFFFF00;
    p->MarkerRandomColor = 0;
    p->ShowMarkerCaption = 0;
    // Left channel a slow ramp, right channel silent.
    const int64_t frames = 2000;
    std::vector<float> left(frames), right(frames, 0);
    for (int64_t i = 0; i < frames; ++i)
        left[size_t(i)] = float(i) / float(frames) * 2 - 1;
    const float* ch[] = {left.data(), right.data()};
    FillWavePeaks(p->WaveFormPoints, ch, 2, frames, 200);
    p->setStartPos(0.25f, false);
    p->setEndPos(0.75f, false);
    p->InsertNewMarker(0.5f);
    p->ShowCurve(0); // the volume curve, 0 dB over its exp scale from -80 to 12
    p->Curve(0).LineColor = 0xFF8000FF;
    p->Curve(0).PointsColor = 0xFF8000FF;
    auto shot = Shot();
    if (const char* dir = std::getenv("TARVO_TEST_SHOTS"))
        shot->SaveToFile(std::string(dir) + "/wave_panel.png");
    TuWavePanelVisual& v = Visual(p);
    auto px = [&](float x, float y) {
        return At(*shot, 20 + int(std::nearbyint(x)), 20 + int(std::nearbyint(y)));
    };
    auto isColor = [](uitest::Rgba c, int r, int g, int b) {
        return std::abs(c.R - r) < 40 && std::abs(c.G - g) < 40 && std::abs(c.B - b) < 40;
    };
    const float rowsTop = v.TopBarRect.Bottom, rowsBottom = v.BottomBarRect.Top,
                h = (rowsBottom - rowsTop) / 2;
    // The top bar, shaded outside the loop (half black over blue), clear inside.
    const float barY = (v.TopBarRect.Top + v.TopBarRect.Bottom) / 2;
    EXPECT_TRUE(isColor(px(p->PosPCtoX(0.5f) + 30, barY), 0, 0, 255));
    EXPECT_TRUE(isColor(px(p->PosPCtoX(0.1f), barY), 0, 0, 128));
    // The loop handles.
    EXPECT_TRUE(isColor(px(v.SelectorPosLeftRect.Left + 1, barY), 255, 255, 0));
    // The ramp climbs across the upper row: low on the left, high on the right,
    // inside the loop (unshaded) at 0.6 of the way.
    const float x6 = p->PosPCtoX(0.6f);
    const float y6 = rowsTop + h - h * 0.6f; // (0.2 + 1) / 2 of the row from its bottom
    auto greenish = [](uitest::Rgba c) { return c.G > c.R + 40; };
    bool inked = false;
    for (int dy = -2; dy <= 2; ++dy)
        inked |= greenish(px(x6, y6 + dy));
    EXPECT_TRUE(inked);
    EXPECT_FALSE(greenish(px(x6, rowsTop + 2)));
    // The silent channel is a flat line in the middle of the lower row (a
    // one-pixel line on a whole coordinate tints the rows on both sides).
    const float mid = rowsTop + h * 1.5f;
    EXPECT_TRUE(greenish(px(x6, mid)) || greenish(px(x6, mid - 1)));
    EXPECT_FALSE(greenish(px(x6, mid - 4)));
    // The marker: a red line from the top bar down to the marker bar.
    const float xm = p->PosPCtoX(0.5f);
    EXPECT_TRUE(isColor(px(xm, rowsTop + h / 2), 255, 0, 0));
    EXPECT_TRUE(isColor(px(xm, v.BottomBarRect.Top + 5), 255, 0, 0));
    // The curve runs across the wave area at the height of its value.
    const float cy = v.PosPCToY(2, 0, -80, 12);
    EXPECT_GT(cy, rowsTop);
    EXPECT_LT(cy, rowsBottom);
    bool curve = false;
    for (int dy = -1; dy <= 1; ++dy)
        curve |= px(p->PosPCtoX(0.4f), cy + dy).B > px(p->PosPCtoX(0.4f), cy + dy).G + 60;
    EXPECT_TRUE(curve);
}

} // namespace
} // namespace tarvo::testing
