#pragma once
// TuWakeGate: wakes every thread waiting on it with one call. The racks of a
// group wait on their group's gate, so that starting the group costs one
// wake-up call however many racks it holds, not one each (a wake-up call is
// expensive next to a short block).
//
// Threads: Open from any thread; Wait on the waiting threads (each with the
// value of Seen it took before it checked its own condition).
//
// TuGroupCompletion: the counter and the end event of a group of workers woken
// together (the racks of one rack group, the patch threads of one rack). Each
// start opens a new generation; a worker reports the generation it was started
// with, so a worker that finishes after its group was given up (the waiter
// timed out and started the next group) can never count against a later one.
//
// Threads: Start and WaitFor belong to the one thread that runs the groups;
// Done may be called from any thread (real-time safe: a compare-and-swap, and
// for the last worker of a group, when the waiter sleeps, a short lock to wake
// it).
//
// A group's work is usually far shorter than putting the waiter to sleep and
// waking it again costs, so WaitFor first spins for a short bounded time
// (SpinBeforeSleepUs) and only then sleeps; a worker that finishes while the
// waiter spins makes no system call.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace tarvo {

class TuWakeGate {
  public:
    // The gate's count of openings; take it before checking what to wait for.
    uint32_t Seen() const { return FOpenings.load(std::memory_order_seq_cst); }
    // Wakes every waiter.
    void Open() {
        FOpenings.fetch_add(1, std::memory_order_seq_cst);
        FOpenings.notify_all();
    }
    // Returns once the gate has been opened since ASeen was taken.
    void Wait(uint32_t ASeen) const { FOpenings.wait(ASeen, std::memory_order_seq_cst); }

  private:
    std::atomic<uint32_t> FOpenings{0};
};

// The wake gate of the groups at position AIndex of a process order, made
// when ACreate is set (not real-time safe) and never freed, so that a rack
// thread may wait on it for as long as the rack lives. None past the last
// position kept (the racks of such a group are woken one by one) or when not
// made yet. Any thread.
TuWakeGate* GroupWakeGate(size_t AIndex, bool ACreate);

class TuGroupCompletion {
  public:
    // Opens a new generation with Count workers outstanding; returns it (never 0).
    uint32_t Start(uint32_t Count);
    // One worker of generation Gen has finished. False when Gen is not the
    // running generation (a late worker) or all its workers already reported.
    bool Done(uint32_t Gen);
    // Waits until every worker of the running generation has reported, at most
    // TimeOutMs (the spin included). True when they all did.
    bool WaitFor(uint32_t TimeOutMs);
    // How long WaitFor spins before it sleeps.
    static constexpr uint32_t SpinBeforeSleepUs = 200;
    uint32_t Generation() const { return uint32_t(FState.load(std::memory_order_acquire) >> 32); }
    uint32_t Outstanding() const { return uint32_t(FState.load(std::memory_order_acquire)); }
    // Late reports refused since creation (diagnostics).
    uint64_t LateReports() const { return FLate.load(std::memory_order_relaxed); }

  private:
    std::atomic<uint64_t> FState{0}; // generation << 32 | workers outstanding
    std::atomic<uint64_t> FLate{0};
    std::atomic<uint32_t> FSleepers{0}; // waiters past their spin
    std::mutex FMutex;
    std::condition_variable FCond;
};

} // namespace tarvo
