// Calls into a device back end run on a thread of their own with a time limit.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/devices/uTimeLimited.h"

namespace tarvo::devices {
namespace {

TEST(TimeLimited, WorkThatReturnsInTimeIsNeverTakenForAStalledCall) {
    // Many short calls: one that has answered but not yet ended must still count as in time.
    // The limit is one only a hang reaches: on a loaded machine a new thread can wait
    // a second for a core, and that is no stalled call.
    int late = 0;
    for (int i = 0; i < 2000; ++i)
        if (!RunTimeLimited([] {}, 60000)) ++late;
    EXPECT_EQ(late, 0);
}

TEST(TimeLimited, AStalledCallIsLeftBehindAtItsLimit) {
    auto release = std::make_shared<std::atomic<bool>>(false);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(RunTimeLimited(
        [release] {
            while (!release->load())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        },
        100));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    release->store(true);
}

} // namespace
} // namespace tarvo::devices
