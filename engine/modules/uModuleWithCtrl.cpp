#include "engine/modules/uModuleWithCtrl.h"
#include "controls/base/uControlPlacement.h"

#include <cmath>

#include "controls/base/uControlServices.h"
#include "controls/standard/uButton.h"
#include "controls/standard/uFader.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "controls/visual/uVisualServices.h"
#include "core/files/uFiles.h"
#include "core/ini/uMemIniFile.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uEVT.h"
#include "core/model/uGlobals.h"
#include "core/services/uMessages.h"
#include "engine/modules/uControlLocation.h"
#include "engine/modules/uModuleServices.h"
#include "primitives/uFramePool.h"

namespace tarvo {

namespace {

TCallBackProc ModuleCallBack(TuModule* M) {
    return MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(M));
}

bool Alive(const TuComponent* C) {
    return C && !C->IsDestroyed();
}

} // namespace

TuModuleWithCtrl::TuModuleWithCtrl(TuComponent* AOwner, float L, float T, int32_t QIdx1, int32_t QIdx2,
                                   bool AIsAbstractModule)
    : TuModule(AOwner, L, T, QIdx1, QIdx2, AIsAbstractModule) {
    SavedInPreset = LongBoolTrue;
    HasSaveInPresetOptions = LongBoolTrue;
    CanFindInPatch = LongBoolTrue;
}

TuModuleWithCtrl::~TuModuleWithCtrl() {
    BeforeDestruction();
    try {
        if (isContainer || AdditionalContainerChoice() > 0) {
            ChangeOwnedControlsLocation();
            tarvo::RemoveAdditionalContainer(this);
        }
        // Nothing may point at this module once it is gone.
        ForgetModuleLocations(this);
        if (TuControlBase* p = LivePanel()) p->Free();
        panCtrl = nullptr;
        if (ModuleServices().ReorganizeTopHeader) ModuleServices().ReorganizeTopHeader();
    } catch (const std::exception&) {
        TraceError("ModuleWithCtrl.Destroy", true);
    }
}

TuControlBase* TuModuleWithCtrl::LivePanel() const {
    // Asked of the registry: the panel may have been freed by the owner it was moved to.
    TuControlBase* p = PanelControl();
    return IsLive(p) ? p : nullptr;
}

void TuModuleWithCtrl::ForgetControl(const TuFader* c) {
    TuModule::ForgetControl(c);
    auto forget = [c](auto*& field) {
        if (field && static_cast<const TuFader*>(field) == c) field = nullptr;
    };
    forget(ControlLocation);
    forget(BitMapPointerIn);
    forget(BitMapPointerOut);
    forget(GestureOut);
    forget(MouseXPos);
    forget(MouseYPos);
    forget(MousePressure);
    forget(MousePressed);
    forget(MouseDBlClick);
    forget(MouseWheel);
    forget(AllowDropSwitch);
    forget(DropFilename);
    forget(ClearDropFilename);
    forget(AdditionalContainer);
}

// ---- Construction ----

bool TuModuleWithCtrl::ProcessQuery(bool ALoadSnapShot) {
    if (!TuModule::ProcessQuery(ALoadSnapShot)) return false;
    SetCtrlLocation();
    if (ALoadSnapShot && LivePanel() && !TarvoSettings.DisableSnapshotLoading)
        LivePanel()->LoadSnapShotFile("DEFAULT", "tab_design", 1, true);
    return true;
}

void TuModuleWithCtrl::ShowPanCtrl() {
    if (TuControlBase* p = LivePanel()) {
        p->SetCanShow(false);
        p->SetCanShow(true);
    }
}

void TuModuleWithCtrl::SetControlsCaption(const std::string& capt) {
    if (TarvoSettings.TraceNames) {
        TuModuleOwner* patch = Patch();
        TraceToPanel(tarvo::Translate("trace_set_caption") + " : " + capt + " in " +
                         (patch ? patch->GetFileName() : ""),
                     true, tmTraceOnly);
    }
    if (TuControlBase* p = LivePanel()) p->SetCaption(capt);
}

// ---- Standard inlets and outlets ----

void TuModuleWithCtrl::CreateEndListControls(bool ACreateReset, bool ACreateDrop) {
    CreateMousePressed();
    CreateDlClickOut();
    CreateMouseXYOut();
    CreateWheelOut();
    CreateGestureOut();
    if (ACreateReset) CreateAutoReset();
    CreateBitMapFadersIn();
    CreateBitMapFadersOut();
    if (ACreateDrop) CreateDropFilenameOut();
    CreateAdditionalContainer();
}

namespace {
// Registered in the "tab_mouse" settings tab, hidden by default.
template <class C> C* MouseTab(C* c) {
    c->ModuleSettingsTabName = "tab_mouse";
    return c;
}
} // namespace

void TuModuleWithCtrl::CreateMousePressed() {
    MousePressed = MouseTab(TuSwitch::CreateRightLed(this, "mouse dwn", 2.0f, 0));
    MousePressed->SetEnabled(false);
    MousePressed->DontNeedSave = LongBoolTrue;
    registerControl(MousePressed, false, true, false);
    SetSeparator(MousePressed, true, "mouse & gesture");
}

void TuModuleWithCtrl::CreateDlClickOut() {
    MouseDBlClick = MouseTab(TuSwitch::CreateTriggerLed(this, "dbl click", 2.0f, 0));
    MouseDBlClick->SetEnabled(false);
    MouseDBlClick->DontNeedSave = LongBoolTrue;
    registerControl(MouseDBlClick, false, true, false);
}

void TuModuleWithCtrl::CreateMouseXYOut() {
    for (auto [field, capt] :
         {std::pair{&MouseXPos, "mouse x"}, {&MouseYPos, "mouse y"}, {&MousePressure, "touch pressure"}}) {
        TuFader* f = MouseTab(TuFader::CreateFloatSlider(this, capt, 2.0f, 0, "", "%.4f"));
        f->DontNeedSave = LongBoolTrue;
        registerControl(f, false, true, false);
        *field = f;
    }
}

void TuModuleWithCtrl::CreateWheelOut() {
    MouseWheel = MouseTab(TuFader::CreateFloatValue(this, "mouse wheel", 2.0f, 0, "", "%.4f"));
    MouseWheel->SetMinMax(-4, 4);
    MouseWheel->DontNeedSave = LongBoolTrue;
    registerControl(MouseWheel, false, true, false);
    MouseWheel->CallBackID = idMouseWheel;
}

void TuModuleWithCtrl::CreateGestureOut() {
    GestureOut = MouseTab(TuFader::CreateArrayValue(this, "gesture", 2.0f, 0, "", "%g"));
    GestureOut->SetMinMax(0, 127);
    GestureOut->EVT->MinMaxNoLimit = LongBoolTrue;
    GestureOut->DontNeedSave = LongBoolTrue;
    registerControl(GestureOut, false, true, false);
}

void TuModuleWithCtrl::CreateBitMapFadersIn() {
    BitMapPointerIn = MouseTab(TuFader::CreateBitMapFader(this, "bitmap in", 2.0f, 0));
    registerControl(BitMapPointerIn, true, false, false);
    SetSeparator(BitMapPointerIn, true, "bitmap");
    BitMapPointerIn->CallBackID = idBitmapInChanged;
}

void TuModuleWithCtrl::CreateBitMapFadersOut() {
    BitMapPointerOut = MouseTab(TuFader::CreateBitMapFader(this, "bitmap out", 2.0f, 0));
    registerControl(BitMapPointerOut, false, true, false);
    BitMapPointerOut->CallBackProc = {};
}

void TuModuleWithCtrl::CreateClear() {
    ClearBtn = TuButton::CreateButton(this, "clear", 2.0f, 0, false);
    registerControl(ClearBtn, true, false, false);
    ClearBtn->CallBackID = idClearButton;
    ClearBtn->AsyncCallBackProc = ModuleCallBack(this);
}

void TuModuleWithCtrl::CreateDropFilenameOut() {
    AllowDropSwitch = MouseTab(TuSwitch::CreateRightLed(this, "allow drop", 2.0f, 0));
    registerControl(AllowDropSwitch, true, false, false);
    SetSeparator(AllowDropSwitch, true, "drag&drop");
    AllowDropSwitch->CallBackID = idAllowDropChanged;

    DropFilename = MouseTab(TuFader::CreateTextField(this, "drop file name", "", 2.0f, 0));
    DropFilename->SetEditEnabled(false);
    DropFilename->DontNeedSave = LongBoolTrue;
    registerControl(DropFilename, false, true, false);
    DropFilename->CallBackProc = {};

    ClearDropFilename = MouseTab(TuButton::CreateButton(this, "clear drop file name", 2.0f, 0, false));
    registerControl(ClearDropFilename, true, false, false);
    ClearDropFilename->CallBackID = idClearDropFileName;
    ClearDropFilename->AsyncCallBackProc = ModuleCallBack(this);
}

// ---- Callbacks ----

void TuModuleWithCtrl::BasicModuleCallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam,
                                           intptr_t LParam) {
    TuControlBase* p = LivePanel();
    switch (WParam) {
    case idResetMouseWheel:
        ResetWheel();
        break;
    case idOnOffChanged:
        if (p && Alive(OnOff)) p->SetEnabled(OnOff->IsOn());
        break;
    case idBitmapInChanged: {
        const void* obj = nullptr;
        if (Alive(BitMapPointerIn) && BitMapPointerIn->EVT->Flen >= 2) {
            const uint64_t bits = uint64_t(BitMapPointerIn->EVT->RawCell(0)) |
                                  (uint64_t(BitMapPointerIn->EVT->RawCell(1)) << 32);
            obj = reinterpret_cast<const void*>(uintptr_t(bits));
        }
        SetBackGroundCanvasControlByPointer(obj);
        break;
    }
    case idCaptionInletChanged:
        if (LParam == 0 && Alive(PanCtrlCaption)) {
            SetControlsCaption(PanCtrlCaption->EVT->GetText());
            RefreshContainerNames(false);
        }
        break;
    case idAdditionalContainerChanged:
        if (LParam == 0) {
            AdditionalContainerChanged();
            RefreshContainerNames(true);
        }
        break;
    case idCtrlLocationChanged:
        if (LParam == 0) SetCtrlLocation();
        break;
    case idAllowDropChanged:
        if (LParam == 0 && Alive(AllowDropSwitch) && p) p->CanDrop = ToLongBool(AllowDropSwitch->IsOn());
        break;
    case idResetDblClick:
        if (Alive(MouseDBlClick)) MouseDBlClick->SetValue(0, true);
        break;
    case idClearDropFileName:
        if (Alive(DropFilename)) {
            DropFilename->EVT->setLen(0);
            DropFilename->uFullPaint();
        }
        break;
    case idBypassChanged:
        if (p && Alive(Bypass)) p->SetEnabled(Bypass->IsOff());
        break;
    default:
        break;
    }
    TuModule::BasicModuleCallBack(Sender, Msg, WParam, LParam);
}

void TuModuleWithCtrl::SetBackGroundCanvasControlByPointer(const void* AObject) {
    TuControlBase* p = LivePanel();
    if (!p) return;
    try {
        // Only an object found again as a pool frame or a live component; any
        // other number in the event is not an address to keep.
        const void* keep = nullptr;
        if (AObject) {
            TuFramePoolNew* pool = MainFramePool();
            if ((pool && pool->Contains(static_cast<const TuFrame*>(AObject))) ||
                IsLive(static_cast<const TuComponent*>(AObject)))
                keep = AObject;
        }
        p->InputCanvasControl = keep;
        p->uFullPaint();
    } catch (const std::exception& E) {
        TraceExceptionObjProcIdent(this, "SetBackGroundCanvasControlByPointer", GetCaption(), E);
    }
}

// ---- Mouse, wheel, gesture, bitmap ----

void TuModuleWithCtrl::RetreiveMouseInfo(TuControlBase* sender, TPanelMouseState mouseState, float X,
                                         float Y) {
    if (!Alive(MousePressed) || !sender) return;
    const TPointF pc = sender->PointPixToPC({X, Y});
    if (mouseState == msDblClick) {
        if (Alive(MouseDBlClick)) {
            MouseDBlClick->SetValueNoCallBack(1);
            MouseDBlClick->Flash();
        }
        return;
    }
    for (auto [f, v] : {std::pair{MouseXPos, pc.X}, {MouseYPos, pc.Y}, {MousePressure, 0.0f}})
        if (Alive(f)) {
            f->SetValueNoCallBack(v);
            f->uFullPaint();
        }
    if (mouseState == msUp) {
        MousePressed->SetValueNoCallBack(0);
        if (Alive(MouseDBlClick))
            if (TuMessagesHandler* h = MessagesHandler(qtMain))
                h->uPostMessage(this, this, ModuleCallBack(this), MsgControl, idResetDblClick, 0, 0);
    } else if (mouseState == msDown) {
        MousePressed->SetValueNoCallBack(1);
        MousePressed->uFullPaint();
    }
}

void TuModuleWithCtrl::RetreiveWheelInfo(TuControlBase* sender, TPanelWheelState wheelState,
                                         int32_t WheelDelta) {
    if (!Alive(MouseWheel) || !sender || wheelState != wWheel) return;
    try {
        MouseWheel->SetValue(float(std::nearbyint(double(WheelDelta) / 120.0)), true);
        if (TuMessagesHandler* h = MessagesHandler(qtRealTime))
            h->uPostMessage(this, this, ModuleCallBack(this), MsgControl, idResetMouseWheel, 0,
                            int32_t(TarvoSettings.RefreshSpeedMsInt));
        MouseWheel->Hilite(true);
    } catch (const std::exception& E) {
        TraceExceptionObjProcIdent(this, "RetreiveWheelInfo", GetCaption(), E);
    }
}

void TuModuleWithCtrl::ResetWheel() {
    if (Alive(MouseWheel)) MouseWheel->SetValue(0, true);
}

void TuModuleWithCtrl::doFillGestureInfo(int32_t ID, float D1, float D2, float D3, float D4, float D5) {
    if (IsDestroyed() || !Alive(GestureOut)) return;
    TEVT& e = *GestureOut->EVT;
    e.setLen(6);
    const float v[6] = {float(ID), D1, D2, D3, D4, D5};
    for (int32_t i = 0; i < 6; ++i)
        e.Pvalue[i] = v[i];
    GestureOut->NeedUpdate = LongBoolTrue;
    GestureOut->uFullPaint();
}

void TuModuleWithCtrl::CanvasChanged() {
    TuControlBase* p = LivePanel();
    if (Alive(BitMapPointerOut) && p && p->ControlVisual()) BitMapPointerOut->EVT->SetBitmapPointer(p);
}

// ---- Persistence and presets ----

void TuModuleWithCtrl::SaveData(TuMemIniFile& AIniFile, const std::string& nam) {
    TuControlBase* p = LivePanel();
    // The module's lines carry its panel's placement: stored before they are written.
    if (p) MemorizePlacement(*p);
    TuModule::SaveData(AIniFile, nam);
    if (p && !SavesItsPanelItself() && !p->DontNeedSave) p->SaveData(AIniFile, nam + "CTRL");
}

void TuModuleWithCtrl::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    TuModule::LoadData(AIniFile, nam);
    TuControlBase* p = LivePanel();
    if (!p) return;
    if (!SavesItsPanelItself() && !p->DontNeedSave) p->LoadData(AIniFile, nam + "CTRL");
    // The module carries the user address, whatever saved it.
    if (!p->UserAddress.empty()) {
        UserAddress = p->UserAddress;
        p->UserAddress.clear();
    }
}

void TuModuleWithCtrl::SavePreset(TuMemIniFile& AIniFile, const std::string& context, int32_t /*AScope*/) {
    TuControlBase* p = LivePanel();
    if (!p || !p->FloatingPanelX || !p->FloatingPanelY) return;
    const std::string sec = context + p->UIDStr();
    AIniFile.WriteFloat(sec, "W", p->GetWidthpc());
    AIniFile.WriteFloat(sec, "H", p->GetHeightpc());
    AIniFile.WriteFloat(sec, "X", p->GetLeftpc());
    AIniFile.WriteFloat(sec, "Y", p->GetToppc());
}

void TuModuleWithCtrl::LoadPreset(TuMemIniFile& AIniFile, const std::string& context, float /*AFadeTime*/,
                                  int32_t /*AScope*/, int32_t /*AShape*/) {
    TuControlBase* p = LivePanel();
    if (!p || !p->FloatingPanelX || !p->FloatingPanelY) return;
    const std::string sec = context + p->UIDStr();
    p->SetWidthpc(float(AIniFile.ReadFloat(sec, "W", p->GetWidthpc())));
    p->SetHeightpc(float(AIniFile.ReadFloat(sec, "H", p->GetHeightpc())));
    p->SetLeftpc(float(AIniFile.ReadFloat(sec, "X", p->GetLeftpc())));
    p->SetToppc(float(AIniFile.ReadFloat(sec, "Y", p->GetToppc())));
}

// ---- Settings ----

void TuModuleWithCtrl::CreateSettings() {
    TuModule::CreateSettings();
    TuControlBase* p = LivePanel();
    if (!p) return;
    p->CreateSettingsIfNeeded();
    p->MergeSettings(this, true, false, false);
    AssignSettings(p);
}

void TuModuleWithCtrl::CreateBasicModuleSettings() {
    AddSettingsTab("tab_properties");
    TuModule::CreateBasicModuleSettings();
}

void TuModuleWithCtrl::EditSettingsCallBackProc() {
    if (TuControlBase* p = LivePanel()) p->EditSettingsCallBackProc();
    EditSettingsCallBackProcModule();
}

// ---- Export and paste ----

void TuModuleWithCtrl::ExportMedia(const std::string& Dir) {
    TuControlBase* p = LivePanel();
    if (!p) return;
    std::string* names[] = {&p->FUserBackGroundBitmapName1, &p->FUserBackGroundBitmapName2,
                            &p->FUserBackGroundBitmapName3, &p->FUserBackGroundBitmapName4};
    for (size_t i = 0; i < 4; ++i) {
        const std::string src = *names[i];
        if (src.empty() || !uFileExists(src, true)) continue;
        const std::string target = Dir + "/Medias/Images/" + uFileExtractName(src);
        // The name follows the copy only when the copy is there.
        if (!uFileCopy(src, target, true)) {
            TraceWarningModule("export of " + src + " failed", "");
            continue;
        }
        if (i == 0)
            p->SetUserBackGroundBitmapName1(target);
        else
            *names[i] = target;
    }
}

void TuModuleWithCtrl::AfterPaste() {
    TuModule::AfterPaste();
    if (TuControlBase* p = LivePanel()) {
        p->recreateAllID();
        for (int32_t i = 0; i < p->ComponentCount(); ++i)
            p->Components(i)->recreateAllID();
    }
}

} // namespace tarvo
