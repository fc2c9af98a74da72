/*
 * Puts a jack for modular cords on a control panel and ties it to a module's "value" terminal, as
 * an outlet or an inlet kind. The base builds the jack and shared terminals and enters the jack in
 * a global list guarded by ModularManagerLock. The type list picks a table row, from which
 * doSetType sets flow, limits and hint. For inlets, ApplyInletValue turns the jack's event into
 * "value", combining it with the control for CV and frequency. A derived CreateControls must
 * create its own controls before calling SetType, because doSetType uses them.
 */
#include "modules/modular/pgModularTlet.h"

#include <cmath>
#include <mutex>

#include "controls/standard/uFader.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "core/base/uPolicies.h"
#include "core/ini/uMemIniFile.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/model/uEVT.h"
#include "core/model/uFlowTypes.h"
#include "core/model/uMix.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "engine/patch/uPatchTypes.h"
#include "modules/modular/uModularWire.h"

namespace tarvo {

namespace {

// One row of a type table: the jack's flow, the value's range, the hint, and
// whether the jack has a range.
struct TModularType {
    const char* Item;
    uint32_t Flow;
    float Min, Max;
    const char* Hint;
    bool Range;
};

// The row order is the order of the combo box, so an item's index is also its row. This table has
// no frequency row: gate is index 2 here but 3 in InTypes, so TInType does not apply to it.
constexpr TModularType OutTypes[] = {
    {"out audio", AUDIO, -1, 1, "AUDIO OUT", false},     {"out data CV", DATA_FLOAT, 0, 1, "CV OUT", false},
    {"out data Gate", TRIGGER, 0, 1, "GATE OUT", false}, {"out midi", MIDI, 0, 0, "MIDI OUT", false},
    {"out video", BITMAP, 0, 0, "VIDEO OUT", false},
};
// Must stay in step with the rows of InTypes, since the list index is compared with these names
// directly.
enum TInType : int32_t { itAudio, itCV, itFrequency, itGate, itMidi, itVideo };
constexpr TModularType InTypes[] = {
    {"in audio", AUDIO, -1, 1, "AUDIO IN", true},        {"in data CV", DATA_FLOAT, 0, 1, "CV IN", true},
    {"in frequency", DATA_FLOAT, 0, 1, "FREQ IN", true}, {"in data Gate", TRIGGER, 0, 1, "GATE IN", false},
    {"in midi", MIDI, 0, 0, "MIDI IN", false},           {"in video", BITMAP, 0, 0, "VIDEO CV", false},
};

// Builds the comma-separated item list for the combo box, for example "out audio,out data CV,...".
// An item name must therefore not contain a comma.
template <size_t N> std::string Items(const TModularType (&T)[N]) {
    std::string s;
    for (const TModularType& t : T)
        s += (s.empty() ? "" : ",") + std::string(t.Item);
    return s;
}

template <size_t N> const TModularType& Row(const TModularType (&T)[N], int32_t I) {
    // An index outside the table, such as -1, falls back to the first row, audio.
    return T[size_t(I >= 0 && I < int32_t(N) ? I : 0)];
}

// A is the control's part and B the jack's. The modes follow the "mode" list: 0 adds, 1 subtracts,
// 2 multiplies, and 3 passes the jack through without the control. An unknown index adds.
float Calc(int32_t Mode, float A, float B) {
    switch (Mode) {
    case 1:
        return A - B;
    case 2:
        return A * B;
    case 3:
        return B;
    default:
        return A + B;
    }
}

// A copy of the event that keeps the destination's own flow type.
void CopyKeepingFlow(const TEVT& From, TEVT& To) {
    // copyto can bring the source's flow type along, which would undo the type that doSetType gave
    // to "value"; it is saved and put back.
    const TFlowType f = To.FlowType;
    From.copyto(To);
    To.FlowType = f;
}

} // namespace

// ---- The base --------------------------------------------------------------------------

TpgModular_InOut_Base::~TpgModular_InOut_Base() {
    // Cleared before anything is taken down, as the counterpart of the last step of
    // CreateControls, so the module no longer carries the alive code while it is being destroyed.
    anotherCheckCode = 0;
    BeforeDestruction();
    // The same policy test as in CreateControls: without modular support the jack was never
    // entered in the list.
    if (inoutlet && !KioskPolicy.ModeNoModular.IsOn()) {
        TuWorkspace_panel* w = inoutlet->Workspace();
        // Leaving the list and dropping the cords happen under one lock, so other code that takes
        // this lock finds either both or neither. The jack is freed after that.
        std::lock_guard g(ModularManagerLock());
        std::erase(ModularInOutlets(), inoutlet);
        if (auto* m = w ? dynamic_cast<TuModularWireManager*>(w->ModularWireManager) : nullptr)
            m->Remove(inoutlet);
    }
    // The "where" list may have given the jack to another panel: it goes with its module.
    if (IsLive(inoutlet)) inoutlet->Free();
    inoutlet = nullptr;
}

TuControlBase* TpgModular_InOut_Base::PanelControl() const {
    return inoutlet;
}

// Clears the member that points to the given control, so later code sees null instead of a
// dangling pointer. It compares addresses and does not touch the control itself.
void TpgModular_InOut_Base::ForgetControl(const TuFader* AControl) {
    TuModuleWithCtrl::ForgetControl(AControl);
    if (AControl == inoutlet) inoutlet = nullptr;
    if (AControl == value) value = nullptr;
    if (AControl == connected) connected = nullptr;
    if (AControl == tletType) tletType = nullptr;
}

void TpgModular_InOut_Base::CreateControls() {
    FModuleBackColor = Palette(clInterfaceCtrlModuleColor);
    CreateControlLocation();
    TuModuleOwner* p = Patch();
    // Without an owner the jack is placed at 2, 2.
    inoutlet = new TuModularInOutlet(this, p ? p->GetControlPanelBestXPos() : 2,
                                     p ? p->GetControlPanelBestYPos() : 2, "mod");
    inoutlet->FModule = this;
    inoutlet->SetQuickColor(Palette(clAudioFlow));
    value = TuFader::CreateFloatValue(this, "value", 0, 0, "", "%g");
    value->SavedName = "value";
    value->EVT->MinMaxNoLimit = LongBoolTrue;
    // Has to follow the creation of "value", because both overrides register that terminal along
    // with the type list.
    CreateTletType();
    connected = TuSwitch::CreateActivityLed(this, "connected", 0, 0);
    registerControl(connected, false, true, true);
    CreatePanCtrlCaption("mod");
    inoutlet->SetVisible(true);
    if (!KioskPolicy.ModeNoModular.IsOn()) {
        std::lock_guard g(ModularManagerLock());
        auto& l = ModularInOutlets();
        // The search keeps a jack from being listed twice.
        if (std::find(l.begin(), l.end(), inoutlet) == l.end()) l.push_back(inoutlet);
    }
    anotherCheckCode = ModularInAliveCode;
}

void TpgModular_InOut_Base::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    TuModuleWithCtrl::CallBack(Sender, Msg, WParam, LParam);
    // Reacts to the type list alone; the other ids are left to the derived class.
    if (Msg == MsgControl && WParam == idModularType && LParam == 0) SetType();
}

// Applies the chosen type in two stages: the jack and terminals change under the cords' lock, then
// the patch reconnects "value" without it. Taking the patch inside the lock would reverse the
// order the block uses, and the two threads could wait for each other.
void TpgModular_InOut_Base::SetType() {
    if (IsDestroyed()) return;
    {
        std::lock_guard g(ModularManagerLock());
        FtletType = tletType ? tletType->getItemIndex() : 0;
        doSetType();
    }
    // "value" changed its flow: its patch wires are found again by name,
    // outside the cords' lock (the block holds the patch while it takes it).
    if (auto* p = dynamic_cast<TuPatch*>(Patch()))
        if (const int32_t i = p->findModuleIndexByModule(this); i >= 0) p->ReconnectByName(i, false);
}

void TpgModular_InOut_Base::SetCtrlLocation() {
    // The additional containers and the pop-ups cannot hold a jack.
    if (ControlLocation && !ControlLocation->IsDestroyed()) {
        const int32_t c = ControlLocation->getItemIndex();
        if (c >= 7 && c <= 10) {
            // Entry 1 replaces the choice before the base runs, so the base never acts on one of
            // the refused places.
            ControlLocation->setItemIndex(1);
            TraceWarning(tarvo::Translate("warning_location_modular_module"));
        }
    }
    TuModuleWithCtrl::SetCtrlLocation();
}

// Shared end of both doSetType versions. It runs while SetType still holds the cords' lock and
// expects the jack to exist.
void TpgModular_InOut_Base::FinishType(uint32_t AFlow, const std::string& AHint) {
    inoutlet->FaderColor = TFlowType(AFlow).getFlowColor();
    inoutlet->MouseOverHint = AHint;
    uFullPaint();
}

void TpgModular_InOut_Base::SetNullFlow() {
    if (inoutlet) inoutlet->EVT->SetNULL();
}

void TpgModular_InOut_Base::SaveData(TuMemIniFile& AIniFile, const std::string& name) {
    TuModuleWithCtrl::SaveData(AIniFile, name);
    if (!inoutlet) return;
    // The jack gets a section of its own, the module's name plus "INOUTLET", so its keys cannot
    // collide with the module's.
    inoutlet->SaveData(AIniFile, name + "INOUTLET");
    AIniFile.WriteFloat(name + "INOUTLET", "range value", inoutlet->FRangeValue);
}

void TpgModular_InOut_Base::LoadData(TuMemIniFile& AIniFile, const std::string& name) {
    TuModuleWithCtrl::LoadData(AIniFile, name);
    if (!inoutlet) return;
    inoutlet->LoadData(AIniFile, name + "INOUTLET");
    // Data without this entry loads with a range of 1, which leaves the jack's signal unscaled.
    inoutlet->SetRangeValue(float(AIniFile.ReadFloat(name + "INOUTLET", "range value", 1)));
    // Comes last because the type index is known once the base has loaded the list.
    SetType();
}

void TpgModular_InOut_Base::SavePreset(TuMemIniFile& AIniFile, const std::string& context, int32_t AScope) {
    TuModuleWithCtrl::SavePreset(AIniFile, context, AScope);
    // The key is the jack's own preset id, so several jacks can share one context. Jacks without a
    // range write nothing.
    if ((AScope == 0 || AScope == 2) && inoutlet && inoutlet->GetCanHaveRange())
        AIniFile.WriteFloat(context + inoutlet->PresetUIDStr, "V", inoutlet->GetRangeValue());
}

void TpgModular_InOut_Base::LoadPreset(TuMemIniFile& AIniFile, const std::string& context, float AFadeTime,
                                       int32_t AScope, int32_t AShape) {
    TuModuleWithCtrl::LoadPreset(AIniFile, context, AFadeTime, AScope, AShape);
    if ((AScope == 0 || AScope == 2) && inoutlet && inoutlet->GetCanHaveRange()) {
        // The current range serves as the default, so a preset without this entry changes nothing.
        // The new range applies at once: the fade time and shape go to the base and are not used
        // for it.
        inoutlet->SetRangeValue(
            float(AIniFile.ReadFloat(context + inoutlet->PresetUIDStr, "V", inoutlet->GetRangeValue())));
        inoutlet->uFullPaint();
    }
}

// ---- Modular [out] ---------------------------------------------------------------------

void TpgModular_Out::CreateControls() {
    TpgModular_InOut_Base::CreateControls();
    // Needed here as well as on loading, so that a new module has a valid flow before any type is
    // chosen.
    SetType();
    // The cord transfer reads "value" itself.
    DontNeedProcess = true;
}

void TpgModular_Out::CreateTletType() {
    tletType = TuListBox::CreateComboBox(this, "type", 0, 0, Items(OutTypes));
    registerControl(tletType, true, false, false);
    tletType->CallBackID = idModularType;
    registerControl(value, true, false, true);
    value->CallBackID = idModularValue;
}

void TpgModular_Out::doSetType() {
    const TModularType& t = Row(OutTypes, FtletType);
    // Jack and value must carry the same flow. Their length goes to 0 because content of the old
    // type has no meaning in the new one.
    for (TEVT* e : {inoutlet->EVT, value->EVT}) {
        e->FlowType = t.Flow;
        e->setLen(0);
    }
    inoutlet->isout = true;
    inoutlet->FCanHaveRange = 0;
    value->EVT->FMin = t.Min;
    value->EVT->FMax = t.Max;
    FinishType(t.Flow, t.Hint);
}

// ---- Modular [in] ----------------------------------------------------------------------

void TpgModular_In::CreateControls() {
    TpgModular_InOut_Base::CreateControls();
    HasRandomizeOption = CanRandomize = HasResetOption = CanReset = LongBoolTrue;
    const auto add = [this](const char* capt, float v, intptr_t id, bool visible) {
        TuFader* f = TuFader::CreateFloatValue(this, capt, 0, 0, "", "%g");
        f->EVT->MinMaxNoLimit = LongBoolTrue;
        // The start value is set before the callback id is assigned, so it is not reported under
        // that id.
        f->SetValue(v, false);
        registerControl(f, true, false, visible);
        f->CallBackID = id;
        return f;
    };
    control = add("from control", 1, idModularFromControl, true);
    tletModCalc =
        TuListBox::CreateComboBox(this, "mode", 0, 0, "addition,substraction,multiplication,bypass");
    tletModCalc->SavedName = "calc mode";
    registerControl(tletModCalc, true, false, false);
    tletModCalc->CallBackID = idModularMode;
    minvalout = add("min out", 0, idModularMinOut, false);
    maxvalout = add("max out", 1, idModularMaxOut, false);
    // Stays at the end: doSetType uses control, minvalout and maxvalout without testing them for
    // null.
    SetType();
}

// Extends the base's version to the inlet's own controls; the null tests in CallBack,
// ApplyInletValue and ClearValue depend on it.
void TpgModular_In::ForgetControl(const TuFader* AControl) {
    TpgModular_InOut_Base::ForgetControl(AControl);
    if (AControl == control) control = nullptr;
    if (AControl == tletModCalc) tletModCalc = nullptr;
    if (AControl == minvalout) minvalout = nullptr;
    if (AControl == maxvalout) maxvalout = nullptr;
}

void TpgModular_In::CreateTletType() {
    tletType = TuListBox::CreateComboBox(this, "type", 0, 0, Items(InTypes));
    registerControl(tletType, true, false, false);
    tletType->CallBackID = idModularType;
    registerControl(value, false, true, true);
    value->CallBackID = idModularValue;
}

void TpgModular_In::doSetType() {
    const TModularType& t = Row(InTypes, FtletType);
    const bool cv = FtletType == itCV, freq = FtletType == itFrequency;
    // All four are switched off first and then on again by type: CV uses control, mode and both
    // limits, frequency uses control and mode, and the other types use none.
    for (TuFader* f : {control, static_cast<TuFader*>(tletModCalc), minvalout, maxvalout})
        if (f) SetTerm(f, false, false, false);
    if (cv || freq) {
        SetTerm(control, true, false, true);
        SetTerm(tletModCalc, true, false, false);
    }
    if (cv) {
        SetTerm(minvalout, true, false, false);
        SetTerm(maxvalout, true, false, false);
    }
    inoutlet->isout = false;
    inoutlet->EVT->FlowType = t.Flow;
    inoutlet->EVT->setLen(0);
    value->EVT->FlowType = t.Flow;
    value->EVT->setLen(0);
    // For frequency the limits are those of notes 0 and 120, matching the factor 120 in
    // ApplyInletValue.
    value->EVT->FMin = freq ? NoteToFreq(0) : t.Min;
    value->EVT->FMax = freq ? NoteToFreq(120) : t.Max;
    control->EVT->setLen(1);
    control->EVT->Pvalue[0] = 1;
    FControlValue = 1;
    FtletModCalc = tletModCalc ? tletModCalc->getItemIndex() : 0;
    Fminvalout = minvalout->EVT->GetValue();
    Fmaxvalout = maxvalout->EVT->GetValue();
    // The span is kept ready so that it need not be worked out for each element. It must be
    // renewed whenever either limit changes, as CallBack does.
    FmaxMminOut = Fmaxvalout - Fminvalout;
    inoutlet->FCanHaveRange = t.Range ? LongBoolTrue : 0;
    inoutlet->ShowRange = t.Range;
    FinishType(t.Flow, t.Hint);
}

void TpgModular_In::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    // The base handles a type change in this call; that id then ends in the default branch below.
    TpgModular_InOut_Base::CallBack(Sender, Msg, WParam, LParam);
    if (Msg != MsgControl || LParam != 0 || IsDestroyed()) return;
    switch (WParam) {
    case idModularMode:
        FtletModCalc = tletModCalc ? tletModCalc->getItemIndex() : 0;
        break;
    case idModularMinOut:
    case idModularMaxOut:
        // If a limit's control is gone, 0 and 1 stand in, which leaves the span at 1.
        Fminvalout = minvalout ? minvalout->EVT->GetValue() : 0;
        Fmaxvalout = maxvalout ? maxvalout->EVT->GetValue() : 1;
        FmaxMminOut = Fmaxvalout - Fminvalout;
        break;
    case idModularFromControl:
        FControlValue = control ? control->EVT->GetValue() : 1;
        break;
    default:
        return;
    }
    std::lock_guard g(ModularManagerLock());
    // Recomputes at once, so a moved control shows in "value" without waiting for the jack. The
    // lock is held because the jack's event is read.
    ApplyInletValue();
}

// Computes "value" from the jack, the control and the "connected" led. Audio and CV or frequency
// have a resting state while no cord is connected; gate, MIDI and video are copied either way.
void TpgModular_In::ApplyInletValue() {
    if (!inoutlet || !value || !control) return;
    const TEVT& jack = *inoutlet->EVT;
    TEVT& v = *value->EVT;
    const bool on = connected && connected->EVT->GetValue() > 0;
    const float range = inoutlet->GetRangeValue();
    switch (FtletType) {
    case itAudio:
        if (!on) {
            v.ClearAudio();
            break;
        }
        CopyKeepingFlow(jack, v);
        for (int32_t i = 0; i < v.Flen; ++i)
            v.Pvalue[size_t(i)] *= range;
        break;
    case itCV:
    case itFrequency: {
        if (!on) {
            // Without a cord the control's event goes through whole, arrays included, and neither
            // mode nor range is applied.
            CopyKeepingFlow(*control->EVT, v);
            break;
        }
        const float c = control->EVT->GetValue();
        // The result has as many elements as the jack; the control counts as one value for all of
        // them.
        v.setLen(std::max(jack.Flen, 0));
        for (int32_t i = 0; i < jack.Flen; ++i) {
            const float x = jack.Pvalue[size_t(i)] * range;
            if (FtletType == itCV) {
                // Brings the control to 0 .. 1 so that it can be combined with the jack. With
                // limits 0 and 10, control 5 and jack 0.25, d is 0.5: addition gives 7.5,
                // multiplication 1.25 and bypass 2.5. The result is not limited, so a jack of 0.75
                // adds up to 12.5. Equal limits would divide by zero; d is then 0 and the result
                // is the lower limit.
                const float d = FmaxMminOut != 0 ? (c - Fminvalout) / FmaxMminOut : 0;
                v.Pvalue[size_t(i)] = Fminvalout + Calc(FtletModCalc, d, x) * FmaxMminOut;
            } else {
                // The sum is made in notes, not in hertz, so the same jack value shifts every
                // frequency by the same interval. A control at note 60 and a jack of 0.1 add up to
                // note 72.
                v.Pvalue[size_t(i)] = NoteToFreq(Calc(FtletModCalc, FreqToNote(c), x * 120));
            }
        }
        break;
    }
    default:
        CopyKeepingFlow(jack, v);
        break;
    }
}

// Puts "value" into the resting state of its type: silence for audio, the control for CV and
// frequency, a single 0 for a gate, and an empty event for MIDI and video.
void TpgModular_In::ClearValue() {
    if (!value || !control) return;
    TEVT& v = *value->EVT;
    switch (FtletType) {
    case itAudio:
        v.ClearAudio();
        break;
    case itCV:
    case itFrequency:
        CopyKeepingFlow(*control->EVT, v);
        break;
    case itGate:
        v.setLen(1);
        v.Pvalue[0] = 0;
        break;
    default:
        v.setLen(0);
        break;
    }
}

void TpgModular_In::Process() {
    // Works on triggers alone: an inlet without a cord must not keep offering an old gate to the
    // patch. A missing led counts as not connected.
    if (value && value->EVT->FlowType == TRIGGER && !(connected && connected->EVT->GetValue() > 0))
        value->EVT->SetNULL();
}

// Randomize and doReset act on the jack; the control, mode and limits are not touched here.
void TpgModular_In::Randomize() {
    if (inoutlet) inoutlet->Randomize();
}

void TpgModular_In::doReset() {
    if (inoutlet) inoutlet->doReset();
}

// ---- The family ------------------------------------------------------------------------

std::vector<TModuleKind> ModularModuleKinds() {
    // The class name must match the type given to MakeKind, since the text is not derived from it.
    return {MakeKind<TpgModular_In>({ModuleTypeModularIn, "TpgModular_In", "Modular [in]", "Patch"}),
            MakeKind<TpgModular_Out>({ModuleTypeModularOut, "TpgModular_Out", "Modular [out]", "Patch"})};
}

void RegisterModularModules(TModuleTypeTable& Table) {
    RegisterModuleKinds(Table, ModularModuleKinds());
}

} // namespace tarvo
