#include "engine/structure/uRackScheduler.h"

#include <chrono>

namespace tarvo {

uint32_t TuGroupCompletion::Start(uint32_t Count) {
    uint32_t gen = Generation() + 1;
    if (gen == 0) gen = 1; // 0 stands for "no group"
    // Under the lock, so that a waiter never misses the change.
    std::lock_guard<std::mutex> g(FMutex);
    FState.store((uint64_t(gen) << 32) | Count, std::memory_order_release);
    return gen;
}

bool TuGroupCompletion::Done(uint32_t Gen) {
    uint64_t v = FState.load(std::memory_order_acquire);
    for (;;) {
        if (uint32_t(v >> 32) != Gen || uint32_t(v) == 0) {
            FLate.fetch_add(1, std::memory_order_relaxed);
            return false;
        }
        if (FState.compare_exchange_weak(v, v - 1, std::memory_order_acq_rel)) break;
    }
    if (uint32_t(v) == 1) {
        std::lock_guard<std::mutex> g(FMutex);
        FCond.notify_all();
    }
    return true;
}

bool TuGroupCompletion::WaitFor(uint32_t TimeOutMs) {
    std::unique_lock<std::mutex> lk(FMutex);
    return FCond.wait_for(lk, std::chrono::milliseconds(TimeOutMs), [this] { return Outstanding() == 0; });
}

} // namespace tarvo
