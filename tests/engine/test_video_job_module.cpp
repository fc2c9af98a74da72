// The video module base: its video terminals, and the bypass that passes one
// frame reference straight through without a job.
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdint>
#include <thread>

#include "../core/TraceCapture.h"
#include "ModuleTestSupport.h"
#include "core/base/uPolicies.h"
#include "core/services/uMessages.h"
#include "engine/modules/uVideoJobModule.h"
#include "primitives/uFramePool.h"

namespace tarvo {
namespace {

using namespace tarvo::testing;

class TpgTestVideo : public TuVideoJobModule {
  public:
    TpgTestVideo(TuComponent* O, float L, float T, int32_t Q1, int32_t Q2, bool A, int32_t AIn, int32_t AOut)
        : TuVideoJobModule(O, L, T, Q1, Q2, A), In(AIn), Out(AOut) {}
    // As every module with a ProcessVideo of its own: the worker stops before that goes.
    ~TpgTestVideo() override { StopVideoJobs(); }
    void CreateControls() override {
        doCreateVideoControls(In, Out);
        CreateBypass(true);
    }
    void ProcessVideo() override { ++Runs; }
    int32_t In, Out;
    std::atomic<int> Runs{0};
};

using VideoJobModule = ModuleTest;

TEST_F(VideoJobModule, MakesItsVideoTerminalsAndAHiddenProcessTimeOutlet) {
    auto* m = NewModule<TpgTestVideo>(Patch, 0, 0, -1, -1, false, 0, 2);
    EXPECT_EQ(m->findFaderIndexByCaption("video in 1"), -1);
    const int32_t o1 = m->findFaderIndexByCaption("video out 1"),
                  o2 = m->findFaderIndexByCaption("video out 2");
    ASSERT_GE(o1, 0);
    ASSERT_GE(o2, 0);
    EXPECT_TRUE(m->TabFader(o2).TerminalOut);
    const int32_t pt = m->findFaderIndexByCaption("process time");
    ASSERT_GE(pt, 0);
    EXPECT_TRUE(m->TabFader(pt).TerminalOut);
    EXPECT_FALSE(m->TabFader(pt).VisibleByDefault);
    EXPECT_FALSE(m->SavedInPreset);
    delete m;
}

TEST_F(VideoJobModule, TheBypassCopiesOneFrameReferenceToTheOutletWithoutAJob) {
    auto* m = NewModule<TpgTestVideo>(Patch, 0, 0, -1, -1, false, 1, 1);
    ASSERT_NE(m->Bypass, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return m->Jobs()->WorkerIdle(); }));
    int bypassed = 0;
    m->OnBypass = [&] { ++bypassed; };
    m->Bypass->SetValue(1, false);
    static int frame;
    m->VideoIn[1]->EVT->SetBitmapPointer(&frame);
    m->processTime->SetValueNoCallBack(5);
    m->CallBack(m->VideoIn[1], 0xFAB679, VideoInletId, 0);
    EXPECT_EQ(bypassed, 1);
    EXPECT_EQ(m->VideoOut[1]->EVT->Flen, 3);
    // The reference's cells are pointer bits, which may read as NaN: compare the bits.
    EXPECT_EQ(std::bit_cast<uint32_t>(m->VideoOut[1]->EVT->Pvalue[0]),
              std::bit_cast<uint32_t>(m->VideoIn[1]->EVT->Pvalue[0]));
    EXPECT_EQ(m->processTime->EVT->GetValue(), 0);
    EXPECT_EQ(m->Runs, 0);
    // Bypass off: the worker runs the job.
    m->Bypass->SetValue(0, false);
    m->CallBack(m->VideoIn[1], 0xFAB679, VideoInletId, 0);
    EXPECT_TRUE(WaitUntil([&] { return m->Runs == 1; }));
    EXPECT_EQ(bypassed, 1);
    delete m;
}

TEST_F(VideoJobModule, AModuleFreedUnderThePatchLockDoesNotWaitForeverForItsJob) {
    // Removing modules frees them with the patch lock held; a job that reached
    // for the same lock to read its inlet must not hold the freeing up.
    TuFramePoolNew pool;
    SetMainFramePool(&pool);
    auto* m = NewModule<TpgTestVideo>(Patch, 0, 0, -1, -1, false, 1, 1);
    ASSERT_TRUE(WaitUntil([&] { return m->Jobs()->WorkerIdle(); }));
    Patch->LockPatch();
    m->CallBack(m->VideoIn[1], 0xFAB679, VideoInletId, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // the job now waits for the lock
    delete m;
    Patch->unLockPatch();
    SetMainFramePool(nullptr);
}

} // namespace
} // namespace tarvo

namespace tarvo {
namespace {

using namespace tarvo::testing;

class VideoEngineStart : public ModuleTest {
  protected:
    void SetUp() override {
        ModuleTest::SetUp();
        OldActive = VideoPolicy.VideoActive;
        OldNoVideo = KioskPolicy.ModeNoVideo;
        VideoPolicy.VideoActive = 0;
    }
    void TearDown() override {
        FreeVideoJobPool();
        SetVideoQueuePeriod(40);
        VideoPolicy.VideoActive = OldActive;
        KioskPolicy.ModeNoVideo = OldNoVideo;
        ModuleTest::TearDown();
    }
    int32_t OldActive = 0, OldNoVideo = 0;
};

TEST_F(VideoEngineStart, TheFirstVideoModuleSwitchesVideoOnAndTheActivationMakesThePool) {
    auto* m = NewModule<TpgTestVideo>(Patch, 0, 0, -1, -1, false, 1, 1);
    EXPECT_TRUE(VideoPolicy.VideoActive.IsOn());
    EXPECT_EQ(VideoJobPool(), nullptr); // the activation follows on the main queue
    ActivateVideo();
    EXPECT_NE(VideoJobPool(), nullptr);
    delete m;
}

TEST_F(VideoEngineStart, NoVideoRefusesTheStartWithATrace) {
    KioskPolicy.ModeNoVideo = LongBoolTrue;
    auto* m = NewModule<TpgTestVideo>(Patch, 0, 0, -1, -1, false, 1, 1);
    EXPECT_FALSE(VideoPolicy.VideoActive.IsOn());
    EXPECT_TRUE(Traced("error_video_engine_deactivated"));
    ActivateVideo();
    EXPECT_EQ(VideoJobPool(), nullptr);
    delete m;
}

} // namespace
} // namespace tarvo
