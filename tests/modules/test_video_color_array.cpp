// Frames to colour and data arrays and back, and the mapper that packs column
// and row ranges side by side, on small frames built in memory.
#include <chrono>
#include <thread>

#include "controls/standard/uSwitch.h"
#include "core/model/uGlobals.h"
#include "primitives/uPixelOps.h"
#include "tests/modules/VideoTestSupport.h"

namespace tarvo::testing {
namespace {

constexpr int32_t ToColorArr = 584, ToDataArr = 761, ColorArrToVideo = 639, MapperMulti = 604,
                  ThreeDToVideo = 626;

using VideoColorArray = VideoUnfadedTest;

// Pixel (x, y) of the test frames: R = x, G = y, B = 7.
TuPixel XY(int32_t x, int32_t y) {
    return Px(uint8_t(x), uint8_t(y), 7);
}

void SetColors(TuModule* M, const std::vector<uint32_t>& AColors) {
    TEVT& e = *VideoTest::Terminal(M, "color array")->EVT;
    e.setLen(int32_t(AColors.size()));
    for (size_t i = 0; i < AColors.size(); ++i)
        e.SetRawCell(int32_t(i), AColors[i]);
}

TEST_F(VideoColorArray, AFrameRectangleBecomesColoursInEitherScanOrder) {
    TuVideoJobModule* m = Make(ToColorArr);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetCaption(), "Video to Color Arr");
    TuFrame* f = Frame(4, 2, XY);
    struct TCase {
        const char* name;
        int32_t x0, x1, y0, y1, dir;
        std::vector<std::pair<int, int>> want;
    } cases[] = {
        {"horizontal",
         0,
         16384,
         0,
         16384,
         0,
         {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 1}, {1, 1}, {2, 1}, {3, 1}}},
        {"vertical", 0, 16384, 0, 16384, 1, {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}, {3, 0}, {3, 1}}},
        {"start above the end: one column", 2, 1, 1, 1, 0, {{2, 1}}},
        {"start beyond the frame: the last column", 9, 12, 0, 0, 0, {{3, 0}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetValue(m, "start idx X", float(c.x0));
        SetValue(m, "end idx X", float(c.x1));
        SetValue(m, "start idx Y", float(c.y0));
        SetValue(m, "end idx Y", float(c.y1));
        SetValue(m, "scan direction", float(c.dir));
        Run(m, {f});
        const TEVT& out = *Terminal(m, "color array")->EVT;
        ASSERT_EQ(out.Flen, int32_t(c.want.size()));
        for (size_t i = 0; i < c.want.size(); ++i)
            EXPECT_EQ(out.RawCell(int32_t(i)),
                      0xFF000007u | uint32_t(c.want[i].first) << 16 | uint32_t(c.want[i].second) << 8)
                << i;
    }
    // No frame, or off: an empty array.
    Run(m, {nullptr});
    EXPECT_EQ(Terminal(m, "color array")->EVT->Flen, 0);
    Run(m, {f});
    m->OnOff->SetValueNoCallBack(0);
    Run(m, {f});
    EXPECT_EQ(Terminal(m, "color array")->EVT->Flen, 0);
}

TEST_F(VideoColorArray, TheDataArrayHoldsLuminances) {
    TuVideoJobModule* m = Make(ToDataArr);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetCaption(), "Video to Data Arr");
    for (const auto& [p, want] :
         {std::pair{Px(255, 255, 255), 1.0f}, std::pair{Px(255, 0, 0), 76 / 255.0f}}) {
        Run(m, {Frame(3, 2, p)});
        const TEVT& out = *Terminal(m, "data array")->EVT;
        ASSERT_EQ(out.Flen, 6);
        for (int32_t i = 0; i < 6; ++i)
            EXPECT_FLOAT_EQ(out.Pvalue[i], want) << Show(p);
    }
}

TEST_F(VideoColorArray, AnArrayPaintsAFrameRepeatingAndKeepsItAlive) {
    const float savedBlock = TarvoSettings.BlocDurationMs;
    TarvoSettings.BlocDurationMs = 10;
    TuVideoJobModule* m = Make(ColorArrToVideo);
    TarvoSettings.BlocDurationMs = savedBlock;
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetCaption(), "Color Arr to Video");
    EXPECT_EQ(m->NbVideoInputs, 0);
    SetValue(m, "width", 2);
    SetValue(m, "height", 2);
    const uint32_t c0 = 0xFF102030u, c1 = 0x80405060u, c2 = 0xFF708090u;
    struct TCase {
        int dir;
        std::vector<uint32_t> colors;
        uint32_t want[4]; // (0,0), (1,0), (0,1), (1,1) as colours
    } cases[] = {
        {0, {c0, c1, c2}, {c0, c1, c2, c0}},
        {1, {c0, c1, c2}, {c0, c2, c1, c0}},
        {0, {}, {0, 0, 0, 0}},
    };
    for (const TCase& c : cases) {
        SetValue(m, "scan direction", float(c.dir));
        SetColors(m, c.colors);
        RunJob(m);
        TuFrame* o = Out(m);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->Width(), 2);
        EXPECT_TRUE(o->Permanent);
        const TuPixel got[4] = {o->GetPixelNoCheck(0, 0), o->GetPixelNoCheck(1, 0), o->GetPixelNoCheck(0, 1),
                                o->GetPixelNoCheck(1, 1)};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(PixelToAlphaColor(got[i].I), c.want[i]) << c.dir << " " << i;
    }
    // The old frame is no longer permanent: it lives out its lease.
    TuFrame* before = Out(m);
    RunJob(m);
    EXPECT_FALSE(before->Permanent);
    // 40 ms of 10 ms blocks: every 4 blocks again.
    EXPECT_EQ(Republished(m, 12), 3);
    // Off: the outlet cleared and the keep-alive silent.
    m->OnOff->SetValueNoCallBack(0);
    RunJob(m);
    EXPECT_EQ(Out(m), nullptr);
    EXPECT_EQ(Republished(m, 8), 0);
}

TEST_F(VideoColorArray, ASizeChangeMakesAFrameOfItsOwnAndHugeFramesAreRefused) {
    TuVideoJobModule* m = Make(ColorArrToVideo);
    ASSERT_NE(m, nullptr);
    SetColors(m, {0xFF00FF00u});
    struct TCase {
        float w, h;
        int32_t wantW, wantH;
    } cases[] = {{16384, 1, 16384, 1}, {16384, 16384, 16384, 1}, {3, 5, 3, 5}};
    for (const TCase& c : cases) {
        SetValue(m, "width", c.w);
        SetValue(m, "height", c.h);
        RunJob(m);
        TuFrame* o = Out(m);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->Width(), c.wantW) << c.w << " x " << c.h;
        EXPECT_EQ(o->Height(), c.wantH) << c.w << " x " << c.h;
    }
    // A size change alone (LParam 0): a new frame of the new size, published at the next keep-alive.
    SetValue(m, "width", 7);
    m->CallBack(Terminal(m, "width"), 0, 716802, 0);
    m->CallBack(Terminal(m, "width"), 0, 716802, 1); // not 0: nothing at all
    for (int block = 0; block < 40 && Out(m)->Width() != 7; ++block)
        m->Process();
    EXPECT_EQ(Out(m)->Width(), 7);
    EXPECT_EQ(Out(m)->Height(), 5);
}

TEST_F(VideoColorArray, TheMapperPacksColumnAndRowRanges) {
    TuVideoJobModule* m = Make(MapperMulti);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetCaption(), "Video Mapper Multi");
    TuFrame* f = Frame(240, 230, XY);
    Run(m, {f});
    TuFrame* o = Out(m);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->Width(), 63);
    EXPECT_EQ(o->Height(), 63);
    // Column 21 is source column 100, row 42 source row 200; column 62 is 220.
    EXPECT_TRUE(SamePixel(o->GetPixelNoCheck(21, 42), XY(100, 200))) << Show(o->GetPixelNoCheck(21, 42));
    EXPECT_TRUE(SamePixel(o->GetPixelNoCheck(62, 20), XY(220, 20)));
    struct TCase {
        const char* name;
        std::vector<float> x, y;
        int32_t w, h, firstColumn;
    } cases[] = {
        {"30;10: columns 10 to 30", {30, 10}, {}, 21, 230, 10},
        {"5;9;40: the pair only", {5, 9, 40}, {1}, 5, 230, 5},
        {"beyond the frame: the edge column", {300, 301}, {}, 2, 230, 239},
        {"no pair at all: a copy", {}, {4}, 240, 230, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetArray(m, "map index x", c.x);
        SetArray(m, "map index y", c.y);
        m->CallBack(Terminal(m, "map index x"), 0, 2561, 0);
        Run(m, {f});
        o = Out(m);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->Width(), c.w);
        EXPECT_EQ(o->Height(), c.h);
        EXPECT_NE(o, f);
        EXPECT_TRUE(SamePixel(o->GetPixelNoCheck(0, 3), XY(c.firstColumn, 3)))
            << Show(o->GetPixelNoCheck(0, 3));
    }
    // Huge ranges stop at 16384 columns.
    SetArray(m, "map index x", {0, 100000});
    SetArray(m, "map index y", {0, 0});
    m->CallBack(Terminal(m, "map index x"), 0, 2561, 0);
    Run(m, {Frame(4, 2, XY)});
    ASSERT_NE(Out(m), nullptr);
    EXPECT_EQ(Out(m)->Width(), 16384);
    EXPECT_EQ(Out(m)->Height(), 1);
    EXPECT_TRUE(SamePixel(Out(m)->GetPixelNoCheck(16383, 0), XY(3, 0)));
    // No input: nothing on the outlet.
    Run(m, {nullptr});
    EXPECT_EQ(Out(m), nullptr);
}

TEST_F(VideoColorArray, PointsBecomeSquaresOfThePixelSizeAndTheFrameIsResent) {
    TuVideoJobModule* m = Make(ThreeDToVideo);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetCaption(), "3D to Video");
    EXPECT_EQ(m->NbVideoInputs, 0);
    // An empty input: a black frame of the chosen size.
    RunJob(m);
    ASSERT_NE(Out(m), nullptr);
    EXPECT_EQ(Out(m)->Width(), 720);
    EXPECT_EQ(Out(m)->Height(), 480);
    EXPECT_TRUE(SamePixel(Out(m)->GetPixelNoCheck(0, 0), Px(0, 0, 0)));
    // The pixel size is a setting of its own.
    TEVT four(nullptr, 1);
    four.Pvalue[0] = 4;
    m->CreateSettingsIfNeeded();
    m->SetSettingValueByName("pixel size", &four);
    TuFrame* black = Out(m);
    // The change wakes the module's worker: the inlets are written while it draws.
    m->EditSettingsCallBackProcModule();
    SetArray(m, "3D array in", {1, 1, 0.3f, 0, 0, 0.9f, -0.5f, 0.5f, 0, 1.2f, 0.5f, 0, 0.5f});
    {
        TuModuleOwner* patch = m->Patch();
        patch->LockPatch();
        TEVT& colors = *Terminal(m, "pixel color")->EVT;
        colors.setLen(1);
        colors.SetRawCell(0, 0xFF00FF00u);
        patch->unLockPatch();
    }
    // The worker's frame first (jobs of one module never overlap), then one of the inlets as now.
    for (int i = 0; i < 12000 && !(Out(m) != black && m->Jobs()->WorkerIdle()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_NE(Out(m), black) << "the pixel size change drew a frame";
    RunJob(m);
    TuFrame* o = Out(m);
    ASSERT_NE(o, nullptr);
    int lit = 0;
    for (int32_t y = 0; y < 480; ++y)
        for (int32_t x = 0; x < 720; ++x)
            lit += o->GetPixelNoCheck(x, y).G == 255 ? 1 : 0;
    EXPECT_EQ(lit, 32); // two squares of 4 x 4; the points at x -0.5 and 1.2 draw nothing
    for (const auto& [x, y] : {std::pair{716, 476}, std::pair{719, 479}, std::pair{0, 0}, std::pair{3, 3}})
        EXPECT_EQ(o->GetPixelNoCheck(x, y).G, 255) << x << "," << y;
    EXPECT_EQ(o->GetPixelNoCheck(715, 476).G, 0);
    EXPECT_EQ(o->GetPixelNoCheck(4, 0).G, 0);
    EXPECT_TRUE(o->Permanent);
    // 10 ms blocks and a video speed of 40 ms: every 4 blocks.
    const float savedBlock = TarvoSettings.BlocDurationMs;
    const int32_t savedSpeed = VideoPolicy.VideoSpeedMS;
    TarvoSettings.BlocDurationMs = 10;
    VideoPolicy.VideoSpeedMS = 40;
    EXPECT_EQ(Republished(m, 12), 3);
    // Off: no frame on the outlet, nothing sent again.
    m->OnOff->SetValueNoCallBack(0);
    RunJob(m);
    EXPECT_EQ(Out(m), nullptr);
    EXPECT_EQ(Republished(m, 8), 0);
    TarvoSettings.BlocDurationMs = savedBlock;
    VideoPolicy.VideoSpeedMS = savedSpeed;
}

} // namespace
} // namespace tarvo::testing
