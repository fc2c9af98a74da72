#pragma once
// TuGroupCompletion: the counter and the end event of a group of workers woken
// together (the racks of one rack group, the patch threads of one rack). Each
// start opens a new generation; a worker reports the generation it was started
// with, so a worker that finishes after its group was given up (the waiter
// timed out and started the next group) can never count against a later one.
//
// Threads: Start and WaitFor belong to the one thread that runs the groups;
// Done may be called from any thread (real-time safe: a compare-and-swap, and
// for the last worker of a group a short lock to wake the waiter).
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace tarvo {

class TuGroupCompletion {
  public:
    // Opens a new generation with Count workers outstanding; returns it (never 0).
    uint32_t Start(uint32_t Count);
    // One worker of generation Gen has finished. False when Gen is not the
    // running generation (a late worker) or all its workers already reported.
    bool Done(uint32_t Gen);
    // Waits until every worker of the running generation has reported, at most
    // TimeOutMs. True when they all did.
    bool WaitFor(uint32_t TimeOutMs);
    uint32_t Generation() const { return uint32_t(FState.load(std::memory_order_acquire) >> 32); }
    uint32_t Outstanding() const { return uint32_t(FState.load(std::memory_order_acquire)); }
    // Late reports refused since creation (diagnostics).
    uint64_t LateReports() const { return FLate.load(std::memory_order_relaxed); }

  private:
    std::atomic<uint64_t> FState{0}; // generation << 32 | workers outstanding
    std::atomic<uint64_t> FLate{0};
    std::mutex FMutex;
    std::condition_variable FCond;
};

} // namespace tarvo
