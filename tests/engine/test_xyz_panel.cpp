// The XY and XYZ drawing panel and its objects: layouts, projection and
// read-back in every view, zoom bounds, groups and the selection transforms,
// objects dragged with the mouse and thrown by the physics stepped by hand,
// and the panel's saved state.
#include <gtest/gtest.h>

#include <cmath>

#include "core/ini/uMemIniFile.h"
#include "engine/modules/papgDrawXYZPanel.h"
#include "platform/ui/uUiSynth.h"
#include "tests/controls/VisualTestSupport.h"

namespace tarvo::testing {
namespace {

// The module side of the panel: records symmetry calls and the messages.
class TuXYOwner : public TuRecControl, public TXYPanelOwner {
  public:
    using TuRecControl::TuRecControl;
    // Receives an object index, or -1 when a whole selection was transformed, as after
    // EnlargeSelection. The calls are kept in order, so a test can look at the last one.
    void UpdatePositionAndSymmetry(int32_t AIndex) override { Calls.push_back(AIndex); }
    bool PolarForSelected() const override { return Polar; }
    std::vector<int32_t> Calls;
    bool Polar = false;
    // The values of the "objects changed" messages received so far.
    std::vector<intptr_t> Changes() {
        // Keeps the LParam of the matching messages only, which is the index of the changed
        // object. These arrive as messages, so a test runs Serve before reading them, while Calls
        // is filled directly.
        std::vector<intptr_t> r;
        for (const auto& m : Got())
            if (m.WParam == idXYObjectsChanged) r.push_back(m.LParam);
        return r;
    }
};

class XYZPanel : public VisualTest {
  protected:
    // Makes N objects and shows all of them. The maximum has to be set first, because
    // SetNumObjects is capped at the number of objects that exist. The pixel values in the tests
    // rest on the 400 x 300 size given here.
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
    // The selection is shared beyond the panel, so it is emptied before the shapes it points to
    // are destroyed. The window goes before Owner, since the panel still refers to Owner through
    // FModuleParent, and Window is nulled so that the base TearDown finds no dangling pointer.
    void TearDown() override {
        CurrentSelectedControl().clear();
        delete Window;
        Window = nullptr;
        delete Owner;
        VisualTest::TearDown();
    }
    TuShapeDrawXYZPanel* S(int32_t i) { return P->Shape(i); }
    // The centre as drawn, in fractions of the panel. It is taken from the shape and not from its
    // Position, so the two can be compared.
    TPointF Centre(int32_t i) { return {S(i)->GetCenterPosXpc(), S(i)->GetCenterPosYpc()}; }
    TuDrawXYZPanel* P = nullptr;
    TuXYOwner* Owner = nullptr;
};

TEST(XYZLayouts, CircleAndLine) {
    // The circle has a radius of 0.42 around (0.5, 0.5). Two objects lie at 0.5 - 0.42 = 0.08 and
    // at 0.92; four lie at 0.5 -/+ 0.42 * 0.7071, about 0.203 and 0.797. A single object sits in
    // the middle instead of on the circle.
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
    // The line is cut into n equal cells with an object in the middle of each: (0 + 0.5) / 4 =
    // 0.125 and (3 + 0.5) / 4 = 0.875.
    EXPECT_NEAR(GetDefaultLinePosition(4, 0).X, 0.125f, 1e-6);
    EXPECT_NEAR(GetDefaultLinePosition(4, 3).X, 0.875f, 1e-6);
    EXPECT_FLOAT_EQ(GetDefaultLinePosition(4, 3).Y, 0.5f);
}

TEST_F(XYZPanel, ObjectsAreMadeOnACircleShownAndFreedFromTheEnd) {
    Make(false, 4);
    ASSERT_EQ(P->GetNumObjectsMax(), 4);
    // The tolerance of 2e-3 is 0.8 pixel across the width and 0.6 pixel down the height.
    EXPECT_NEAR(Centre(0).X, 0.5f - 0.42f * float(M_SQRT1_2), 2e-3);
    EXPECT_NEAR(Centre(2).Y, 0.5f + 0.42f * float(M_SQRT1_2), 2e-3);
    // Sizes are fractions of the panel's width: 0.15 gives 60 pixels here, and 0.2 gives 80 below.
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
    // The pointer and the centre are remembered to show that lowering the maximum frees objects
    // from the end and neither rebuilds nor rearranges the ones that remain.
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
    // ZoomCenter is where the middle of the space, 0.5, appears on the panel, and distances from
    // that middle are scaled by the zoom. From above, X is 0.6 + 2 * (0.7 - 0.5) = 1.0. Z grows
    // upward on screen, so in the other views it is 0.55 + 2 * (0.5 - 0.2) = 1.15. The right and
    // rear views mirror the horizontal axis, hence the 1 - centre.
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
        // Position is overwritten directly, which leaves the shape where it was drawn. Whatever
        // differs from -1 afterwards was therefore read back from the shape by positionChanged.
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
    // The expected values keep the zoomed space covering the panel. At zoom 2 it reaches from
    // centre - 1 to centre + 1, so the centre must lie in 0..1; at zoom 4 it reaches 2 to each
    // side and 1.7 still fits. Below zoom 1 it cannot cover the panel, and the centre goes to the
    // middle.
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
    // doZoom holds the factor within 1..16, whereas a direct write to ZoomFactor, such as the 0.5
    // above, is not limited.
    P->doZoom(100);
    EXPECT_FLOAT_EQ(P->ZoomFactor, 16);
    P->doZoom(0.001f);
    EXPECT_FLOAT_EQ(P->ZoomFactor, 1);
    // From above, a greater Z is nearer: depth 1 is fully opaque and depth 0 fades to a quarter.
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

TEST_F(XYZPanel, TwoDimensionalPanelShowsNoViewName) {
    Make(false, 1);
    P->viewChanged();
    EXPECT_EQ(P->GetCommentText(), "");
    // The qualified call gets the base class's opacity, which a 2-D panel must leave unchanged by
    // depth.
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
    // Group 0 means no group. Number 1 is held by the first pair, so this pair gets 2; once it is
    // ungrouped, 2 is the first free number again.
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
    // The turn is made in pixels because the panel is not square. Each object is 0.25 * 400 = 100
    // pixels from the centre, which becomes 100 / 300 of the height once vertical. The left object
    // goes up, so a positive angle turns clockwise on screen.
    P->RotateSelection(float(M_PI / 2));
    // Around the pixel centre (200, 150): a quarter turn puts them on the vertical.
    EXPECT_NEAR(S(0)->Position.X, 0.5f, 2e-3);
    EXPECT_NEAR(S(0)->Position.Y, 0.5f - 100.f / 300, 2e-3);
    EXPECT_NEAR(S(1)->Position.Y, 0.5f + 100.f / 300, 2e-3);
    // Halves the distance from the centre, from 100 to 50 pixels.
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
    // Moves in small steps, with messages served between them, up to pixel 300 of 400, which is
    // 0.75.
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
    // Goes on to 200 pixels beyond the right edge; the release out there must still end the drag.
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
    // Without a random start nothing pushes the object sideways, so X must stay at 0.5 while
    // gravity pulls toward larger Y, down the screen.
    P->PhysicsStartWithRandom = 0;
    P->PhysicsGravityY = 1000;
    for (int i = 0; i < 3; ++i) {
        // Steps the physics by hand, and Serve handles what each step posted before the next one.
        // Only the direction of the fall is checked, not its distance.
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
    // Not the smallest free number, so loading must restore the group as saved and not number it
    // anew.
    S(1)->group = 5;
    TuMemIniFile ini("");
    P->SaveData(ini, "XY");
    // All three saved values are changed before loading, so the checks cannot pass on leftovers.
    P->SetNumObjects(4);
    P->SetSize(2, 0.1f, false);
    S(1)->group = 0;
    P->LoadData(ini, "XY");
    EXPECT_EQ(P->GetNumObjects(), 3);
    EXPECT_FLOAT_EQ(S(2)->Sizepc, 0.3f);
    // The loaded size must reach the shape itself, 0.3 * 400 = 120 pixels, and not just the Sizepc
    // field.
    EXPECT_FLOAT_EQ(S(2)->GetWidth(), 0.3f * 400);
    EXPECT_EQ(S(1)->group, 5);
    EXPECT_FALSE(S(3)->GetVisible());
}

} // namespace
} // namespace tarvo::testing
