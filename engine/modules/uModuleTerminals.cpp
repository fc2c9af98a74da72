// TuModule: inlets and outlets (registration, adjustments, look-ups) and the
// standard inlets that many modules share.
#include <algorithm>

#include "controls/standard/uButton.h"
#include "controls/standard/uFader.h"
#include "controls/standard/uSwitch.h"
#include "core/base/uStringsUtils.h"
#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"
#include "engine/modules/uModule.h"

namespace tarvo {

namespace {

TCallBackProc ModuleCallBack(TuModule* M) {
    return MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(M));
}

// A control's entry: its flags, in the module panel, every other field cleared.
TTabFaderElmt ControlEntry(TuFader* Ctrl, bool TermIn, bool TermOut, bool VisibleByDefault) {
    TTabFaderElmt e;
    e.Control = Ctrl;
    e.TerminalIn = TermIn;
    e.TerminalOut = TermOut;
    e.VisibleByDefault = VisibleByDefault;
    return e;
}

} // namespace

// ---- Registration ----

void TuModule::incLengthTabFaders() {
    if (LengthTabFaders >= int32_t(TabFaders.size())) TabFaders.resize(size_t(LengthTabFaders) + 1);
    ++LengthTabFaders;
}

void TuModule::Append(const TTabFaderElmt& E) {
    incLengthTabFaders();
    TabFaders[size_t(LengthTabFaders - 1)] = E;
}

void TuModule::registerControlNoCallBack(TuFader* Ctrl, bool TermIn, bool TermOut, bool VisibleByDefault) {
    if (!Ctrl) return;
    Ctrl->FModuleParent = this;
    Append(ControlEntry(Ctrl, TermIn, TermOut, VisibleByDefault));
    Ctrl->ParamOrder = LengthTabFaders - 1;
}

void TuModule::SetRegisteredCallBacks(TuFader* Ctrl, int32_t AIndex) {
    Ctrl->CallBackID = AIndex;
    // Audio and MIDI terminals change every block: they report nothing (the
    // owner's callback that the control took at creation is dropped too).
    const TFlowType ft = Ctrl->GetFlowType();
    Ctrl->CallBackProc = (ft.isType(AUDIO) || ft.isType(MIDI)) ? TCallBackProc{} : ModuleCallBack(this);
}

void TuModule::registerControl(TuFader* Ctrl, bool TermIn, bool TermOut, bool VisibleByDefault) {
    if (!Ctrl) return;
    Ctrl->SetCanShow(false);
    Ctrl->SaveSettingsDisabled = LongBoolTrue;
    registerControlNoCallBack(Ctrl, TermIn, TermOut, VisibleByDefault);
    SetRegisteredCallBacks(Ctrl, LengthTabFaders - 1);
}

void TuModule::registerControlDirectCallBack(TuFader* Ctrl, bool TermIn, bool TermOut,
                                             bool VisibleByDefault) {
    if (!Ctrl) return;
    registerControlNoCallBack(Ctrl, TermIn, TermOut, VisibleByDefault);
    Ctrl->CallBackID = LengthTabFaders - 1;
    Ctrl->DirectCallBackProc = ModuleCallBack(this);
}

void TuModule::re_registerControlNoCallBack(int32_t Aindex, TuFader* Ctrl, bool TermIn, bool TermOut,
                                            bool VisibleByDefault) {
    if (!Ctrl || Aindex < 0 || Aindex >= LengthTabFaders) return;
    Ctrl->FModuleParent = this;
    TabFaders[size_t(Aindex)] = ControlEntry(Ctrl, TermIn, TermOut, VisibleByDefault);
    Ctrl->ParamOrder = Aindex;
}

void TuModule::re_registerControl(int32_t Aindex, TuFader* Ctrl, bool TermIn, bool TermOut,
                                  bool VisibleByDefault) {
    if (!Ctrl || Aindex < 0 || Aindex >= LengthTabFaders) return;
    Ctrl->SetCanShow(false);
    Ctrl->SaveSettingsDisabled = LongBoolTrue;
    re_registerControlNoCallBack(Aindex, Ctrl, TermIn, TermOut, VisibleByDefault);
    SetRegisteredCallBacks(Ctrl, Aindex);
}

void TuModule::unregisterControl(TuFader* Ctrl) {
    if (!Ctrl) return;
    for (int32_t i = 0; i < LengthTabFaders; ++i) {
        if (TabFaders[size_t(i)].Control != Ctrl) continue;
        std::move(TabFaders.begin() + i + 1, TabFaders.begin() + LengthTabFaders, TabFaders.begin() + i);
        TabFaders[size_t(LengthTabFaders - 1)].Control = nullptr;
        --LengthTabFaders;
        // Later terminals move down; their callback ids stay as they were.
        for (int32_t j = i; j < LengthTabFaders; ++j)
            if (TuFader* c = TabFaders[size_t(j)].Control) c->ParamOrder = j;
        return;
    }
}

void TuModule::unregisterAllControls() {
    TabFaders.clear();
    LengthTabFaders = 0;
}

void TuModule::DeleteControl(TuFader* Ctrl) {
    if (!Ctrl) return;
    unregisterControl(Ctrl);
    ForgetControl(Ctrl);
    if (!Ctrl->IsDestroyed()) Ctrl->Free();
}

void TuModule::registerDesignControl(int32_t index, bool sep, const std::string& sepCaption) {
    if (index < 0 || index >= nbOfSettings) return;
    const TSettingsType& s = Settings[size_t(index)];
    TTabFaderElmt e;
    e.Caption = s.SavedName;
    e.SettingIndex = index;
    e.TerminalIn = s.inOutletMode == siomInOut || s.inOutletMode == siomIn;
    e.TerminalOut = s.inOutletMode == siomInOut || s.inOutletMode == siomOut;
    e.VisibleByDefault = false;
    e.Location = OriginalLocation;
    e.addSeparator = sep;
    e.SeparatorCaption = sepCaption;
    e.FlowType = s.FlowType;
    Append(e);
}

void TuModule::RegisterAllDesignControls(const std::string& tabname) {
    CreateSettingsIfNeeded();
    const int32_t tab = GetSettingsTabNum(tabname);
    if (tab < 0) return;
    std::string pending;
    bool hasPending = false;
    for (int32_t i = 0; i < nbOfSettings; ++i) {
        const TSettingsType& s = Settings[size_t(i)];
        if (s.TabNum != tab || s.HiddenInModule) continue;
        if (s.SettingType == llSeparator || s.SettingType == llCaption) {
            if (!s.SavedName.empty()) {
                pending = s.SavedName;
                hasPending = true;
            }
            continue;
        }
        registerDesignControl(i, hasPending, hasPending ? pending : std::string());
        hasPending = false;
        pending.clear();
    }
}

void TuModule::RegisterOneControl(const std::string& name, bool sep, const std::string& sepCaption) {
    const int32_t i = GetSettingIndex(name);
    if (i >= 0) registerDesignControl(i, sep, sepCaption);
}

void TuModule::FixAllSettingIndex() {
    for (int32_t i = 0; i < LengthTabFaders; ++i) {
        TTabFaderElmt& e = TabFaders[size_t(i)];
        if (e.Control) continue;
        const int32_t idx = GetSettingIndex(e.Caption);
        if (idx >= 0) e.SettingIndex = idx;
    }
}

// ---- Adjusting entries ----

int32_t TuModule::FindLastEntry(const TuFader* Ctrl) const {
    if (!Ctrl) return -1;
    for (int32_t i = LengthTabFaders - 1; i >= 0; --i)
        if (TabFaders[size_t(i)].Control == Ctrl) return i;
    return -1;
}

void TuModule::SetTerm(TuFader* Ctrl, bool TermIn, bool TermOut, bool VisibleByDefault) {
    const int32_t i = FindLastEntry(Ctrl);
    if (i < 0) return;
    TTabFaderElmt& e = TabFaders[size_t(i)];
    e.TerminalIn = TermIn;
    e.TerminalOut = TermOut;
    e.VisibleByDefault = VisibleByDefault;
}

void TuModule::SetVirtualParam(TuFader* Ctrl, bool NoModuleParent) {
    const int32_t i = FindLastEntry(Ctrl);
    if (i < 0) return;
    TabFaders[size_t(i)].Location = OriginalLocation;
    TabFaders[size_t(i)].NotDestroyed = true;
    if (NoModuleParent) Ctrl->FModuleParent = nullptr;
}

void TuModule::SetLocation(TuFader* Ctrl, TLocation loc) {
    const int32_t i = FindLastEntry(Ctrl);
    if (i >= 0) TabFaders[size_t(i)].Location = loc;
}

TLocation TuModule::GetLocation(const TuFader* Ctrl) const {
    const int32_t i = FindLastEntry(Ctrl);
    return i >= 0 ? TabFaders[size_t(i)].Location : InModulePanel;
}

void TuModule::SetSeparator(TuFader* Ctrl, bool sep, const std::string& Capt) {
    const int32_t i = FindLastEntry(Ctrl);
    if (i < 0) return;
    TabFaders[size_t(i)].addSeparator = sep;
    TabFaders[size_t(i)].SeparatorCaption = Capt;
}

void TuModule::SetAllTerm(bool TermIn, bool TermOut, bool VisibleByDefault) {
    for (int32_t i = 0; i < LengthTabFaders; ++i) {
        TTabFaderElmt& e = TabFaders[size_t(i)];
        e.TerminalIn = TermIn;
        e.TerminalOut = TermOut;
        e.VisibleByDefault = VisibleByDefault;
    }
}

void TuModule::SetAllVirtualParam(bool NoModuleParent) {
    for (int32_t i = 0; i < LengthTabFaders; ++i) {
        TTabFaderElmt& e = TabFaders[size_t(i)];
        e.Location = OriginalLocation;
        e.NotDestroyed = true;
        if (NoModuleParent && e.Control) e.Control->FModuleParent = nullptr;
    }
}

void TuModule::SetAllLocation(TLocation loc) {
    for (int32_t i = 0; i < LengthTabFaders; ++i)
        TabFaders[size_t(i)].Location = loc;
}

// ---- Look-ups ----

int32_t TuModule::findFaderIndexByCaption(const std::string& capt) const {
    if (capt.empty()) return -1;
    const std::string u = UpperCaseASCII(capt);
    for (int32_t i = 0; i < LengthTabFaders; ++i) {
        const TuFader* c = TabFaders[size_t(i)].Control;
        if (!c) continue; // settings-line entries never match
        const std::string cap = c->GetCaption();
        if (UpperCaseASCII(cap) == u || UpperCaseASCII(cap + c->PolyOrderCaption) == u ||
            UpperCaseASCII(c->SavedName) == u)
            return i;
    }
    return -1;
}

TuFader* TuModule::findFaderByCaption(const std::string& capt) const {
    const int32_t i = findFaderIndexByCaption(capt);
    return i >= 0 ? TabFaders[size_t(i)].Control : nullptr;
}

bool TuModule::IsConnectedInput(const TuFader* Ctrl) const {
    TuModuleOwner* p = Patch();
    if (!Ctrl || !p || Ctrl->ParamOrder < 0 || Ctrl->ParamOrder >= LengthTabFaders) return false;
    return p->IsConnectedInput(this, Ctrl->ParamOrder);
}

bool TuModule::IsConnectedOutput(const TuFader* Ctrl) const {
    TuModuleOwner* p = Patch();
    if (!Ctrl || !p || Ctrl->ParamOrder < 0 || Ctrl->ParamOrder >= LengthTabFaders) return false;
    return p->IsConnectedOutput(this, Ctrl->ParamOrder);
}

// ---- Standard inlets ----

void TuModule::CreateOnOff() {
    if (OnOff && !OnOff->IsDestroyed()) return;
    OnOff = TuSwitch::CreateRightLed(this, "on", 2.0f, 0);
    registerControl(OnOff, true, false, false);
    OnOff->SetValue(1, true);
    OnOff->DefaultValue = 1.0f;
    OnOff->FOffColor = Palette(clRed);
    OnOff->CallBackID = idOnOffChanged;
}

void TuModule::CreateBypass(bool ADirectCallback) {
    Bypass = TuSwitch::CreateRightLed(this, "bypass", 2.0f, 0);
    BypassEvent = Bypass->EVT;
    registerControl(Bypass, true, true, false);
    if (ADirectCallback) Bypass->DirectCallBackProc = ModuleCallBack(this);
    Bypass->SetValue(0, true);
    Bypass->DefaultValue = 0;
    Bypass->FOnColor = Palette(clRed);
    Bypass->CallBackID = idBypassChanged;
}

void TuModule::CreatePanCtrlCaption(const std::string& cap) {
    PanCtrlCaption = TuFader::CreateTextField(this, "caption", cap, 2.0f, 0);
    registerControl(PanCtrlCaption, true, true, false);
    PanCtrlCaption->CallBackID = idCaptionInletChanged;
}

void TuModule::CreateRandomizeInlet() {
    RandomizeBtn = TuButton::CreateButton(this, "randomize", 2.0f, 0, false);
    registerControl(RandomizeBtn, true, false, false);
    RandomizeBtn->DirectCallBackProc = ModuleCallBack(this);
    RandomizeBtn->CallBackID = idRandomizeButton;
}

void TuModule::CreateResetInlet() {
    ResetBtn = TuButton::CreateButton(this, "reset", 2.0f, 0, false);
    registerControl(ResetBtn, true, false, false);
    ResetBtn->DirectCallBackProc = ModuleCallBack(this);
    ResetBtn->CallBackID = idResetButton;
}

void TuModule::CreateAutoReset() {
    AutoReset = TuSwitch::CreateRightLed(this, "auto reset", 2.0f, 0);
    registerControl(AutoReset, true, false, false);
    SetSeparator(AutoReset, true, "reset");
    AutoReset->ModuleSettingsTabName = "tab_mouse";
    // The module reads its value; it reports nothing.
    AutoReset->CallBackID = -1;
    AutoReset->CallBackProc = {};
}

} // namespace tarvo
