// The range fader module.
#include "modules/widgets/pgRangeFader.h"

#include <cmath>

#include "controls/base/uCurveRecord.h"
#include "controls/standard/uFader.h"
#include "controls/standard/uListbox.h"
#include "core/base/uMaths.h"
#include "core/ini/uMemIniFile.h"
#include "core/model/uColors.h"
#include "core/model/uEVT.h"
#include "engine/modules/uModuleEditGuard.h"
#include "modules/controls/pgControlInlets.h"
#include "modules/panels/papgDrawOscilloscope.h"
#include "modules/widgets/pgWidgetThreads.h"

namespace tarvo {

namespace {

// The items stand in the same order as PrecisionFormats, since the list index picks the format:
// index 3, "x.xxx", gives "%.3f". Index 0 must stay "integer", because IntegerPrecision and the
// idPrecision case test for it.
constexpr const char* PrecisionItems =
    "\"integer\",\"x.x\",\"x.xx\",\"x.xxx\",\"x.xxxx\",\"x.xxxxx\",\"optimal\"";
constexpr const char* PrecisionFormats[] = {"%.0f", "%.1f", "%.2f", "%.3f", "%.4f", "%.5f", "%g"};
constexpr int32_t DefaultPrecision = 2;

// Makes one of the four scale boxes. They report directly, so their part of CallBack runs on the
// thread that set the value.
TuFader* ScaleBox(TuModule& M, const char* Capt, float AValue, intptr_t AId) {
    TuFader* f = AddFloatInlet(M, Capt, AValue, true, AId, TInletReport::Direct);
    f->FormatString = "%.4f";
    M.SetTerm(f, true, true, true);
    return f;
}

// F must not be null; CallBack checks the four scale boxes before any of its cases reads them.
float Val(const TuFader* F) {
    return F->EVT->GetValue();
}

} // namespace

TuOscilloscopePanel* TpgPanel_Range_Fader::Display() const {
    return dynamic_cast<TuOscilloscopePanel*>(panCtrl);
}

// ---- Construction ----

void TpgPanel_Range_Fader::CreateControls() {
    FModuleBackColor = Palette(clInterfaceDesignModuleColor);
    HasRandomizeOption = CanRandomize = HasResetOption = CanReset = LongBoolTrue;
    DontNeedProcess = true;
    HasFadePresetOptions = FadePresets = LongBoolTrue;

    CreateControlLocation();
    MinVal = ScaleBox(*this, "min", 0, idMinMax);
    MaxVal = ScaleBox(*this, "max", 1, idMinMax);
    Minpos = ScaleBox(*this, "minpos", 0, idMinPos);
    Maxpos = ScaleBox(*this, "maxpos", 1, idMaxPos);
    CreateRandomizeInlet();
    CreateResetInlet();
    CreatePanCtrlCaption("");
    Couleur = AddColorInlet(*this, "color", idColor);
    Pos = TuFader::CreateFloatSlider(this, "pos", 2.0f, 0, "%", "%.4f");
    RegisterSettingInlet(*this, Pos, true, idPos, TInletReport::Posted);
    SetTerm(Pos, true, true, true);
    precision =
        AddListInlet(*this, "precision", PrecisionItems, DefaultPrecision, idPrecision, TInletReport::Posted);
    precision->SavedName = "prec";
    precision->DefaultValue = 1;
    // The distance between the starting "min" 0 and "max" 1; CallBack and ClampEnd work it out
    // anew from the boxes.
    DeltaVal = 1;
    CreateEndListControls(false, true);

    TuModuleOwner* owner = Patch();
    const float L = owner ? owner->GetControlPanelBestXPos() : 2.0f;
    const float T = owner ? owner->GetControlPanelBestYPos() : 2.0f;
    auto* p = new TuOscilloscopePanel(this, L, T, 160, 60, 1);
    p->FModuleParent = this;
    // Display() gives null until this is set, and the callbacks then skip the display.
    panCtrl = p;
    p->SetShowCaption(true);
    p->CanShowLoop = p->ShowLoop = LongBoolTrue;
    p->SetShowBorder(false);
    p->SetShowHeader(false);
    p->IsRangeFader = LongBoolTrue;
    p->CanShowCursor = LongBoolTrue;
    p->ShowCursor = 0;
    p->DisplayUnit.clear();
    // The display's scale starts out equal to the "min" and "max" boxes; later the idMinMax case
    // copies it.
    p->MinLeft = 0;
    p->MaxRight = 1;
    p->DrawInvertedSelection = LongBoolTrue;
    p->SetToolBarSet(TToolBarSet{tbsLock, tbsRandomize, tbsReset});
    p->SetQuickColor(Palette(clDataFlow));
    // Matches the index the "precision" list was created with.
    p->formatString = PrecisionFormats[DefaultPrecision];
    p->SetVisible(true);
}

// Once one of the four scale boxes is cleared here, CallBack hands all its messages to the base
// class; the other controls are tested where they are used.
void TpgPanel_Range_Fader::ForgetControl(const TuFader* AControl) {
    TuModuleWithCtrl::ForgetControl(AControl);
    for (TuFader** f : {&Minpos, &Maxpos, &MinVal, &MaxVal, &Pos, &Couleur})
        if (*f == AControl) *f = nullptr;
    if (precision == AControl) precision = nullptr;
}

// ---- Keeping the display and the value boxes in step ----

// The end's value kept within min..max ("min" is tested first, also when it
// lies above "max"); its place on the display, none when the range is empty.
std::optional<float> TpgPanel_Range_Fader::ClampEnd(TuFader* AEnd) {
    const float lo = Val(MinVal), hi = Val(MaxVal);
    float v = Val(AEnd);
    if (v < lo)
        v = lo;
    else if (v > hi)
        v = hi;
    // Set without a callback, or the correction would come back through CallBack as another
    // idMinPos or idMaxPos. With a scale of 0 to 10 a box at 12 becomes 10, and its place on the
    // display is 1.
    AEnd->SetValueNoCallBack(v);
    DeltaVal = std::fabs(hi - lo);
    // With "min" equal to "max" the division below has no meaning. The box is clamped all the
    // same, and the display's end stays where it was.
    if (DeltaVal == 0) return std::nullopt;
    return (v - lo) / DeltaVal;
}

// Does not repaint, which is left to the caller; UpperEndStep asks for the repaint itself.
void TpgPanel_Range_Fader::LowerEndStep() {
    const std::optional<float> pos = ClampEnd(Minpos);
    if (TuOscilloscopePanel* p = Display(); p && pos) p->StartPos = *pos;
}

void TpgPanel_Range_Fader::UpperEndStep() {
    const std::optional<float> pos = ClampEnd(Maxpos);
    TuOscilloscopePanel* p = Display();
    if (p && pos) p->EndPos = *pos;
    // Repaints even when the range is empty and EndPos was left alone.
    if (p) p->uFullPaint();
}

bool TpgPanel_Range_Fader::IntegerPrecision() const {
    return precision && precision->getItemIndex() == 0;
}

void TpgPanel_Range_Fader::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    TuOscilloscopePanel* p = Display();
    // Each of this module's own cases runs only with all four scale boxes present.
    if (IsDestroyed() || !MinVal || !MaxVal || !Minpos || !Maxpos) {
        TuModule::CallBack(Sender, Msg, WParam, LParam);
        return;
    }
    switch (WParam) {
    case idMinMax: {
        // The guard is held over the whole step, so the scale and both ends are changed together.
        TModuleEditGuard g(this);
        DeltaVal = std::fabs(Val(MaxVal) - Val(MinVal));
        if (p) {
            p->MinLeft = Val(MinVal);
            p->MaxRight = Val(MaxVal);
            p->uFullPaint();
        }
        UpperEndStep();
        LowerEndStep();
        break;
    }
    case idMinPos: {
        TModuleEditGuard g(this);
        LowerEndStep();
        if (p) p->uFullPaint();
        break;
    }
    case idMaxPos: {
        TModuleEditGuard g(this);
        UpperEndStep();
        break;
    }
    case idColor:
        // A colour set on a patch thread is passed on and handled when the message comes back on
        // the main thread.
        if (HandOverToMainThread(this, Msg, WParam)) return;
        if (p) {
            TAlphaColor c;
            {
                // Guards only the reading of the colour; the display is changed after the guard
                // has ended.
                TModuleEditGuard g(this);
                c = Couleur->EVT->GetColorValue();
            }
            p->SetQuickColor(c);
            p->uFullPaint();
        }
        break;
    case idPos:
        if (p && Pos) p->setCursorPos(Val(Pos), false);
        break;
    case idPrecision:
        if (p && precision) {
            const int32_t i = precision->getItemIndex();
            // An index outside 0 to 6, such as -1 for no selection, falls back to "%.2f".
            p->formatString = PrecisionFormats[i >= 0 && i < 7 ? i : DefaultPrecision];
            p->isInteger = i == 0;
        }
        break;
    case idModulePanelChanged:
        if (p) {
            // The display's selection was changed, so the boxes follow it. This is ClampEnd turned
            // round: with a scale of 0 to 10 a StartPos of 0.25 gives 2.5.
            TModuleEditGuard g(this);
            const float lo = Val(MinVal);
            DeltaVal = std::fabs(Val(MaxVal) - lo);
            float a = lo + p->StartPos * DeltaVal, b = lo + p->EndPos * DeltaVal;
            if (IntegerPrecision()) {
                // Rounds by the current rounding mode; under the default one halves go to the even
                // number, so 2.5 becomes 2. Only the box is rounded here, and the handle keeps its
                // place until the mouse is released.
                a = std::nearbyint(a);
                b = std::nearbyint(b);
            }
            // Without a callback, because idMinPos and idMaxPos would write the ends back into the
            // display they came from.
            Minpos->SetValueNoCallBack(a);
            Maxpos->SetValueNoCallBack(b);
        }
        break;
    case idOscilloscopeMouseUp:
        // On release the handles jump to the rounded values: a "minpos" of 2 on a scale of 0 to 10
        // moves StartPos from 0.25 to 0.2. Other precisions need no such step.
        if (IntegerPrecision()) {
            TModuleEditGuard g(this);
            LowerEndStep();
            UpperEndStep();
        }
        break;
    default:
        TuModule::CallBack(Sender, Msg, WParam, LParam);
        break;
    }
}

// ---- Randomize, reset, presets ----

void TpgPanel_Range_Fader::Randomize() {
    if (!Minpos || !Maxpos) return;
    const float lo = Val(MinVal), span = Val(MaxVal) - lo;
    // Two independent draws, sorted below so that the lower end never passes the upper. On a scale
    // of 0 to 10, draws of 0.7 and 0.2 give "minpos" 2 and "maxpos" 7.
    const float r1 = lo + RandomFloat() * span, r2 = lo + RandomFloat() * span;
    // SetValue rather than SetValueNoCallBack, since the display has to follow through the
    // callbacks.
    Minpos->SetValue(std::min(r1, r2), true);
    Maxpos->SetValue(std::max(r1, r2), true);
}

void TpgPanel_Range_Fader::doReset() {
    TuOscilloscopePanel* p = Display();
    // A hidden display is not reset.
    if (!p || !p->GetVisible() || !Minpos || !Maxpos) return;
    // Reset selects the whole scale, from "min" to "max".
    Minpos->SetValue(Val(MinVal), true);
    Maxpos->SetValue(Val(MaxVal), true);
}

void TpgPanel_Range_Fader::SavePreset(TuMemIniFile& AIniFile, const std::string& context, int32_t AScope) {
    TuModuleWithCtrl::SavePreset(AIniFile, context, AScope);
    TuOscilloscopePanel* p = Display();
    if (!p || !Minpos || !Maxpos) return;
    // The panel's PresetUIDStr is part of the section name; LoadPreset must build the same name to
    // find the two ends again.
    const std::string section = context + p->PresetUIDStr;
    {
        TModuleEditGuard g(this);
        Minpos->SaveDataPreset(AIniFile, section);
        Maxpos->SaveDataPreset(AIniFile, section);
    }
    // The recorded curve is optional and gets the plain context, not the section of the two ends.
    if (p->RecordCurve) p->RecordCurve->SavePreset(AIniFile, context, AScope);
}

void TpgPanel_Range_Fader::LoadPreset(TuMemIniFile& AIniFile, const std::string& context, float AFadeTime,
                                      int32_t AScope, int32_t AShape) {
    TuModuleWithCtrl::LoadPreset(AIniFile, context, AFadeTime, AScope, AShape);
    TuOscilloscopePanel* p = Display();
    if (!p || !Minpos || !Maxpos) return;
    const std::string section = context + p->PresetUIDStr;
    // Both ends get the same fade time and shape, so the selection moves as one.
    Minpos->LoadDataFade(AIniFile, section, AFadeTime, AShape, FadePresets);
    Maxpos->LoadDataFade(AIniFile, section, AFadeTime, AShape, FadePresets);
    if (p->RecordCurve) p->RecordCurve->LoadPreset(AIniFile, context, AFadeTime, AScope, AShape);
}

void TpgPanel_Range_Fader::EditSettingsCallBackProcModule() {
    TuModuleWithCtrl::EditSettingsCallBackProcModule();
    TuOscilloscopePanel* p = Display();
    // A colour changed in the settings goes from the display back to the "color" inlet, the
    // reverse of the idColor case.
    if (p && Couleur) Couleur->SetColorValue(p->GetHeaderColor(), -1);
}

} // namespace tarvo
