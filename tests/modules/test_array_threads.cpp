// What main-thread edits share with the block (a stored permutation, pending
// change lists, rates) changes only between two blocks: the edit takes the
// patch lock that the block holds.
#include <algorithm>
#include <atomic>
#include <thread>

#include "core/log/uMainThread.h"
#include "core/services/uMessages.h"
#include "tests/modules/ArrayTestSupport.h"

namespace tarvo::testing {
namespace {

using ArrayThreads = ArrayModulesTest;

TEST_F(ArrayThreads, ShuffleEditsLandBetweenBlocks) {
    ASSERT_TRUE(IsMainThread());
    TuModule* m = MakeNum(594); // 1 in, 2 out, 4 amount
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0}, blocks{0};
    std::thread patchThread([&] {
        for (int k = 1; !stop; ++k) {
            Patch->LockPatch(); // what the block does
            std::vector<float> in(8 + k % 5);
            for (size_t i = 0; i < in.size(); ++i)
                in[i] = float(k * 100 + int(i));
            Feed(m, 1, E(in));
            const E out = Out(m, 2);
            for (int spin = 0; spin < 200; ++spin) {
                asm volatile("");
            }
            std::vector<float> sorted = Out(m, 2).V;
            std::sort(sorted.begin(), sorted.end());
            if (!Equal(Out(m, 2), out) || sorted != in) ++torn;
            Patch->unLockPatch();
            ++blocks;
        }
    });
    for (int i = 0; blocks < 2000; ++i)
        T(m, 4)->SetValue(float(i % 2) * 0.5f + 0.25f, false); // typed: a new permutation each time
    stop = true;
    patchThread.join();
    EXPECT_EQ(torn, 0);
}

TEST_F(ArrayThreads, QueuedAndResetCallbacksTakeThePatchLock) {
    TuModule* diff = MakeNum(368);
    const int before = Patch->Locks;
    Press(diff, 5); // reset, on the main thread
    EXPECT_GT(Patch->Locks, before);
    TuModule* one = MakeNum(700);
    Feed(one, 4, {20});
    const int queued = Patch->Locks;
    ProcessMessagesQueue(qtMain); // the speed's callback
    EXPECT_GT(Patch->Locks, queued);
}

} // namespace
} // namespace tarvo::testing
