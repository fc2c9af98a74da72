#pragma once
// Lending a wire's source to a module's fader inlet (see
// core/model/uInletRoutine.h): the checks made when the processing list is
// built, the part every lend runs, and the routine of a module that
// recomputes an outlet when the inlet changes.
#include "controls/standard/uFader.h"
#include "core/model/uEVT.h"
#include "core/model/uFlowTypes.h"
#include "core/model/uInletRoutine.h"

namespace tarvo {

class TuModule;

// The inlet can take lent values: what its own delivery treats apart
// (clipping to limits, MIDI, "only if changed", a paired fader) stays with it.
bool CanLendTo(const TuFader& F);
// F reports changes to nobody.
bool HasNoCallBack(const TuFader& F);
// F's one report is M's direct CallBack with an id below Limit (the module's
// own recompute).
bool CallsBackOnlyTo(const TuFader& F, const TuModule& M, intptr_t Limit);

// The lend itself. Lengths below 2 (a single cell is compared and copied as
// cheaply as lent), a source that is the inlet, a limit or flow changed since
// the list was built, and a shown inlet (its own delivery compares first, so
// an unchanged value asks no repaint) go through the fader's own delivery,
// which also runs its callback; false then, except for an inlet lent until
// now: taken back, it holds the lender's cells of this block already, so the
// delivery saw no change and ran no callback; true asks the caller for it.
inline bool LendInlet(const TInletRoutine& R, const TEVT& Src) {
    TEVT& in = *R.Inlet;
    auto* f = static_cast<TuFader*>(R.Control);
    if (Src.Flen < 2 || &Src == &in || !in.MinMaxNoLimit || in.FlowType.isType(MIDI) ||
        in.FShown.load(std::memory_order_relaxed)) {
        const bool taken = in.Borrowed();
        in.Own();
        f->SetEVTValue(const_cast<TEVT*>(&Src));
        return taken;
    }
    // Hidden: the control reads the value anew when it shows again
    // (TuParameter::VisibilityChanged), so nothing asks for a repaint here.
    in.BorrowFrom(Src);
    return true;
}

inline void LendPlain(const TInletRoutine& R, const TEVT& Src) {
    LendInlet(R, Src);
}

// For a module whose inlet's direct callback recomputes its outlets from its
// inlets and nothing else (the same inlets give the same outlets): the lend
// runs that callback every block, also for an unchanged value a copy would
// not have reported, which is why only such modules may use it.
inline void LendAndCallBack(const TInletRoutine& R, const TEVT& Src) {
    if (LendInlet(R, Src)) static_cast<TuFader*>(R.Control)->doCallBack1(0);
}

// R, when it lends and runs the inlet's callback (LendAndCallBack), made to
// recompute directly with Proc (LendAndRecompute) over Ctx, Other and Out
// (see TInletRoutine::Out for what such a recompute must be); otherwise R.
inline TInletRoutine WithRecompute(TInletRoutine R, void (*Proc)(const TInletRoutine&, const TEVT&),
                                   const void* Ctx, const TEVT* Other, TEVT* Out) {
    if (R.Proc != LendAndCallBack) return R;
    R.Proc = Proc;
    R.Ctx = Ctx;
    R.Other = Other;
    R.Out = Out;
    return R;
}

// For a module whose inlet recomputes directly: Recompute runs after the
// lend, with the routine's events; Src the inlet itself: the value is in
// place (see TInletRoutine::Out), Recompute alone.
template <void (*Recompute)(const TInletRoutine&)>
void LendAndRecompute(const TInletRoutine& R, const TEVT& Src) {
    if (&Src == R.Inlet || LendInlet(R, Src)) Recompute(R);
}

} // namespace tarvo
