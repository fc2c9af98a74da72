// The fader and knob modules: creation, setting inlets and steps.
#include "modules/controls/pgFader.h"

#include <cmath>

#include "controls/standard/uButton.h"
#include "controls/standard/uFader.h"
#include "controls/standard/uKnob.h"
#include "controls/standard/uListbox.h"
#include "core/model/uColors.h"
#include "core/model/uEVT.h"
#include "core/model/uFlowTypes.h"
#include "core/model/uGlobals.h"
#include "engine/modules/uModuleEditGuard.h"
#include "modules/controls/pgControlInlets.h"

namespace tarvo {

namespace {

// SetControlsPrecision reads the item's position as the number of decimals: 0 is "integer", 5 is
// "x.xxxxx" and 6, "optimal", falls to "%g". The order of the items is therefore fixed.
constexpr const char* PrecisionItems = "integer,x.x,x.xx,x.xxx,x.xxxx,x.xxxxx,optimal";
constexpr int32_t DefaultPrecision = 2;

bool Alive(const TuComponent* C) {
    return C && !C->IsDestroyed();
}

} // namespace

// ---- Construction ----

std::string TpgControl_Fader_Horizontal::getDefaultCaption() {
    // Each call takes a new number from the patch, so it is called once for each control.
    return "fader " + std::to_string(NewControlNumber());
}

// The variants override this step to supply another control. It runs inside CreateControls before
// the setting inlets exist, so it must set ControlInform and may not touch min, max or the others.
void TpgControl_Fader_Horizontal::CreateControlInForm() {
    TuFader* f = TuFader::CreateFloatSlider(this, getDefaultCaption(), BestXPos(), BestYPos(), "", "%.4f");
    f->ShowCursor = LongBoolTrue;
    f->SetWidth(160);
    f->SetHeight(34);
    f->HasKeyboardArrowsSettings = LongBoolTrue;
    ControlInform = f;
}

void TpgControl_Fader_Horizontal::CreateControls() {
    // The base creates "where" first, so that the control registered below becomes terminal 1, the
    // number CallBack compares with.
    TuDisplayControl::CreateControls();
    DontNeedProcess = true;
    HasRandomizeOption = CanRandomize = HasResetOption = CanReset = LongBoolTrue;
    HasFadePresetOptions = FadePresets = LongBoolTrue;
    HasInitWithResetValueOption = true;

    // A virtual call: a knob or a vertical fader puts its own control here, and everything after
    // works on that one.
    CreateControlInForm();
    TuFader* c = ControlInform;
    c->DisplayArrayValues = 0;
    registerControl(c, true, true, true);
    // A fixed name for saving, since the caption carries a number and can be edited.
    c->SavedName = "fader";
    SetVirtualParam(c, false);
    // A value change needs no module code: the outlet is the control itself.
    c->CallBackProc = {};
    SetControlInFormOptions();
    c->ShowBrackets = 0;

    min = AddFloatInlet(*this, "min", 0, true, idFaderMin, TInletReport::Direct);
    SetSeparator(min, true, "");
    max = AddFloatInlet(*this, "max", 1, true, idFaderMax, TInletReport::Direct);
    // Takes the caption the control already has. Asking for the default caption again would use up
    // another number.
    CreatePanCtrlCaption(c->GetCaption());
    symbol = AddTextInlet(*this, "symbol", "", false, idFaderSymbol, TInletReport::Direct);
    Couleur = AddColorInlet(*this, "color", idFaderColor);
    Couleur->EVT->SetColorValue(c->globalColor);
    precision = AddListInlet(*this, "precision", PrecisionItems, DefaultPrecision, idFaderPrecision,
                             TInletReport::Direct);
    precision->SavedName = "prec";
    // The list got its index without a callback, so the format is applied by hand. It replaces the
    // "%.4f" from creation with "%.2f".
    SetControlsPrecision(DefaultPrecision);
    logScale = AddListInlet(*this, "scale", "linear,log,exp", 0, idFaderScale, TInletReport::Direct);
    logScale->SavedName = "logscale";
    ResetValue = AddFloatInlet(*this, "reset value", 0, false, idResetValueChanged, TInletReport::Direct);
    ResetValue->SavedName = "default val";
    SetSeparator(ResetValue, true, "");
    CreateResetInlet();
    CreateRandomizeInlet();
    increment = AddButtonInlet(*this, "increment", idFaderIncrement, TInletReport::Direct);
    decrement = AddButtonInlet(*this, "decrement", idFaderDecrement, TInletReport::Direct);
    // No report is needed: the step size and the wrap mode are read at the moment a step is made.
    incValue = AddFloatInlet(*this, "inc-dec value", 1, false, 0, TInletReport::None);
    incValue->SavedName = "inc/dec val";
    WrapMode = AddListInlet(*this, "wrap mode", "wrap,stop", 0, 0, TInletReport::None);

    c->canBeInCluster = LongBoolTrue;
    CreateEndListControls(true, true);
}

// Turns a finished fader or knob into one for MIDI notes, in whole numbers from 0 to 127. It
// changes inlets that CreateControls made, so it must run after it.
void TpgControl_Fader_Horizontal::MakeMidiNotes() {
    TuFader* c = ControlInform;
    for (TuFader* f : {c, min, max}) {
        f->SetFlowType(MIDINOTE);
        // AddFloatInlet lifted the limits of min and max, so they are put back in force for the
        // range 0 to 127 to hold.
        f->EVT->MinMaxNoLimit = 0;
        f->SetMinMax(0, 127);
    }
    // CreateControls left max at 1. No callback is needed, as the control's own range was set in
    // the loop above.
    max->SetValueNoCallBack(127);
    max->DefaultValue = 127;
    c->IsInteger = LongBoolTrue;
    c->SetQuickColor(Palette(clMIDIFlow));
    // Both inlets lose their terminals and their place on display but go on existing, so code that
    // reads them needs no special case.
    for (TuFader* f : {static_cast<TuFader*>(symbol), static_cast<TuFader*>(precision)}) {
        SetTerm(f, false, false, false);
        SetLocation(f, IsInvisible);
    }
    precision->ForceItemIndexNoCallBack(0);
    precision->DontNeedSave = LongBoolTrue;
    // The index was forced without a callback, so the integer format has to be applied here.
    SetControlsPrecision(0);
}

void TpgControl_Fader_Horizontal::ForgetControl(const TuFader* AControl) {
    TuDisplayControl::ForgetControl(AControl);
    // Taking the pointer by reference lets one lambda clear fields of different control types. The
    // comparison is made as TuFader, the type the argument has.
    auto forget = [AControl](auto*& field) {
        if (field && static_cast<const TuFader*>(field) == AControl) field = nullptr;
    };
    forget(min);
    forget(max);
    forget(symbol);
    forget(Couleur);
    forget(incValue);
    forget(logScale);
    forget(precision);
    forget(WrapMode);
    forget(increment);
    forget(decrement);
}

// ---- Variants ----

std::string TpgControl_Knob::getDefaultCaption() {
    return "knob " + std::to_string(NewControlNumber());
}

namespace {
void KnobLook(TuFader* k) {
    k->CaptionFontSizeFactor = 0.8f;
    k->ValueFontSizeFactor = 0.8f;
    k->HasKeyboardArrowsSettings = LongBoolTrue;
}
} // namespace

void TpgControl_Knob::CreateControlInForm() {
    TuKnob* k = TuKnob::CreateFloatKnob(this, getDefaultCaption(), BestXPos(), BestYPos(), "", "%.4f");
    KnobLook(k);
    ControlInform = k;
}

void TpgControl_Knob::CreateControls() {
    // Runs the fader's whole creation; its virtual call to CreateControlInForm brings in the knob
    // instead of the slider.
    TpgControl_Fader_Horizontal::CreateControls();
    ControlInform->SetShowBorder(false);
}

void TpgControl_Fader_MIDI_Notes::CreateControlInForm() {
    auto* f = TuFader::CreateFloatSlider<TuFaderMidiNote>(this, getDefaultCaption(), BestXPos(), BestYPos(),
                                                          "", "%.4f");
    f->ShowCursor = LongBoolTrue;
    f->SetWidth(160);
    f->SetHeight(34);
    f->HasKeyboardArrowsSettings = LongBoolTrue;
    ControlInform = f;
}

void TpgControl_Fader_MIDI_Notes::CreateControls() {
    TpgControl_Fader_Horizontal::CreateControls();
    MakeMidiNotes();
}

void TpgControl_Knob_MIDI_Notes::CreateControlInForm() {
    auto* k = TuKnob::CreateFloatKnob<TuKnobMidiNote>(this, getDefaultCaption(), BestXPos(), BestYPos(), "",
                                                      "%.4f");
    KnobLook(k);
    ControlInform = k;
}

void TpgControl_Knob_MIDI_Notes::CreateControls() {
    // Goes through the knob's creation and then lays the note range over it.
    TpgControl_Knob::CreateControls();
    MakeMidiNotes();
}

void TpgControl_Fader_Vertical_Legacy::CreateControlInForm() {
    auto* f = TuFader::CreateFloatSlider<TuFaderVerticalLegacy>(this, getDefaultCaption(), BestXPos(),
                                                                BestYPos(), "", "%.4f");
    f->ShowCursor = LongBoolTrue;
    f->SetWidth(160);
    f->HasKeyboardArrowsSettings = LongBoolTrue;
    ControlInform = f;
}

void TpgControl_Fader_Vertical_Legacy::CreateControls() {
    TpgControl_Fader_Horizontal::CreateControls();
    // This variant starts as a horizontal slider and is turned once creation is done, while
    // TpgControl_Fader_Vertical creates an upright control from the start.
    ControlInform->SetVertical(true);
}

void TpgControl_Fader_Vertical::CreateControlInForm() {
    TuFaderVertical* f =
        TuFaderVertical::CreateFloatSliderVerticalNew(this, getDefaultCaption(), BestXPos(), BestYPos(), "", "%.4f");
    f->ShowCursor = LongBoolTrue;
    f->HasKeyboardArrowsSettings = LongBoolTrue;
    ControlInform = f;
}

void TpgControl_Fader_Vertical::CreateControls() {
    TpgControl_Fader_Horizontal::CreateControls();
    ControlInform->SetWidth(60);
    ControlInform->SetHeight(160);
}

// ---- Loading and settings ----

void TpgControl_Fader_Horizontal::ShowGlobalColor() {
    if (!Alive(Couleur) || !Alive(ControlInform)) return;
    TModuleEditGuard g(this);
    // The inlet follows the control here, because a load or the settings dialog can change the
    // colour without passing through the inlet.
    Couleur->EVT->SetColorValue(ControlInform->globalColor);
}

void TpgControl_Fader_Horizontal::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    TuDisplayControl::LoadData(AIniFile, nam);
    // After the base's load, when the control has its saved colour.
    ShowGlobalColor();
}

void TpgControl_Fader_Horizontal::EditSettingsCallBackProcModule() {
    TuDisplayControl::EditSettingsCallBackProcModule();
    ShowGlobalColor();
}

// ---- Callbacks ----

void TpgControl_Fader_Horizontal::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    // Beyond this test the control is alive and LParam is 0, so the cases below use both without
    // asking again.
    if (LParam != 0 || IsDestroyed() || !Alive(ControlInform)) {
        TuDisplayControl::CallBack(Sender, Msg, WParam, LParam);
        return;
    }
    // What the control draws changes on the main thread only.
    switch (WParam) {
    case idFaderSymbol:
    case idFaderColor:
    case idFaderPrecision:
    case idFaderScale:
        // On another thread the message is posted and this call ends; the posted one passes here
        // on the main thread and reaches the switch below. The range, the steps and the reset
        // value are not listed, so they act at once on the calling thread.
        if (ApplyOnMainThread(WParam)) return;
        break;
    default:
        break;
    }
    // Returns a copy of what AGet reads under the edit guard. The guard is gone before the setter
    // starts, so the repaint does not run under it.
    auto read = [this](auto&& AGet) {
        TModuleEditGuard g(this);
        return AGet();
    };
    switch (WParam) {
    case idFaderMin:
        SetControlsMin(min->EVT->GetValue());
        break;
    case idFaderMax:
        SetControlsMax(max->EVT->GetValue());
        break;
    case idFaderSymbol:
        SetControlsSymbol(read([this] { return symbol->EVT->GetText(); }));
        break;
    case idFaderColor:
        ControlInform->SetQuickColor(read([this] { return Couleur->EVT->GetColorValue(); }));
        RepaintControl();
        break;
    case idFaderPrecision:
        SetControlsPrecision(read([this] { return precision->getItemIndex(); }));
        break;
    case idFaderScale:
        // A fractional value from a wire is cut, not rounded: 1.9 selects item 1, "log".
        SetControlsScale(int32_t(std::trunc(read([this] { return logScale->EVT->GetValue(); }))));
        break;
    case idFaderIncrement:
        IncrementValue(incValue->EVT->GetValue());
        break;
    case idFaderDecrement:
        DecrementValue(incValue->EVT->GetValue());
        break;
    case idResetValueChanged:
        // Only the default changes; the control keeps its present value until a reset.
        ControlInform->DefaultValue = ResetValue->EVT->GetValue();
        break;
    default:
        TuDisplayControl::CallBack(Sender, Msg, WParam, LParam);
        break;
    }
}

// ---- Steps ----

void TpgControl_Fader_Horizontal::IncrementValue(float AValue) {
    TuFader* c = ControlInform;
    if (!Alive(c)) return;
    // With value 0.9, step 0.3 and max 1, x is 1.2: "wrap" goes to min and "stop" to 1. Landing
    // exactly on max is not past the end, so the wrap comes with the next step.
    const float x = c->EVT->GetValue() + AValue;
    const float hi = max->EVT->GetValue();
    // Past the end lands exactly on an end: the overshoot is dropped.
    if (x > hi)
        c->SetValue(WrapMode->getItemIndex() == 0 ? min->EVT->GetValue() : hi, true);
    else
        c->SetValue(x, true);
    RepaintControl();
}

void TpgControl_Fader_Horizontal::DecrementValue(float AValue) {
    TuFader* c = ControlInform;
    if (!Alive(c)) return;
    // The mirror case: 0.2 less 0.3 falls below a min of 0, so "wrap" goes to max and "stop" to 0.
    const float x = c->EVT->GetValue() - AValue;
    const float lo = min->EVT->GetValue();
    if (x < lo)
        c->SetValue(WrapMode->getItemIndex() == 0 ? max->EVT->GetValue() : lo, true);
    else
        c->SetValue(x, true);
    RepaintControl();
}

bool TpgControl_Fader_Horizontal::ArrowsEnabled() const {
    return Alive(ControlInform) && ControlInform->KeyboardArrowsEnabled && ControlInform->HasKeyboardArrowsSettings;
}

// To be called after ArrowsEnabled has said yes, since it uses the control without testing it.
float TpgControl_Fader_Horizontal::ArrowStep() const {
    float step = incValue->EVT->GetValue();
    if (TarvoSettings.ShiftPressed) {
        // Shift divides the step by ten. On an integer control a step of 30 becomes 3, while 10 or
        // less becomes 1, because 4 / 10 would round to 0 and the key would do nothing. On other
        // controls 0.5 becomes 0.05.
        if (ControlInform->IsInteger)
            step = step <= 10 ? 1.0f : float(std::nearbyint(double(step) / 10.0));
        else
            step = step / 10.0f;
    }
    return step;
}

void TpgControl_Fader_Horizontal::ArrowUpKey() {
    // Takes the same path as the "increment" button, so the wrap mode applies to the keys too.
    if (ArrowsEnabled()) IncrementValue(ArrowStep());
}

void TpgControl_Fader_Horizontal::ArrowDownKey() {
    if (ArrowsEnabled()) DecrementValue(ArrowStep());
}

} // namespace tarvo
