// The video filter bases: missing inputs, bypass with one and several
// references, the second input fitted into the first and never written, a parameter change
// re-processing the last input on the worker, the matrix base's map.
#include <atomic>
#include <bit>
#include <chrono>
#include <thread>

#include "tests/modules/VideoTestSupport.h"

namespace tarvo::testing {
namespace {

constexpr int32_t Combine = 511, Dimmer = 542;

using VideoFilterBases = VideoTest;

TEST_F(VideoFilterBases, AOneInputFilterWithoutAFrameEmptiesItsInletAndOutlet) {
    TuVideoJobModule* m = Make(Dimmer);
    ASSERT_NE(m, nullptr);
    Run(m, {Frame(4, 2, Px(10, 20, 30))});
    ASSERT_NE(Out(m), nullptr);
    // A reference to a frame that is gone counts as none.
    TuFrame* gone = Frame(4, 2, Px(1, 2, 3));
    SetReferences(*m->VideoIn[1]->EVT, {gone});
    Pool.ReleaseFrame(gone, nullptr);
    Pool.GarbageCollector(nullptr);
    FrozenFrameClock::Now += 1000; // its lease ran out
    Pool.GarbageCollector(nullptr);
    FrozenFrameClock::Now -= 1000;
    RunJob(m);
    EXPECT_EQ(m->VideoOut[1]->EVT->Flen, 3);
    EXPECT_EQ(Out(m), nullptr);
    EXPECT_EQ(GetEVTPointerAt(*m->VideoIn[1]->EVT, 0), nullptr);
}

TEST_F(VideoFilterBases, BypassPassesOneReferenceAndMergesSeveral) {
    TuVideoJobModule* m = Make(Dimmer);
    SetValue(m, "dimmer", 0.5f);
    m->Bypass->SetValueNoCallBack(1);
    // One reference: copied to the outlet as it is, no job.
    TuFrame* a = Frame(2, 2, Px(100, 50, 20));
    SetReferences(*m->VideoIn[1]->EVT, {a});
    m->CallBack(m->VideoIn[1], 0xFAB679, VideoInletId, 0);
    EXPECT_EQ(Out(m), a);
    // Several: one new frame holding their sum, undimmed.
    SetReferences(*m->VideoIn[1]->EVT, {a, Frame(2, 2, Px(10, 10, 10))});
    RunJob(m);
    TuFrame* o = Out(m);
    ASSERT_NE(o, nullptr);
    EXPECT_NE(o, a);
    EXPECT_TRUE(SamePixel(o->GetPixelNoCheck(1, 1), Px(110, 60, 30))) << Show(o->GetPixelNoCheck(1, 1));
}

TEST_F(VideoFilterBases, TwoInputsMixWithBlackForAMissingOneAndBypassPublishesTheFirst) {
    TuVideoJobModule* m = Make(Combine); // "ADD"
    struct {
        bool first, second;
    } cases[] = {{true, false}, {false, true}};
    for (auto c : cases) {
        TuFrame* f1 = c.first ? Frame(6, 4, Px(20, 30, 40)) : nullptr;
        TuFrame* f2 = c.second ? Frame(3, 5, Px(1, 2, 3)) : nullptr;
        Run(m, {f1, f2});
        TuFrame* o = Out(m);
        ASSERT_NE(o, nullptr);
        TuFrame* only = f1 ? f1 : f2;
        EXPECT_EQ(o->Width(), only->Width());
        EXPECT_EQ(o->Height(), only->Height());
        EXPECT_TRUE(SamePixel(o->GetPixelNoCheck(0, 0), only->GetPixelNoCheck(0, 0)));
    }
    Run(m, {nullptr, nullptr});
    EXPECT_EQ(Out(m), nullptr);
    m->Bypass->SetValueNoCallBack(1);
    Run(m, {Frame(6, 4, Px(20, 30, 40)), Frame(6, 4, Px(1, 1, 1))});
    EXPECT_EQ(Out(m), m->Jobs()->FramesToProcess[1]);
}

TEST_F(VideoFilterBases, TheSecondInputIsFittedIntoTheFirstWithBlackBars) {
    TuVideoJobModule* m = Make(Combine); // "ADD" onto black shows the fitted second input
    Run(m, {Frame(640, 480, Px(0, 0, 0)), Frame(1920, 1080, Px(200, 100, 50))});
    TuFrame* o = Out(m);
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(o->Width(), 640);
    ASSERT_EQ(o->Height(), 480);
    for (int32_t y : {0, 59, 420, 479})
        EXPECT_TRUE(SamePixel(o->GetPixelNoCheck(320, y), Px(0, 0, 0))) << y;
    for (int32_t y : {60, 240, 419})
        EXPECT_TRUE(SamePixel(o->GetPixelNoCheck(320, y), Px(200, 100, 50))) << y;
}

// A second input of the first's size is read where it is; one with alpha to
// apply is still premultiplied in a copy: the upstream frame never changes.
TEST_F(VideoFilterBases, TheSecondInputIsNeverWritten) {
    TuVideoJobModule* m = Make(Combine); // "ADD" onto black shows the second input as used
    struct {
        bool alpha;
        TuPixel seen;
    } cases[] = {{false, Px(100, 50, 20)}, {true, Px(50, 25, 10)}};
    for (auto c : cases) {
        TuFrame* f2 = Frame(5, 3, Px(100, 50, 20, c.alpha ? 128 : 255));
        f2->HasAlpha = c.alpha;
        Run(m, {Frame(5, 3, Px(0, 0, 0)), f2});
        ASSERT_NE(Out(m), nullptr);
        EXPECT_TRUE(SamePixel(Out(m)->GetPixelNoCheck(4, 2), c.seen)) << Show(Out(m)->GetPixelNoCheck(4, 2));
        EXPECT_EQ(f2->HasAlpha, c.alpha);
        EXPECT_EQ(f2->GetPixelNoCheck(4, 2).I, Px(100, 50, 20, c.alpha ? 128 : 255).I);
    }
}

TEST_F(VideoFilterBases, AParameterChangeReprocessesTheLastInputOnTheWorker) {
    TuVideoJobModule* m = Make(Dimmer);
    SetReferences(*m->VideoIn[1]->EVT, {Frame(2, 2, Px(200, 100, 50))});
    Terminal(m, "dimmer")->SetValue(0.5f, false); // its direct callback starts the job
    auto dimmed = [&] {
        TuFrame* o = Out(m);
        return o && SamePixel(o->GetPixelNoCheck(0, 0), Px(100, 50, 25));
    };
    for (int i = 0; i < 12000 && !dimmed(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(dimmed());
}

// A matrix module of the test: its Matrix is what the test sets.
class TpgTestMatrix : public TpgVideo_Filter_Matrix {
  public:
    using TpgVideo_Filter_Matrix::TpgVideo_Filter_Matrix;
    void AfterCreateControls() override { SetCaption("test matrix"); }
    void doParamsChanged(TuFrame* s, TuFrame* d) override {
        ++Rebuilds;
        TpgVideo_Filter_Matrix::doParamsChanged(s, d);
    }
    int Rebuilds = 0;
};

TEST_F(VideoFilterBases, TheMatrixMapShowsBlackOutsideAndFollowsTheShapeOfTheInput) {
    auto* m = NewModule<TpgTestMatrix>(Patch, 0, 0, -1, -1, false);
    Made.push_back(m);
    // Shifted right by half the width: the left half has no source.
    m->Matrix.m[2][0] = 0.5f;
    m->MatrixInv = m->Matrix.Inverse();
    auto ramp = [](int32_t x, int32_t y) { return Px(uint8_t(x), uint8_t(y), 7); };
    Run(m, {Frame(8, 4, ramp)});
    TuFrame* o = Out(m);
    ASSERT_NE(o, nullptr);
    EXPECT_TRUE(SamePixel(o->GetPixelNoCheck(4, 1), Px(0, 1, 7)));
    EXPECT_TRUE(SamePixel(o->GetPixelNoCheck(7, 3), Px(3, 3, 7)));
    EXPECT_EQ(o->GetPixelNoCheck(3, 1).I, PixelOpaqueBlack);
    // Same pixel count, other shape: the map is rebuilt.
    const int before = m->Rebuilds;
    Run(m, {Frame(4, 8, ramp)});
    EXPECT_EQ(m->Rebuilds, before + 1);
    o = Out(m);
    ASSERT_NE(o, nullptr);
    EXPECT_TRUE(SamePixel(o->GetPixelNoCheck(3, 7), Px(1, 7, 7)));
    EXPECT_EQ(o->GetPixelNoCheck(1, 7).I, PixelOpaqueBlack);
    // A map whose w is 0 or whose position is not finite gives black, never a wild read.
    for (float w : {0.0f, 1e-38f}) {
        m->MatrixInv = TVideoMatrix{};
        m->MatrixInv.m[2][2] = w;
        m->MatrixInv.m[0][0] = m->MatrixInv.m[1][1] = 1e30f;
        m->FParamsChanged = true;
        Run(m, {Frame(4, 8, ramp)});
        o = Out(m);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->GetPixelNoCheck(2, 3).I, PixelOpaqueBlack) << w;
    }
}

} // namespace
} // namespace tarvo::testing
