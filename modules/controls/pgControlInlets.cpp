/*
 * Builds the small controls that serve as a module's settings. Each helper creates one kind of
 * control, puts in its starting value where it has one, and passes it to RegisterSettingInlet,
 * which attaches it to the module and decides how its changes reach the module's CallBack.
 * Starting values go in before that, so creating an inlet does not report a change to the module.
 */
#include "modules/controls/pgControlInlets.h"

#include "controls/standard/uButton.h"
#include "controls/standard/uFader.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "core/model/uEVT.h"
#include "engine/modules/uModule.h"

namespace tarvo {

// The id and the callbacks are set after registerControl, so they have the last word over what
// registration put there.
void RegisterSettingInlet(TuModule& M, TuFader* C, bool AOut, intptr_t AId, TInletReport AReport) {
    M.registerControl(C, true, AOut, false);
    C->CallBackID = AId;
    switch (AReport) {
    case TInletReport::None:
        // None discards AId as well, so callers may pass 0.
        C->CallBackID = -1;
        C->CallBackProc = {};
        break;
    case TInletReport::Posted:
        break;
    case TInletReport::Direct:
        // The call through TuComponent is still virtual, so the concrete module's override runs.
        C->DirectCallBackProc = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(&M));
        break;
    }
}

TuFader* AddFloatInlet(TuModule& M, const std::string& Capt, float AValue, bool AOut, intptr_t AId,
                       TInletReport AReport) {
    TuFader* f = TuFader::CreateFloatValue(&M, Capt, 2.0f, 0, "", "%g");
    // Lifted before the value goes in, so AValue is not held to a range.
    f->EVT->MinMaxNoLimit = LongBoolTrue;
    f->SetValueNoCallBack(AValue);
    f->DefaultValue = AValue;
    RegisterSettingInlet(M, f, AOut, AId, AReport);
    return f;
}

TuFader* AddTextInlet(TuModule& M, const std::string& Capt, const std::string& AText, bool AOut, intptr_t AId,
                      TInletReport AReport) {
    TuFader* f = TuFader::CreateTextField(&M, Capt, AText, 2.0f, 0);
    RegisterSettingInlet(M, f, AOut, AId, AReport);
    return f;
}

TuListBox* AddListInlet(TuModule& M, const std::string& Capt, const std::string& AItems, int32_t AIndex,
                        intptr_t AId, TInletReport AReport) {
    TuListBox* l = TuListBox::CreateComboBox(&M, Capt, 2.0f, 0, AItems);
    l->ForceItemIndexNoCallBack(AIndex);
    // A list's value is its item index, so its default is that index as a float.
    l->DefaultValue = float(AIndex);
    RegisterSettingInlet(M, l, false, AId, AReport);
    return l;
}

TuButton* AddButtonInlet(TuModule& M, const std::string& Capt, intptr_t AId, TInletReport AReport) {
    TuButton* b = TuButton::CreateButton(&M, Capt, 2.0f, 0, false);
    RegisterSettingInlet(M, b, false, AId, AReport);
    return b;
}

TuFader* AddColorInlet(TuModule& M, const std::string& Capt, intptr_t AId) {
    TuFader* f = TuFader::CreateColorFader(&M, Capt, 2.0f, 0);
    // The fader module refills this inlet from its control's colour after a load, so nothing is
    // stored for it.
    f->DontNeedSave = LongBoolTrue;
    RegisterSettingInlet(M, f, false, AId, TInletReport::Direct);
    return f;
}

TuSwitch* AddLedSetting(TuModule& M, const std::string& Capt, bool AInlet, intptr_t AId, TInletReport AReport) {
    TuSwitch* s = TuSwitch::CreateRightLed(&M, Capt, 2.0f, 0);
    RegisterSettingInlet(M, s, false, AId, AReport);
    // Registration always makes an inlet, so a plain setting has its terminal taken away again
    // here.
    if (!AInlet) M.SetTerm(s, false, false, false);
    return s;
}

} // namespace tarvo
