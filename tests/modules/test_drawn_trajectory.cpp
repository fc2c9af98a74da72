// The drawn trajectory and the line panel: paths filled at pixel steps or
// taken point by point, the cursor walking them, paths from the input arrays,
// random closed paths, the path of a patch saved before version 104, saving
// and presets, and both panels painted offscreen.
#include <cmath>
#include <cstring>

#include "core/ini/uMemIniFile.h"
#include "modules/laser/pgDrawTrajectory.h"
#include "modules/laser/pgPanelLine.h"
#include "tests/modules/TrajectoryTestSupport.h"

namespace tarvo::testing {
namespace {

using uitest::At;
using uitest::Near;

// A patch saved before version 104.
struct TOldPatch : TTestPatch {
    int32_t LoadedSaveVersion() const override { return 103; }
};

class DrawnTrajectory : public TrajectoryTest {
  protected:
    template <class M = TpgPanel_Draw_Trajectory> M* Make(int32_t Num, TuComponent* AOwner = nullptr) {
        return TrajectoryTest::Make<M>(Num, AOwner);
    }
    // The panel's copy of the path, and the cursor's outlets.
    static size_t Count(TpgPanel_Draw_Trajectory* M) { return M->TrajectoryPanel()->Points()->size(); }
    static TPointF Pos(TpgPanel_Draw_Trajectory* M) {
        return {M->posX->EVT->GetValue(), M->posY->EVT->GetValue()};
    }
    // The hex text of a "CHUNK": the count, then the points.
    static std::string Chunk(int32_t ACount, const std::vector<float>& AXY) {
        std::string s;
        auto put = [&](uint32_t v) {
            static const char* d = "0123456789ABCDEF";
            for (int b = 0; b < 4; ++b) {
                s += d[(v >> (8 * b + 4)) & 15];
                s += d[(v >> (8 * b)) & 15];
            }
        };
        put(uint32_t(ACount));
        for (float f : AXY) {
            uint32_t u;
            std::memcpy(&u, &f, 4);
            put(u);
        }
        return s;
    }
};

TEST_F(DrawnTrajectory, DrawingFillsAtPixelStepsOrTakesEachPoint) {
    auto* m = Make(662);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetCaption(), "Trajectory");
    EXPECT_EQ(Count(m), 0u);
    auto* p = Show<TuDrawTrajectoryPanel>(m, 200, 160);
    p->pointMode = 0;
    Feed(m->coordsInX, {0.1f});
    Feed(m->coordsInY, {0.1f});
    // To (0.2, 0.1) on a panel 200 pixels wide: 20 points, the last on the mouse point.
    const TPointF to = p->PointPCToPix({0.2f, 0.1f});
    m->AddPoint(to.X, to.Y);
    ASSERT_EQ(Count(m), 21u);
    EXPECT_FLOAT_EQ(Vals(m->coordsOutX).back(), 0.2f);
    EXPECT_EQ(m->nbpoints->EVT->GetValue(), 21);
    // Less than half a pixel away: nothing.
    m->AddPoint(to.X + 0.3f, to.Y - 0.2f);
    EXPECT_EQ(Count(m), 21u);
    // Point to point: one point each, clamped to the panel.
    p->pointMode = LongBoolTrue;
    m->AddPoint(to.X + 0.3f, to.Y);
    m->AddPoint(-50, 500);
    EXPECT_EQ(Count(m), 23u);
    EXPECT_EQ(Vals(m->coordsOutX).back(), 0);
    EXPECT_EQ(Vals(m->coordsOutY).back(), 1);
    // The mouse draws below the caption.
    Press(m, "reset");
    EXPECT_EQ(Count(m), 0u);
    const float top = 20 + p->GetRealCaptionHeight();
    Drag({60, top + 30}, {{80, top + 40}, {100, top + 50}});
    EXPECT_GE(Count(m), 3u);
}

TEST_F(DrawnTrajectory, CursorWalksThePathAndArraysPairCyclically) {
    auto* m = Make(662);
    Press(m, "next point");
    EXPECT_EQ(m->cursorpos->EVT->GetValue(), -1) << "an empty path";
    EXPECT_EQ(Pos(m).X, 0);
    EXPECT_EQ(Pos(m).Y, 0);
    Feed(m->coordsInX, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f});
    Feed(m->coordsInY, {0.6f, 0.7f});
    ASSERT_EQ(Count(m), 5u);
    const float ys[] = {0.6f, 0.7f, 0.6f, 0.7f, 0.6f};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ((*m->TrajectoryPanel()->Points())[i].Y, ys[i]);
    Feed(m->coordsInX, {0.1f, 0.2f, 0.3f});
    Feed(m->coordsInY, {0.6f, 0.7f, 0.8f});
    Feed(m->cursorpos, {2});
    Press(m, "next point");
    EXPECT_EQ(m->cursorpos->EVT->GetValue(), 0) << "from the last point to the first";
    EXPECT_FLOAT_EQ(Pos(m).X, 0.1f);
    Feed(m->coordsInX, {0.1f, 0.2f, 0.3f, 0.4f});
    Feed(m->coordsInY, {0.5f, 0.6f, 0.7f, 0.8f});
    Feed(m->cursorpos, {10});
    EXPECT_FLOAT_EQ(Pos(m).X, 0.4f) << "the last point";
    EXPECT_EQ(m->TrajectoryPanel()->GetCursorPosition(), 10);
    m->TrajectoryPanel()->inverseYAxis = LongBoolTrue;
    m->TrajectoryPanel()->SettingsChanged();
    Feed(m->cursorpos, {1});
    EXPECT_FLOAT_EQ(Pos(m).Y, 0.4f);
    EXPECT_FLOAT_EQ(Vals(m->coordsOutY)[1], 0.6f) << "the path itself keeps y downward";
}

TEST_F(DrawnTrajectory, RandomPathsAreClosed) {
    auto* m = Make(662);
    for (int k = 0; k < 10; ++k) {
        m->Randomize();
        const auto pts = m->TrajectoryPanel()->Points();
        ASSERT_GE(pts->size(), 7u);
        ASSERT_LE(pts->size(), 11u);
        EXPECT_NEAR(pts->back().X, pts->front().X, 1e-5);
        EXPECT_NEAR(pts->back().Y, pts->front().Y, 1e-5);
    }
}

TEST_F(DrawnTrajectory, PathsSaveLoadComeFromPresetsAndFromOldPatches) {
    auto* m = Make(662);
    Feed(m->coordsInX, {0.1f, 0.2f, 0.3f});
    Feed(m->coordsInY, {0.4f, 0.5f, 0.6f});
    TuMemIniFile ini("");
    m->SaveData(ini, "M");
    auto* n = Make(662);
    n->LoadData(ini, "M");
    EXPECT_EQ(Vals(n->coordsOutY), (std::vector<float>{0.4f, 0.5f, 0.6f}));
    EXPECT_EQ(Count(n), 3u);
    TuMemIniFile pre("");
    m->SavePreset(pre, "P", 0);
    Press(m, "reset");
    m->LoadPreset(pre, "P", 0, 0, 0);
    EXPECT_EQ(Vals(m->coordsOutX), (std::vector<float>{0.1f, 0.2f, 0.3f}));
    EXPECT_EQ(Count(m), 3u);

    // Before version 104 the path was a hex "CHUNK"; the count is bounded by
    // the bytes present and bad text reads nothing.
    TOldPatch old;
    old.ControlPanel = Host;
    struct {
        std::string chunk;
        size_t points;
    } cases[] = {
        {Chunk(2, {0.25f, 0.5f, 0.75f, 1}), 2}, {Chunk(1000000, {0.25f, 0.5f}), 1},
        {Chunk(-5, {0.25f, 0.5f}), 0},          {Chunk(1, {0.25f, 0.5f}).replace(3, 1, "G"), 0},
        {Chunk(1, {0.25f, 0.5f}) + "A", 0},     {"", 0},
    };
    for (const auto& c : cases) {
        auto* o = Make(662, &old);
        TuMemIniFile f("");
        f.WriteString("OLD", "CHUNK", c.chunk);
        o->LoadData(f, "OLD");
        EXPECT_EQ(Count(o), c.points) << c.chunk;
        EXPECT_FALSE(o->TrajectoryPanel()->pointMode) << "point mode ends off";
        if (c.points > 0) {
            EXPECT_NEAR(Vals(o->coordsOutX)[0], 0.25f, 1e-5);
            EXPECT_NEAR(Vals(o->coordsOutY)[0], 0.5f, 1e-5);
        }
    }
}

TEST_F(DrawnTrajectory, PanelPaintsThePathAndTheCursor) {
    auto* m = Make(662);
    auto* p = Show<TuDrawTrajectoryPanel>(m, 160, 160);
    p->lineColor = claBlack;
    p->lineWidth = 3;
    p->cursorColor = 0xFFFF0000;
    p->cursorWidth = 12;
    Feed(m->coordsInX, {0.2f, 0.8f, 0.8f, 0.2f});
    Feed(m->coordsInY, {0.3f, 0.3f, 0.8f, 0.8f});
    Feed(m->cursorpos, {6}); // 6 mod 4: the third point
    auto img = Shot();
    auto at = [&](float x, float y) {
        const TPointF q = p->PointPCToPix({x, y});
        return At(*img, int(std::lround(20 + q.X)), int(std::lround(20 + q.Y)));
    };
    EXPECT_TRUE(Near(claBlack, at(0.5f, 0.3f), 60)) << "the first segment";
    EXPECT_TRUE(Near(claBlack, at(0.8f, 0.55f), 60)) << "the second";
    EXPECT_TRUE(Near(claWhite, at(0.2f, 0.55f), 10)) << "open path: no closing segment";
    EXPECT_TRUE(Near(0xFFFF0000, at(0.8f, 0.8f), 30)) << "the cursor disc";
    p->closepath = LongBoolTrue;
    p->uFullPaint();
    img = Shot();
    EXPECT_TRUE(Near(claBlack, at(0.2f, 0.55f), 60)) << "closed";
}

class LinePanel : public DrawnTrajectory {};

TEST_F(LinePanel, ArraysMakeLinesAndAnEmptyOneHidesThem) {
    auto* m = Make<TpgPanel_Line>(819);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetCaption(), "Panel Line");
    TuLinePanel* p = Show<TuLinePanel>(m, 200, 100);
    ASSERT_EQ(p->LineColor.size(), 1u) << "the default line";
    EXPECT_EQ(p->LineStartY[0], 0.5f);
    EXPECT_EQ(p->LineEndX[0], 1);
    EXPECT_FLOAT_EQ(p->LineThickness[0], 0.01f);
    Feed(m->Color, {});
    m->Color->EVT->setLen(1);
    m->Color->EVT->SetRawCell(0, claBlack);
    Feed(m->Thickness, {0.1f});
    Serve();
    auto img = Shot();
    EXPECT_TRUE(Near(claBlack, At(*img, 120, 70), 30)) << "across the middle";
    EXPECT_TRUE(Near(claWhite, At(*img, 120, 40), 10));
    // Two starts, one end: two lines, from x 0 and from x 0.5, both to x 1.
    Feed(m->X1, {0, 0.5f});
    Feed(m->Y2, {0.5f, 0.9f});
    Serve();
    ASSERT_EQ(p->LineColor.size(), 2u);
    EXPECT_EQ(p->LineStartX[1], 0.5f);
    EXPECT_EQ(p->LineEndX[1], 1);
    // Flat caps end at the end point; round caps reach past it.
    Feed(m->X1, {0.2f});
    Feed(m->X2, {0.8f});
    Feed(m->Y2, {0.5f});
    Feed(m->Thickness, {0.2f});
    Serve();
    img = Shot();
    EXPECT_TRUE(Near(claWhite, At(*img, 20 + 166, 70), 10));
    p->roundedLine = LongBoolTrue;
    p->uFullPaint();
    img = Shot();
    EXPECT_TRUE(Near(claBlack, At(*img, 20 + 166, 70), 30));
    Feed(m->Thickness, {});
    Serve();
    EXPECT_TRUE(p->LineColor.empty());
}

} // namespace
} // namespace tarvo::testing
