#pragma once
// The trigger button terminal that the system modules share: a button of
// flow TRIGGER registered as an inlet (a start button) or as an outlet (an
// answer pulse), shown, with its callback id.
#include "controls/standard/uButton.h"
#include "core/model/uFlowTypes.h"
#include "engine/modules/uModule.h"

namespace tarvo {

template <class C = TuButton>
C* AddTriggerButton(TuModule& M, const char* ACaption, intptr_t AId, bool AInlet = true) {
    C* b = TuButton::CreateButton<C>(&M, ACaption, 0, 0, false);
    b->SetFlowType(TRIGGER);
    M.registerControl(b, AInlet, !AInlet, true);
    b->CallBackID = AId;
    return b;
}

} // namespace tarvo
