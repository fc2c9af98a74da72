// The switch, led, play and double switch modules and the button module.
#include "modules/controls/pgSwitch.h"

#include "controls/standard/uButton.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "core/model/uColors.h"
#include "core/model/uEVT.h"
#include "core/model/uGlobals.h"
#include "engine/modules/uModuleEditGuard.h"
#include "modules/controls/pgControlInlets.h"

namespace tarvo {

namespace {

// Callback ids: the inlets' positions.
enum : intptr_t {
    // As these ids are positions, an inlet inserted in CreateControls shifts every id after it.
    // They run in the order of creation there, from "OFF caption" at 3 to "set off" at 13.
    idOffCaption = 3,
    idOnValue = 4,
    idOffValue = 5,
    idSwitchColor = 6,
    idNullFlow = 7,
    idGroup = 8,
    idGroupTarget = 9,
    idAtLeastOne = 10,
    idToggle = 11,
    idSetOn = 12,
    idSetOff = 13
};
// The button's.
enum : intptr_t { idButtonColor = 3, idButtonOn = 4, idButtonOff = 5, idButtonNullFlow = 6 };

// The "group" list has one row more than this, because row 0 is "no group".
constexpr int32_t GroupsCount = 16;
constexpr float ControlHeight = 20;

// The null test must come first, since IsDestroyed reads the object.
bool Alive(const TuComponent* C) {
    return C && !C->IsDestroyed();
}

// Row numbers equal group numbers: row 3 is "group 3" and row 0 is "no group". CallBack relies on
// this when it stores the row index in Group unchanged.
std::string GroupItems() {
    std::string s = "no group";
    for (int32_t i = 1; i <= GroupsCount; ++i)
        s += ",group " + std::to_string(i);
    return s;
}

// The address is compared as TuFader, the common base, whatever type the field has.
template <class F> void Forget(const TuFader* AControl, F*& AField) {
    if (AField && static_cast<const TuFader*>(AField) == AControl) AField = nullptr;
}

} // namespace

// ---- The switch ----

TpgControl_Switch::~TpgControl_Switch() {
    // The switch leaves the groups list before the module goes, so that the list does not keep it
    // as a member. If the control has already been destroyed, Switch() is null and nothing is
    // done.
    if (TuSwitch* s = Switch()) s->RemoveFromGroupsList();
}

TuSwitch* TpgControl_Switch::Switch() const {
    return Alive(ControlInform) ? static_cast<TuSwitch*>(ControlInform) : nullptr;
}

// The part shared by all kinds of switch: each CreateControlInForm makes its own control and hands
// it over here. ControlInform must be set here, since Switch() and nearly every method below
// depend on it. The saved name is the same for all kinds and does not follow the numbered caption.
void TpgControl_Switch::RegisterSwitch(TuSwitch* S) {
    S->PatchParent = PatchParent;
    S->SetHeight(ControlHeight);
    S->SavedName = "switch";
    ControlInform = S;
    registerControl(S, true, true, true);
    S->DirectCallBackProc = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this));
    SetVirtualParam(S, false);
    SetControlInFormOptions();
}

// CreateControls calls this virtual method, so a variant replaces the control and keeps the
// inlets.
void TpgControl_Switch::CreateControlInForm(const std::string& cap) {
    TuSwitch* s = TuSwitch::CreateSwitch(this, cap, BestXPos(), BestYPos(), 0, nullptr);
    RegisterSwitch(s);
    s->SetQuickColor(Palette(clg11));
    s->AddInGroupsList();
}

void TpgControl_Switch::CreateControls() {
    TuDisplayControl::CreateControls();
    DontNeedProcess = true;
    HasRandomizeOption = CanRandomize = HasResetOption = CanReset = LongBoolTrue;
    HasInitWithResetValueOption = true;
    HasFadePresetOptions = LongBoolTrue;

    const std::string cap = "switch " + std::to_string(NewControlNumber());
    CreateControlInForm(cap);
    CreatePanCtrlCaption(cap);
    // The caption inlet of the base class serves as the ON caption here: it gets a new label,
    // while its saved name stays "caption".
    PanCtrlCaption->SetCaption("ON caption");
    PanCtrlCaption->SavedName = "caption";
    SetSeparator(PanCtrlCaption, true, "");

    OFFcapt = AddTextInlet(*this, "OFF caption", "", true, idOffCaption, TInletReport::Posted);
    ONvalue = AddFloatInlet(*this, "ON value", 1, false, idOnValue, TInletReport::Direct);
    OFFvalue = AddFloatInlet(*this, "OFF value", 0, false, idOffValue, TInletReport::Direct);
    Couleur = AddColorInlet(*this, "color", idSwitchColor);
    OffValueIsNull = AddLedSetting(*this, "null flow if OFF", false, idNullFlow, TInletReport::Direct);
    // The saved name differs from the shown caption. Changing it would leave the setting in
    // existing patches unread.
    OffValueIsNull->SavedName = "null evt if OFF";
    SetSeparator(OffValueIsNull, true, "");
    group = AddListInlet(*this, "group", GroupItems(), 0, idGroup, TInletReport::Posted);
    SetTerm(group, false, false, false);
    SetSeparator(group, true, "groups");
    groupTarget = AddListInlet(*this, "group target", "patch,workspace", 0, idGroupTarget, TInletReport::Posted);
    SetTerm(groupTarget, false, false, false);
    AtLeastOne = AddLedSetting(*this, "at least one", false, idAtLeastOne, TInletReport::Posted);
    Toggle = AddButtonInlet(*this, "toggle", idToggle, TInletReport::Direct);
    SetSeparator(Toggle, true, "values");
    SetOn = AddButtonInlet(*this, "set on", idSetOn, TInletReport::Direct);
    SetOff = AddButtonInlet(*this, "set off", idSetOff, TInletReport::Direct);
    // Reports nothing when it changes; doReset reads the row at the moment of a reset.
    ResetOption = AddListInlet(*this, "reset value", "OFF value,ON value", 0, 0, TInletReport::None);
    SetSeparator(ResetOption, true, "");
    CreateResetInlet();
    CreateRandomizeInlet();

    ControlInform->canBeInCluster = LongBoolTrue;
    CreateEndListControls(false, true);
}

// Sets to null the field that points at AControl. Each control pointer added to the class needs a
// line here, because the Alive tests elsewhere read through these fields.
void TpgControl_Switch::ForgetControl(const TuFader* AControl) {
    TuDisplayControl::ForgetControl(AControl);
    Forget(AControl, OFFcapt);
    Forget(AControl, Couleur);
    Forget(AControl, ONvalue);
    Forget(AControl, OFFvalue);
    Forget(AControl, groupTarget);
    Forget(AControl, group);
    Forget(AControl, ResetOption);
    Forget(AControl, AtLeastOne);
    Forget(AControl, OffValueIsNull);
    Forget(AControl, Toggle);
    Forget(AControl, SetOff);
    Forget(AControl, SetOn);
}

// A led is the plain switch with another look. The base call comes first because it creates the
// control and sets the "switch" caption that is replaced here. The caption inlet and the control
// hold separate texts, so both are changed.
void TpgControl_Led::CreateControls() {
    TpgControl_Switch::CreateControls();
    TuSwitch* s = Switch();
    s->layout = 1;
    s->SetShowBorder(false);
    s->SetQuickColor(Palette(clg11));
    s->TransparentBackground = LongBoolTrue;
    PanCtrlCaption->EVT->SetText("led");
    s->SetCaption("led");
    s->ShowSmallLed = 0;
}

// Runs from within the base CreateControls, in place of the plain switch's version; the inlets
// created after it are the same.
void TpgControl_Play_Switch::CreateControlInForm(const std::string& cap) {
    RegisterSwitch(TuSwitch::CreatePlaySwitch<TuPlaySwitch>(this, cap, BestXPos(), BestYPos()));
}

void TpgControl_Play_Switch::CreateControls() {
    TpgControl_Switch::CreateControls();
}

void TpgControl_Switch_Double::CreateControlInForm(const std::string& cap) {
    RegisterSwitch(TuSwitch::CreateDoubleSwitch<TuPlaySwitch>(this, cap, BestXPos(), BestYPos()));
}

// The base class leaves a numbered caption and an empty OFF caption. Both are replaced in the
// control and in the inlets, so that the two agree from the start.
void TpgControl_Switch_Double::CreateControls() {
    TpgControl_Switch::CreateControls();
    TuSwitch* s = Switch();
    s->SetCaption("ON");
    s->OffCaption = "OFF";
    PanCtrlCaption->EVT->SetText("ON");
    OFFcapt->EVT->SetText("OFF");
}

void TpgControl_Switch::CreateSettings() {
    TuDisplayControl::CreateSettings();
    // The line is found by its caption, so this text must match the base class's, and the call has
    // to follow the one that adds the settings.
    DeleteSettingLine("auto record on click");
}

void TpgControl_Switch::EditSettingsCallBackProcModule() {
    TuDisplayControl::EditSettingsCallBackProcModule();
    // Copies the colour from the control back to the inlet after the settings were edited, the
    // opposite way to idSwitchColor.
    if (TuSwitch* s = Switch(); s && Alive(Couleur)) {
        TModuleEditGuard g(this);
        Couleur->EVT->SetColorValue(s->GetOnColor());
    }
}

void TpgControl_Switch::doReset() {
    TuSwitch* s = Switch();
    if (!s) return;
    // Row 1 is "ON value". Row 0, and also a missing option inlet, resets to OFF.
    if (Alive(ResetOption) && ResetOption->getItemIndex() == 1)
        s->SetONValue();
    else
        s->SetOFFValue();
    RepaintControl();
}

// ---- The group rule ----

void TpgControl_Switch::GroupRule() {
    // Other patches' switches change under their own patches' locks: never
    // while a lock is held here (a block's, or the edit guard of the change
    // that called us), so that no two patch locks are ever taken nested, and
    // while loading only once every member of the group exists.
    PostToSelf(idSwitchGroupRule);
}

// Has one half for each state. A switch that is ON and in a group calls ResetGroupBox. One that is
// OFF may be put back ON for "at least one". Example: group 3, the option set, and
// ToutGroupBoxEteint(3) true: SetONValue is called, the change posts the rule again, and that
// second run takes the ON half, so it does not go round forever.
void TpgControl_Switch::ApplyGroupRule() {
    TuSwitch* s = Switch();
    if (!s) return;
    if (s->IsOn()) {
        if (s->Group > 0) s->ResetGroupBox();
        return;
    }
    // Group 0 is "no group". During loading other members may not exist yet, so the question
    // whether one is ON could not be answered.
    if (TarvoSettings.LoadingOrSaving || s->Group == 0 || !Alive(AtLeastOne) || AtLeastOne->EVT->GetValue() != 1.0f)
        return;
    if (s->ToutGroupBoxEteint(s->Group)) s->SetONValue();
}

// ---- Callbacks ----

void TpgControl_Switch::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    TuSwitch* s = Switch();
    // Messages with a nonzero LParam belong to the base class, so below this WParam is always an
    // inlet or control id.
    if (LParam != 0 || IsDestroyed() || !s) {
        TuDisplayControl::CallBack(Sender, Msg, WParam, LParam);
        return;
    }
    const bool loading = Patch() && Patch()->loading();
    switch (WParam) {
    case ControlInFormTerminal:
        if (s->IsOn()) s->Flash();
        // The group is read where it is written: on the main thread.
        GroupRule();
        break;
    case idOffCaption: {
        if (ApplyOnMainThread(WParam)) return;
        std::string t;
        {
            // The text is copied under the guard and used after its release, so the repaint does
            // not run under it.
            TModuleEditGuard g(this);
            t = OFFcapt->EVT->GetText();
        }
        if (t != s->OffCaption) s->OffCaption = t;
        RepaintControl();
        break;
    }
    case idOnValue:
    case idOffValue: {
        // The state stays: ON at the new ON value, OFF at the new OFF value.
        const bool wasOn = s->IsOn();
        {
            TModuleEditGuard g(this);
            // FMin means OFF and FMax means ON, whichever is larger: ON value 0 with OFF value 1
            // gives FMin 1 and FMax 0. Sorting them would swap the states.
            s->EVT->FMin = OFFvalue->EVT->GetValue();
            s->EVT->FMax = ONvalue->EVT->GetValue();
        }
        s->SetValue(wasOn ? s->EVT->FMax : s->EVT->FMin, true);
        GroupRule();
        break;
    }
    case idSwitchColor: {
        if (ApplyOnMainThread(WParam)) return;
        TAlphaColor c;
        {
            TModuleEditGuard g(this);
            c = Couleur->EVT->GetColorValue();
        }
        s->SetQuickColor(c);
        RepaintControl();
        break;
    }
    case idNullFlow:
        s->OffValueIsNull = OffValueIsNull->EVT->GetValue() == 1.0f;
        // OFF is applied again so that the new option shows at once in the flow. An empty flow
        // counts too, so that it can be filled when the option is taken away. A switch that is ON
        // with a value in its flow is left alone.
        if (s->IsOff() || s->EVT->Flen <= 0) s->SetOFFValue();
        break;
    case idGroup:
    case idGroupTarget:
    case idAtLeastOne: {
        if (ApplyOnMainThread(WParam)) return;
        // All three inlets come here and both group settings are read afresh, so the order in
        // which they arrive does not matter. "at least one" is not copied, as ApplyGroupRule reads
        // it from its inlet.
        s->Group = group->getItemIndex();
        TuModuleOwner* p = Patch();
        // Row 0 is "patch" and gives the root patch, or null without a patch; row 1 gives the
        // workspace.
        if (groupTarget->getItemIndex() == 0)
            s->GroupTarget = p ? static_cast<void*>(p->getRootPatch()) : nullptr;
        else
            s->GroupTarget = FParentWorkspace;
        break;
    }
    case idToggle:
        if (s->IsOn())
            s->SetOFFValue();
        else
            s->SetONValue();
        RepaintControl();
        // The button goes back up without a callback; a reported release would toggle the switch
        // again.
        Toggle->SetValueNoCallBack(0);
        if (loading) GroupRule(); // also when nothing changed; else the change posts it
        break;
    case idSetOn:
        s->SetONValue();
        RepaintControl();
        SetOn->SetValueNoCallBack(0);
        if (loading) GroupRule(); // also when nothing changed; else the change posts it
        break;
    case idSetOff:
        s->SetOFFValue();
        RepaintControl();
        SetOff->SetValueNoCallBack(0);
        if (loading) GroupRule(); // also when nothing changed; else the change posts it
        break;
    case idSwitchGroupRule:
        // Posted: the main thread, no lock held.
        ApplyGroupRule();
        break;
    default:
        TuDisplayControl::CallBack(Sender, Msg, WParam, LParam);
        break;
    }
}

// ---- The button ----

TuButton* TpgControl_Button::Button() const {
    // Null before CreateControls has run and after the control is destroyed; CallBack and Process
    // test for both through this one call.
    return Alive(ControlInform) ? static_cast<TuButton*>(ControlInform) : nullptr;
}

void TpgControl_Button::CreateControls() {
    TuDisplayControl::CreateControls();
    // A press lasts one block: not part of presets, nothing to reset or randomize.
    SavedInPreset = HasRandomizeOption = HasResetOption = HasSaveInPresetOptions = 0;

    TuButton* b =
        TuButton::CreateButton(this, "button " + std::to_string(NewControlNumber()), BestXPos(), BestYPos(), false);
    ControlInform = b;
    registerControl(b, true, true, true);
    b->SavedName = "button";
    b->DirectCallBackProc = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this));
    SetVirtualParam(b, false);
    // The release of the mouse is reported as well as the press.
    b->ReportMouseUp = LongBoolTrue;
    b->SetHeight(ControlHeight);
    SetControlInFormOptions();

    CreatePanCtrlCaption(b->GetCaption());
    SetSeparator(PanCtrlCaption, true, "");
    Couleur = AddColorInlet(*this, "color", idButtonColor);
    ONvalue = AddFloatInlet(*this, "ON value", 1, false, idButtonOn, TInletReport::Direct);
    SetSeparator(ONvalue, true, "");
    OFFvalue = AddFloatInlet(*this, "OFF value", 0, false, idButtonOff, TInletReport::Direct);
    OffValueIsNull = AddLedSetting(*this, "null flow if OFF", false, idButtonNullFlow, TInletReport::Direct);
    OffValueIsNull->SavedName = "null evt if OFF";
    // The inlet exists, is saved and still reports, but it is given no visible place.
    SetLocation(OffValueIsNull, IsInvisible);

    b->canBeInCluster = LongBoolTrue;
    CreateEndListControls(false, true);
}

// Same rule as for the switch: a new control pointer in this class needs a line here.
void TpgControl_Button::ForgetControl(const TuFader* AControl) {
    TuDisplayControl::ForgetControl(AControl);
    Forget(AControl, Couleur);
    Forget(AControl, ONvalue);
    Forget(AControl, OFFvalue);
    Forget(AControl, OffValueIsNull);
}

void TpgControl_Button::CreateSettings() {
    TuDisplayControl::CreateSettings();
    DeleteSettingLine("auto record on click");
}

void TpgControl_Button::EditSettingsCallBackProcModule() {
    TuDisplayControl::EditSettingsCallBackProcModule();
    if (TuButton* b = Button(); b && Alive(Couleur)) {
        {
            TModuleEditGuard g(this);
            // The settings change the button's back colour, so the inlet takes it over from there.
            // The repaint waits until the guard is released.
            Couleur->EVT->SetColorValue(b->GetBackColor());
        }
        RepaintControl();
    }
}

void TpgControl_Button::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    TuButton* b = Button();
    if (IsDestroyed() || !b) {
        TuDisplayControl::CallBack(Sender, Msg, WParam, LParam);
        return;
    }
    switch (WParam) {
    case idButtonColor: {
        // During loading or saving the colour message is dropped, not posted for later, because
        // that test comes first.
        if (TarvoSettings.LoadingOrSaving || ApplyOnMainThread(WParam)) return;
        TAlphaColor c;
        {
            TModuleEditGuard g(this);
            c = Couleur->EVT->GetColorValue();
        }
        b->SetQuickColor(c);
        RepaintControl();
        break;
    }
    case idButtonOn: {
        TModuleEditGuard g(this);
        // Only the limit moves; the button's present value is not rewritten here.
        b->EVT->FMax = ONvalue->EVT->GetValue();
        break;
    }
    case idButtonOff: {
        TModuleEditGuard g(this);
        b->EVT->FMin = OFFvalue->EVT->GetValue();
        break;
    }
    case idButtonNullFlow:
        b->OffValueIsNull = ToLongBool(OffValueIsNull->EVT->GetValue() == 1.0f);
        // Applied at once, so the resting button shows the new choice without waiting for a press.
        b->SetOFFValue();
        break;
    default:
        TuDisplayControl::CallBack(Sender, Msg, WParam, LParam);
        break;
    }
}

// Keeps a press for one block by comparing the value seen last time with the OFF value. Example
// with OFF 0 and ON 1: in the first block after a press the remembered value is still 0, so the 1
// stays and is remembered; in the next block 1 differs from 0, the button returns to OFF and 0 is
// remembered.
void TpgControl_Button::Process() {
    TuButton* b = Button();
    if (!b || !Alive(OFFvalue)) return;
    // Pressed during the previous block: back to OFF for this one.
    if (oldControlInFormvalue != OFFvalue->EVT->GetValue()) b->SetOFFValue();
    // Must come after the reset, so that the value left for this block is the one remembered;
    // stored earlier, the ON value would cause a second reset.
    oldControlInFormvalue = b->EVT->GetValue();
}

} // namespace tarvo
