// The XY and XYZ drawing panel and its objects: layouts, projection and
// read-back in every view, zoom bounds, groups and the selection transforms,
// objects dragged with the mouse and thrown by the physics stepped by hand,
// and the panel's saved state.
#include <gtest/gtest.h>

#include <cmath>

#include "core/ini/uMemIniFile.h"
#include "modules/widgets/papgDrawXYZPanelVisual.h"
#include "platform/ui/uUiSynth.h"
#include "tests/controls/VisualTestSupport.h"
#include "tests/ui/UiTestSupport.h"

namespace tarvo::testing {
namespace {

// The module side of the panel: records symmetry calls and the messages.
class TuXYOwner : public TuRecControl, public TXYPanelOwner {
  public:
    using TuRecControl::TuRecControl;
    void UpdatePositionAndSymmetry(int32_t AIndex) override { Calls.push_back(AIndex); }
    bool PolarForSelected() const override { return Polar; }
    std::vector<int32_t> Calls;
    bool Polar = false;
    // The values of the "objects changed" messages received so far.
    std::vector<intptr_t> Changes() {
        std::vector<intptr_t> r;
        for (const auto& m : Got())
            if (m.WParam == idXYObjectsChanged) r.push_back(m.LParam);
        return r;
    }
};

class XYZPanel : public VisualTest {
  protected:
    void Make(bool A3D, int32_t N) {
        P = new TuDrawXYZPanel(Panel, 0, 0, 400, 300, A3D);
        P->SetShowHeader(false);
        P->FModuleParent = Owner;
        P->RunConditions = [](const TuMultiTouchPanel&) { return true; };
        P->SetVisible(true);
        P->SetNumObjectsMax(N);
        P->SetNumObjects(N);
        Serve(5);
    }
    void SetUp() override {
        VisualTest::SetUp();
        Owner = new TuXYOwner(nullptr, 0, 0, 10, 10, "xy");
    }
    void TearDown() override {
        TarvoSettings.CtrlPressed = false;
        CurrentSelectedControl().clear();
        delete Window;
        Window = nullptr;
        delete Owner;
        VisualTest::TearDown();
    }
    TuShapeDrawXYZPanel* S(int32_t i) { return P->Shape(i); }
    // Window pixels of the panel (it sits at the window's origin).
    bool PixelIs(float X, float Y, TAlphaColor C) {
        const auto shot = Shot();
        return uitest::Near(C, uitest::At(*shot, int(X), int(Y)), 24);
    }
    void Select(std::initializer_list<int32_t> L) {
        CurrentSelectedControl().clear();
        for (int32_t i : L)
            S(i)->AddToSelection();
        P->RefreshSelection();
    }
    // Angle on screen, in degrees, from object a to object b.
    float Heading(int32_t a, int32_t b) {
        return float(std::atan2(S(b)->GetCenterPosY() - S(a)->GetCenterPosY(),
                                S(b)->GetCenterPosX() - S(a)->GetCenterPosX()) *
                     180 / M_PI);
    }
    TPointF Centre(int32_t i) { return {S(i)->GetCenterPosXpc(), S(i)->GetCenterPosYpc()}; }
    TuDrawXYZPanel* P = nullptr;
    TuXYOwner* Owner = nullptr;
};

TEST(XYZLayouts, CircleAndLine) {
    struct {
        int32_t n, i;
        float x, y;
    } cases[] = {
        {1, 0, 0.5f, 0.5f},
        {2, 0, 0.08f, 0.5f},
        {2, 1, 0.92f, 0.5f},
        // Four: upper left first, then clockwise on screen (y grows downward).
        {4, 0, 0.5f - 0.42f * float(M_SQRT1_2), 0.5f - 0.42f * float(M_SQRT1_2)},
        {4, 1, 0.5f + 0.42f * float(M_SQRT1_2), 0.5f - 0.42f * float(M_SQRT1_2)},
        {4, 2, 0.5f + 0.42f * float(M_SQRT1_2), 0.5f + 0.42f * float(M_SQRT1_2)},
    };
    for (const auto& c : cases) {
        const TPointF p = GetDefaultCirclePosition(c.n, c.i);
        EXPECT_NEAR(p.X, c.x, 1e-5) << c.n << " " << c.i;
        EXPECT_NEAR(p.Y, c.y, 1e-5) << c.n << " " << c.i;
    }
    EXPECT_NEAR(GetDefaultLinePosition(4, 0).X, 0.125f, 1e-6);
    EXPECT_NEAR(GetDefaultLinePosition(4, 3).X, 0.875f, 1e-6);
    EXPECT_FLOAT_EQ(GetDefaultLinePosition(4, 3).Y, 0.5f);
}

TEST_F(XYZPanel, ObjectsAreMadeOnACircleShownAndFreedFromTheEnd) {
    Make(false, 4);
    ASSERT_EQ(P->GetNumObjectsMax(), 4);
    EXPECT_NEAR(Centre(0).X, 0.5f - 0.42f * float(M_SQRT1_2), 2e-3);
    EXPECT_NEAR(Centre(2).Y, 0.5f + 0.42f * float(M_SQRT1_2), 2e-3);
    EXPECT_FLOAT_EQ(S(0)->GetWidth(), 0.15f * 400);
    EXPECT_EQ(S(3)->GetCaption(), "4");
    P->SetNumObjects(9);
    EXPECT_EQ(P->GetNumObjects(), 4) << "never more than exist";
    P->SetNumObjects(2);
    EXPECT_TRUE(S(1)->GetVisible());
    EXPECT_FALSE(S(2)->GetVisible());
    P->SetSize(1, 0, false);
    EXPECT_FALSE(S(1)->GetVisible()) << "size 0 hides";
    P->SetSize(1, 0.2f, false);
    EXPECT_TRUE(S(1)->GetVisible());
    EXPECT_FLOAT_EQ(S(1)->GetWidth(), 80);
    TuShapeDrawXYZPanel* keep = S(1);
    const TPointF at = Centre(1);
    P->SetNumObjectsMax(2);
    ASSERT_EQ(P->GetNumObjectsMax(), 2);
    EXPECT_EQ(S(1), keep);
    EXPECT_FLOAT_EQ(Centre(1).X, at.X) << "the others stay in place";
    // Bad indices do nothing.
    P->SetPosition(7, 0, 0, 0, true);
    P->SetSize(-1, 1, true);
    EXPECT_EQ(P->GetShapeColor(5), TAlphaColor(0xFF000000));
    P->ChangeSizePlus();
    P->ChangeSizeMoins();
    EXPECT_NEAR(S(0)->Sizepc, 0.15f, 1e-6) << "size + then size - restores";
}

// Every view: projecting then reading back gives the position again, and the
// coordinate the view does not show is kept.
TEST_F(XYZPanel, ProjectionReadsBackInEveryView) {
    Make(true, 1);
    P->ZoomFactor = 2;
    P->ZoomCenter = {0.6f, 0.4f, 0.55f};
    struct {
        T3Dview v;
        float x, y; // expected centre fractions of (0.7, 0.3, 0.2)
    } cases[] = {
        {t3dTopView, 0.6f + 2 * 0.2f, 0.4f + 2 * -0.2f},
        {t3dSideLeftView, 0.4f + 2 * -0.2f, 0.55f + 2 * 0.3f},
        {t3dSideRightView, 1 - 0.4f + 2 * 0.2f, 0.55f + 2 * 0.3f},
        {t3dFrontView, 0.6f + 2 * 0.2f, 0.55f + 2 * 0.3f},
        {t3dRearView, 1 - 0.6f + 2 * -0.2f, 0.55f + 2 * 0.3f},
    };
    for (const auto& c : cases) {
        P->view = c.v;
        P->SetPosition(0, 0.7f, 0.3f, 0.2f, true);
        EXPECT_NEAR(Centre(0).X, c.x, 2e-3) << c.v;
        EXPECT_NEAR(Centre(0).Y, c.y, 2e-3) << c.v;
        S(0)->Position = {-1, -1, -1};
        S(0)->positionChanged();
        const TPoint3DF p = S(0)->Position;
        if (c.v == t3dTopView) {
            EXPECT_NEAR(p.X, 0.7f, 2e-3);
            EXPECT_NEAR(p.Y, 0.3f, 2e-3);
            EXPECT_EQ(p.Z, -1) << "not seen from above";
        } else {
            EXPECT_NEAR(p.Z, 0.2f, 2e-3) << c.v;
            EXPECT_NEAR(c.v == t3dSideLeftView || c.v == t3dSideRightView ? p.Y : p.X,
                        c.v == t3dSideLeftView || c.v == t3dSideRightView ? 0.3f : 0.7f, 2e-3)
                << c.v;
        }
    }
    // Zoom 2 around the middle puts 0.75 at the right edge.
    P->view = t3dTopView;
    P->ZoomCenter = {0.5f, 0.5f, 0.5f};
    P->SetPosition(0, 0.75f, 0.5f, 0.5f, true);
    EXPECT_NEAR(Centre(0).X, 1.0f, 2e-3);
}

TEST_F(XYZPanel, ZoomCentreAndDepthOpacity) {
    Make(true, 2);
    struct {
        float zoom, cx;
        float expect;
    } cases[] = {{0.5f, 0.9f, 0.5f}, {2, 1.4f, 1}, {2, -0.3f, 0}, {4, 1.7f, 1.7f}};
    for (const auto& c : cases) {
        P->ZoomFactor = c.zoom;
        P->ZoomCenter.X = c.cx;
        P->BoundCenterRange();
        EXPECT_FLOAT_EQ(P->ZoomCenter.X, c.expect) << c.zoom << " " << c.cx;
    }
    P->resetZoom();
    P->doZoom(100);
    EXPECT_FLOAT_EQ(P->ZoomFactor, 16);
    P->doZoom(0.001f);
    EXPECT_FLOAT_EQ(P->ZoomFactor, 1);
    P->SetPosition(0, 0.5f, 0.5f, 0, true);
    P->SetPosition(1, 0.5f, 0.5f, 1, true);
    EXPECT_FLOAT_EQ(S(0)->GetOpacity(), 0.25f);
    EXPECT_FLOAT_EQ(S(1)->GetOpacity(), 1);
    P->viewChanged();
    EXPECT_EQ(P->ShapesSorted.back(), S(1)) << "the nearest is painted last";
    P->Enable3DOpacityEffect = 0;
    EXPECT_FLOAT_EQ(S(0)->GetOpacity(), 1);
    // The axis button cycles the views and the indicator follows in 3-D.
    for (const char* name : {"left", "right", "front", "rear", "top"}) {
        P->CallBack(P, MsgControl, idXYAxisButton, 0);
        EXPECT_EQ(P->GetCommentText(), name);
    }
}

// The header's axis and group buttons, clicked, turn the 3-D view and group
// the selection, also with an object next to them: a press in the header is
// the header's, never the nearest object's.
TEST_F(XYZPanel, TheHeadersAxisAndGroupButtonsClickedTurnTheViewAndGroup) {
    Make(true, 2);
    P->SetShowHeader(true);
    P->UpdateToolBarSet();
    P->ShowToolBarControls();
    Serve(5);
    const auto click = [&](TuFader* AButton) {
        ASSERT_NE(AButton, nullptr);
        ASSERT_TRUE(AButton->GetVisible()) << "shown in the header";
        const TRectF r = AButton->GetAbsoluteRect();
        const TPointF c{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
        UiSynth::MouseMove(F(), c);
        UiSynth::MouseDown(F(), TMouseButton::mbLeft, c);
        UiSynth::MouseUp(F(), TMouseButton::mbLeft, c);
        Serve(20);
    };
    const T3Dview before = P->view;
    click(P->TBAxis);
    EXPECT_EQ(int(P->view), (int(before) + 1) % 5) << "one turn per click";
    S(0)->AddToSelection();
    S(1)->AddToSelection();
    P->RefreshSelection();
    click(P->TBGroup);
    EXPECT_EQ(S(0)->group, 1);
    EXPECT_EQ(S(1)->group, 1);
    CurrentSelectedControl().clear();
}

TEST_F(XYZPanel, TwoDimensionalPanelShowsNoViewName) {
    Make(false, 1);
    P->viewChanged();
    EXPECT_EQ(P->GetCommentText(), "");
    EXPECT_FLOAT_EQ(S(0)->GetOpacity(), S(0)->TuShapePanel::GetOpacity());
}

TEST_F(XYZPanel, GroupsTakeTheSmallestFreeNumberAndToggle) {
    Make(false, 4);
    S(0)->AddToSelection();
    P->RefreshSelection();
    P->toggleGroupSelection();
    EXPECT_EQ(S(0)->group, 0) << "one object is not grouped";
    S(1)->AddToSelection();
    P->RefreshSelection();
    P->toggleGroupSelection();
    EXPECT_EQ(S(0)->group, 1);
    EXPECT_EQ(S(1)->group, 1);
    EXPECT_TRUE(P->AllselectionAlreadyGrouped());
    CurrentSelectedControl().clear();
    S(2)->AddToSelection();
    S(3)->AddToSelection();
    P->RefreshSelection();
    P->GroupSelection();
    EXPECT_EQ(S(3)->group, 2);
    EXPECT_EQ(P->getLastGroupNumber(), 2);
    P->toggleGroupSelection();
    EXPECT_EQ(S(3)->group, 0) << "a fully grouped selection is ungrouped";
    EXPECT_EQ(P->getFirstAvailableGroupNum(), 2);
    CurrentSelectedControl().clear();
    P->SelectGroup(1);
    EXPECT_TRUE(S(0)->GetSelected());
    EXPECT_TRUE(S(1)->GetSelected());
    EXPECT_EQ(P->countSelection(), 2);
    EXPECT_FALSE(Owner->Calls.empty());
    Serve(5);
    EXPECT_FALSE(Owner->Changes().empty());
}

TEST_F(XYZPanel, SelectionRotatesAndScalesAroundItsCentre) {
    Make(false, 2);
    P->SetPosition(0, 0.25f, 0.5f, 0.5f, true);
    P->SetPosition(1, 0.75f, 0.5f, 0.5f, true);
    S(0)->AddToSelection();
    S(1)->AddToSelection();
    P->RotateSelection(float(M_PI / 2));
    // Around the pixel centre (200, 150): a quarter turn puts them on the vertical.
    EXPECT_NEAR(S(0)->Position.X, 0.5f, 2e-3);
    EXPECT_NEAR(S(0)->Position.Y, 0.5f - 100.f / 300, 2e-3);
    EXPECT_NEAR(S(1)->Position.Y, 0.5f + 100.f / 300, 2e-3);
    P->EnlargeSelection(0.5f);
    EXPECT_NEAR(S(1)->Position.Y, 0.5f + 50.f / 300, 2e-3);
    EXPECT_EQ(Owner->Calls.back(), -1);
}

// A dragged object reads back its position as it moves, stays inside the
// panel, and is reported to the module; a drawn position does not move it
// while it is held.
TEST_F(XYZPanel, DraggedObjectFollowsTheMouseInsideThePanel) {
    Make(false, 1);
    P->TouchSelectMode = 0;
    P->SetPosition(0, 0.5f, 0.5f, 0.5f, true);
    Serve(5);
    const TPointF c{200, 150};
    UiSynth::MouseMove(F(), c);
    UiSynth::MouseDown(F(), TMouseButton::mbLeft, c);
    Serve(5);
    ASSERT_TRUE(S(0)->TuControlBase::IsMouseDownLeft());
    for (float x = 210; x <= 300; x += 10) {
        UiSynth::MouseMove(F(), {x, 150});
        Serve(2);
    }
    Serve(10);
    EXPECT_NEAR(S(0)->Position.X, 0.75f, 0.02f);
    EXPECT_NEAR(S(0)->Position.Y, 0.5f, 0.02f);
    EXPECT_TRUE(S(0)->IsMouseDownLeft());
    P->SetPosition(0, 0.1f, 0.1f, 0.5f, true);
    EXPECT_NEAR(S(0)->Position.X, 0.75f, 0.02f) << "a held object is not placed";
    for (float x = 320; x <= 600; x += 40) {
        UiSynth::MouseMove(F(), {x, 150});
        Serve(2);
    }
    Serve(10);
    EXPECT_LE(S(0)->Position.X, 1.0f) << "the centre stays inside the panel";
    UiSynth::MouseUp(F(), TMouseButton::mbLeft, {600, 150});
    Serve(10);
    EXPECT_FALSE(S(0)->IsMouseDownLeft());
    const auto changes = Owner->Changes();
    EXPECT_NE(std::find(changes.begin(), changes.end(), 0), changes.end()) << "object 0 reported";
    EXPECT_EQ(P->LastClickedObjectIndex, 0);
}

TEST_F(XYZPanel, PhysicsThrowsObjectsAndTheyReadBack) {
    Make(false, 1);
    P->SetPosition(0, 0.5f, 0.2f, 0.5f, true);
    Serve(5);
    P->PhysicsEnabled = LongBoolTrue;
    P->PhysicsStartWithRandom = 0;
    P->PhysicsGravityY = 1000;
    for (int i = 0; i < 3; ++i) {
        P->ProcessThread(nullptr);
        Serve(5);
    }
    EXPECT_GT(S(0)->Position.Y, 0.2f) << "fell and read back its position";
    EXPECT_NEAR(S(0)->Position.X, 0.5f, 0.01f);
    const auto changes = Owner->Changes();
    EXPECT_NE(std::find(changes.begin(), changes.end(), 0), changes.end());
}

TEST_F(XYZPanel, SavesObjectCountSizesAndGroups) {
    Make(false, 4);
    P->SetNumObjects(3);
    P->SetSize(2, 0.3f, false);
    S(1)->group = 5;
    TuMemIniFile ini("");
    P->SaveData(ini, "XY");
    P->SetNumObjects(4);
    P->SetSize(2, 0.1f, false);
    S(1)->group = 0;
    P->LoadData(ini, "XY");
    EXPECT_EQ(P->GetNumObjects(), 3);
    EXPECT_FLOAT_EQ(S(2)->Sizepc, 0.3f);
    EXPECT_FLOAT_EQ(S(2)->GetWidth(), 0.3f * 400);
    EXPECT_EQ(S(1)->group, 5);
    EXPECT_FALSE(S(3)->GetVisible());
}

// A Shift drag over the background draws the lasso and selects the objects
// whose centres it covers, whole groups with them; the rectangle goes at the
// release. A plain drag scrolls the zoomed view instead.
TEST_F(XYZPanel, ShiftDragLassoesObjectsAndTheirGroups) {
    Make(false, 4);
    P->TouchSelectMode = 0;
    P->LassoColor = 0xFF0000FF;
    P->LassoOpacity = 1;
    P->SetSize(0, 0.05f, false);
    P->SetSize(1, 0.05f, false);
    P->SetSize(2, 0.05f, false);
    P->SetSize(3, 0.05f, false);
    P->SetPosition(0, 0.2f, 0.2f, 0.5f, true);
    P->SetPosition(1, 0.4f, 0.3f, 0.5f, true);
    P->SetPosition(2, 0.8f, 0.8f, 0.5f, true);
    P->SetPosition(3, 0.8f, 0.2f, 0.5f, true);
    S(2)->group = S(3)->group = 1;
    S(1)->group = 2;
    Serve(5);
    UiSynth::MouseMove(F(), {40, 40}, ssShift);
    UiSynth::MouseDown(F(), TMouseButton::mbLeft, {40, 40}, ssShift);
    Serve(5);
    UiSynth::MouseMove(F(), {120, 80}, ssShift);
    UiSynth::MouseMove(F(), {200, 110}, ssShift);
    Serve(5);
    EXPECT_TRUE(S(0)->GetSelected());
    EXPECT_TRUE(S(1)->GetSelected());
    EXPECT_FALSE(S(2)->GetSelected());
    EXPECT_FALSE(S(3)->GetSelected());
    EXPECT_FALSE(P->GetSelected()) << "the panel itself is not selected";
    EXPECT_EQ(P->countSelection(), 2);
    EXPECT_TRUE(PixelIs(150, 60, 0xFF0000FF)) << "the lasso is filled";
    EXPECT_FALSE(PixelIs(300, 60, 0xFF0000FF));
    // Growing the lasso over object 3 selects its group partner 2 as well.
    UiSynth::MouseMove(F(), {360, 100}, ssShift);
    Serve(5);
    EXPECT_TRUE(S(3)->GetSelected());
    EXPECT_TRUE(S(2)->GetSelected()) << "the whole group comes along";
    UiSynth::MouseUp(F(), TMouseButton::mbLeft, {360, 100}, ssShift);
    Serve(5);
    auto* v = dynamic_cast<TuDrawPanelVisual*>(P->ControlVisual());
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->LassoRect.IsEmpty());
    EXPECT_FALSE(PixelIs(150, 60, 0xFF0000FF)) << "the lasso goes at the release";
    EXPECT_EQ(P->countSelection(), 4);
    const auto changes = Owner->Changes();
    EXPECT_NE(std::find(changes.begin(), changes.end(), -1), changes.end());

    // A plain drag of the background moves the zoom centre by the displacement.
    P->ZoomFactor = 2;
    P->ZoomCenter = {0.5f, 0.5f, 0.5f};
    P->viewChanged();
    Serve(5);
    UiSynth::MouseMove(F(), {200, 280});
    UiSynth::MouseDown(F(), TMouseButton::mbLeft, {200, 280});
    UiSynth::MouseMove(F(), {240, 250});
    UiSynth::MouseUp(F(), TMouseButton::mbLeft, {240, 250});
    Serve(5);
    EXPECT_NEAR(P->ZoomCenter.X, 0.5f + 40.f / 400, 1e-3);
    EXPECT_NEAR(P->ZoomCenter.Y, 0.5f - 30.f / 300, 1e-3);
}

// Group links run from each group's centre to its members' centres, in the
// link colour, under the objects; ungrouped objects have none.
TEST_F(XYZPanel, GroupLinksAreDrawnToEachMember) {
    Make(false, 3);
    P->groupLinkColor = 0xFFFF0000;
    P->groupLinkOpacity = 1;
    P->groupLinkThickness = 6;
    P->SetPosition(0, 0.25f, 0.5f, 0.5f, true);
    P->SetPosition(1, 0.75f, 0.5f, 0.5f, true);
    P->SetPosition(2, 0.5f, 0.15f, 0.5f, true);
    Serve(5);
    EXPECT_FALSE(PixelIs(160, 150, 0xFFFF0000));
    S(0)->group = S(1)->group = 1;
    P->uFullPaint();
    Serve(5);
    // The centre (200, 150); members at x 100 and 300.
    EXPECT_TRUE(PixelIs(160, 150, 0xFFFF0000));
    EXPECT_TRUE(PixelIs(240, 151, 0xFFFF0000));
    EXPECT_FALSE(PixelIs(200, 100, 0xFFFF0000)) << "object 2 is in no group";
    P->SetSize(1, 0, false); // a hidden member has no link
    P->uFullPaint();
    Serve(5);
    EXPECT_FALSE(PixelIs(240, 150, 0xFFFF0000));
}

// The wheel over the last pressed object scales the selection, or turns it
// with Ctrl; with "mouse wheel active" off it leaves the selection alone. The
// wheel state shows while the wheel turns and clears afterwards.
TEST_F(XYZPanel, WheelOverAnObjectScalesOrTurnsTheSelection) {
    struct {
        bool ctrl, active;
        float gap, heading; // after one wheel step up: pixel gap, degrees
    } cases[] = {
        {false, true, 200 * 1.05f, 0},
        {true, true, 200, 0.05f * 180 / float(M_PI)},
        {false, false, 200, 0},
    };
    Make(false, 2);
    P->TouchSelectMode = 0;
    for (const auto& c : cases) {
        P->ZoomOnGroupsEnabled = ToLongBool(c.active);
        P->SetPosition(0, 0.25f, 0.5f, 0.5f, true);
        P->SetPosition(1, 0.75f, 0.5f, 0.5f, true);
        Serve(5);
        Select({0, 1});
        UiSynth::MouseMove(F(), {100, 150});
        UiSynth::MouseDown(F(), TMouseButton::mbLeft, {100, 150});
        UiSynth::MouseUp(F(), TMouseButton::mbLeft, {100, 150});
        Serve(5);
        ASSERT_EQ(P->countSelection(), 2) << "a press inside the selection keeps it";
        TarvoSettings.CtrlPressed = c.ctrl;
        UiSynth::Wheel(F(), {100, 150}, 120);
        Serve(5);
        TarvoSettings.CtrlPressed = false;
        const float gap = std::hypot(S(1)->GetCenterPosX() - S(0)->GetCenterPosX(),
                                     S(1)->GetCenterPosY() - S(0)->GetCenterPosY());
        EXPECT_NEAR(gap, c.gap, 0.5f) << c.ctrl << c.active;
        EXPECT_NEAR(Heading(0, 1), c.heading, 0.1f) << c.ctrl << c.active;
        EXPECT_FLOAT_EQ(P->ZoomFactor, 1) << "the view is not zoomed";
        EXPECT_EQ(S(1)->WheelMouseActive(), 1);
        ASSERT_TRUE(ServeUntil([&] { return S(1)->WheelMouseActive() == 0; }));
    }
    // Over the background the wheel zooms the view.
    CurrentSelectedControl().clear();
    UiSynth::MouseMove(F(), {200, 20});
    UiSynth::MouseDown(F(), TMouseButton::mbLeft, {200, 20});
    UiSynth::MouseUp(F(), TMouseButton::mbLeft, {200, 20});
    UiSynth::Wheel(F(), {200, 20}, 120);
    Serve(5);
    EXPECT_NEAR(P->ZoomFactor, 1.05f, 1e-4);
}

// Dragging a selection around the zoom centre with "polar for selected
// objects" on turns it so that it keeps facing the centre; off, it only moves.
// The pressed object stays under the pointer either way.
TEST_F(XYZPanel, PolarSelectionKeepsFacingTheCentreWhileDragged) {
    Make(false, 2);
    P->TouchSelectMode = 0;
    for (bool polar : {false, true}) {
        Owner->Polar = polar;
        P->SetPosition(0, 0.4f, 0.25f, 0.5f, true); // (160, 75)
        P->SetPosition(1, 0.6f, 0.25f, 0.5f, true); // (240, 75): square to the centre (200, 150)
        Serve(5);
        Select({0, 1});
        UiSynth::MouseMove(F(), {160, 75});
        UiSynth::MouseDown(F(), TMouseButton::mbLeft, {160, 75});
        Serve(5);
        for (float x = 170; x <= 260; x += 10) {
            UiSynth::MouseMove(F(), {x, 75});
            Serve(3);
        }
        UiSynth::MouseUp(F(), TMouseButton::mbLeft, {260, 75});
        Serve(10);
        // The last turn runs after the last move: a few pixels of slack.
        EXPECT_NEAR(S(0)->GetCenterPosX(), 260, 5) << polar;
        EXPECT_NEAR(S(0)->GetCenterPosY(), 75, 5) << polar;
        const float cx = (S(0)->GetCenterPosX() + S(1)->GetCenterPosX()) / 2,
                    cy = (S(0)->GetCenterPosY() + S(1)->GetCenterPosY()) / 2;
        const float facing = float(std::atan2(cy - 150, cx - 200) * 180 / M_PI) + 90;
        EXPECT_NEAR(Heading(0, 1), polar ? facing : 0, 1.5f) << polar;
        if (polar) {
            EXPECT_GT(Heading(0, 1), 30) << "it did turn";
        }
        EXPECT_NEAR(std::hypot(S(1)->GetCenterPosX() - S(0)->GetCenterPosX(),
                               S(1)->GetCenterPosY() - S(0)->GetCenterPosY()),
                    80, 1)
            << "the turn keeps the spacing";
        EXPECT_NEAR(S(1)->Position.X, (S(1)->GetCenterPosX()) / 400, 1e-3) << "positions read back";
    }
}

} // namespace
} // namespace tarvo::testing
