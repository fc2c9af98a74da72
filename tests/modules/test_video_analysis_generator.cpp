// The analysis modules and the colour generator on small frames built in memory.
#include <chrono>
#include <thread>

#include "controls/standard/uSwitch.h"
#include "core/model/uGlobals.h"
#include "tests/modules/VideoTestSupport.h"

namespace tarvo::testing {
namespace {

constexpr int32_t GetSize = 631, AverageColor = 691, PixelColor = 873, PixelDensity = 636, FillColor = 547;

using VideoAnalysis = VideoTest;

E Values(TuModule* M, const std::string& ACaption) {
    return Read(*VideoTest::Terminal(M, ACaption)->EVT);
}

// Sets the length before writing the values, since the loop fills exactly that many slots; an
// empty list leaves a length of 0.
void Feed(TuModule* M, const std::string& ACaption, const std::vector<float>& AValues) {
    TEVT& e = *VideoTest::Terminal(M, ACaption)->EVT;
    e.setLen(int32_t(AValues.size()));
    for (size_t i = 0; i < AValues.size(); ++i)
        e.Pvalue[i] = AValues[i];
}

TEST_F(VideoAnalysis, SizeAverageAndPixelColours) {
    TuVideoJobModule* size = Make(GetSize);
    // Before any job has run, the outlets already hold a default size of 720 x 480.
    EXPECT_TRUE(Equal(Values(size, "width"), {720}));
    EXPECT_TRUE(Equal(Values(size, "height"), {480}));
    Run(size, {Frame(1920, 1080, Px(0, 0, 0))});
    EXPECT_TRUE(Equal(Values(size, "width"), {1920}));
    EXPECT_TRUE(Equal(Values(size, "height"), {1080}));

    TuVideoJobModule* avg = Make(AverageColor);
    Run(avg, {Frame(3, 2, Px(255, 0, 0))});
    EXPECT_TRUE(Equal(Values(avg, "R"), {1}));
    EXPECT_TRUE(Equal(Values(avg, "G"), {0}));
    EXPECT_TRUE(Equal(Values(avg, "B"), {0}));
    EXPECT_EQ(Terminal(avg, "color")->EVT->GetColorValue(), 0xFFFF0000u);

    TuVideoJobModule* pix = Make(PixelColor);
    Feed(pix, "X", {0, 0.5f, 1});
    Feed(pix, "Y", {0.5f});
    // Column x holds red x * 10, row y green y * 10.
    Run(pix,
        {Frame(10, 4, [](int32_t x, int32_t y) { return Px(uint8_t(x * 10), uint8_t(y * 10), 0, 200); })});
    // X of 0, 0.5 and 1 reads columns 0, 5 and 9, so 1 means the last column and not one past it.
    // The single Y of 0.5 serves all three points and reads row 2, green 20.
    EXPECT_TRUE(Equal(Values(pix, "R"), {0, 50 / 255.0f, 90 / 255.0f}));
    EXPECT_TRUE(Equal(Values(pix, "G"), {20 / 255.0f, 20 / 255.0f, 20 / 255.0f}));
    const TEVT& colors = *Terminal(pix, "color")->EVT;
    ASSERT_EQ(colors.Flen, 3);
    // The colour outlet keeps the pixel's alpha: 200, 90, 20, 0 packs as C8, 5A, 14, 00.
    EXPECT_EQ(colors.GetColorArrayValue(2), 0xC85A1400u);
    Feed(pix, "X", {});
    Feed(pix, "Y", {});
    Run(pix, {Frame(10, 4, Px(1, 1, 1))});
    // The reference taken above still shows the outlet after the second run; no positions give no
    // colours.
    EXPECT_EQ(colors.Flen, 0);
}

TEST_F(VideoAnalysis, PixelDensitySamplesEachCellAtRoundedOffsets) {
    TuVideoJobModule* m = Make(PixelDensity);
    SetValue(m, "grid width", 3);
    SetValue(m, "grid height", 3);
    // The comparison is strict: at 0 a black pixel is not counted, and at 1 not even a white one
    // is.
    SetValue(m, "threshold", 0);
    auto column = [](int32_t c) {
        return [c](int32_t x, int32_t) { return x == c ? Px(255, 255, 255) : Px(0, 0, 0); };
    };
    // Cells of a 100-pixel side sample 33 pixels from 0, 33 and 67: column 66 is never read.
    Run(m, {Frame(100, 100, column(66))});
    EXPECT_TRUE(Equal(Values(m, "nb pixels"), {0}));
    EXPECT_TRUE(Equal(Values(m, "barycenter x"), {0}));
    EXPECT_EQ(Values(m, "array points x").Len, 0);
    Run(m, {Frame(100, 100, column(67))});
    // Column 67 is the first one sampled by the three right-hand cells, each over 33 rows: 3 * 33
    // = 99.
    EXPECT_TRUE(Equal(Values(m, "nb pixels"), {99}));
    // Cells are listed row by row. A density of 1 is not a filled cell: only 33 of the 33 * 33
    // samples are white in each of these.
    EXPECT_TRUE(Equal(Values(m, "grid density"), {0, 0, 1, 0, 0, 1, 0, 0, 1}));
    EXPECT_TRUE(Equal(Values(m, "barycenter x"), {1}));
    EXPECT_TRUE(Equal(Values(m, "barycenter y"), {2 / 3.0f}));
    // The points are cell centres, (2 + 0.5) / 3 for the third column, whereas the barycenter
    // above gives 1 for that same column.
    EXPECT_TRUE(Equal(Values(m, "array points x"), {2.5f / 3, 2.5f / 3, 2.5f / 3}));
    EXPECT_TRUE(Equal(Values(m, "array points density"), {1, 1, 1}));
    // Threshold 1 never counts a pixel.
    SetValue(m, "threshold", 1);
    Run(m, {Frame(100, 100, Px(255, 255, 255))});
    EXPECT_TRUE(Equal(Values(m, "nb pixels"), {0}));
    EXPECT_TRUE(Equal(Values(m, "grid density"), {0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// A patch without grid fade.
class TUnfadedPatch : public TTestPatch {
  public:
    // The same coefficient for every mode, so that no fade can alter the exact levels compared
    // below.
    float GetGridFadeCoeff(TGetGridFadeMode) override { return 1; }
};

using VideoGenerator = VideoTest;

TEST_F(VideoGenerator, FillColorMakesAnOpaqueFrameAndRepublishesItEveryVideoFrame) {
    TUnfadedPatch patch;
    TuVideoJobModule* m = Make(FillColor, -1, &patch);
    // The first frame is made by a job of its own at creation.
    for (int i = 0; i < 12000 && !(Out(m) && m->Jobs()->WorkerIdle()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The wait ends after 12000 sleeps of 5 ms, about a minute. It asks for an idle worker as well
    // as a frame, so that the creation job is over before the controls change.
    ASSERT_NE(Out(m), nullptr);
    EXPECT_EQ(Out(m)->Width(), 720);
    Terminal(m, "color")->EVT->SetColorValue(0xFFFF0000u);
    SetValue(m, "dimmer", 0.5f);
    SetValue(m, "width", 4); // raised to 5
    SetValue(m, "height", 3);
    RunJob(m);
    TuFrame* o = Out(m);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->Width(), 5);
    EXPECT_EQ(o->Height(), 5);
    // Dimmer 0.5 takes red from 255 to 126 and leaves alpha at 255. Pixel 4,4 exists only because
    // both sides were raised to 5.
    EXPECT_TRUE(SamePixel(o->GetPixelNoCheck(4, 4), Px(126, 0, 0, 255))) << Show(o->GetPixelNoCheck(4, 4));
    EXPECT_TRUE(o->Permanent);
    // 48000 Hz, 512-sample blocks and 25 frames a second: every 4 blocks.
    const float savedBlock = TarvoSettings.BlocDurationMs;
    const int32_t savedSpeed = VideoPolicy.VideoSpeedMS;
    // A block lasts 10.67 ms, so 40 ms is 3.75 blocks, reached at the fourth: 12 blocks republish
    // 3 times.
    TarvoSettings.BlocDurationMs = 512 * 1000.0f / 48000;
    VideoPolicy.VideoSpeedMS = 40;
    EXPECT_EQ(Republished(m, 12), 3);
    // "on" off: an empty reference, nothing published again.
    m->OnOff->SetValueNoCallBack(0);
    RunJob(m);
    EXPECT_EQ(Out(m), nullptr);
    EXPECT_EQ(Republished(m, 8), 0);
    // A control changed from outside: its job makes the new frame at once.
    m->OnOff->SetValueNoCallBack(1);
    // No RunJob follows: the change itself has to start the job on the worker, hence the polling
    // below.
    Terminal(m, "color")->SetColorValue(0xFF0000FFu, -1);
    // Fetches the output anew at each call, as the job replaces it, and accepts null because the
    // switched-off module left an empty reference.
    auto blue = [&] {
        TuFrame* f = Out(m);
        return f && SamePixel(f->GetPixelNoCheck(0, 0), Px(0, 0, 126));
    };
    for (int i = 0; i < 12000 && !blue(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(blue());
    // The blue frame can show before the worker has finished, so wait for it before restoring the
    // globals and deleting the module.
    for (int i = 0; i < 12000 && !m->Jobs()->WorkerIdle(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    TarvoSettings.BlocDurationMs = savedBlock;
    VideoPolicy.VideoSpeedMS = savedSpeed;
    // The patch is local to this test, so the module using it is deleted here, while the patch
    // still exists. Taking it out of Made first leaves no dangling pointer in the list.
    Made.erase(std::find(Made.begin(), Made.end(), m));
    delete m;
}

} // namespace
} // namespace tarvo::testing
