// The thread rule of direct callbacks: a value edited on the main thread never
// recomputes an outlet while the patch thread works with the module (the
// block holds the patch lock; main-thread edits take it).
#include <atomic>
#include <thread>

#include "core/log/uMainThread.h"
#include "tests/modules/ModulesTestSupport.h"

namespace tarvo::testing {
namespace {

class OperatorThreads : public ModulesTest {};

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

} // namespace
} // namespace tarvo::testing
