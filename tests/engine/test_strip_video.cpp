// Video ports: a frame reaching "Video Out" is prepared by the port's job and
// delivered to the output strip every block until the patch restarts; "Video
// In" reads the input strip's bus; the port's job ends before its controls go.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/base/uPolicies.h"
#include "core/model/uMix.h"
#include "engine/structure/uPortModulesVideo.h"
#include "primitives/uFramePool.h"
#include "tests/engine/strip_test_support.h"

namespace tarvo {
namespace {

class StripVideo : public testing::StripTest {
  protected:
    void SetUp() override {
        StripTest::SetUp();
        TModuleTypeTable::AddFamily(RegisterVideoPortModules);
        OldVideo = VideoPolicy.VideoActive;
        VideoPolicy.VideoActive = LongBoolTrue;
        Pool = new TuFramePoolNew;
        SetMainFramePool(Pool);
        rack = NewRack();
        patch = rack->AddPatch();
        In = static_cast<TpgInput_Video*>(patch->AddModule(ModuleTypeVideoIn, 0, 0));
        Out = static_cast<TpgOutput_Video*>(patch->AddModule(ModuleTypeVideoOut, 0, 0));
        rack->UpdateOrders();
    }
    void TearDown() override {
        Racks.clear(); // the ports' jobs end with their patches
        SetMainFramePool(nullptr);
        delete Pool;
        VideoPolicy.VideoActive = OldVideo;
        StripTest::TearDown();
    }
    // Gives the inlet a reference to AFrame, as a wire does, and waits for the job.
    bool Feed(TuFrame* AFrame) {
        TEVT ref;
        ref.create(nullptr, 3);
        ref.SetBitmapPointer(AFrame);
        Out->inOutFader->SetEVTValue(&ref);
        for (int i = 0; i < 12000 && !Out->FrameReady; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return Out->FrameReady;
    }
    void Block() {
        patch->FProcessCounter = patch->FProcessCounter + 1; // running, not just activated
        rack->Out->ClearVuMeters();
        Out->Process();
    }
    int32_t BusFrameWidth() {
        const TEVT& bus = *rack->Out->VideoVumeter[0]->EVT;
        int32_t w = 0, h = 0;
        if (bus.Flen >= 3) Pool->getFrameSizeFromPointer(GetEVTPointerAt(bus, 0), w, h);
        return w;
    }
    TuFramePoolNew* Pool = nullptr;
    int32_t OldVideo = 0;
    testing::TTestRack* rack = nullptr;
    TuPatch* patch = nullptr;
    TpgInput_Video* In = nullptr;
    TpgOutput_Video* Out = nullptr;
};

TEST_F(StripVideo, OutputDeliversEveryBlockUntilRestart) {
    Block();
    EXPECT_EQ(rack->Out->VideoVumeter[0]->EVT->Flen, 0); // nothing before a frame
    TuFrame* f = Pool->getNewFrame(nullptr, 32, 24, 5000);
    ASSERT_TRUE(Feed(f));
    for (int b = 0; b < 3; ++b) {
        Block();
        EXPECT_EQ(BusFrameWidth(), 32) << b;
    }
    // A reference whose frame is gone: a black frame of the last size stands in.
    const void* first = GetEVTPointerAt(*rack->Out->VideoVumeter[0]->EVT, 0);
    TEVT dead;
    dead.create(nullptr, 3);
    int gone = 0;
    dead.SetBitmapPointer(&gone);
    Out->inOutFader->SetEVTValue(&dead);
    const void* now = first;
    for (int i = 0; i < 12000 && now == first; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        Block();
        now = GetEVTPointerAt(*rack->Out->VideoVumeter[0]->EVT, 0);
    }
    ASSERT_NE(now, first);
    TuFrame* black = nullptr;
    Pool->getFrameFromPointer(nullptr, now, black);
    ASSERT_NE(black, nullptr);
    EXPECT_EQ(black->Width(), 32);
    EXPECT_EQ(black->Height(), 24);
    // A restart delivers "no frame" once and stops the deliveries.
    patch->SetJustActivated();
    rack->Out->ClearVuMeters();
    Out->Process();
    EXPECT_FALSE(Out->FrameReady);
    EXPECT_EQ(BusFrameWidth(), 0);
    Block();
    EXPECT_EQ(rack->Out->VideoVumeter[0]->EVT->Flen, 0);
}

TEST_F(StripVideo, InputReadsTheInputStripAndOutOfRangeIsIgnored) {
    TuFrame* f = Pool->getNewFrame(nullptr, 16, 8, 5000);
    rack->In->ClearVuMeters();
    rack->In->VideoVumeter[1]->EVT->SetBitmapPointer(f);
    In->Order = 2;
    patch->FProcessCounter = 3;
    In->Process();
    EXPECT_EQ(GetEVTPointerAt(*In->inOutFader->EVT, 0), f);
    In->Order = 9; // the strip has buses 1 to 8
    In->inOutFader->EVT->setLen(0);
    In->Process();
    EXPECT_EQ(In->inOutFader->EVT->Flen, 0);
}

TEST_F(StripVideo, PortGoesWhileItsJobIsWoken) {
    TuFrame* f = Pool->getNewFrame(nullptr, 640, 480, 5000);
    TEVT ref;
    ref.create(nullptr, 3);
    ref.SetBitmapPointer(f);
    Out->inOutFader->SetEVTValue(&ref);
    // The job may be running: the module waits for it before its inlet goes.
    patch->ClearPatch();
    patch->flushToDelete();
    EXPECT_EQ(patch->TabModulesLength(), 0);
}

} // namespace
} // namespace tarvo
