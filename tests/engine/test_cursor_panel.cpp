// The cursor panel: positions and pixels, the displayed range and its
// reports, the play cursor, saved keys, and the mouse: asking for a play
// position, scrolling by dragging, zooming by the wheel around the mouse, and
// the offscreen picture of a zoomed and scrolled panel.
#include <gtest/gtest.h>

#include "core/ini/uMemIniFile.h"
#include "tests/engine/PanelTestSupport.h"

namespace tarvo::testing {
namespace {

using uitest::At;

class CursorPanel : public PanelTest {};

TEST_F(CursorPanel, PositionsPixelsRangeAndCursor) {
    auto* p = Show<TuCursorPanel>();
    EXPECT_EQ(p->FBorderWidth, 2.0f);
    p->setDisplayStartPos(0.25f);
    p->setDisplayEndPos(0.75f);
    EXPECT_FLOAT_EQ(p->PosPCtoX(0.25f), 2);
    EXPECT_FLOAT_EQ(p->PosPCtoX(0.5f), 102);
    EXPECT_FLOAT_EQ(p->XtoPosPC(p->PosPCtoX(0.6f)), 0.6f);
    EXPECT_FLOAT_EQ(p->XtoPosPC(-98), 0); // not clamped

    // A start at or past the end is refused, but the module still hears of it.
    p->setDisplayEndPos(0.5f);
    Serve();
    const int before = Player->Changes();
    p->setDisplayStartPos(0.8f);
    EXPECT_EQ(p->DisplayStartPos, 0.25f);
    Serve();
    EXPECT_EQ(Player->Changes(), before + 1);
    p->setDisplayEndPos(0.1f);
    EXPECT_EQ(p->DisplayEndPos, 0.5f);
    p->setDisplayStartPos(-3); // clamped to the axis
    EXPECT_EQ(p->DisplayStartPos, 0.0f);

    p->ApplyZoom(2.6f); // (2.6 - 0.2) / 4.8 of the axis from the start
    EXPECT_FLOAT_EQ(p->DisplayEndPos, 0.5f);
    p->ApplyZoom(0.2f); // at least 1 %
    EXPECT_FLOAT_EQ(p->DisplayEndPos, 0.01f);

    struct {
        float Set, Expected;
    } cursor[] = {{-5, 0}, {0.3f, 0.3f}, {7, 1}, {-1, -1}};
    for (const auto& c : cursor) {
        p->setCursorPos(c.Set);
        EXPECT_EQ(p->CursorPos(), c.Expected) << c.Set;
    }
}

TEST_F(CursorPanel, SavedRangeAndItsDefaults) {
    auto* p = Show<TuCursorPanel>();
    p->DisplayStartPos = 0.2f;
    p->DisplayEndPos = 0.4f;
    TuMemIniFile ini("");
    p->SaveData(ini, "P1");
    EXPECT_FLOAT_EQ(ini.ReadFloat("P1", "DST", -1), 0.2f);
    EXPECT_FLOAT_EQ(ini.ReadFloat("P1", "DEND", -1), 0.4f);
    auto* q = Show<TuCursorPanel>();
    Serve();
    const int before = Player->Changes();
    q->LoadData(ini, "P1");
    EXPECT_FLOAT_EQ(q->DisplayStartPos, 0.2f);
    EXPECT_FLOAT_EQ(q->DisplayEndPos, 0.4f);
    Serve();
    EXPECT_EQ(Player->Changes(), before + 1);
    // Saved without the keys: the whole axis.
    q->LoadData(ini, "NONE");
    EXPECT_EQ(q->DisplayStartPos, 0.0f);
    EXPECT_EQ(q->DisplayEndPos, 1.0f);
}

TEST_F(CursorPanel, AClickAsksForAPlayPositionUnlessItMovedOrHitTheTopBand) {
    auto* p = Show<TuCursorPanel>();
    p->setDisplayStartPos(0.5f); // a click at x maps into 0.5..1
    Click({20 + 52, 70});
    ASSERT_EQ(Player->Requests.size(), 1u);
    EXPECT_FLOAT_EQ(Player->Requests[0], 0.625f);
    // The cursor already there: no request.
    p->setCursorPos(0.625f);
    Click({20 + 52, 70});
    EXPECT_EQ(Player->Requests.size(), 1u);
    // Moved more than 10 pixels, or released in the caption and top bar band.
    Drag({20 + 52, 70}, {{20 + 70, 70}});
    Click({20 + 52, 20 + 2 + 10 + 1});
    EXPECT_EQ(Player->Requests.size(), 1u);
    // Not edit-enabled, or unlocked for editing: the panel is left alone.
    p->SetEditEnabled(false);
    Click({20 + 100, 70});
    p->SetEditEnabled(true);
    p->FLocked = 0;
    Click({20 + 100, 70});
    EXPECT_EQ(Player->Requests.size(), 1u);
}

TEST_F(CursorPanel, DraggingScrollsTheRangeWithTheTopBarOn) {
    auto* p = Show<TuCursorPanel>();
    p->setDisplayEndPos(0.5f);
    // Without the top bar a drag never scrolls.
    Drag({20 + 150, 80}, {{20 + 100, 80}});
    EXPECT_EQ(p->DisplayStartPos, 0.0f);
    p->ShowTopBar = LongBoolTrue;
    // 50 pixels to the left over a 200-pixel half axis: a quarter of a half.
    Drag({20 + 150, 80}, {{20 + 125, 80}, {20 + 100, 80}});
    EXPECT_FLOAT_EQ(p->DisplayStartPos, 0.125f);
    EXPECT_FLOAT_EQ(p->DisplayEndPos, 0.625f);
    EXPECT_TRUE(Player->Requests.empty());
    // Dragged past the end of the axis: the range stops there, keeping its width.
    Drag({20 + 200, 80}, {{20 + 2, 80}});
    EXPECT_FLOAT_EQ(p->DisplayEndPos, 1);
    EXPECT_FLOAT_EQ(p->DisplayStartPos, 0.5f);
    // Ctrl-click shows the whole axis again.
    Click({20 + 100, 80}, ssCtrl);
    EXPECT_EQ(p->DisplayStartPos, 0.0f);
    EXPECT_EQ(p->DisplayEndPos, 1.0f);
}

TEST_F(CursorPanel, TheWheelZoomsAroundTheMouse) {
    auto* p = Show<TuCursorPanel>();
    struct Case {
        float X; // in the panel
        float Start, End;
    } cases[] = {
        {20, 0, 0.9f},       // left fifth: the start stays
        {190, 0.1f, 1},      // right fifth: the end stays
        {102, 0.05f, 0.95f}, // the middle shares it
    };
    for (const Case& c : cases) {
        p->setDisplayStartPos(0);
        p->setDisplayEndPos(1);
        Click({20 + c.X, 80}, ssCtrl); // the last clicked panel takes the wheel
        UiSynth::MouseMove(F(), {20 + c.X, 80});
        UiSynth::Wheel(F(), {20 + c.X, 80}, 120);
        Serve();
        EXPECT_NEAR(p->DisplayStartPos, c.Start, 1e-3) << c.X;
        EXPECT_NEAR(p->DisplayEndPos, c.End, 1e-3) << c.X;
    }
    // Out again by a tenth of the range shown; with Shift in by a hundredth.
    p->setDisplayStartPos(0.25f);
    p->setDisplayEndPos(0.75f);
    UiSynth::Wheel(F(), {20 + 102, 80}, -120);
    Serve();
    EXPECT_NEAR(p->DisplayStartPos, 0.225f, 1e-4);
    EXPECT_NEAR(p->DisplayEndPos, 0.775f, 1e-4);
    TarvoSettings.ShiftPressed = true;
    UiSynth::Wheel(F(), {20 + 102, 80}, 120);
    Serve();
    EXPECT_NEAR(p->DisplayEndPos - p->DisplayStartPos, 0.55f * 0.99f, 1e-4);
}

TEST_F(CursorPanel, PaintsGridAndCursorInTheZoomedAndScrolledRange) {
    auto* p = Show<TuCursorPanel>();
    p->ShowTopBar = LongBoolTrue;
    p->ShowGrid = p->FullSizeGrid = LongBoolTrue;
    p->GridColor = claBlack;
    p->CursorColor = 0xFFFF0000;
    p->setDisplayEndPos(0.5f);
    Drag({20 + 150, 80}, {{20 + 100, 80}}); // scrolled to 0.125 .. 0.625
    p->setCursorPos(0.4f);
    ASSERT_FLOAT_EQ(p->DisplayStartPos, 0.125f);
    auto shot = Shot();
    const int y = 20 + 60;
    // One-pixel lines on whole coordinates ink the columns on both sides.
    auto inked = [&](int X) { return At(*shot, X, y).R < 160 || At(*shot, X - 1, y).R < 160; };
    auto red = [&](int X) {
        const auto c = At(*shot, X, y);
        return c.R > 200 && c.G < 80 && c.B < 80;
    };
    EXPECT_TRUE(inked(20 + 52));   // grid line at 0.25
    EXPECT_TRUE(inked(20 + 152));  // grid line at 0.5
    EXPECT_FALSE(inked(20 + 102)); // 0.375 is no division
    EXPECT_FALSE(inked(20 + 27));  // nor 0.1875
    // The cursor at 0.4: x = 2 + 0.275 * 400 = 112, two pixels wide.
    EXPECT_TRUE(red(20 + 111));
    EXPECT_TRUE(red(20 + 112));
    EXPECT_FALSE(red(20 + 115));
    EXPECT_FALSE(red(20 + 108));
    // Zoomed out to the whole axis, the same grid line falls at 0.5 of the width.
    Click({20 + 100, 80}, ssCtrl);
    p->setCursorPos(-1);
    shot = Shot();
    EXPECT_TRUE(inked(20 + 102));
    EXPECT_FALSE(inked(20 + 77));
    EXPECT_FALSE(red(20 + 112)); // no cursor
}

} // namespace
} // namespace tarvo::testing
