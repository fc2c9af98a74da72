// TuDisplayControl: the control in form as the module's main inlet and outlet,
// its placement, presets, reset, randomize, caption and arrow keys.
#include "modules/controls/pgDisplayControl.h"

#include "controls/base/uCurveRecord.h"
#include "controls/base/uImagePool.h"
#include "controls/standard/uButton.h"
#include "controls/standard/uFader.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "core/ini/uMemIniFile.h"
#include "core/log/uMainThread.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/model/uEVT.h"
#include "core/services/uMessages.h"
#include "engine/modules/uModuleEditGuard.h"
#include "engine/modules/uModulePanel.h"
#include "engine/modules/uModuleServices.h"
#include "engine/modules/uTarvoObject.h"
#include "engine/structure/uClusterRegistry.h"

namespace tarvo {

namespace {

constexpr const char* ControlIcon = "control ico.png";
// Saved by patch files older than this version, the cluster name sat in the module section.
constexpr int32_t ClusterNameInControlVersion = 103;

// Null and destroyed both count as gone, so one test covers a control that was never made and one
// on its way out.
bool Alive(const TuComponent* C) {
    return C && !C->IsDestroyed();
}

// The bound call is virtual, so a posted message reaches the most derived CallBack of M.
TCallBackProc SelfCallBack(TuComponent* M) {
    return MakeCallBack<&TuComponent::CallBack>(M);
}

} // namespace

TuDisplayControl::TuDisplayControl(TuComponent* AOwner, float L, float T, int32_t QIdx1, int32_t QIdx2,
                                   bool AIsAbstractModule)
    : TuModuleWithCtrl(AOwner, L, T, QIdx1, QIdx2, AIsAbstractModule) {
    // Control modules answer to addresses with their inner control's value.
    static const bool kindsFilled = [] {
        // The static makes this run once, when the first control module is built. An object that
        // is not a display control gives null.
        TarvoObjectKinds().ControlModuleInner = [](TuControlBase* AObject) -> TuControlBase* {
            auto* D = dynamic_cast<TuDisplayControl*>(AObject);
            return D ? D->ControlInform : nullptr;
        };
        return true;
    }();
    (void)kindsFilled;
}

TuDisplayControl::~TuDisplayControl() {
    BeforeDestruction();
    // The control may live in a panel that the "where" list moved it to:
    // it goes with its module, wherever it is.
    if (IsLive(ControlInform)) ControlInform->Free();
    ControlInform = nullptr;
}

TuControlBase* TuDisplayControl::PanelControl() const {
    return ControlInform;
}

// Clears the pointer when the control it names is the one given, so later Alive tests see null
// instead of a dead control. Derived classes extend this for their own inlets and must call it.
void TuDisplayControl::ForgetControl(const TuFader* AControl) {
    TuModuleWithCtrl::ForgetControl(AControl);
    if (ControlInform == AControl) ControlInform = nullptr;
}

// ---- Construction ----

void TuDisplayControl::CreateControls() {
    FModuleBackColor = Palette(clInterfaceDesignModuleColor);
    HasOnceInPolyOption = true;
    CreateControlLocation();
    InOutLetVisible = LongBoolTrue;
    // Drawn when the picture ships with the program.
    if (!TuImagePool::ResolveImageFileName(ControlIcon, this).empty())
        SetUserBackGroundBitmapName1(ControlIcon);
}

void TuDisplayControl::SetControlInFormOptions() {
    TuFader* c = ControlInform;
    if (!c) return;
    SetCtrlPanOptions(*c);
    c->CanRemote = LongBoolTrue;
    c->ReportCanvasChanged = LongBoolTrue;
    c->CanRecord = LongBoolTrue;
    c->CanEditCaption = LongBoolTrue;
    c->SetShowBorder(false);
    c->SetQuickColor(Palette(clg5));
    c->SaveSettingsDisabled = 0;
    HasUserAddress = LongBoolTrue;
}

// Every call uses up a number: with MaxControlOrder at 4 it returns 5 and the patch keeps 5.
// Without a patch the result is 0 and nothing is counted.
int32_t TuDisplayControl::NewControlNumber() {
    TuModuleOwner* p = Patch();
    return p ? ++p->MaxControlOrder : 0;
}

float TuDisplayControl::BestXPos() {
    TuModuleOwner* p = Patch();
    return p ? p->GetControlPanelBestXPos() : 2.0f;
}

float TuDisplayControl::BestYPos() {
    TuModuleOwner* p = Patch();
    return p ? p->GetControlPanelBestYPos() : 2.0f;
}

void TuDisplayControl::CreateSettings() {
    TuModuleWithCtrl::CreateSettings();
    // The settings line keeps to a field inside the control by its address, so the tab is added
    // only while the control is alive.
    if (!Alive(ControlInform)) return;
    const int32_t t = AddSettingsTab("tab_properties");
    AddLineCaption(t, "input settings", 0);
    AddLineLongBool(t, &ControlInform->SetValueOnlyIfChanged, "set only if has changed");
}

// ---- Main thread hand-over ----

void TuDisplayControl::PostToSelf(intptr_t WParam, int32_t ADelayMs) {
    // Without a main queue the request is dropped.
    if (TuMessagesHandler* h = MessagesHandler(qtMain))
        h->uPostMessage(this, this, SelfCallBack(this), MsgControl, WParam, 0, ADelayMs);
}

// A caller returns at once on true. The same WParam then comes back through CallBack on the main
// thread, where this gives false and the work is done.
bool TuDisplayControl::ApplyOnMainThread(intptr_t WParam) {
    if (IsMainThread()) return false;
    PostToSelf(WParam);
    return true;
}

void TuDisplayControl::RepaintControl() {
    if (!Alive(ControlInform)) return;
    ControlInform->NeedFullRepaint = LongBoolTrue;
    ControlInform->uFullPaint();
}

// ---- Callbacks ----

void TuDisplayControl::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    // A posted message can arrive late, when the module is already being destroyed.
    if (IsDestroyed()) return;
    if (LParam == ncRename) {
        // A rename concerns the control itself, whatever terminal the message names, so this test
        // stands before those on WParam.
        if (Alive(ControlInform)) ControlInform->CallBack(Sender, Msg, WParam, LParam);
        return;
    }
    if (WParam == idCaptionInletChanged && LParam == 0) {
        if (ApplyOnMainThread(WParam)) return;
        // An empty cluster name means the control belongs to no cluster, so the refresh is left
        // out.
        if (Alive(ControlInform) && !ControlInform->RemoteLine().ClusterName.empty()) UpdateAllClusters();
        // The inlet's text is read while no block writes it.
        TModuleEditGuard g(this);
        TuModule::CallBack(Sender, Msg, WParam, LParam);
        return;
    }
    if (WParam == ControlInFormTerminal) {
        // Only the release of the mouse matters here. Value changes of the control end at this
        // line, because the outlet already carries them.
        if (LParam != ncMouseUp) return;
        if (Alive(MousePressed)) MousePressed->SetValue(0, true);
        if (Alive(MouseDBlClick)) MouseDBlClick->SetValue(0, true);
        // Exactly 1: an "auto reset" at any other value leaves the control as it is.
        if (Alive(AutoReset) && AutoReset->EVT->GetValue() == 1.0f) PostToSelf(idResetButton);
        return;
    }
    if (WParam == idKeyDown) {
        // Only up and down are steps; left and right go on to the base with the other keys.
        if (LParam == KeyArrowUp)
            ArrowUpKey();
        else if (LParam == KeyArrowDown)
            ArrowDownKey();
        else
            TuModule::CallBack(Sender, Msg, WParam, LParam);
        return;
    }
    // Other notification codes belong to the base, so the cases below see plain changes with
    // LParam 0 only.
    if (LParam != 0) {
        TuModule::CallBack(Sender, Msg, WParam, LParam);
        return;
    }
    switch (WParam) {
    case idRandomizeButton:
        Randomize();
        break;
    case idResetButton:
        doReset();
        break;
    case idUpdateAllClustersModules:
        UpdateAllClusters();
        break;
    default:
        TuModule::CallBack(Sender, Msg, WParam, LParam);
        break;
    }
}

void TuDisplayControl::Randomize() {
    if (!Alive(ControlInform)) return;
    ControlInform->Randomize();
    RepaintControl();
}

void TuDisplayControl::doReset() {
    if (!Alive(ControlInform)) return;
    // The reset value is copied into the control's event under the edit guard, so no block runs
    // halfway through the copy. A module without this inlet skips the copy, and the control's own
    // doReset alone decides the value.
    if (Alive(ResetValue)) {
        TModuleEditGuard g(this);
        ResetValue->EVT->copyto(*ControlInform->EVT);
    }
    ControlInform->doReset();
    RepaintControl();
}

// ---- Saving and presets ----

void TuDisplayControl::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    TuModuleWithCtrl::LoadData(AIniFile, nam);
    TuModuleOwner* p = Patch();
    // A file of version 102 passes this test and one of 103 does not. It comes after the base's
    // load, so a name found in the module section replaces the one the control has by then.
    if (Alive(ControlInform) && p && p->LoadedSaveVersion() < ClusterNameInControlVersion &&
        AIniFile.ValueExists(nam, "Tcluster name")) {
        ControlInform->EditRemoteLine().ClusterName = AIniFile.ReadString(nam, "Tcluster name", "");
        if (!ControlInform->RemoteLine().ClusterName.empty()) UpdateAllClusters();
    }
    // Done last, so the reset value just loaded wins over the saved value of the control.
    if (InitWithResetValue) doReset();
}

void TuDisplayControl::LoadDataAtTheEnd() {
    TuModuleWithCtrl::LoadDataAtTheEnd();
    // The caption read with the inlets goes on the control now, not when the
    // queue delivers it: the patch then checks the loaded wires, which older
    // files name by the control's caption.
    if (Alive(PanCtrlCaption)) CallBack(PanCtrlCaption, MsgControl, idCaptionInletChanged, 0);
}

void TuDisplayControl::SavePreset(TuMemIniFile& AIniFile, const std::string& context, int32_t AScope) {
    TuModuleWithCtrl::SavePreset(AIniFile, context, AScope);
    if (!Alive(ControlInform)) return;
    float v;
    {
        // The value is copied under the guard and written after it is released, so the patch's
        // blocks do not wait for work on the file.
        TModuleEditGuard g(this);
        v = ControlInform->EVT->GetValue();
    }
    AIniFile.WriteFloat(context + ControlInform->PresetUIDStr, "V", v);
    if (ControlInform->RecordCurve) ControlInform->RecordCurve->SavePreset(AIniFile, context, AScope);
}

// The control's value starts its fade first, then its recorded curve, if it has one, loads its own
// part from the same context.
void TuDisplayControl::LoadPreset(TuMemIniFile& AIniFile, const std::string& context, float AFadeTime,
                                  int32_t AScope, int32_t AShape) {
    TuModuleWithCtrl::LoadPreset(AIniFile, context, AFadeTime, AScope, AShape);
    if (!Alive(ControlInform)) return;
    TuFader* c = ControlInform;
    {
        TModuleEditGuard g(this);
        // A preset without an entry for this control yields the current value, so the control
        // keeps it.
        const float v = float(AIniFile.ReadFloat(context + c->PresetUIDStr, "V", c->EVT->GetValue()));
        // The preset holds a single number, so the event goes back to length 1, whether it held
        // several values or the -1 that SetNullFlow leaves. The fallback above is read before this
        // changes the event.
        c->EVT->setLen(1);
        c->SetValuePresetFade(v, AFadeTime, AShape, FadePresets);
    }
    c->NeedUpdate = LongBoolTrue;
    if (c->RecordCurve) c->RecordCurve->LoadPreset(AIniFile, context, AFadeTime, AScope, AShape);
}

// ---- Caption ----

void TuDisplayControl::SetControlsCaption(const std::string& capt) {
    TuModuleOwner* p = Patch();
    // An unchanged caption skips the repaints and the notice to the parent. The post at the end is
    // made either way.
    if (Alive(ControlInform) && ControlInform->GetCaption() != capt) {
        TuModuleWithCtrl::SetControlsCaption(capt);
        ControlInform->SetCaption(capt);
        ParentProcedureChanged();
        if (p) p->PatchControl()->uFullPaint();
        NeedFullRepaint = LongBoolTrue;
    }
    // While a patch loads, the post is held back, so a caption set by loading does not cause one.
    if (p && !p->loading()) p->PostMessageCreateTarvoObject();
}

void TuDisplayControl::ModuleControlCaptionChanged(TuControlBase* AControl, const std::string& ACaption) {
    TuModuleWithCtrl::ModuleControlCaptionChanged(AControl, ACaption);
    // The panel's control renamed in place: the caption inlet takes the
    // name, as if it had come in there, so that it is saved with the module
    // and shown on its box.
    if (AControl != ControlInform || !Alive(PanCtrlCaption) || PanCtrlCaption->EVT->GetText() == ACaption) return;
    // Reached only when the texts differ, so a name that came from the inlet in the first place
    // does not go round again.
    PanCtrlCaption->SetTextValue(ACaption);
}

// ---- Setters of the setting inlets ----

void TuDisplayControl::SetControlsPrecision(int32_t idx) {
    if (!Alive(ControlInform)) return;
    // Index 2 gives "%.2f" and index 0 gives "%.0f". Index 6, like any other outside 0 to 5, gives
    // "%g".
    ControlInform->FormatString = idx >= 0 && idx <= 5 ? "%." + std::to_string(idx) + "f" : "%g";
    // Only index 0 makes the control an integer one. This also changes the keyboard step with
    // shift in the fader modules.
    ControlInform->IsInteger = ToLongBool(idx == 0);
    ControlInform->NeedUpdate = LongBoolTrue;
    RepaintControl();
    ParentProcedureChanged();
}

void TuDisplayControl::SetControlsScale(int32_t scale) {
    if (!Alive(ControlInform)) return;
    // The number is the index in the "scale" list, so the list's items must stay in the order of
    // TLogScale's values.
    ControlInform->LogScale = TLogScale(scale);
    ControlInform->NeedUpdate = LongBoolTrue;
    RepaintControl();
}

void TuDisplayControl::SetControlsSymbol(const std::string& symb) {
    if (!Alive(ControlInform)) return;
    ControlInform->SetSymbol(symb);
    ParentProcedureChanged();
    RepaintControl();
}

void TuDisplayControl::SetControlsMin(float m) {
    if (!Alive(ControlInform)) return;
    {
        // The range and the clamped value change between two blocks.
        TModuleEditGuard g(this);
        ControlInform->SetMinValue(m);
    }
    // Told after the braces have released the guard, so the parent's work does not run under it.
    ParentProcedureChanged();
}

void TuDisplayControl::SetControlsMax(float m) {
    if (!Alive(ControlInform)) return;
    {
        TModuleEditGuard g(this);
        ControlInform->SetMaxValue(m);
    }
    ParentProcedureChanged();
}

void TuDisplayControl::SetNullFlow() {
    if (!Alive(ControlInform)) return;
    TModuleEditGuard g(this);
    // The event ends up with length -1, not 0 or a value of zero. The guard keeps the change
    // between two blocks.
    ControlInform->EVT->setLen(-1);
}

void TuDisplayControl::UpdateAllClustersModules() {
    TuComponent* main = ModuleServices().MainFormTarget ? ModuleServices().MainFormTarget() : nullptr;
    if (!main) return;
    // The message goes to the main form and runs the main form's CallBack; this module is only its
    // sender. Without a main form nothing is posted.
    if (TuMessagesHandler* h = MessagesHandler(qtMain))
        h->uPostMessage(this, main, SelfCallBack(main), MsgControl, idUpdateAllClustersModules, 0, 500);
}

} // namespace tarvo
