#pragma once
// TuRackPool: the threads that run the racks' blocks beside the engine thread.
// The workspace list offers each rack group to be claimed (TuRackClaims); the
// engine wakes as many of the pool's workers as the group is worth (all of
// them when it runs no rack itself), each claims racks until none is left and
// then sleeps on the pool's gate again. Any worker runs any rack, so a
// workspace of thousands of racks keeps no more threads than a group holds,
// which "max number of threads" bounds.
//
// Threads: Resize, Wake, WakeAll and the destructor belong to the thread that
// runs the groups, between two groups (Resize between two blocks); the
// workers claim from any offer. A worker ended by Resize finishes the block
// it is running (a rack given up by its group) without anyone waiting for it.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/services/uRealTimeThread.h"
#include "engine/structure/uRackScheduler.h"

namespace tarvo {

class TuRackPool {
  public:
    TuRackPool(TuRackClaims& AClaims, TuGroupCompletion& ACompletion);
    // Every worker ends; blocks they are running complete first.
    ~TuRackPool();
    TuRackPool(const TuRackPool&) = delete;
    TuRackPool& operator=(const TuRackPool&) = delete;

    // Brings the pool to AWorkers: new workers start at once (real-time
    // scheduling, as the engine's other helpers); the ones past the count are
    // told to end and are reaped by a later call once they have. A worker
    // that cannot be started is traced and the pool stays smaller.
    void Resize(uint32_t AWorkers);
    uint32_t Size() const { return uint32_t(FWorkers.size()); }
    // Workers told to end that have not ended yet.
    uint32_t Ending() const { return uint32_t(FEnding.size()); }
    // Wakes at most AWorkers sleeping workers, or every one.
    void Wake(uint32_t AWorkers) { FGate.Open(AWorkers); }
    void WakeAll() { FGate.Open(); }

  private:
    struct TWorker {
        std::atomic<bool> Stop{false};
        std::unique_ptr<TuRealTimeThread> Thread;
    };
    // One cycle of a worker: the racks it can claim, or a wait on the gate.
    void Cycle(TWorker& AWorker);
    static void TellToEnd(TWorker& AWorker);
    void ReapEnded();

    TuRackClaims& FClaims;
    TuGroupCompletion& FCompletion;
    TuWakeGate FGate;
    std::vector<std::unique_ptr<TWorker>> FWorkers;
    std::vector<std::unique_ptr<TWorker>> FEnding;
};

} // namespace tarvo
