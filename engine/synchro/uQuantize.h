#pragma once
// The quantize queue: control changes held back until the next quantize point
// of the synchro (cycle start, cycle, bar, beat, eighth, sixteenth), so that a
// button pressed slightly early acts exactly on the next bar. At most one
// change waits per control; a newer change of the same control replaces the
// older one and moves to the end of the queue.
//
// Threads: changes are queued from the main thread and from the threads that
// deliver remote values; the synchro's block step applies them on the block
// thread. Lockers.LockQuantizeVar guards the queue and every entry. A run takes
// the entries that are due out of the queue under the lock and applies them
// after releasing it, so a control's callback never runs with the lock held:
// a callback (even a direct one) may queue another change, which then waits
// for the next quantize point. The info line is only ever posted to.
#include <cstdint>
#include <functional>
#include <memory>

#include "core/model/uEVT.h"

namespace tarvo {

class TuControlBase;
class TuFader;
class TuSynchroPanel;

// Which waiting changes a run may apply.
enum TLookAheadProcess : int32_t { lhpDirect = 0, lhpLookAhead = 1, lhpBoth = 2 };

// One waiting change.
class TuMemoQuantize {
  public:
    TuMemoQuantize();
    TuFader* ctrl = nullptr;
    int64_t ctrlUID = 0;            // ctrl's id when queued: a new object at its address is not it
    TEVT EVT;                       // the new value (a copy of the caller's event, or one cell)
    int32_t quantize = 1;           // 1 .. 5
    bool LookAhead = false;         // the control's look-ahead flag when queued
    bool faderposition = false;     // EVT[0] is a fader position, not a value
    TuSynchroPanel* sync = nullptr; // the synchro that applies it; nil: the first that reaches it
};

// What the queue needs of later subsystems; an empty entry skips that step.
struct TQuantizeServices {
    // A change was queued: the info line shows that a change waits (any thread; only posts).
    std::function<void()> ShowWaiting;
    // The queue became empty: the info line hides (any thread; only posts).
    std::function<void()> HideWaiting;
    // The synchro of the patch that holds AControl's module (nil: any synchro).
    std::function<TuSynchroPanel*(TuControlBase* AControl)> SynchroOf;
};
TQuantizeServices& QuantizeServices();

// Queues a change of AControl (a fader or one of its variants), replacing its
// waiting one. AEVT, when given, is copied; else the value is AValue. A level
// below 1 is taken as 1. Any thread.
void AddQuantizedChange(TuControlBase* AControl, const TEVT* AEVT, int32_t AQuantize, bool ALookAhead,
                        bool AFaderPosition, float AValue);
// Applies the changes due at quantize point ALevel of ASynchro (block thread).
void ProcessQuantizeQueue(int32_t ALevel, TLookAheadProcess AMode, TuSynchroPanel* ASynchro);
// Applies one entry (taken out of the queue) and frees it.
void ApplyQuantizedChange(std::unique_ptr<TuMemoQuantize> AEntry);
// Removes and frees every waiting change of AControl (nothing when none).
void RemoveQuantizedChange(const TuControlBase* AControl);
bool IsWaitingForQuantize(const TuControlBase* AControl);
// Real-time safe: reads the length the last change of the queue published.
bool HasPendingQuantize();
// Frees every waiting change (program end, tests).
void ClearQuantizeQueue();

} // namespace tarvo
