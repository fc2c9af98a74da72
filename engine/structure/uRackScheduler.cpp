#include "engine/structure/uRackScheduler.h"

#include <algorithm>
#include <chrono>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace tarvo {

namespace {

// Tells the core that this is a spin loop (fewer pipeline flushes, and the
// sibling hyper-thread gets the core meanwhile).
inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

} // namespace

bool TuRackClaims::Offer(TuRack* const* ARacks, uint32_t ACount, uint32_t AGeneration) {
    if (ACount > Capacity) return false;
    for (uint32_t i = 0; i < ACount; ++i)
        FRacks[i].store(ARacks[i], std::memory_order_relaxed);
    FCursor.store((uint64_t(AGeneration) << 32) | (uint64_t(ACount) << 16), std::memory_order_release);
    return true;
}

TuRack* TuRackClaims::Claim(uint32_t& AGeneration) {
    uint64_t v = FCursor.load(std::memory_order_acquire);
    for (;;) {
        const uint32_t offered = uint32_t(v >> 16) & 0xFFFF, claimed = uint32_t(v) & 0xFFFF;
        if (claimed >= offered) return nullptr;
        // Read before the claim is made: once it is, the offer may end and its
        // places be taken by the next group. A claim that succeeds proves the
        // offer was still running when the place was read.
        TuRack* rack = FRacks[claimed].load(std::memory_order_relaxed);
        if (FCursor.compare_exchange_weak(v, v + 1, std::memory_order_acq_rel, std::memory_order_acquire)) {
            AGeneration = uint32_t(v >> 32);
            return rack;
        }
    }
}

uint32_t TuRackClaims::Withdraw() {
    uint64_t v = FCursor.load(std::memory_order_acquire);
    for (;;) {
        const uint32_t offered = uint32_t(v >> 16) & 0xFFFF, claimed = uint32_t(v) & 0xFFFF;
        if (claimed >= offered) return offered;
        if (FCursor.compare_exchange_weak(v, (v & ~uint64_t(0xFFFF)) | offered, std::memory_order_acq_rel,
                                          std::memory_order_acquire))
            return claimed;
    }
}

double GroupLengthUs(double AGroupWorkUs, double AWakeCostUs, uint32_t AWorkers) {
    // The engine wakes the threads one after the other and then works; the
    // thread woken j-th starts working j + 1 wake costs after the group began.
    // The group ends when the work done by all of them adds up.
    const double k = AWorkers;
    const double startsUs = AWakeCostUs * (k + k * (k + 1) / 2 + k);
    return (AGroupWorkUs + startsUs) / (k + 1);
}

uint32_t WorkersToWake(double AGroupWorkUs, double AWakeCostUs, uint32_t ARacks, double ABudgetUs) {
    uint32_t best = 0;
    double bestUs = AGroupWorkUs;
    for (uint32_t k = 0; k < ARacks; ++k) {
        const double us = GroupLengthUs(AGroupWorkUs, AWakeCostUs, k);
        if (us <= ABudgetUs) return k;
        if (us < bestUs) best = k, bestUs = us;
    }
    return best;
}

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
        // Sequentially consistent, paired with the waiter's FSleepers: either
        // the waiter sees the count reach 0 or this sees the waiter asleep.
        if (FState.compare_exchange_weak(v, v - 1, std::memory_order_seq_cst)) break;
    }
    if (uint32_t(v) == 1 && FSleepers.load(std::memory_order_seq_cst) > 0) {
        std::lock_guard<std::mutex> g(FMutex);
        FCond.notify_all();
    }
    return true;
}

bool TuGroupCompletion::WaitFor(uint32_t TimeOutMs) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::milliseconds(TimeOutMs);
    const auto spinEnd = std::min(deadline, start + std::chrono::microseconds(SpinBeforeSleepUs));
    for (uint32_t i = 1;; ++i) {
        if (Outstanding() == 0) return true;
        CpuRelax();
        // The clock is read now and then only: the loop stays light.
        if (i % 32 == 0 && Clock::now() >= spinEnd) break;
    }
    std::unique_lock<std::mutex> lk(FMutex);
    FSleepers.fetch_add(1, std::memory_order_seq_cst);
    const bool done = FCond.wait_until(
        lk, deadline, [this] { return uint32_t(FState.load(std::memory_order_seq_cst)) == 0; });
    FSleepers.fetch_sub(1, std::memory_order_relaxed);
    return done;
}

} // namespace tarvo
