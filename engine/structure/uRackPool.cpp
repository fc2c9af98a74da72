#include "engine/structure/uRackPool.h"

#include <algorithm>
#include <exception>

#include "core/log/uMainThread.h"
#include "core/log/uTrace.h"
#include "core/services/uThreadStarts.h"
#include "engine/structure/uRack.h"

namespace tarvo {

TuRackPool::TuRackPool(TuRackClaims& AClaims, TuGroupCompletion& ACompletion)
    : FClaims(AClaims), FCompletion(ACompletion) {}

TuRackPool::~TuRackPool() {
    for (auto& w : FWorkers)
        TellToEnd(*w);
    FGate.Open();
    // Each reset joins: a worker still in a block completes it first.
    FWorkers.clear();
    FEnding.clear();
}

void TuRackPool::TellToEnd(TWorker& AWorker) {
    AWorker.Stop.store(true, std::memory_order_seq_cst);
    if (AWorker.Thread) AWorker.Thread->Terminated = true; // no further cycle once the wait returns
}

void TuRackPool::ReapEnded() {
    // Joined only once it has ended: the caller never waits for a block.
    std::erase_if(FEnding, [](const std::unique_ptr<TWorker>& w) {
        return !w->Thread || w->Thread->ReadyToDestroy.load(std::memory_order_acquire);
    });
}

void TuRackPool::Resize(uint32_t AWorkers) {
    ReapEnded();
    if (AWorkers == Size()) return;
    if (AWorkers < Size()) {
        while (Size() > AWorkers) {
            TellToEnd(*FWorkers.back());
            FEnding.push_back(std::move(FWorkers.back()));
            FWorkers.pop_back();
        }
        FGate.Open();
        return;
    }
    // The main thread running blocks while the start holds threads back
    // would wait for workers that never come: they go first.
    if (ThreadStartsHeld() && IsMainThread()) ReleaseThreadStarts();
    FWorkers.reserve(AWorkers);
    while (Size() < AWorkers) {
        auto w = std::make_unique<TWorker>();
        TWorker* raw = w.get();
        try {
            // No period: each cycle waits on the gate itself, without time-out.
            w->Thread = std::make_unique<TuRealTimeThread>(
                "RackThread", [this, raw](TuRealTimeThread*) { Cycle(*raw); }, this, 0, tpRealTime);
        } catch (const std::exception& E) {
            TraceExceptionProc("TuRackPool.Resize", E);
            return;
        }
        w->Thread->PoolIndex = int32_t(Size());
        FWorkers.push_back(std::move(w));
    }
}

void TuRackPool::Cycle(TWorker& AWorker) {
    for (;;) {
        if (AWorker.Stop.load(std::memory_order_seq_cst)) return;
        // Taken before the claims are looked at: an offer made after them
        // comes with an opening, which ends the wait.
        const uint32_t seen = FGate.Seen();
        AdoptEngineThreadScheduling();
        bool ran = false;
        uint32_t gen = 0;
        while (!AWorker.Stop.load(std::memory_order_relaxed))
            if (TuRack* r = FClaims.Claim(gen)) {
                r->RunClaimed(&FCompletion, gen);
                ran = true;
            } else {
                break;
            }
        // Back to the thread's loop, which ends it once it is told to.
        if (ran) return;
        if (AWorker.Stop.load(std::memory_order_seq_cst)) return;
        FGate.Wait(seen);
    }
}

} // namespace tarvo
