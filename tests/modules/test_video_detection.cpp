// The movement detector on frames built in memory: zones of bright, dark and
// moving squares, their outlets, the grid's decay and the mask frame; and,
// for separated squares, the zones against OpenCV's bounding rectangles of
// the same thresholded picture.
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <random>

#include "controls/standard/uSwitch.h"
#include "modules/video/pgVideoDetection.h"
#include "modules/video/uVideoDetectionPanel.h"
#include "platform/ui/uUiCanvas.h"
#include "tests/modules/VideoTestSupport.h"
#include "tests/ui/UiTestSupport.h"

namespace tarvo::testing {
namespace {

constexpr int32_t Detection = 286;
enum { Motion = 0, Light = 1, Dark = 2 };

struct TSquare {
    int32_t X, Y, W, H;
};

class VideoDetection : public VideoTest {
  protected:
    TpgVideo_Detection* MakeDetection(int32_t AMaxZones, int32_t AMode) {
        auto* d = dynamic_cast<TpgVideo_Detection*>(Make(Detection, AMaxZones));
        if (d) SetValue(d, "detect mode", float(AMode));
        return d;
    }
    // White squares on black.
    TuFrame* Squares(int32_t W, int32_t H, const std::vector<TSquare>& ASquares,
                     TuPixel AOn = Px(255, 255, 255), TuPixel AOff = Px(0, 0, 0)) {
        return Frame(W, H, [&](int32_t x, int32_t y) {
            for (const TSquare& s : ASquares)
                if (x >= s.X && x < s.X + s.W && y >= s.Y && y < s.Y + s.H) return AOn;
            return AOff;
        });
    }
    static std::vector<float> V(TuModule* M, const std::string& ACaption) {
        const TEVT& e = *Terminal(M, ACaption)->EVT;
        return std::vector<float>(e.Pvalue, e.Pvalue + std::max(e.Flen, 0));
    }
    static float One(TuModule* M, const std::string& ACaption) {
        const std::vector<float> v = V(M, ACaption);
        return v.empty() ? -1.0f : v[0];
    }
    static std::vector<TRectF> Current(TpgVideo_Detection* D) {
        return std::vector<TRectF>(D->Zones.begin(), D->Zones.begin() + D->NbZon);
    }
};

bool SameRect(const TRectF& A, const TRectF& B) {
    return A.Left == B.Left && A.Top == B.Top && A.Right == B.Right && A.Bottom == B.Bottom;
}

std::string ShowZones(const std::vector<TRectF>& AZones) {
    std::string s;
    for (const TRectF& z : AZones)
        s += "(" + std::to_string(z.Left) + "," + std::to_string(z.Top) + "," + std::to_string(z.Right) +
             "," + std::to_string(z.Bottom) + ") ";
    return s;
}

TEST_F(VideoDetection, ZonesOfBrightSquares) {
    const struct {
        const char* Name;
        int32_t W, H;
        std::vector<TSquare> Squares;
        int32_t MaxZones, Tolerance;
        std::vector<TRectF> Zones; // in reverse order of discovery
    } cases[] = {
        {"one 20 x 20 square", 160, 120, {{30, 40, 20, 20}}, 2, 10, {{30, 40, 50, 60}}},
        {"10 pixels wide: none", 160, 120, {{30, 40, 10, 40}}, 2, 10, {}},
        {"10 pixels tall: none", 160, 120, {{30, 40, 40, 10}}, 2, 10, {}},
        {"11 x 11 is a zone", 160, 120, {{30, 40, 11, 11}}, 2, 10, {{30, 40, 41, 51}}},
        {"half the height: dropped", 160, 120, {{30, 10, 20, 60}}, 2, 10, {}},
        {"just under half the height", 160, 120, {{30, 10, 20, 59}}, 2, 10, {{30, 10, 50, 69}}},
        {"gap 5 under tolerance 10: merged",
         160,
         120,
         {{30, 40, 20, 20}, {55, 45, 20, 20}},
         2,
         10,
         {{30, 40, 75, 65}}},
        {"gap 5 over tolerance 2: apart",
         160,
         120,
         {{30, 40, 20, 20}, {55, 45, 20, 20}},
         2,
         2,
         {{55, 45, 75, 65}, {30, 40, 50, 60}}},
        {"three found, two kept",
         200,
         120,
         {{10, 10, 20, 20}, {60, 50, 20, 20}, {120, 80, 20, 20}},
         2,
         10,
         {{120, 80, 140, 100}, {60, 50, 80, 70}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TpgVideo_Detection* d = MakeDetection(c.MaxZones, Light);
        ASSERT_TRUE(d);
        SetValue(d, "group tolerance", float(c.Tolerance));
        Run(d, {Squares(c.W, c.H, c.Squares)});
        const std::vector<TRectF> got = Current(d);
        ASSERT_EQ(got.size(), c.Zones.size()) << ShowZones(got);
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_TRUE(SameRect(got[i], c.Zones[i])) << ShowZones(got);
        EXPECT_EQ(One(d, "nb zones found"), float(c.Zones.size()));
        EXPECT_EQ(V(d, "zones x").size(), c.Zones.size());
        EXPECT_EQ(One(d, "max value"), 255);
        for (int32_t k = 0; k < c.MaxZones; ++k) {
            const bool lit = k < int32_t(c.Zones.size());
            EXPECT_EQ(One(d, "detected " + std::to_string(k)), lit ? 1 : 0) << k;
            EXPECT_EQ(V(d, "zone X " + std::to_string(k)).size(), lit ? 1u : 0u) << k;
        }
        // Only the answered number of per-zone groups exists.
        EXPECT_LT(d->findFaderIndexByCaption("detected " + std::to_string(c.MaxZones)), 0);
    }
}

TEST_F(VideoDetection, SquareOutletsMaskAndBarycentre) {
    TpgVideo_Detection* d = MakeDetection(2, Light);
    Run(d, {Squares(160, 120, {{30, 40, 20, 20}})});
    EXPECT_FLOAT_EQ(One(d, "surfaces"), 400.0f / (160 * 120));
    EXPECT_FLOAT_EQ(One(d, "zones x"), 40.0f / 160);
    EXPECT_FLOAT_EQ(One(d, "zones y"), 50.0f / 120);
    EXPECT_FLOAT_EQ(One(d, "surface 0"), 400.0f / (160 * 120));
    EXPECT_FLOAT_EQ(One(d, "zone X 0"), 40.0f / 160);
    EXPECT_FLOAT_EQ(One(d, "barycenter x"), 40.0f / 160);
    EXPECT_FLOAT_EQ(One(d, "luminance"), 400.0f * 255 / (160 * 120));
    EXPECT_TRUE(V(d, "detected") == std::vector<float>({1}));
    // The mask: the zone filled in white, both ends included.
    TuFrame* mask = Out(d);
    ASSERT_TRUE(mask);
    ASSERT_EQ(mask->Width(), 160);
    for (auto [x, y, white] : {std::tuple{30, 40, true}, {50, 60, true}, {29, 40, false}, {51, 60, false}})
        EXPECT_EQ(mask->GetPixelNoCheck(x, y).I, white ? 0xFFFFFFFFu : PixelOpaqueBlack) << x << "," << y;

    // Centres at 0.2 and 0.6 across.
    TpgVideo_Detection* two = MakeDetection(2, Light);
    Run(two, {Squares(200, 100, {{30, 20, 20, 20}, {110, 50, 20, 20}})});
    EXPECT_EQ(two->NbZon, 2);
    EXPECT_FLOAT_EQ(One(two, "barycenter x"), 0.4f);
    EXPECT_FLOAT_EQ(One(two, "barycenter y"), 0.45f);
}

TEST_F(VideoDetection, APeakBelowTheThresholdLeavesEverything) {
    TpgVideo_Detection* d = MakeDetection(2, Light);
    Run(d, {Squares(160, 120, {{30, 40, 20, 20}})});
    ASSERT_EQ(d->NbZon, 1);
    Run(d, {Squares(160, 120, {{30, 40, 20, 20}}, Px(40, 40, 40))}); // peak 40 < 50
    EXPECT_EQ(One(d, "max value"), 40);
    EXPECT_EQ(One(d, "nb zones found"), 1);
    EXPECT_FLOAT_EQ(One(d, "zones x"), 40.0f / 160);
    EXPECT_TRUE(V(d, "detected") == std::vector<float>({0}));
    EXPECT_EQ(One(d, "detected 0"), 0);
    EXPECT_TRUE(V(d, "zone X 0").empty());
    ASSERT_EQ(d->NbZon, 1);
    // The mask keeps the last zones.
    TuFrame* mask = Out(d);
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->GetPixelNoCheck(40, 50).I, 0xFFFFFFFFu);
}

TEST_F(VideoDetection, DarkZonesMeasure256MinusGreen) {
    TpgVideo_Detection* d = MakeDetection(2, Dark);
    Run(d, {Frame(64, 64, Px(0, 0, 0))});
    EXPECT_EQ(One(d, "max value"), 256);
    Run(d, {Frame(64, 64, Px(255, 255, 255))});
    EXPECT_EQ(One(d, "max value"), 1);
    // A black square on white is a zone in dark mode.
    Run(d, {Squares(160, 120, {{30, 40, 20, 20}}, Px(0, 0, 0), Px(255, 255, 255))});
    ASSERT_EQ(d->NbZon, 1);
    EXPECT_TRUE(SameRect(d->Zones[0], {30, 40, 50, 60}));
}

TEST_F(VideoDetection, MotionFindsWhereTheSquareWasAndIs) {
    TpgVideo_Detection* d = MakeDetection(4, Motion);
    Run(d, {Squares(200, 120, {{30, 40, 20, 20}})});
    Run(d, {Squares(200, 120, {{120, 40, 20, 20}})});
    const std::vector<TRectF> got = Current(d);
    ASSERT_EQ(got.size(), 2u) << ShowZones(got);
    EXPECT_TRUE(SameRect(got[0], {120, 40, 140, 60})) << ShowZones(got);
    EXPECT_TRUE(SameRect(got[1], {30, 40, 50, 60})) << ShowZones(got);
    // Brighter overall, nothing moved: the normalisation leaves no difference.
    Run(d, {Squares(200, 120, {{120, 40, 20, 20}}, Px(128, 128, 128))});
    Run(d, {Squares(200, 120, {{120, 40, 20, 20}}, Px(255, 255, 255))});
    EXPECT_EQ(One(d, "max value"), 0);
    // One bright pixel, then a white frame: the scaled pixel is far beyond 16
    // bits and is held at the largest measure, not wrapped.
    TpgVideo_Detection* m = MakeDetection(2, Motion);
    Run(m, {Frame(64, 64,
                  [](int32_t x, int32_t y) { return x == 5 && y == 5 ? Px(255, 255, 255) : Px(0, 0, 0); })});
    Run(m, {Frame(64, 64, Px(255, 255, 255))});
    EXPECT_EQ(One(m, "max value"), 65535);
}

TEST_F(VideoDetection, GridCellsDecayOverTwoFrames) {
    TpgVideo_Detection* d = MakeDetection(2, Light);
    SetValue(d, "grid size W", 4);
    SetValue(d, "grid size H", 4);
    // 160 x 120: cells of 40 x 30; the square touches cell (row 1, column 0) only.
    Run(d, {Squares(160, 120, {{2, 32, 20, 20}})});
    std::vector<float> lit(16, 0.0f);
    lit[4] = 1;
    EXPECT_TRUE(V(d, "grid out") == lit);
    // A successful search with no zone (a spot too small): the cell stays lit two frames.
    for (int frame = 0; frame < 3; ++frame) {
        Run(d, {Squares(160, 120, {{100, 100, 5, 5}})});
        ASSERT_EQ(d->NbZon, 0);
        EXPECT_EQ(V(d, "grid out")[4], frame < 2 ? 1.0f : 0.0f) << frame;
    }
    // A frame narrower than the grid lights nothing, in either mode.
    for (bool accurate : {false, true}) {
        SetValue(d, "accurate mode", accurate ? 1.0f : 0.0f);
        SetValue(d, "grid size W", 100);
        Run(d, {Squares(60, 120, {{10, 30, 30, 30}})});
        ASSERT_EQ(d->NbZon, 1);
        const std::vector<float> g = V(d, "grid out");
        ASSERT_EQ(g.size(), 400u);
        EXPECT_EQ(*std::max_element(g.begin(), g.end()), 0.0f) << accurate;
    }
    // Accurate mode: the cell at the zone's centre is full, far cells dark.
    SetValue(d, "grid size W", 4);
    Run(d, {Squares(160, 120, {{10, 5, 20, 20}})}); // centre (20, 15), the centre of cell 0
    const std::vector<float> g = V(d, "grid out");
    EXPECT_EQ(g[0], 1.0f);
    EXPECT_EQ(g[15], 0.0f);
}

TEST_F(VideoDetection, ThePanelShowsTheInputWithTheZonesOverIt) {
    uitest::EnsureApp();
    TpgVideo_Detection* d = MakeDetection(2, Light);
    auto* panel = dynamic_cast<TuVideo_DetectionPanel*>(d->GetPanCtrl());
    ASSERT_TRUE(panel);
    EXPECT_FALSE(d->FPanelShown);
    {
        TuVideo_DetectionPanelVisual v(*panel);
        EXPECT_TRUE(d->FPanelShown); // the worker copies frames for it now
        const int32_t w = int32_t(panel->FWidth), h = int32_t(panel->GetHeight());
        ASSERT_EQ(w, 160);
        ASSERT_EQ(h, 160);
        auto render = [&] {
            auto bmp = std::make_unique<TUiBitmap>(w, h);
            bmp->Clear(claWhite);
            TCanvas& c = bmp->Canvas();
            EXPECT_TRUE(c.BeginScene());
            v.DrawBasics(c);
            c.EndScene();
            return bmp;
        };
        // A grey square below the threshold: the picture, no zone yet.
        Run(d, {Squares(160, 160, {{40, 40, 40, 40}}, Px(40, 40, 40))});
        auto bmp = render();
        EXPECT_EQ(uitest::At(*bmp, 60, 60).G, 40);
        EXPECT_EQ(uitest::At(*bmp, 120, 120).G, 0);
        // Bright: the zone in the first cycled colour at 0.8 opacity over the white square.
        Run(d, {Squares(160, 160, {{40, 40, 40, 40}})});
        ASSERT_EQ(d->NbZon, 1);
        const TAlphaColor saved = PaletteColors[cl0].load();
        PaletteColors[cl0] = 0xFF2060A0u; // the zone's colour, whatever the colour set
        const TAlphaColor c0 = GetCycledColor(0);
        bmp = render();
        PaletteColors[cl0] = saved;
        const uitest::Rgba in = uitest::At(*bmp, 60, 60);
        const int32_t want[3] = {int32_t((c0 >> 16) & 0xFF), int32_t((c0 >> 8) & 0xFF), int32_t(c0 & 0xFF)};
        const int32_t got[3] = {in.R, in.G, in.B};
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(got[k], 255 + (want[k] - 255) * 0.8, 3) << k;
        EXPECT_EQ(uitest::At(*bmp, 120, 120).G, 0);
    }
    EXPECT_FALSE(d->FPanelShown);
}

// For squares in columns of their own, the zones are the bounding rectangles
// of the outer contours of the thresholded picture.
TEST_F(VideoDetection, SeparatedSquaresAreTheirBoundingRectangles) {
    // The reference runs on the test's thread: OpenCV's worker pool hands our
    // frame between threads through synchronisation the race checker cannot
    // see, and the reference needs no speed.
    cv::setNumThreads(0);
    std::mt19937 rng(128);
    const int32_t W = 640, H = 360;
    for (int round = 0; round < 6; ++round) {
        std::vector<TSquare> squares;
        int32_t x = 1 + int32_t(rng() % 10);
        while (true) {
            const int32_t w = 11 + int32_t(rng() % 60), h = 11 + int32_t(rng() % 150);
            if (x + w >= W - 1) break;
            squares.push_back({x, 1 + int32_t(rng() % uint32_t(H - h - 2)), w, h});
            x += w + 12 + int32_t(rng() % 40); // gaps beyond the tolerance
        }
        TpgVideo_Detection* d = MakeDetection(32, Light);
        TuFrame* f = Squares(W, H, squares, Px(200, 220, 180));
        Run(d, {f});

        cv::Mat bgra(H, W, CV_8UC4, f->GetData()), green, bin;
        cv::extractChannel(bgra, green, 1);
        cv::threshold(green, bin, 50, 255, cv::THRESH_BINARY);
        std::vector<std::vector<cv::Point>> contours;
        cv::findContours(bin, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
        std::vector<TRectF> want;
        for (const auto& c : contours) {
            const cv::Rect r = cv::boundingRect(c);
            want.emplace_back(float(r.x), float(r.y), float(r.x + r.width), float(r.y + r.height));
        }
        std::vector<TRectF> got = Current(d);
        auto order = [](const TRectF& a, const TRectF& b) { return a.Left < b.Left; };
        std::sort(got.begin(), got.end(), order);
        std::sort(want.begin(), want.end(), order);
        ASSERT_EQ(got.size(), want.size()) << ShowZones(got) << " / " << ShowZones(want);
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_TRUE(SameRect(got[i], want[i])) << i << ": " << ShowZones(got) << " / " << ShowZones(want);
    }
}

} // namespace
} // namespace tarvo::testing
