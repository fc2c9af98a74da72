// The quantize queue: queuing, the run at each quantize point, applying an
// entry, and the queries. See uQuantize.h for the thread rules.
#include "engine/synchro/uQuantize.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "controls/standard/uFader.h"
#include "core/model/uLockers.h"

namespace tarvo {

namespace {

// The queue in insertion order; it owns its entries. Guarded by LockQuantizeVar.
std::vector<std::unique_ptr<TuMemoQuantize>>& Queue() {
    static auto* q = new std::vector<std::unique_ptr<TuMemoQuantize>>;
    return *q;
}

// The queue's length, published under the lock for readers on the block
// thread that must not wait for it.
std::atomic<int32_t> gPending{0};

class TQuantizeLock {
  public:
    TQuantizeLock() { LockNoOwner(Lockers.LockQuantizeVar); }
    ~TQuantizeLock() {
        gPending.store(int32_t(Queue().size()), std::memory_order_release);
        UnLock(Lockers.LockQuantizeVar);
    }
    TQuantizeLock(const TQuantizeLock&) = delete;
    TQuantizeLock& operator=(const TQuantizeLock&) = delete;
};

bool Due(const TuMemoQuantize& E, int32_t ALevel, TLookAheadProcess AMode, TuSynchroPanel* ASynchro) {
    if (E.quantize < ALevel) return false;
    if (E.sync && E.sync != ASynchro) return false;
    return AMode != lhpLookAhead || E.LookAhead;
}

// Its control still lives (the registry knows it, and it is the same object).
bool Alive(const TuMemoQuantize& E) {
    return IsLive(E.ctrl) && E.ctrl->UID() == E.ctrlUID;
}

// Controls are freed on the main thread under the engine's lock, which the
// block holds: a control alive at the run is alive while it is applied.
void Apply(TuMemoQuantize& E) {
    if (!Alive(E)) return;
    TuFader* c = E.ctrl;
    if (E.faderposition)
        c->SetFaderPosition(E.EVT.GetValue(), true);
    else
        c->SetEVTValue(&E.EVT);
    c->uFullPaint();
}

void HideIfEmpty(bool AEmpty) {
    if (!AEmpty) return;
    if (const auto& hide = QuantizeServices().HideWaiting) hide();
}

} // namespace

TuMemoQuantize::TuMemoQuantize() {
    EVT.create(this, 1);
}

TQuantizeServices& QuantizeServices() {
    static TQuantizeServices s;
    return s;
}

void AddQuantizedChange(TuControlBase* AControl, const TEVT* AEVT, int32_t AQuantize, bool ALookAhead,
                        bool AFaderPosition, float AValue) {
    auto* fader = dynamic_cast<TuFader*>(AControl);
    if (!fader) return;
    auto e = std::make_unique<TuMemoQuantize>();
    e->ctrl = fader;
    e->ctrlUID = fader->UID();
    if (AEVT)
        AEVT->copyto(e->EVT);
    else
        e->EVT.Pvalue[0] = AValue;
    e->quantize = std::max(AQuantize, 1);
    e->LookAhead = ALookAhead;
    e->faderposition = AFaderPosition;
    if (const auto& of = QuantizeServices().SynchroOf) e->sync = of(AControl);
    std::unique_ptr<TuMemoQuantize> replaced;
    {
        TQuantizeLock lock;
        auto& q = Queue();
        auto it = std::find_if(q.begin(), q.end(), [&](const auto& x) { return x->ctrl == fader; });
        if (it != q.end()) {
            replaced = std::move(*it);
            q.erase(it);
        }
        q.push_back(std::move(e));
    }
    if (const auto& show = QuantizeServices().ShowWaiting) show();
}

void ProcessQuantizeQueue(int32_t ALevel, TLookAheadProcess AMode, TuSynchroPanel* ASynchro) {
    std::vector<std::unique_ptr<TuMemoQuantize>> due;
    bool dropped = false;
    {
        TQuantizeLock lock;
        auto& q = Queue();
        if (q.empty()) return;
        for (auto it = q.begin(); it != q.end();) {
            TuMemoQuantize& e = **it;
            if (!Alive(e)) {
                // Its control died: dropped without being applied.
                it = q.erase(it);
                dropped = true;
            } else if (Due(e, ALevel, AMode, ASynchro)) {
                due.push_back(std::move(*it));
                it = q.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Applied in queue order with the lock released: a callback may queue again.
    for (auto& e : due) Apply(*e);
    if (!due.empty() || dropped) HideIfEmpty(!HasPendingQuantize());
}

void ApplyQuantizedChange(std::unique_ptr<TuMemoQuantize> AEntry) {
    if (!AEntry) return;
    Apply(*AEntry);
    AEntry.reset();
    HideIfEmpty(!HasPendingQuantize());
}

void RemoveQuantizedChange(const TuControlBase* AControl) {
    std::vector<std::unique_ptr<TuMemoQuantize>> gone;
    bool empty = false;
    {
        TQuantizeLock lock;
        auto& q = Queue();
        for (auto it = q.begin(); it != q.end();) {
            if ((*it)->ctrl == AControl) {
                gone.push_back(std::move(*it));
                it = q.erase(it);
            } else {
                ++it;
            }
        }
        empty = q.empty();
    }
    if (!gone.empty()) HideIfEmpty(empty);
}

bool IsWaitingForQuantize(const TuControlBase* AControl) {
    TQuantizeLock lock;
    const auto& q = Queue();
    return std::any_of(q.begin(), q.end(), [&](const auto& e) { return e->ctrl == AControl; });
}

bool HasPendingQuantize() {
    return gPending.load(std::memory_order_acquire) > 0;
}

void ClearQuantizeQueue() {
    std::vector<std::unique_ptr<TuMemoQuantize>> gone;
    {
        TQuantizeLock lock;
        gone.swap(Queue());
    }
}

} // namespace tarvo
