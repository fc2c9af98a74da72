/*
 * Checks whether a fader inlet can be lent its source's values; InletRoutine joins two of the
 * checks and answers with LendPlain or an empty routine.
 */
#include "engine/modules/uInletLend.h"

#include "engine/modules/uModule.h"

namespace tarvo {

bool CanLendTo(const TuFader& F) {
    return F.EVT && F.OwnsEvent() && !F.SetValueOnlyIfChanged && F.EVT->MinMaxNoLimit &&
           !F.EVT->FlowType.isType(MIDI) && !F.PendingParam;
}

// An id of -1 is enough, even with procedures set.
bool HasNoCallBack(const TuFader& F) {
    return F.CallBackID == -1 ||
           (!F.DirectCallBackProc && !F.VideoCallBackProc && !F.AsyncCallBackProc && !F.CallBackProc);
}

bool CallsBackOnlyTo(const TuFader& F, const TuModule& M, intptr_t Limit) {
    // The const_cast only serves to build a callback for comparison; M is not modified here.
    auto* self = static_cast<TuComponent*>(const_cast<TuModule*>(&M));
    return F.CallBackID >= 0 && F.CallBackID < Limit &&
           F.DirectCallBackProc == MakeCallBack<&TuComponent::CallBack>(self);
}

TInletRoutine TuModule::InletRoutine(int32_t Terminal) {
    if (!InletsReadOnly || Terminal < 0 || Terminal >= LengthTabFaders) return {};
    TuFader* f = TabFaders[static_cast<size_t>(Terminal)].Control;
    if (!f || !TabFaders[static_cast<size_t>(Terminal)].TerminalIn || !CanLendTo(*f) || !HasNoCallBack(*f))
        return {};
    return {LendPlain, f->EVT, f, nullptr, nullptr, nullptr};
}

} // namespace tarvo
