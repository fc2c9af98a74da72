// The text, file name, directory and timecode field modules.
#include "modules/widgets/pgTextField.h"

#include "controls/standard/uFader.h"
#include "core/ini/uMemIniFile.h"
#include "core/model/uEVT.h"
#include "core/model/uFlowTypes.h"
#include "engine/modules/uModuleEditGuard.h"
#include "modules/controls/pgControlInlets.h"

namespace tarvo {

namespace {

// A null pointer counts as not alive, so callers can pass a control they may have forgotten.
bool Alive(const TuComponent* C) {
    return C && !C->IsDestroyed();
}

// The field's value as the text a user reads: a timecode as its time text.
std::string FieldText(TuFader* F) {
    // The guard is held until the returned string has been built, so the flow type and the text
    // are read under one guard.
    TModuleEditGuard g(F);
    return F->GetFlowType() == TIMECODE ? F->EVT->ToText(1, "") : F->EVT->GetText();
}

} // namespace

// ---- Construction ----

void TpgControl_Fader_String::RegisterField(TuFader* AField, const char* ASavedName, bool AReportsToModule) {
    // ControlInform has to point at the new field before SetControlInFormOptions, which takes no
    // argument, and before CreateControls reads the caption from it.
    ControlInform = AField;
    registerControl(AField, true, true, true);
    // The caption carries a running number, such as "string 3", so the saved name is a fixed word
    // that does not change with that number.
    AField->SavedName = ASavedName;
    SetVirtualParam(AField, false);
    SetControlInFormOptions();
    AField->ShowBrackets = 0;
    AField->SetHeight(34);
    // The free text's changes and notifications never reach the module.
    if (!AReportsToModule) {
        AField->CallBackID = -1;
        AField->CallBackProc = {};
    }
}

// The variants override this step. Each makes its own kind of field and passes it to
// RegisterField; this one alone passes false, so its changes are not reported.
void TpgControl_Fader_String::CreateControlInform() {
    auto* f = TuFader::CreateTextField<TuFaderText>(this, "string " + std::to_string(NewControlNumber()), "",
                                                    BestXPos(), BestYPos());
    RegisterField(f, "text", false);
}

// Runs the steps shared by the four modules. The virtual CreateControlInform must leave
// ControlInform set, because the next line reads its caption without a test.
void TpgControl_Fader_String::CreateControls() {
    TuDisplayControl::CreateControls();
    DontNeedProcess = true;
    SavedInPreset = 0;
    HasSaveInPresetOptions = LongBoolTrue;
    HasResetOption = LongBoolTrue;
    // These defaults come before CreateControlInform so that a variant can change them there, as
    // the file name field does with CanReset.
    CanReset = 0;
    HasInitWithResetValueOption = true;

    CreateControlInform();
    CreatePanCtrlCaption(ControlInform->GetCaption());
    ControlInform->canBeInCluster = LongBoolTrue;
    // A direct report runs on the thread that set the inlet, which is why CallBack starts this
    // case with ApplyOnMainThread.
    symbol = AddTextInlet(*this, "symbol", "", false, idTextFieldSymbol, TInletReport::Direct);
    CreateResetInlet();
    ResetValue = AddTextInlet(*this, "reset value", "", false, idResetValueChanged, TInletReport::Direct);
    CreateEndListControls(false, true);
}

// Compares addresses only and does not look into the control. The pointer is cleared so that a
// later test for null finds it gone.
void TpgControl_Fader_String::ForgetControl(const TuFader* AControl) {
    TuDisplayControl::ForgetControl(AControl);
    if (symbol == AControl) symbol = nullptr;
}

void TpgControl_Fader_FileName::CreateControlInform() {
    auto* f = TuFader::CreateFileName<TuFaderText>(this, "filename " + std::to_string(NewControlNumber()), "",
                                                   AllFilesFilter, BestXPos(), BestYPos(), "");
    RegisterField(f, "filename", true);
    CanReset = LongBoolTrue;
    // Made here and not after the shared inlets, so the filter stands right behind the field and
    // before "symbol". It starts with the same filter as the field.
    FilterFader =
        AddTextInlet(*this, "filter", AllFilesFilter, false, idTextFieldFilter, TInletReport::Posted);
    FilterFader->ShowBrackets = 0;
}

void TpgControl_Fader_FileName::CreateControls() {
    TpgControl_Fader_String::CreateControls();
}

void TpgControl_Fader_FileName::ForgetControl(const TuFader* AControl) {
    TpgControl_Fader_String::ForgetControl(AControl);
    if (FilterFader == AControl) FilterFader = nullptr;
}

void TpgControl_Fader_Directory::CreateControlInform() {
    HasResetOption = LongBoolTrue;
    CanReset = 0;
    auto* f = TuFader::CreateDir<TuFaderText>(this, "directory " + std::to_string(NewControlNumber()), "",
                                              BestXPos(), BestYPos(), "");
    RegisterField(f, "directory", true);
}

void TpgControl_Fader_Directory::CreateControls() {
    TpgControl_Fader_String::CreateControls();
}

void TpgControl_Fader_Timecode::CreateControlInform() {
    HasResetOption = LongBoolTrue;
    CanReset = 0;
    auto* f = TuFader::CreateTimecode<TuFaderTimecode>(this, "timecode " + std::to_string(NewControlNumber()),
                                                       BestXPos(), BestYPos());
    RegisterField(f, "smpte", true);
}

void TpgControl_Fader_Timecode::CreateControls() {
    TpgControl_Fader_String::CreateControls();
    // The shared code made this inlet as a text. The new flow type is also what makes CallBack
    // store a number in DefaultValue and not a text.
    ResetValue->SetFlowType(TIMECODE);
    ResetValue->EVT->MinMaxNoLimit = LongBoolTrue;
    // Set without a callback, since this is the starting value and not a change made by the user.
    ResetValue->SetValueNoCallBack(0);
}

// ---- Callbacks ----

void TpgControl_Fader_String::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    // Only messages with LParam 0 and a living field are handled here; the rest goes to the base
    // class unchanged.
    if (LParam != 0 || IsDestroyed() || !Alive(ControlInform)) {
        TuDisplayControl::CallBack(Sender, Msg, WParam, LParam);
        return;
    }
    switch (WParam) {
    case idTextFieldSymbol:
        // True means that this call is not the one that applies the change, so it must stop before
        // touching the controls.
        if (ApplyOnMainThread(WParam)) return;
        SetControlsSymbol(FieldText(symbol));
        break;
    case idResetValueChanged: {
        if (ApplyOnMainThread(WParam)) return;
        TModuleEditGuard g(this);
        // A timecode resets to a time, the other fields to a text.
        if (ResetValue->GetFlowType() == TIMECODE)
            ControlInform->DefaultValue = ResetValue->EVT->GetValue();
        else
            ControlInform->DefaultValueAsString = ResetValue->EVT->GetText();
        break;
    }
    default:
        TuDisplayControl::CallBack(Sender, Msg, WParam, LParam);
        break;
    }
}

// Puts back the default that the "reset value" callback stored: DefaultValue for a timecode,
// DefaultValueAsString for the other fields.
void TpgControl_Fader_String::doReset() {
    TuFader* c = ControlInform;
    if (!Alive(c)) return;
    // The numeric reset of a value control would turn a text into a number.
    if (c->GetFlowType() == TIMECODE)
        c->SetValue(c->DefaultValue, true);
    else
        c->SetTextValue(c->DefaultValueAsString);
    RepaintControl();
}

// Copies the filter text into the field's FileMask. Both CallBack and LoadData come here, and
// nothing happens when one of the two controls is gone.
void TpgControl_Fader_FileName::ApplyFilter() {
    if (!Alive(FilterFader) || !Alive(ControlInform)) return;
    ControlInform->FileMask = FieldText(FilterFader);
}

void TpgControl_Fader_FileName::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam,
                                         intptr_t LParam) {
    // Taken out before the shared switch, which has no case for this id and would pass it on to
    // the base class.
    if (WParam == idTextFieldFilter && LParam == 0 && !IsDestroyed()) {
        if (ApplyOnMainThread(WParam)) return;
        ApplyFilter();
        return;
    }
    TpgControl_Fader_String::CallBack(Sender, Msg, WParam, LParam);
}

void TpgControl_Fader_FileName::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    // The inlets must be loaded first, because ApplyFilter reads the filter from its inlet.
    TpgControl_Fader_String::LoadData(AIniFile, nam);
    ApplyFilter();
}

// ---- Presets: the field's text under "V", recalled at once ----

void TpgControl_Fader_String::SavePreset(TuMemIniFile& AIniFile, const std::string& context,
                                         int32_t /*AScope*/) {
    if (!Alive(ControlInform)) return;
    // A timecode is stored as its time text, the same form that LoadPreset hands to SetTextValue.
    AIniFile.WriteString(context + ControlInform->PresetUIDStr, "V", FieldText(ControlInform));
}

void TpgControl_Fader_String::LoadPreset(TuMemIniFile& AIniFile, const std::string& context,
                                         float /*AFadeTime*/, int32_t /*AScope*/, int32_t /*AShape*/) {
    TuFader* c = ControlInform;
    if (!Alive(c)) return;
    const std::string section = context + c->PresetUIDStr;
    // A preset without this key leaves the field as it is; without the test ReadString's empty
    // default would wipe the text.
    if (!AIniFile.ValueExists(section, "V")) return;
    c->SetTextValue(AIniFile.ReadString(section, "V", ""));
    c->NeedUpdate = LongBoolTrue;
    RepaintControl();
}

} // namespace tarvo
