// The colour fader module.
#include "modules/widgets/pgFaderColor.h"

#include "controls/standard/uButton.h"
#include "controls/standard/uFader.h"
#include "core/ini/uMemIniFile.h"
#include "core/model/uColors.h"
#include "core/model/uEVT.h"
#include "engine/modules/uModuleEditGuard.h"
#include "modules/controls/pgControlInlets.h"

namespace tarvo {

namespace {
// Starting colour, default and "reset value" all use this constant, so a new module resets to the
// colour it began with.
constexpr TAlphaColor OpaqueWhite = 0xFFFFFFFF;
}

void TpgControl_Fader_Color::CreateControls() {
    TuDisplayControl::CreateControls();
    FModuleBackColor = Palette(clInterfaceDesignModuleColor);
    // There is no work per block; colours move through callbacks and presets only.
    DontNeedProcess = true;
    HasSaveInPresetOptions = HasFadePresetOptions = FadePresets = LongBoolTrue;
    HasResetOption = HasRandomizeOption = CanRandomize = LongBoolTrue;
    HasInitWithResetValueOption = true;

    auto* c = TuFader::CreateColorFader<TuFaderColor>(this, "color " + std::to_string(NewControlNumber()),
                                                      BestXPos(), BestYPos());
    ControlInform = c;
    // The caption carries a running number, but the saved name is fixed, so it does not depend on
    // how many controls were made before.
    c->SavedName = "color";
    registerControl(c, true, true, true);
    SetVirtualParam(c, false);
    // A colour change needs no module code: the outlet is the field itself.
    c->CallBackProc = {};
    SetControlInFormOptions();
    c->ShowBrackets = 0;
    c->SetColorValue(OpaqueWhite, -1);
    c->DefaultValueAsColor = OpaqueWhite;

    CreatePanCtrlCaption(c->GetCaption());
    c->canBeInCluster = LongBoolTrue;
    c->SetHeight(20);
    CreateResetInlet();
    SetSeparator(ResetBtn, true, "");
    ResetValue = TuFader::CreateColorFader(this, "reset value", 2.0f, 0);
    // Set before the inlet is registered. The field's own default was given the same white above,
    // so the two agree without a callback.
    ResetValue->SetColorValue(OpaqueWhite, -1);
    RegisterSettingInlet(*this, ResetValue, false, idResetValueChanged, TInletReport::Direct);
    CreateEndListControls(false, true);
}

void TpgControl_Fader_Color::CreateSettings() {
    TuDisplayControl::CreateSettings();
    TuFader* c = ControlInform;
    // The settings lines below keep pointers to fields of the colour control itself, so nothing is
    // added for a control that is gone.
    if (!c || c->IsDestroyed()) return;
    const int32_t t = AddSettingsTab("tab_properties");
    AddLineCaption(t, "small palette", 0);
    AddLineLongBool(t, &c->useSmallPalette, "use small palette");
    AddLineFloat(t, &c->SmallPaletteSaturation, "small palette saturation", 0, "", 0, 1, 1, "%.2f");
}

// A new "reset value" becomes the default of the colour field and leaves the colour now shown
// alone. It is handled completely here; all other messages go to the base class.
void TpgControl_Fader_Color::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (WParam == idResetValueChanged && !IsDestroyed() && ControlInform) {
        TModuleEditGuard g(this);
        ControlInform->DefaultValueAsColor = ResetValue->EVT->GetColorValue();
        return;
    }
    TuDisplayControl::CallBack(Sender, Msg, WParam, LParam);
}

// Adds the colour under "C" to what the base class writes. The guard covers just the read of the
// colour and is released before the file object is used.
void TpgControl_Fader_Color::SavePreset(TuMemIniFile& AIniFile, const std::string& context, int32_t AScope) {
    TuDisplayControl::SavePreset(AIniFile, context, AScope);
    TuFader* c = ControlInform;
    if (!c || c->IsDestroyed()) return;
    TAlphaColor col;
    {
        TModuleEditGuard g(this);
        col = c->EVT->GetColorValue();
    }
    AIniFile.WriteColor(context + c->PresetUIDStr, "C", col);
}

// Unlike SavePreset, this does not call the base class: the recall is done entirely by the colour
// fade below.
void TpgControl_Fader_Color::LoadPreset(TuMemIniFile& AIniFile, const std::string& context, float AFadeTime,
                                        int32_t /*AScope*/, int32_t AShape) {
    TuFader* c = ControlInform;
    if (!c || c->IsDestroyed()) return;
    TAlphaColor current;
    {
        TModuleEditGuard g(this);
        current = c->EVT->GetColorValue();
    }
    // The present colour is the fallback, so a preset without a "C" entry fades to the colour
    // already there and changes nothing visible.
    const TAlphaColor col = AIniFile.ReadColor(context + c->PresetUIDStr, "C", current);
    c->SetValuePresetFadeColor(col, AFadeTime, AShape, FadePresets);
    c->NeedUpdate = LongBoolTrue;
}

} // namespace tarvo
