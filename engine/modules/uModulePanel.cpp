#include "engine/modules/uModulePanel.h"

#include "controls/standard/uSwitch.h"
#include "core/base/uPolicies.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/services/uIDList.h"
#include "engine/modules/uModule.h"
#include "engine/modules/uModuleWithCtrl.h"

namespace tarvo {

TuModulePanel::TuModulePanel(TuComponent* AOwner, float L, float T, float W, float H)
    : TuPanel(AOwner, L, T, W, H) {
    if (auto* m = dynamic_cast<TuModule*>(AOwner)) FModuleParent = m;
    CanRemote = 0;
    CanRecord = LongBoolTrue;
    ReportCanvasChanged = LongBoolTrue;
    SetCtrlPanOptions();
    CanChangeToolBarSettings = LongBoolTrue;
    FShowBorder = 0;
    SetBorderWidth(0);
    SetShowBorder(false);
    ReportEnabledOpacity = 0;
    SetToolBarSet(TToolBarSet{});
    CanAnimate = 0;
    SetClipChildren(true);
    SetRoundSize(0);
}

void SetCtrlPanOptions(TuControlBase& C) {
    for (TLongBool* f : {&C.CanChangeGlobalColor,
                         &C.HasHintStringOptions,
                         &C.CanResize,
                         &C.ResizeGripEnabled,
                         &C.CanEditDesign,
                         &C.HasFloatingSettings,
                         &C.HasResizeSettings,
                         &C.CanEditSettings,
                         &C.CanRotate,
                         &C.HasEditEnabledSettings,
                         &C.DisableSettingIsVisible,
                         &C.CanBeAlsoVisibleInIB,
                         &C.hasMouseOverSetting,
                         &C.hasSelectedSetting,
                         &C.HasVisibleSettings,
                         &C.CanEditCaption,
                         &C.CanEditCommands,
                         &C.ReportMouseMove,
                         &C.CanBeSelected,
                         &C.ReportMouseUp,
                         &C.CanSaveSettingSnapshots,
                         &C.CanBlur})
        *f = LongBoolTrue;
    C.IgnoredInTarvoObjectsList = true;
    // The module, not its panel, carries the user address.
    C.HasUserAddress = 0;
}

void TuModulePanel::SetCtrlPanOptions() {
    tarvo::SetCtrlPanOptions(*this);
}

TuModule* TuModulePanel::Module() const {
    TuControlBase* m = GetModuleParent();
    return IsLive(m) ? dynamic_cast<TuModule*>(m) : nullptr;
}

void TuModulePanel::SetVisible(bool v) {
    TuPanel::SetVisible(v);
    if (auto* m = dynamic_cast<TuModuleWithCtrl*>(Module())) {
        for (TuFader* f : {static_cast<TuFader*>(m->MousePressed), static_cast<TuFader*>(m->MouseDBlClick)})
            if (f && !f->IsDestroyed() && f->EVT->Flen > 0) f->EVT->Pvalue[0] = 0;
    }
}

void TuModulePanel::SetEnabled(bool V) {
    TuPanel::SetEnabled(V);
    TuModule* m = Module();
    if (!m) return;
    auto write = [](TuFader* f, float v) {
        if (!f || f->IsDestroyed()) return;
        if (f->EVT->Flen < 1) f->EVT->setLen(1);
        f->EVT->Pvalue[0] = v;
    };
    write(m->OnOff, V ? 1.0f : 0.0f);
    write(m->Bypass, V ? 0.0f : 1.0f);
}

void TuModulePanel::doCallBackParent(intptr_t AWParam, intptr_t ALParam, TMessagesQueueType AQueue) {
    TuModule* m = Module();
    if (!m) return;
    if (TuMessagesHandler* h = MessagesHandler(AQueue))
        h->uPostMessage(m, m, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(m)), MsgControl,
                        AWParam, ALParam, 0);
}

void TuModulePanel::doCallBack2(intptr_t AWParam, intptr_t ALParam) {
    if (!CallBackProc) return;
    if (TuMessagesHandler* h = MessagesHandler(qtMain))
        h->uPostMessage(this, this, CallBackProc, MsgControl, AWParam, ALParam, 0);
}

void TuModulePanel::ReduildAllID() {
    TuIDList* ids = GetGlobalIDList();
    if (!ids || !ids->IDExists(this, UID())) return;
    recreateAllID();
    for (int32_t i = 0; i < ComponentCount(); ++i)
        Components(i)->recreateAllID();
    if (ExpertPolicy.GodMode)
        TraceToPanel(tarvo::Translate("warning_id_recreated") + ":" + GetCaption(), true, tmTraceOnly);
}

} // namespace tarvo
