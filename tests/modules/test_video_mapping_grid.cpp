// The grid mapping modules: tables rebuilt off the video thread, the points
// and their arrays, the per-cell geometry of the projection, perspective and
// grid modules, saving, and the editor panel's squares (offscreen).
#include <cmath>
#include <limits>

#include "core/ini/uMemIniFile.h"
#include "modules/video/pgVideoMappingGrid.h"
#include "modules/video/uVideoMappingPanel.h"
#include "tests/modules/VideoTestSupport.h"

namespace tarvo::testing {
namespace {

constexpr int32_t Projection = 870, Perspective = 520, Grid = 892;
constexpr uint32_t Black = PixelOpaqueBlack;

TuPixel Where(int32_t x, int32_t y) {
    return Px(uint8_t(x), uint8_t(y), uint8_t((x >> 8) | (y >> 8) << 4));
}

class VideoMappingGrid : public VideoUnfadedTest {
  protected:
    TpgVideo_Mapping_Grid_Base* MakeGrid(int32_t ANum, int32_t ALines = -1, int32_t AColumns = -1,
                                         TuComponent* AOwner = nullptr) {
        for (const TModuleKind& k : VideoModuleKinds())
            if (k.Num == ANum) {
                auto* m = dynamic_cast<TpgVideo_Mapping_Grid_Base*>(
                    k.Create(AOwner ? AOwner : Unfaded.get(), 0, 0, ALines, AColumns));
                if (!m) break;
                Made.push_back(m);
                SetValue(m, "draw grid", 0);
                ProcessMessagesQueue(qtRealTimeOther);
                return m;
            }
        ADD_FAILURE() << "no mapping kind " << ANum;
        return nullptr;
    }
    // The cell transforms recomputed (the "real time other" queue), then one
    // frame that starts the rebuild, then the frame after it.
    TuFrame* Settle(TpgVideo_Mapping_Grid_Base* M, TuFrame* AIn) {
        ProcessMessagesQueue(qtRealTimeOther);
        Run(M, {AIn});
        M->WaitForRebuild();
        Run(M, {AIn});
        return Out(M);
    }
    static void SetPoints(TpgVideo_Mapping_Grid_Base* M, const std::vector<float>& AX,
                          const std::vector<float>& AY) {
        SetArray(M, "array X", AX);
        SetArray(M, "array Y", AY);
        M->arraysToPoints();
    }
    static void SetCounts(TpgVideo_Mapping_Grid_Base* M, int32_t ALines, int32_t AColumns) {
        SetValue(M, "nb lines", float(ALines));
        SetValue(M, "nb columns", float(AColumns));
        M->doReset();
    }
    static std::vector<float> ArrayOf(TuModule* M, const std::string& ACaption) {
        const TEVT& e = *Terminal(M, ACaption)->EVT;
        std::vector<float> v;
        for (int32_t i = 0; i < e.Flen; ++i)
            v.push_back(e.GetArrayValue(i));
        return v;
    }
};

using TPixelList = std::vector<std::pair<int32_t, int32_t>>;

// The pixels ABlack are opaque black, the pixels ALit are not.
void ExpectBlackAndLit(const TuFrame* AOut, const TPixelList& ABlack, const TPixelList& ALit) {
    ASSERT_NE(AOut, nullptr);
    for (auto [x, y] : ABlack)
        EXPECT_EQ(AOut->GetPixelNoCheck(x, y).I, Black) << x << "," << y;
    for (auto [x, y] : ALit)
        EXPECT_NE(AOut->GetPixelNoCheck(x, y).I, Black) << x << "," << y;
}

uint32_t Dimmed(TuPixel p) {
    // A weight of 65025 over a shift of 16: 255 comes out 253.
    auto d = [](uint8_t v) { return uint8_t((uint32_t(v) * 65025u) >> 16); };
    return Px(d(p.R), d(p.G), d(p.B)).I;
}

TEST_F(VideoMappingGrid, FirstFrameBlackThenTheRegularGridReproducesTheInput) {
    for (int32_t num : {Projection, Perspective, Grid})
        for (bool hq : {false, true}) {
            TpgVideo_Mapping_Grid_Base* m = MakeGrid(num);
            SetValue(m, "hi quality", hq ? 1 : 0);
            TuFrame* in = Frame(64, 48, Where);
            Run(m, {in});
            const std::string what = std::to_string(num) + (hq ? " bilinear" : " nearest");
            ASSERT_NE(Out(m), nullptr) << what;
            for (int32_t i = 0; i < 64 * 48; ++i)
                ASSERT_EQ(Out(m)->GetData()[i].I, Black) << what << " first frame, pixel " << i;
            m->WaitForRebuild();
            Run(m, {in});
            const TuFrame* o = Out(m);
            for (int32_t y = 0; y < 48; ++y)
                for (int32_t x = 0; x < 64; ++x)
                    ASSERT_EQ(o->GetPixelNoCheck(x, y).I, hq ? Dimmed(Where(x, y)) : Where(x, y).I)
                        << what << " at " << x << "," << y;
            // A new shape, even of the same pixel count, is black until its tables are built.
            for (auto [w, h] : {std::pair{80, 60}, std::pair{60, 80}}) {
                TuFrame* other = Frame(w, h, Where);
                Run(m, {other});
                EXPECT_EQ(Out(m)->GetPixelNoCheck(w / 2, h / 2).I, Black) << what << " " << w << "x" << h;
                m->WaitForRebuild();
                Run(m, {other});
                EXPECT_EQ(Out(m)->GetPixelNoCheck(w / 2, h / 2).I,
                          hq ? Dimmed(Where(w / 2, h / 2)) : Where(w / 2, h / 2).I)
                    << what << " " << w << "x" << h;
            }
        }
}

TEST_F(VideoMappingGrid, BilinearOutputFollowsTheRecordsWeights) {
    // A warped grid on an odd size (the vector kernel and its scalar tail),
    // against the record's formula: (PA x1y1 + PB xy1 + PC x1y + PD xy) >> 16.
    TpgVideo_Mapping_Grid_Base* m = MakeGrid(Grid, 2, 2);
    SetValue(m, "hi quality", 1);
    SetPoints(m, {0, 0.55f, 1, 0.1f, 0.4f, 0.9f, 0, 0.6f, 1}, {0.05f, 0, 0, 0.5f, 0.6f, 0.45f, 1, 0.95f, 1});
    TuFrame* in = Frame(
        37, 23, [](int32_t x, int32_t y) { return Px(uint8_t(x * 7), uint8_t(y * 11), uint8_t(x * y)); });
    const TuFrame* o = Settle(m, in);
    ASSERT_EQ(m->BiLinearTmp.size(), size_t(37 * 23));
    int32_t covered = 0;
    for (int32_t i = 0; i < 37 * 23; ++i) {
        const TDataBiLinear& r = m->BiLinearTmp[size_t(i)];
        if (r.A < 0) {
            ASSERT_EQ(o->GetData()[i].I, Black) << i;
            continue;
        }
        ++covered;
        ASSERT_EQ(r.xy + r.x1y + r.xy1 + r.x1y1, 65025) << i;
        const TuPixel *p = in->GetData(), a = p[r.A], b = p[r.B], c = p[r.C], d = p[r.D];
        auto f = [&](int k) {
            auto byte = [k](TuPixel q) { return uint32_t(k == 0 ? q.R : k == 1 ? q.G : q.B); };
            return uint8_t((byte(a) * uint32_t(r.x1y1) + byte(b) * uint32_t(r.xy1) +
                            byte(c) * uint32_t(r.x1y) + byte(d) * uint32_t(r.xy)) >>
                           16);
        };
        ASSERT_EQ(o->GetData()[i].I, Px(f(0), f(1), f(2)).I) << i;
    }
    EXPECT_GT(covered, 37 * 23 / 2);
}

TEST_F(VideoMappingGrid, ArraysAndCountsDriveThePoints) {
    TpgVideo_Mapping_Grid_Base* m = MakeGrid(Projection);
    EXPECT_EQ(ArrayOf(m, "array X").size(), 25u);
    // Shorter arrays change only the first points; they read back at full length.
    SetPoints(m, {0.1f, 0.3f}, {0.05f});
    TGridPoints p = m->Points();
    EXPECT_FLOAT_EQ(p[0][0].X, 0.1f);
    EXPECT_FLOAT_EQ(p[0][0].Y, 0.05f);
    EXPECT_FLOAT_EQ(p[0][1].X, 0.25f);
    EXPECT_FLOAT_EQ(p[0][1].Y, 0);
    const std::vector<float> x = ArrayOf(m, "array X");
    ASSERT_EQ(x.size(), 25u);
    EXPECT_FLOAT_EQ(x[0], 0.1f);
    EXPECT_FLOAT_EQ(x[1], 0.25f);
    EXPECT_FLOAT_EQ(x[24], 1);
    // Values outside 0..1 are kept as given.
    SetPoints(m, {-0.5f}, {1.5f});
    EXPECT_FLOAT_EQ(m->Points()[0][0].X, -0.5f);
    // A new count resets the moved points to the regular grid of that count.
    SetCounts(m, 2, 4);
    p = m->Points();
    EXPECT_FLOAT_EQ(p[0][0].X, 0);
    EXPECT_FLOAT_EQ(p[1][0].Y, 0.5f);
    EXPECT_FLOAT_EQ(p[2][4].Y, 1);
    EXPECT_EQ(ArrayOf(m, "array Y").size(), 15u);
    // Before a frame a point moves by 1/1024; after a 1920-wide one, by 1/1920.
    EXPECT_FLOAT_EQ(m->getPixelIncrement().X, 1.0f / 1024);
    Run(m, {Frame(1920, 4, Px(1, 2, 3))});
    EXPECT_FLOAT_EQ(m->getPixelIncrement().X, 1.0f / 1920);
    EXPECT_FLOAT_EQ(m->getPixelIncrement().Y, 1.0f / 4);
}

TEST_F(VideoMappingGrid, SourceCellsAreWholePixelsFromTheTopLeft) {
    // 1000 x 600 in 3 columns and 4 lines: cells of 333 x 150, column 999 in none.
    TpgVideo_Mapping_Grid_Base* m = MakeGrid(Projection, 4, 3);
    Settle(m, Frame(1000, 600, Where));
    ASSERT_EQ(m->Nearest.size(), 600000u);
    for (int32_t y = 0; y < 600; ++y)
        for (int32_t x = 0; x < 1000; ++x) {
            const int32_t e = m->Nearest[size_t(x + 1000 * y)];
            ASSERT_EQ(e % 1000, int32_t(std::floor(999.0 * x / 1000 + 1e-9))) << x << "," << y;
            ASSERT_EQ(e / 1000, y) << x << "," << y;
        }
    EXPECT_EQ(m->LastSlices, 1);
    // 1920 wide runs in two slices, with the same result as one.
    TpgVideo_Mapping_Grid_Base* wide = MakeGrid(Grid, 1, 1);
    TuFrame* in = Frame(1920, 8, Where);
    const TuFrame* o = Settle(wide, in);
    EXPECT_EQ(wide->LastSlices, 2);
    ASSERT_EQ(std::memcmp(o->GetData(), in->GetData(), size_t(in->NbPixels()) * 4), 0);
}

TEST_F(VideoMappingGrid, OverlapsFoldsAndDegenerateCells) {
    const TuPixel red = Px(255, 0, 0), green = Px(0, 255, 0);
    TuFrame* halves = Frame(40, 20, [&](int32_t x, int32_t) { return x < 20 ? red : green; });
    // Two cells: the right one mirrored back over the left from x = 0.75 to 0.5.
    const std::vector<float> X = {0, 0.75f, 0.5f, 0, 0.75f, 0.5f}, Y = {0, 0, 0, 1, 1, 1};
    for (auto [num, winner] : {std::pair{Projection, green}, std::pair{Grid, red}}) {
        TpgVideo_Mapping_Grid_Base* m = MakeGrid(num, 1, 2);
        SetPoints(m, X, Y);
        const TuFrame* o = Settle(m, halves);
        EXPECT_EQ(o->GetPixelNoCheck(25, 10).I, winner.I) << num;
        EXPECT_EQ(o->GetPixelNoCheck(5, 10).I, red.I) << num;
        EXPECT_EQ(o->GetPixelNoCheck(35, 10).I, Black) << num;
    }
    // A bow-tie: only its left and right triangles are mapped, top and bottom stay black.
    TpgVideo_Mapping_Grid_Base* fold = MakeGrid(Grid, 1, 1);
    SetPoints(fold, {0, 1, 0, 1}, {0, 1, 1, 0});
    ExpectBlackAndLit(Settle(fold, Frame(40, 40, Px(9, 9, 9))), {{20, 4}, {20, 36}}, {{4, 20}, {36, 20}});
    // Everything at one point, collinear corners, and points that are not numbers map nothing.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case {
        std::vector<float> x, y;
    } degenerate[] = {{{0.5f, 0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f, 0.5f}},
                      {{0, 0.5f, 0, 1}, {0, 0.5f, 0, 1}},
                      {{nan, 1, 0, 1}, {0, 0, 1, 1}},
                      {{0, inf, 0, 1}, {0, 0, 1, 1e30f}}};
    for (int32_t num : {Perspective, Grid})
        for (const Case& c : degenerate) {
            TpgVideo_Mapping_Grid_Base* m = MakeGrid(num, 1, 1);
            SetPoints(m, c.x, c.y);
            const TuFrame* d = Settle(m, Frame(40, 40, Px(9, 9, 9)));
            for (int32_t y = 0; y < 40; y += 3)
                for (int32_t x = 0; x < 40; x += 3)
                    ASSERT_EQ(d->GetPixelNoCheck(x, y).I, Black) << num << " " << x << "," << y;
        }
}

TEST_F(VideoMappingGrid, PerspectiveTrapezoidAndOldPatches) {
    TpgVideo_Mapping_Grid_Base* m = MakeGrid(Perspective);
    EXPECT_EQ(m->Lines(), 1);
    EXPECT_EQ(ArrayOf(m, "array X").size(), 4u);
    SetPoints(m, {0.25f, 0.75f, 0, 1}, {0, 0, 1, 1});
    ExpectBlackAndLit(Settle(m, Frame(40, 40, Px(9, 9, 9))), {{2, 1}, {37, 1}}, {{20, 1}, {1, 39}, {38, 39}});
    // Corners left of the frame: the columns before x = 0 are not pixels of the
    // previous row (the last pixel of each row keeps its own source).
    TpgVideo_Mapping_Grid_Base* wide = MakeGrid(Perspective);
    SetPoints(wide, {-1, 1, -1, 1}, {0, 0, 1, 1});
    const TuFrame* w = Settle(wide, Frame(8, 4, Where));
    for (int32_t y = 0; y < 4; ++y)
        EXPECT_EQ(w->GetPixelNoCheck(7, y).I, Where(7, y).I) << y;
    // A patch saved with version 121 and no corner keys gets the old default corners.
    struct TOldPatch : TUnfaded {
        int32_t LoadedSaveVersion() const override { return 121; }
    } old;
    TpgVideo_Mapping_Grid_Base* legacy = MakeGrid(Perspective, -1, -1, &old);
    TuMemIniFile ini("");
    legacy->LoadData(ini, "MODULE");
    EXPECT_EQ(ArrayOf(legacy, "array X"), (std::vector<float>{0.25f, 0.75f, 0, 1}));
    EXPECT_EQ(ArrayOf(legacy, "array Y"), (std::vector<float>{0, 0, 1, 1}));
    // Saving writes the arrays only, never the corner keys.
    TuMemIniFile saved("");
    legacy->SaveData(saved, "MODULE");
    EXPECT_EQ(saved.Items().Text().find("Vtop"), std::string::npos);
    for (auto it = Made.begin(); it != Made.end(); ++it)
        if (*it == legacy) {
            legacy->StopVideoJobs();
            delete legacy;
            Made.erase(it);
            break;
        }
}

TEST_F(VideoMappingGrid, MovedPointsSurviveSaveAndLoad) {
    TpgVideo_Mapping_Grid_Base* m = MakeGrid(Grid, 3, 2);
    SetCounts(m, 2, 2);
    m->SetPoint(1, 1, TPointF{0.6f, 0.4f});
    m->gridChanged();
    TuMemIniFile first("");
    m->SaveData(first, "MODULE");
    TpgVideo_Mapping_Grid_Base* copy = MakeGrid(Grid, 3, 2);
    copy->LoadData(first, "MODULE");
    EXPECT_EQ(copy->Lines(), 2);
    EXPECT_FLOAT_EQ(copy->Points()[1][1].X, 0.6f);
    EXPECT_FLOAT_EQ(copy->Points()[1][1].Y, 0.4f);
    TuMemIniFile second("");
    copy->SaveData(second, "MODULE");
    // The same but for the ids of the instances.
    auto withoutIds = [](const std::string& AText) {
        std::string out, line;
        for (char c : AText + "\n")
            if (c != '\n') {
                line += c;
            } else {
                if (line.rfind("UID=", 0) != 0) out += line + "\n";
                line.clear();
            }
        return out;
    };
    EXPECT_EQ(withoutIds(first.Items().Text()), withoutIds(second.Items().Text()));
}

TEST_F(VideoMappingGrid, DestroyedDuringARebuild) {
    for (int round = 0; round < 3; ++round) {
        TpgVideo_Mapping_Grid_Base* m = MakeGrid(Grid, 16, 16);
        Run(m, {Frame(1920, 1080, Where)});
        EXPECT_TRUE(m->processingPreCalculateMatrix || !m->Nearest.empty());
        Made.pop_back();
        m->StopVideoJobs();
        delete m; // joins the rebuild before the tables go
    }
}

TEST_F(VideoMappingGrid, EditorSquaresFollowAndMoveThePoints) {
    TpgVideo_Mapping_Grid_Base* m = MakeGrid(Projection);
    TuVideoMappingGridPanel* panel = m->GridPanel();
    ASSERT_NE(panel, nullptr);
    SetCounts(m, 2, 3);
    int32_t shown = 0, hidden = 0;
    for (int32_t i = 0; i <= 4; ++i)
        for (int32_t j = 0; j <= 4; ++j) {
            ASSERT_NE(panel->shapes[size_t(i)][size_t(j)], nullptr);
            (panel->shapes[size_t(i)][size_t(j)]->GetCanShow() ? shown : hidden)++;
        }
    EXPECT_EQ(shown, 12);
    EXPECT_EQ(hidden, 13);
    TuMappingGridShapePanel* s = panel->shapes[1][1];
    EXPECT_NEAR(s->GetLeftpc(), 1.0f / 3, 1e-6);
    // Right arrow before a frame: 1/1024; after a 1920-wide frame: 1/1920.
    s->CallBack(nullptr, MsgControl, idKeyDown, 239);
    EXPECT_NEAR(m->Points()[1][1].X, 1.0f / 3 + 1.0f / 1024, 1e-6);
    Run(m, {Frame(1920, 2, Px(1, 1, 1))});
    s->CallBack(nullptr, MsgControl, idKeyDown, 239);
    EXPECT_NEAR(m->Points()[1][1].X, 1.0f / 3 + 1.0f / 1024 + 1.0f / 1920, 1e-6);
    s->CallBack(nullptr, MsgControl, idKeyDown, 240);
    EXPECT_NEAR(m->Points()[1][1].Y, 0.5f + 0.5f, 1e-6);
    // At 1 it stays at 1.
    TuMappingGridShapePanel* corner = panel->shapes[2][3];
    corner->CallBack(nullptr, MsgControl, idKeyDown, 239);
    EXPECT_FLOAT_EQ(m->Points()[2][3].X, 1);
    // A double click puts the square back on the regular grid.
    s->CallBack(nullptr, MsgControl, 0, 2);
    EXPECT_NEAR(m->Points()[1][1].X, 1.0f / 3, 1e-6);
    EXPECT_NEAR(m->Points()[1][1].Y, 0.5f, 1e-6);
    // Resizing the panel keeps every point at its fraction.
    m->SetPoint(1, 2, TPointF{0.7f, 0.3f});
    panel->updatePointsPositions();
    panel->SetWidth(500);
    panel->SetHeight(100);
    panel->DoOnResize();
    EXPECT_NEAR(panel->shapes[1][2]->GetLeftpc(), 0.7f, 1e-5);
    EXPECT_NEAR(panel->shapes[1][2]->GetToppc(), 0.3f, 1e-5);
    EXPECT_NEAR(m->Points()[1][2].X, 0.7f, 1e-5);
}

} // namespace
} // namespace tarvo::testing
