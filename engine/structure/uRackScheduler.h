#pragma once
// TuWakeGate: wakes every thread waiting on it with one call. The workers of
// the rack pool wait on its gate, so that starting a group with every worker
// costs one wake-up call however many they are, not one each (a wake-up call
// is expensive next to a short block).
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
    // Wakes at most AWaiters of the threads asleep on the gate (each wake-up
    // is paid for on its own); a thread not asleep yet sees the opening all
    // the same.
    void Open(uint32_t AWaiters) {
        FOpenings.fetch_add(1, std::memory_order_seq_cst);
        for (uint32_t i = 0; i < AWaiters; ++i)
            FOpenings.notify_one();
    }
    // Returns once the gate has been opened since ASeen was taken.
    void Wait(uint32_t ASeen) const { FOpenings.wait(ASeen, std::memory_order_seq_cst); }

  private:
    std::atomic<uint32_t> FOpenings{0};
};

class TuRack;

// The racks of a running group, offered to every thread that takes part in
// the group: the engine thread and the pool's workers it woke. Each rack is
// claimed once per group start, by one thread only, whichever asks first.
//
// Threads: Offer and Withdraw belong to the thread that runs the groups; Claim
// may be called from any thread (real-time safe: a load and a compare-and-swap).
// The engine offers the next group only once every rack of the last one was
// claimed or withdrawn, so a claim can never mix two groups.
class TuRackClaims {
  public:
    // Racks one group may offer (the process order makes no larger group).
    static constexpr uint32_t Capacity = 1024;
    // Offers ACount racks under AGeneration (any earlier offer must have been
    // claimed out or withdrawn). False when ACount is past Capacity.
    bool Offer(TuRack* const* ARacks, uint32_t ACount, uint32_t AGeneration);
    // The next rack of the running offer and its generation; none when every
    // rack has been claimed.
    TuRack* Claim(uint32_t& AGeneration);
    // Ends the running offer: nothing more can be claimed. Returns the index
    // of the first rack nobody claimed (the count offered when all were).
    uint32_t Withdraw();

  private:
    // generation << 32 | racks offered << 16 | racks claimed: one word, so
    // that a claim checks the generation and takes its index in one step.
    std::atomic<uint64_t> FCursor{0};
    std::atomic<TuRack*> FRacks[Capacity]{};
};

// How many workers the engine wakes for a group whose racks take
// AGroupWorkUs of work in all (measured over the last blocks), when waking one
// thread costs AWakeCostUs: a woken thread also starts that much later, and the
// engine itself runs racks meanwhile. The fewest threads that bring the
// group's expected length within ABudgetUs; when none does, the number that
// makes it shortest. Never more than ARacks - 1 (the engine takes one share).
uint32_t WorkersToWake(double AGroupWorkUs, double AWakeCostUs, uint32_t ARacks, double ABudgetUs);
// The expected length of such a group with AWorkers threads woken.
double GroupLengthUs(double AGroupWorkUs, double AWakeCostUs, uint32_t AWorkers);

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
