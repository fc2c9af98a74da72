// The thread rule of direct callbacks: a value edited on the main thread never
// recomputes an outlet while the patch thread works with the module (the
// block holds the patch lock; main-thread edits take it).
#include <atomic>
#include <chrono>
#include <thread>

#include "controls/values/uPresetFades.h"
#include "core/log/uMainThread.h"
#include "tests/modules/ModulesTestSupport.h"

namespace tarvo::testing {
namespace {

class OperatorThreads : public ModulesTest {
  protected:
    static int32_t FadeCount() { return TarvoSettings.PresetFadeList->Count(); }
};

TEST_F(OperatorThreads, MainThreadEditsLandBetweenBlocks) {
    ASSERT_TRUE(IsMainThread());
    TuModule* m = MakeNum(35); // "+"
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0}, blocks{0};
    std::thread patchThread([&] {
        for (int k = 1; !stop; ++k) {
            Patch->LockPatch(); // what the block does
            Feed(m, 0, {float(k)});
            const float b = T(m, 1)->EVT->Pvalue[0];
            const float out = T(m, 2)->EVT->Pvalue[0];
            for (int spin = 0; spin < 200; ++spin) {
                asm volatile(""); // keeps the wait loop
            }
            // Nothing may change the module while the block runs.
            if (out != float(k) + b || T(m, 2)->EVT->Pvalue[0] != out || T(m, 1)->EVT->Pvalue[0] != b) ++torn;
            Patch->unLockPatch();
            ++blocks;
        }
    });
    for (int i = 0; blocks < 3000; ++i)
        T(m, 1)->SetValue(float(i % 100), false); // typed on the main thread
    stop = true;
    patchThread.join();
    EXPECT_EQ(torn, 0);
    // After the last edit the outlet holds the sum of the last values.
    EXPECT_EQ(T(m, 2)->EVT->Pvalue[0], T(m, 0)->EVT->Pvalue[0] + T(m, 1)->EVT->Pvalue[0]);
}

// The preset-fade step runs on a thread of its own while holding the fade
// lock: it never writes into a module whose block runs, nor waits for it.
TEST_F(OperatorThreads, PresetFadeStepWritesBetweenBlocksOnly) {
    TuModule* m = MakeNum(35); // "+"
    Feed(m, 0, {1});
    T(m, 1)->SetValuePresetFade(7, 1, 0, LongBoolTrue); // ends within 1 ms
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto fadeStep = [] { std::thread(ProcessPresetFades).join(); };

    std::atomic<int> stage{0};
    std::thread patchThread([&] {
        Patch->LockPatch(); // a block runs
        stage = 1;
        while (stage != 2)
            std::this_thread::yield();
        Patch->unLockPatch();
    });
    while (stage != 1)
        std::this_thread::yield();
    fadeStep();
    EXPECT_EQ(Out(m, 1).V, (std::vector<float>{0}));
    EXPECT_EQ(Out(m, 2).V, (std::vector<float>{1}));
    ASSERT_EQ(FadeCount(), 1); // the end value is still to come
    stage = 2;
    patchThread.join();

    fadeStep();
    EXPECT_EQ(Out(m, 1).V, (std::vector<float>{7}));
    EXPECT_EQ(Out(m, 2).V, (std::vector<float>{8}));
    EXPECT_EQ(FadeCount(), 0);
}

// A cancel refused by a running block ends the fade at the next step.
TEST_F(OperatorThreads, RefusedCancelEndsTheFadeAtTheNextStep) {
    TuModule* m = MakeNum(35);
    T(m, 1)->SetValuePresetFade(5, 60000, 0, LongBoolTrue);
    Patch->LockPatch();
    CancelRequested = true;
    std::thread(CancelFades).join();
    EXPECT_TRUE(CancelRequested);
    EXPECT_EQ(FadeCount(), 1);
    Patch->unLockPatch();
    std::thread(ProcessPresetFades).join();
    EXPECT_FALSE(CancelRequested);
    EXPECT_EQ(Out(m, 1).V, (std::vector<float>{5}));
    EXPECT_EQ(FadeCount(), 0);
}

} // namespace
} // namespace tarvo::testing
