// Geometry in pixels and fractions: placement by fractions in plain parents
// and panels, parent resizes, zoom, alignment, rotation and the thread-safe
// setters.
#include <gtest/gtest.h>

#include <thread>

#include "ControlTestSupport.h"

using namespace tarvo;
using namespace tarvo::testing;

namespace {

using GeometryTest = ControlTest;

struct TPlaceCase {
    const char* name;
    bool panel;   // parent is a panel with a 20-pixel caption strip
    bool bounded; // UpSideBounded
    float border, zoom, w;
    float L, T;          // fractions passed to SetLeftTopPcFast
    float left, top;     // pixels placed
    float leftpc, toppc; // fractions recomputed from the pixels
};

class PlaceTest : public GeometryTest, public ::testing::WithParamInterface<TPlaceCase> {};

TEST_P(PlaceTest, FractionsPlaceThroughPixels) {
    const TPlaceCase& tc = GetParam();
    std::unique_ptr<TuRecControl> parent(tc.panel ? new TuTestPanel(nullptr, 0, 0, 400, 200)
                                                  : new TuRecControl(nullptr, 0, 0, 400, 200));
    parent->SetBorderWidth(tc.border);
    parent->HeaderHeight = 20;
    auto* c = new TuRecControl(parent.get(), 0, 0, tc.w, 50);
    c->UpSideBounded = tc.bounded ? LongBoolTrue : 0;
    c->FZoomScale = tc.zoom;
    c->SetLeftTopPcFast(tc.L, tc.T, false, false);
    EXPECT_FLOAT_EQ(c->FLeft, tc.left);
    EXPECT_FLOAT_EQ(c->FTop, tc.top);
    EXPECT_FLOAT_EQ(c->FLeftpc, tc.leftpc);
    EXPECT_FLOAT_EQ(c->FToppc, tc.toppc);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlaceTest,
                         ::testing::Values(
                             // Border 2: the first position is (2, 2) ...
                             TPlaceCase{"plainOrigin", false, false, 2, 1, 100, 0, 0, 2, 2, 0, 0},
                             // ... and the last puts the bottom-right corner at (PW - 2, PH - 2).
                             TPlaceCase{"plainEnd", false, false, 2, 1, 100, 1, 1, 298, 148, 1, 1},
                             // Zoom 2 counts the shown size, 200 x 100.
                             TPlaceCase{"zoomed", false, false, 0, 2, 100, 0.5f, 0.5f, 100, 50, 0.5f, 0.5f},
                             // Wider than the parent: a negative free width, the same formula.
                             TPlaceCase{"wider", false, false, 0, 1, 500, 0.5f, 0, -50, 0, 0.5f, 0},
                             // Exactly as wide as the free width: no free space, fraction 1.
                             TPlaceCase{"exact", false, false, 0, 1, 400, 0.3f, 0, 0, 0, 1, 0},
                             // Bounded in a panel: the first top is the caption strip; the
                             // fraction read back counts caption and border differently.
                             TPlaceCase{"panelBounded", true, true, 2, 1, 100, 0, 0, 2, 20, 0,
                                        -2.0f / 126.0f},
                             TPlaceCase{"panelFree", true, false, 2, 1, 100, 0, 0, 2, 2, 0, -20.0f / 126.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GeometryTest, ParentResizeKeepsPixelsAndRecomputesFractions) {
    // A control recomputes its fractions, and those of what it owns, when it
    // has a parent itself: a top-level container is measured by nobody.
    TuRecControl top(nullptr, 0, 0, 1000, 1000);
    auto& parent = *new TuRecControl(&top, 0, 0, 400, 200);
    auto* c = new TuRecControl(&parent, 50, 25, 100, 50);
    auto* inner = new TuRecControl(c, 10, 10, 50, 25);
    EXPECT_FLOAT_EQ(c->FLeftpc, 50.0f / 300.0f);
    parent.SetWidth(300);
    EXPECT_FLOAT_EQ(c->FLeft, 50);
    EXPECT_FLOAT_EQ(c->FLeftpc, 0.25f);
    EXPECT_FLOAT_EQ(c->FWidthpc, 100.0f / 300.0f);
    c->SetWidth(150); // the control's own resize reaches what it owns
    EXPECT_FLOAT_EQ(inner->FWidthpc, 50.0f / 150.0f);
    // A minimised control leaves its children's fractions alone.
    c->FMinimized = LongBoolTrue;
    c->SetWidth(200);
    EXPECT_FLOAT_EQ(inner->FWidthpc, 50.0f / 150.0f);
}

TEST_F(GeometryTest, FractionSettersGoThroughPixels) {
    TuRecControl parent(nullptr, 0, 0, 400, 200);
    auto* c = new TuRecControl(&parent, 0, 0, 100, 50);
    c->SetWidthpc(0.5f);
    c->SetHeightpc(0.5f);
    EXPECT_FLOAT_EQ(c->FWidth, 200);
    EXPECT_FLOAT_EQ(c->FHeight, 100);
    c->SetLeftpc(0.5f);
    c->SetToppc(1);
    EXPECT_FLOAT_EQ(c->FLeft, 100);
    EXPECT_FLOAT_EQ(c->FTop, 100);
    c->SetCenterPosXYpc(0.5f, 0.5f);
    EXPECT_FLOAT_EQ(c->GetCenterPosX(), 200);
    EXPECT_FLOAT_EQ(c->GetCenterPosY(), 100);
    EXPECT_FLOAT_EQ(c->GetCenterPosXpc(), 0.5f);
    EXPECT_FLOAT_EQ(c->GetCenterPosYpc(), 0.5f);
    // Without a parent the fraction setters have nothing to measure against.
    TuRecControl lone(nullptr, 5, 5, 10, 10);
    lone.SetLeftpc(0.5f);
    EXPECT_FLOAT_EQ(lone.FLeft, 5);
    EXPECT_EQ(lone.GetCenterPosXpc(), 0);
}

TEST_F(GeometryTest, ZoomChangesTheShownSizeOfAShownControlOnly) {
    UseVisuals();
    TuRecControl parent(nullptr, 0, 0, 400, 200);
    auto* shown = new TuRecControl(&parent, 0, 0, 100, 50);
    auto* hidden = new TuRecControl(&parent, 0, 0, 100, 50);
    hidden->SetCanShow(false);
    parent.SetVisible(true);
    shown->SetZoomScale(2);
    hidden->SetZoomScale(2);
    EXPECT_FLOAT_EQ(shown->FWidthpc, 0.5f);
    EXPECT_FLOAT_EQ(shown->FHeightpc, 0.5f);
    EXPECT_FLOAT_EQ(FakeOf(*shown)->Scale, 2);
    EXPECT_FLOAT_EQ(hidden->FWidthpc, 0.25f); // until the next pixel change
    hidden->SetLeft(1);
    EXPECT_FLOAT_EQ(hidden->FWidthpc, 0.5f);
    EXPECT_FLOAT_EQ(shown->FZoomScaleS2, 1);
}

TEST_F(GeometryTest, ClientFillingControlsKeepFillingAtAnyZoom) {
    UseVisuals();
    TuTestForm form;
    auto* page = new TuRecControl(&form, 5, 5, 10, 10);
    page->AdjustClientSize = LongBoolTrue;
    page->SetVisible(true);
    EXPECT_FLOAT_EQ(page->FWidth, 640);
    EXPECT_FLOAT_EQ(page->FHeight, 480);
    EXPECT_FLOAT_EQ(page->FLeft, 0);

    TuRecControl parent(nullptr, 0, 0, 400, 200);
    auto* fill = new TuRecControl(&parent, 0, 0, 10, 10);
    fill->AdjustClientSize = LongBoolTrue;
    parent.SetVisible(true);
    fill->SetZoomScale(2);
    EXPECT_FLOAT_EQ(fill->FWidth, 200);
    EXPECT_FLOAT_EQ(fill->FHeight, 100);
}

TEST_F(GeometryTest, AlignmentGoesToTheVisualAndRecomputesFractions) {
    UseVisuals();
    TuRecControl parent(nullptr, 0, 0, 400, 200);
    auto* c = new TuRecControl(&parent, 0, 0, 100, 50);
    parent.SetVisible(true);
    c->FLeft = 150; // as a layout would leave it
    c->SetAlign(TAlignLayout::Right);
    EXPECT_EQ(FakeOf(*c)->Align, TAlignLayout::Right);
    EXPECT_EQ(c->GetAlign(), TAlignLayout::Right);
    EXPECT_FLOAT_EQ(c->FLeftpc, 0.5f);
}

TEST_F(GeometryTest, RotationAndVerticalOrientation) {
    UseVisuals();
    TuRecControl c(nullptr);
    c.SetVisible(true);
    c.SetRotationAngle(0.75f);
    EXPECT_TRUE(c.GetVertical());
    EXPECT_FLOAT_EQ(FakeOf(c)->Rot, 270);
    c.SetRotationAngle(0);
    EXPECT_TRUE(c.GetVertical()); // another angle does not clear it
    c.SetVertical(true);          // no change: the angle stays 0
    EXPECT_FLOAT_EQ(c.FRotationAngle, 0);
    c.SetVertical(false);
    EXPECT_FLOAT_EQ(c.FRotationAngle, 0);
    c.SetVertical(true);
    EXPECT_FLOAT_EQ(c.FRotationAngle, 0.75f);
    EXPECT_FLOAT_EQ(FakeOf(c)->Rot, 270);
    c.SetVertical(false);
    EXPECT_FLOAT_EQ(FakeOf(c)->Rot, 0);
}

TEST_F(GeometryTest, TopNeverGoesAboveZeroOrTheCaptionStrip) {
    TuTestPanel panel(nullptr, 0, 0, 400, 200);
    panel.HeaderHeight = 20;
    auto* c = new TuRecControl(&panel, 0, 0, 100, 50);
    c->SetLeftTopFast(5, -10, false, false);
    EXPECT_FLOAT_EQ(c->FTop, 0);
    c->UpSideBounded = LongBoolTrue;
    c->SetLeftTopFast(5, 3, false, false);
    EXPECT_FLOAT_EQ(c->FTop, 20);
    c->SetTopSlow(4);
    EXPECT_FLOAT_EQ(c->FTop, 20);
}

TEST_F(GeometryTest, WorkerThreadsMoveTheModelAndPostTheVisualUpdate) {
    UseVisuals();
    TuRecControl parent(nullptr, 0, 0, 400, 200);
    auto* c = new TuRecControl(&parent, 0, 0, 100, 50);
    parent.SetVisible(true);
    Drain(qtMain, 10);
    std::thread([&] {
        c->SetLeftTopFast(30, 40, false, true);
        c->SetRotationAngle(0.5f);
    }).join();
    EXPECT_FLOAT_EQ(c->FLeft, 30);
    EXPECT_FLOAT_EQ(c->FLeftpc, 0.1f); // fractions follow at once
    EXPECT_EQ(FakeOf(*c)->Pos, TPointF(0, 0));
    Drain(qtMain);
    EXPECT_EQ(FakeOf(*c)->Pos, TPointF(30, 40));
    EXPECT_FLOAT_EQ(FakeOf(*c)->Rot, 180);
    // The move was notified with code 8.
    bool moved = false;
    for (const TReceived& r : parent.Got())
        moved |= r.Sender == c && r.LParam == ncMoved;
    EXPECT_TRUE(moved);

    std::thread([&] { c->SetLeft(60); }).join();
    Drain(qtMain);
    EXPECT_EQ(FakeOf(*c)->Pos, TPointF(60, 40));
}

TEST_F(GeometryTest, SettingTheCurrentPositionDoesNothing) {
    UseVisuals();
    TuRecControl parent(nullptr, 0, 0, 400, 200);
    auto* c = new TuRecControl(&parent, 10, 10, 100, 50);
    parent.SetVisible(true);
    Drain(qtMain, 10);
    Drain(qtGraphic);
    const int moves = FakeOf(*c)->Moves;
    c->SetLeft(10);
    c->SetLeftTop(10, 10);
    EXPECT_EQ(FakeOf(*c)->Moves, moves);
    EXPECT_EQ(Pending(qtGraphic), 0);
    c->SetLeftTopPcFast(c->FLeftpc, c->FToppc, false, false);
    EXPECT_EQ(FakeOf(*c)->Moves, moves);
    c->SetLeftTopPcFast(c->FLeftpc, c->FToppc, false, true); // forced
    EXPECT_FLOAT_EQ(c->FLeft, 10);
}

TEST_F(GeometryTest, WorkingAreaConversions) {
    TuRecControl c(nullptr, 0, 0, 104, 64);
    c.SetBorderWidth(2);
    c.HeaderHeight = 10;
    // Working area 100 x 60 (inside the border), starting below the caption.
    EXPECT_EQ(c.PointPCToPix({0.5f, 0.5f}), TPointF(52, 42));
    EXPECT_EQ(c.PointPixToPC({52, 42}), TPointF(0.5f, 0.5f));
    EXPECT_EQ(c.RectPCToAbsolute({0, 0, 1, 1}), TRectF(2, 12, 102, 72));
    EXPECT_FLOAT_EQ(c.ValuePCToAbsolute(0.5f), 30);
    EXPECT_FLOAT_EQ(c.PointPCToPix3D({0, 0, 9}).Z, 0.5f);
    TuRecControl flat(nullptr, 0, 0, 0, 0);
    EXPECT_FLOAT_EQ(flat.PointPixToPC({5, 5}).X, 1);
    EXPECT_FLOAT_EQ(flat.PointPixToPC({5, 5}).Y, 1);
}

} // namespace
