#pragma once
// Preset fades: a recalled preset moves each target to its stored value over
// the fade time along one of eight curves instead of jumping there. Every
// running fade of the process is one TFadeItem in TarvoSettings.PresetFadeList
// (created at start-up, null before and after: every routine here then does
// nothing). The "FadeThreader" worker calls ProcessPresetFades every 25 ms
// while fades run and sleeps while none does (AddFadeItem wakes it);
// each step writes the intermediate values through the target's value hooks
// (TuParameter::SetValue with doRecord false, SetColorValue) or, for array
// elements, the target panel's SetArrayFade. Switches, array editors, object
// and global-array modules queue items of their own; the step treats all alike.
//
// Lifetime: an item is created valid, becomes finished (Valid false) when its
// time is over, its target is gone or it is cancelled, and is freed by the
// next purge. A target is looked up in the id registry before it is touched,
// never through its own memory; a control cancels its fades in its destructor
// (TuParameter, TuPanel), so no item outlives its target as a live item.
//
// Threads: Lockers.LockFadePresets guards the list and every item (every read
// or change of the list, every write of Valid). The step holds it for its whole
// pass, so value hooks run with it held and must never wait for anything that
// waits for it: a hook whose target is busy refuses the write instead
// (PresetFadeWriteRefused) and the fade writes again at the next step. The
// info line is only ever posted to, on the "main" queue.
#include <atomic>
#include <cstdint>
#include <functional>

#include "core/model/uColors.h"
#include "core/model/uSharedRecords.h"

namespace tarvo {

class TuComponent;

// Curve shapes: tfmLinear .. tfmSqr (uSharedRecords.h) and 7, the S-curve;
// any other value is linear (FadeShapeValue of uMix.h).

// Raised when the user clicks the info line while it offers to cancel (main
// thread); lowered by the fade step once the fades are cancelled. Other long
// operations poll it too.
extern std::atomic<bool> CancelRequested;

// The fade clock's source, in ms (GetElapsedMs unless replaced, e.g. by tests);
// any thread may read it.
using TFadeClock = double (*)();
void SetPresetFadeClock(TFadeClock AClock);
double PresetFadeNowMs();

// A new valid item starting now; the caller fills the values and adds it.
TFadeItem* NewFadeItem(TFadeType AType, TuComponent* ATarget, double AFadeTime, int32_t AShape);
// Appends a new valid item (under the lock); AItem is taken over. Then calls
// the wake hook, if one is set, outside the lock.
void AddFadeItem(TFadeItem* AItem);
// The hook that wakes the fade thread when a fade is added (any thread).
using TFadeWake = std::function<void()>;
void SetPresetFadeWake(TFadeWake AWake);
// Whether any fade is listed, finished or not (any thread).
bool PresetFadesRunning();
// Ends every running fade whose target is ATarget.
void SetFadeInactiveForTarget(const TuComponent* ATarget);
// Ends every running fade of that element of that array of ATarget.
void SetFadeInactiveForArrayItem(const TuComponent* ATarget, const TDataArray* AArray, int32_t AIndex);
// Ends every running fade of any element of that array of ATarget.
void SetFadeInactiveForArray(const TuComponent* ATarget, const TDataArray* AArray);
// One step of every running fade (the fade thread).
void ProcessPresetFades();
// Removes and frees the finished items; the caller holds the lock.
void PurgeFinishedFades();
// Ends every running fade at once at its end value (recorded), empties the list.
void CancelFades();

// Whether the calling thread is inside a fade step, whose value hooks run on
// the fade thread and not on the thread that processes the target's patch.
bool InPresetFadeStep();
// Called by a value hook of the fade step that cannot write now (what it
// writes into is busy and the step must not wait while it holds the fade
// lock): the fade stays and writes again at the next step.
void PresetFadeWriteRefused();

} // namespace tarvo
