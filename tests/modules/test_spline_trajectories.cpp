// The spline trajectory modules and their editor panel: the default loop, the
// coordinate arrays read cyclically, points added, cleared and randomized,
// the 3-D view list and axis button, saving and presets, mouse edits on the
// panel and its painting offscreen, the laser frame of "Spline to Laser", and
// mouse edits while another thread moves the cursor.
#include <atomic>
#include <cmath>
#include <thread>

#include "controls/standard/uButton.h"
#include "controls/standard/uListbox.h"
#include "core/ini/uMemIniFile.h"
#include "core/ini/uTranslate.h"
#include "engine/modules/uModuleEditGuard.h"
#include "modules/laser/pgDrawTrajectorySpline.h"
#include "tests/audio/CountingAllocator.h"
#include "tests/modules/TrajectoryTestSupport.h"

namespace tarvo::testing {
namespace {

using uitest::At;
using uitest::Near;

// Adds to TrajectoryTest what these tests share: modules typed as spline panels, the control
// points as the panel holds them, and window pixels for the synthetic mouse and the screenshots.
class SplineTrajectories : public TrajectoryTest {
  protected:
    // Hides the base's Make to supply the default type; a test that uses the laser module's own
    // members names TpgLaser_Spline_To_Laser instead.
    template <class M = TpgPanel_Draw_Trajectory_Spline> M* Make(int32_t Num, TuComponent* AOwner = nullptr) {
        return TrajectoryTest::Make<M>(Num, AOwner);
    }
    // Returns a reference, not a copy, so the tests fetch it again after each edit.
    static const std::vector<TVector3D>& Points(TpgPanel_Draw_Trajectory_Spline* M) {
        return M->SplinePanel()->Lists()->points;
    }
    // The window pixel of a normalized point of the panel.
    static TPointF Pix(TuDrawTrajectorySplinePanel* P, const TVector3D& V) {
        // PointToPix counts from the panel's corner; FLeft and FTop move the result into window
        // pixels.
        const TVector3D q = P->PointToPix(V);
        return {P->FLeft + q.X, P->FTop + q.Y};
    }
};

TEST_F(SplineTrajectories, NewModulesShowTheLoopAndTheirCursor) {
    struct {
        int32_t num;
        const char* caption;
        bool mode3D;
    } cases[] = {{708, "Trajectory Spline", false},
                 {737, "Trajectory Spline 3D", true},
                 {830, "Spline to Laser", false}};
    for (const auto& c : cases) {
        auto* m = Make(c.num);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->GetCaption(), c.caption);
        EXPECT_EQ(m->mode3D, c.mode3D);
        EXPECT_EQ(m->SplinePanel()->mode3D, c.mode3D);
        EXPECT_EQ(Points(m).size(), 9u) << c.num;
        // In 2-D both pointers are null, so code shared by the variants has to test them before
        // use.
        EXPECT_EQ(m->coordsZ != nullptr, c.mode3D);
        EXPECT_EQ(m->View3D != nullptr, c.mode3D);
        if (c.mode3D) {
            EXPECT_EQ(Vals(m->coordsZ), std::vector<float>(9, 0.5f));
        }
        EXPECT_NEAR(m->posXout->EVT->GetValue(), 0.5f, 1e-6) << "the cursor starts on the first point";
        EXPECT_NEAR(m->posYout->EVT->GetValue(), 0.08f, 1e-6);
    }
    auto* m = Make(708);
    // "init" at zoom 2: a loop half as large.
    m->SplinePanel()->ZoomFactor = 2;
    Press(m, "init");
    // The default loop's point 2 has X 0.92; at zoom 2 its distance from the middle halves: 0.5 +
    // 0.42 / 2 = 0.71. Point 0 has Y 0.08, which becomes 0.5 - 0.42 / 2 = 0.29.
    EXPECT_NEAR(Vals(m->coordsX)[2], 0.71f, 1e-6);
    EXPECT_NEAR(Vals(m->coordsY)[0], 0.29f, 1e-6);
    // "reset" empties it; the outlets read the origin (Y inverted reads 1).
    Feed(m->cursorpos, {0.4f});
    Press(m, "reset");
    EXPECT_TRUE(Points(m).empty());
    // "reset" also takes the cursor back from 0.4 to 0.
    EXPECT_EQ(m->cursorpos->EVT->GetValue(), 0);
    m->SplinePanel()->inverseYAxis = LongBoolTrue;
    Feed(m->cursorpos, {0.5f});
    EXPECT_EQ(m->posXout->EVT->GetValue(), 0);
    EXPECT_EQ(m->posYout->EVT->GetValue(), 1);
    Press(m, "init");
    EXPECT_EQ(Points(m).size(), 9u);
    // "init" rewinds the cursor as well, here from the 0.5 fed after the reset.
    EXPECT_EQ(m->cursorpos->EVT->GetValue(), 0);
}

TEST_F(SplineTrajectories, CoordinateArraysPairCyclicallyAndPointsAppend) {
    auto* m = Make(737);
    // The longest array sets the number of points and the shorter ones wrap: point 2 takes Y from
    // index 2 mod 2 = 0, so 0.7, and the single Z serves all four.
    Feed(m->coordsX, {0.1f, 0.2f, 0.3f, 0.4f});
    Feed(m->coordsY, {0.7f, 0.8f});
    Feed(m->coordsZ, {0.9f});
    ASSERT_EQ(Points(m).size(), 4u);
    const float ys[] = {0.7f, 0.8f, 0.7f, 0.8f};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(Points(m)[i].Y, ys[i]) << i;
        EXPECT_FLOAT_EQ(Points(m)[i].Z, 0.9f) << i;
    }
    EXPECT_EQ(m->SplinePanel()->Lists()->pointsCalc.size(), 6u) << "ends doubled";
    // The cursor outputs only on its own events: at 1/3 it sits on point 1.
    Feed(m->cursorpos, {1.0f / 3});
    // Four points make three spans of equal time, so 1/3 is where span 0 ends and span 1 begins,
    // on point 1 with X 0.2.
    EXPECT_NEAR(m->posXout->EVT->GetValue(), 0.2f, 1e-5);
    EXPECT_NEAR(m->posZout->EVT->GetValue(), 0.9f, 1e-5);
    // "add new point" appends at the inlets, clamped, even twice the same; the
    // shorter arrays are written out first, so the new point lies where the
    // inlets say and the others stay.
    Feed(m->posXin, {0.5f});
    // Written straight into the cell, so the out-of-range 1.7 is what "add new point" finds; it
    // must store 1.
    m->posXin->EVT->Pvalue[0] = 1.7f;
    Feed(m->posYin, {0.25f});
    for (int i = 0; i < 2; ++i)
        Press(m, "add new point");
    EXPECT_EQ(Vals(m->coordsX), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f, 1, 1}));
    EXPECT_EQ(Vals(m->coordsY), (std::vector<float>{0.7f, 0.8f, 0.7f, 0.8f, 0.25f, 0.25f}));
    // The test feeds no Z inlet, so the appended 0.5 is what a new module holds there.
    EXPECT_EQ(Vals(m->coordsZ), (std::vector<float>{0.9f, 0.9f, 0.9f, 0.9f, 0.5f, 0.5f}));
    ASSERT_EQ(Points(m).size(), 6u);
    EXPECT_FLOAT_EQ(Points(m)[5].Y, 0.25f);
    Feed(m->coordsX, {});
    Feed(m->coordsY, {});
    Feed(m->coordsZ, {});
    EXPECT_TRUE(Points(m).empty());
}

TEST_F(SplineTrajectories, RandomTrajectoriesAreClosedAndALockedPanelRefuses) {
    auto* m = Make(708);
    // The shape and length are random, so the bounds and the closed ends are checked over ten
    // draws.
    for (int k = 0; k < 10; ++k) {
        m->Randomize();
        const auto& p = Points(m);
        ASSERT_GE(p.size(), 7u);
        ASSERT_LE(p.size(), 11u);
        EXPECT_NEAR(p.back().X, p.front().X, 1e-5);
        EXPECT_NEAR(p.back().Y, p.front().Y, 1e-5);
    }
    const size_t n = Points(m).size();
    m->SplinePanel()->SetEditEnabled(false);
    m->Randomize();
    Press(m, "init");
    EXPECT_EQ(Points(m).size(), n);
    // The trace proves a refusal even if the random row already had nine points, the count "init"
    // would leave.
    EXPECT_TRUE(Traced(tarvo::Translate("warning_object_locked")));
    Press(m, "reset");
    EXPECT_TRUE(Points(m).empty()) << "reset does not test the lock";
}

TEST_F(SplineTrajectories, AxisButtonAndViewListAgree) {
    auto* m = Make(737);
    TuDrawTrajectorySplinePanel* p = m->SplinePanel();
    // There are five views: presses 1 to 4 step through indices 1 to 4, press 5 wraps to 0 and
    // press 6 gives 1 again.
    for (int i = 1; i <= 6; ++i) {
        p->CallBack(p, MsgControl, idSplineAxisButton, 0);
        Serve();
        EXPECT_EQ(int32_t(p->view), i % 5);
        EXPECT_EQ(m->View3D->getItemIndex(), i % 5);
    }
    // Now the other direction: choosing in the list must change the panel's view and its comment
    // text.
    m->View3D->setItemIndex(3);
    Serve();
    EXPECT_EQ(p->view, t3dFrontView);
    EXPECT_EQ(p->CommentText, "front");
}

TEST_F(SplineTrajectories, CoordinatesSaveLoadAndComeBackFromPresets) {
    auto* m = Make(737);
    Feed(m->coordsX, {0.1f, 0.2f, 0.3f});
    Feed(m->coordsY, {0.4f, 0.5f, 0.6f});
    Feed(m->coordsZ, {0.7f, 0.8f, 0.9f});
    TuMemIniFile ini("");
    m->SaveData(ini, "M");
    auto* n = Make(737);
    n->LoadData(ini, "M");
    EXPECT_EQ(Vals(n->coordsZ), Vals(m->coordsZ));
    ASSERT_EQ(Points(n).size(), 3u);
    EXPECT_FLOAT_EQ(Points(n)[2].Y, 0.6f);

    TuMemIniFile pre("");
    m->SavePreset(pre, "P", 0);
    // Replaces the three points with the nine of the loop, so the checks below pass only if the
    // preset really brings them back.
    Press(m, "init");
    EXPECT_EQ(Points(m).size(), 9u);
    m->LoadPreset(pre, "P", 0, 0, 0);
    EXPECT_EQ(Vals(m->coordsX), (std::vector<float>{0.1f, 0.2f, 0.3f}));
    ASSERT_EQ(Points(m).size(), 3u);
    EXPECT_FLOAT_EQ(Points(m)[1].Z, 0.8f);
}

TEST_F(SplineTrajectories, DoubleClicksDeleteInsertAndAppendAndDragsMovePoints) {
    auto* m = Make(708);
    TuDrawTrajectorySplinePanel* p = Show<TuDrawTrajectorySplinePanel>(m);
    Feed(m->coordsX, {0.2f, 0.8f, 0.8f});
    Feed(m->coordsY, {0.5f, 0.5f, 0.9f});
    // On the curve half-way between points 0 and 1: a new point 1.
    UiSynth::DoubleClick(F(), TMouseButton::mbLeft, Pix(p, {0.5f, 0.5f, 0, 1}));
    Serve();
    // The curve is not straight here: point 2 bends the middle of span 0 to Y (-0.5 + 4.5 + 4.5 -
    // 0.9) / 16 = 0.475. The click at 0.5 is a little off it and must still count as on the curve.
    ASSERT_EQ(Points(m).size(), 4u);
    EXPECT_NEAR(Points(m)[1].X, 0.5f, 0.01f);
    EXPECT_NEAR(Vals(m->coordsX)[1], 0.5f, 0.01f);
    EXPECT_EQ(m->lastClickedPoint->EVT->GetValue(), 1);
    // On point 3: deleted.
    UiSynth::DoubleClick(F(), TMouseButton::mbLeft, Pix(p, {0.8f, 0.9f, 0, 1}));
    Serve();
    // The inserted point's Y depends on pixel rounding, so it is compared with itself; what
    // matters is that 0.9 is gone and the other values kept their order.
    EXPECT_EQ(Vals(m->coordsY), (std::vector<float>{0.5f, Vals(m->coordsY)[1], 0.5f}));
    // After a deletion the index is -1, so it can't refer to a point that has gone or moved up.
    EXPECT_EQ(m->lastClickedPoint->EVT->GetValue(), -1);
    // Far from the curve: appended at the end.
    UiSynth::DoubleClick(F(), TMouseButton::mbLeft, Pix(p, {0.1f, 0.1f, 0, 1}));
    Serve();
    ASSERT_EQ(Points(m).size(), 4u);
    EXPECT_NEAR(Points(m)[3].X, 0.1f, 0.01f);
    EXPECT_NEAR(Points(m)[3].Y, 0.1f, 0.01f);
    // A drag moves point 0 in place; the arrays keep their length.
    Drag(Pix(p, {0.2f, 0.5f, 0, 1}), {Pix(p, {0.25f, 0.6f, 0, 1}), Pix(p, {0.3f, 0.7f, 0, 1})});
    // The drag passes through (0.25, 0.6); the last position is the one that stays.
    EXPECT_NEAR(Vals(m->coordsX)[0], 0.3f, 0.01f);
    EXPECT_NEAR(Vals(m->coordsY)[0], 0.7f, 0.01f);
    EXPECT_EQ(Vals(m->coordsX).size(), 4u);
    // Locked: the drag is refused.
    p->SetEditEnabled(false);
    Drag(Pix(p, {0.3f, 0.7f, 0, 1}), {Pix(p, {0.6f, 0.2f, 0, 1})});
    EXPECT_NEAR(Vals(m->coordsX)[0], 0.3f, 0.01f);
}

TEST_F(SplineTrajectories, PanelPaintsTheCurveThroughItsPointsAndTheCursor) {
    auto* m = Make(708);
    TuDrawTrajectorySplinePanel* p = Show<TuDrawTrajectorySplinePanel>(m);
    // With the point discs hidden, the pixels tested first can only come from the curve, the
    // cursor or the background.
    p->ShowPoints = 0;
    p->lineColor = claBlack;
    p->lineWidth = 3;
    p->cursorColor = 0xFFFF0000;
    p->cursorWidth = 12;
    Feed(m->coordsX, {0.2f, 0.5f, 0.8f});
    Feed(m->coordsY, {0.3f, 0.7f, 0.3f});
    Feed(m->cursorpos, {0.5f});
    auto img = Shot();
    // Setting this environment variable to a file name keeps the picture for a look by eye; unset,
    // nothing is written.
    if (const char* keep = std::getenv("TARVO_KEEP_SHOT")) img->SaveToFile(keep);
    // The curve runs through its samples (a quarter and three quarters along);
    // the cursor disc covers point 1.
    const auto L = p->Lists();
    for (float pos : {0.25f, 0.75f}) {
        // The 3 counts the control points, not the five entries of pointsCalc with its doubled
        // ends. Position 0.25 is the middle of span 0, about (0.331, 0.525), where a straight line
        // would pass (0.35, 0.5).
        const TPointF q = Pix(p, SplineCursorPoint(L->pointsCalc.data(), 3, 10, pos));
        EXPECT_TRUE(Near(claBlack, At(*img, int(std::lround(q.X)), int(std::lround(q.Y))), 60)) << pos;
    }
    const TPointF c = Pix(p, {0.5f, 0.7f, 0, 1});
    // The curve runs level through point 1, so it crosses this pixel too; red here means the
    // cursor is painted over the curve.
    EXPECT_TRUE(Near(0xFFFF0000, At(*img, int(c.X) + 3, int(c.Y)), 30));
    // Off the curve: the background.
    const TPointF off = Pix(p, {0.5f, 0.2f, 0, 1});
    EXPECT_TRUE(Near(claWhite, At(*img, int(off.X), int(off.Y)), 10));
    // The control points drawn as discs in their colour.
    p->ShowPoints = LongBoolTrue;
    p->PointColor = 0xFF0000FF;
    // The cursor still sits on point 1 and would hide the disc tested below.
    p->ShowCursor = 0;
    p->uFullPaint();
    img = Shot();
    EXPECT_TRUE(Near(0xFF0000FF, At(*img, int(c.X), int(c.Y)), 30));
}

TEST_F(SplineTrajectories, SplineToLaserFrames) {
    auto* m = Make<TpgLaser_Spline_To_Laser>(830);
    ASSERT_NE(m, nullptr);
    EXPECT_FALSE(m->DontNeedProcess);
    EXPECT_EQ(m->SplinePanel()->GetCaption(), "spline to laser");
    // Nine points, dwell 30, no merge: 31 + 361 + 31 points.
    m->Process();
    // The dwell gives 30 + 1 dark points at each end, and the curve 40 samples per control point
    // plus one: 9 * 40 + 1 = 361.
    ASSERT_EQ(m->Status->EVT->Flen, 423);
    EXPECT_EQ(m->XYZOut->EVT->Flen, 3 * 423);
    const std::vector<float> st = Vals(m->Status);
    for (int i = 0; i < 423; ++i)
        EXPECT_EQ(st[size_t(i)], (i < 31 || i >= 392) ? 0.0f : 1.0f) << i;
    EXPECT_FLOAT_EQ(m->XYZOut->EVT->Pvalue[2], 0.5f);
    // Three floats per point, so index 3 * 31 is the X of the first sample after the leading dark
    // points.
    EXPECT_NEAR(m->XYZOut->EVT->Pvalue[3 * 31], 0.5f, 1e-6) << "the curve starts on point 0";
    EXPECT_NEAR(m->XYZOut->EVT->Pvalue[3 * 31 + 1], 0.08f, 1e-6);
    // Nothing changed: the next block keeps the frame.
    m->XYZOut->EVT->Pvalue[0] = 42;
    m->Process();
    // The marker 42 survives only if Process leaves the output alone when nothing has changed.
    EXPECT_EQ(m->XYZOut->EVT->Pvalue[0], 42);

    // Each end gets dwell + 1 dark points, and none at -4. The seven merge floats make two whole
    // points, lit and put first, and the odd 0.5 is dropped. A colour with a zero top byte darkens
    // the whole frame.
    struct {
        int32_t dwell;
        std::vector<float> merge;
        uint32_t color;
        int32_t points, lit;
    } cases[] = {
        {0, {}, 0xFFFFFFFFu, 1 + 361 + 1, 361},
        {0, {0.1f, 0.2f, 7, 0.3f, 0.4f, 9, 0.5f}, 0xFFFFFFFFu, 2 + 1 + 361 + 1, 363},
        {-4, {}, 0xFFFFFFFFu, 361, 361},
        {2, {}, 0x00FFFFFFu, 3 + 361 + 3, 0},
    };
    for (const auto& c : cases) {
        Feed(m->dwell, {float(c.dwell)});
        // Repeats the value directly in the cell, so Process reads exactly the case's number, -4
        // included.
        m->dwell->EVT->Pvalue[0] = float(c.dwell);
        Feed(m->XYZin, c.merge);
        Feed(m->ColorsIn, {});
        if (!c.merge.empty()) {
            m->ColorsIn->EVT->setLen(1);
            m->ColorsIn->EVT->SetRawCell(0, 0xFF00FF00u);
        }
        m->FrameColor->EVT->SetColorValue(c.color);
        // Cells were written directly, so the flag is raised by hand to make Process build a new
        // frame.
        m->needCalc = true;
        m->Process();
        ASSERT_EQ(m->Status->EVT->Flen, c.points) << c.dwell;
        const std::vector<float> s = Vals(m->Status);
        EXPECT_EQ(int32_t(std::count(s.begin(), s.end(), 1.0f)), c.lit) << c.dwell;
        if (!c.merge.empty()) {
            EXPECT_FLOAT_EQ(m->XYZOut->EVT->Pvalue[3], 0.3f);
            EXPECT_FLOAT_EQ(m->XYZOut->EVT->Pvalue[5], 0.5f) << "merged points lie at Z 0.5";
            // One colour was given for two merged points; the second one repeats it.
            EXPECT_EQ(m->ColorsOut->EVT->RawCell(1), 0xFF00FF00u);
        }
    }
}

TEST_F(SplineTrajectories, SplineToLaserDropsPointsPastItsRoomWithoutAllocating) {
    auto* m = Make<TpgLaser_Spline_To_Laser>(830);
    Feed(m->dwell, {30});
    // A first full frame comes before the count, so that one-time setup isn't charged to the
    // conversion measured below.
    m->Process();
    const int64_t before = tarvo::test::ThreadAllocations();
    // Called directly, because Process would skip the conversion with nothing changed.
    m->ConvertToLaser();
    EXPECT_EQ(tarvo::test::ThreadAllocations(), before) << "a conversion allocates nothing";
    // 2000 points want 80,001 curve samples: the frame stops at its room, traced once.
    std::vector<float> x(2000), y(2000);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = y[i] = float(i) / 2000;
    Feed(m->coordsX, x);
    Feed(m->coordsY, y);
    m->Process();
    EXPECT_EQ(m->Status->EVT->Flen, SplineLaserMaxPoints);
    EXPECT_TRUE(Traced("the rest is dropped"));
}

TEST_F(SplineTrajectories, MouseEditsWhileAnotherThreadMovesTheCursor) {
    auto* m = Make<TpgLaser_Spline_To_Laser>(830);
    std::atomic<bool> stop{false};
    std::thread engine([&] {
        TModuleBlockScope block;
        float pos = 0;
        TEVT ev(nullptr, 1);
        ev.setLen(1);
        while (!stop.load()) {
            // The engine side holds the patch lock for the whole block. The main thread below
            // calls the edit methods without taking it, so they have to do their own guarding.
            Patch->LockPatch();
            ev.Pvalue[0] = pos;
            m->cursorpos->SetEVTValue(&ev);
            m->Process();
            // Makes the next round convert again, so the point lists are read all the time while
            // they are being replaced.
            m->needCalc = true;
            Patch->unLockPatch();
            pos = pos >= 1 ? 0 : pos + 0.01f;
        }
    });
    for (int k = 0; k < 200; ++k) {
        // Lengths run from 2 to 10 and start over, so the lists both grow and shrink under the
        // reader.
        std::vector<TVector3D> pts(size_t(2 + k % 9));
        for (size_t i = 0; i < pts.size(); ++i)
            pts[i] = {float(i) / float(pts.size()), 0.5f, 0, 1};
        m->FillCoordsFromPanel(pts);
        if (k % 3 == 0) m->MovePointInCoords(0, {0.9f, 0.9f, 0, 1});
    }
    // Must come before the join, or the loop would never end.
    stop = true;
    engine.join();
    // The last round has k = 199, and 199 % 9 = 1, so three points must remain.
    EXPECT_EQ(Points(m).size(), size_t(2 + 199 % 9));
    const float x = m->posXout->EVT->GetValue();
    // Where the cursor stopped depends on timing, so only the range can be checked.
    EXPECT_TRUE(x >= 0 && x <= 1);
}

} // namespace
} // namespace tarvo::testing
