// TuControlBase: handing the control to the settings inspector, values
// written into lines from messages, help, the mouse-over hint, showing the
// control's patch, and the command identifiers of settings, remote and
// automation.
#include "controls/base/uControlBase.h"
#include "controls/base/uDMXLearn.h"
#include "core/base/uStringsUtils.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uEVT.h"
#include "core/model/uGlobals.h"
#include "core/model/uLockers.h"
#include "core/services/uMessages.h"

namespace tarvo {

// Opens the settings inspector on a control, applies values that arrive by message, and turns
// command identifiers into calls. TryEditSettings decides whether to open and for which control,
// EditSettings applies the kiosk rule, and doEditSettings prepares the lines and calls the panel.
// Panel, colour chooser, help and learn functions are reached through optional hooks in
// ControlServices, which are tested before use. A changed value ends in EditSettingsCallBackProc,
// which refreshes stacking, sizes and painting. CallBackSettingsCommand returns true for
// identifiers it handled; on false, CallBack goes on to its own switch.
void TuControlBase::EditSettings(const std::string& ActiveTab, bool AforceReedit, bool IgnorePin,
                                 bool AIgnoreKioskMode) {
    // In kiosk mode a call without a tab is refused unless the caller overrides it. The
    // idEditSettings command passes "" and false, so it opens nothing there, while a call naming
    // "tab_remote" goes through.
    if (!KioskPolicy.State.IsOn() || !ActiveTab.empty() || AIgnoreKioskMode)
        doEditSettings(ActiveTab, AforceReedit, IgnorePin);
}

void TuControlBase::doEditSettings(const std::string& ActiveTab, bool AforceReedit, bool IgnorePin) {
    TControlServices& svc = ControlServices();
    // An edit in progress in the list box editor is not interrupted by switching the panel to
    // another control.
    if (svc.ListBoxEditorEditing && svc.ListBoxEditorEditing()) return;
    // TargetEditSettings lets another control be edited in place of this one; if it is no longer
    // live, this control is used.
    TuControlBase* edited = TargetEditSettings && IsLive(TargetEditSettings) ? TargetEditSettings : this;
    edited->CreateSettingsIfNeeded();
    // Merging needs the lines to exist, so it follows their creation, and both precede showing the
    // panel.
    edited->doMergeSourceSettings();
    if (svc.SettingsPanelAllowShow) svc.SettingsPanelAllowShow();
    if (svc.SettingsPanelBringToFront) svc.SettingsPanelBringToFront();
    if (svc.ExecuteSettingsPanel) svc.ExecuteSettingsPanel(edited, ActiveTab, AforceReedit, IgnorePin);
}

void TuControlBase::TryEditSettings(const std::string& ActiveTab, bool ForceShow, bool AforceReedit,
                                    bool IgnorePin, bool ARecreateSettings, bool AIgnoreKioskMode) {
    TControlServices& svc = ControlServices();
    std::string tab = ActiveTab;
    const bool god = ExpertPolicy.GodMode.IsOn();
    // Kiosk mode leaves at most the remote tab. A request for "tab_design" becomes "tab_remote"
    // when the control has that tab; if learning is hidden or disabled, nothing opens.
    if (KioskPolicy.State.IsOn() && !AIgnoreKioskMode) {
        if (KioskPolicy.HideMIDIlearn.IsOn() || KioskPolicy.ModeNoLearn.IsOn()) return;
        if (GetSettingsTabNum("tab_remote") >= 0) tab = "tab_remote";
    }
    if (ARecreateSettings) {
        // The flags must be set before the lines are created and before the tests below, which use
        // CanEditSettings to decide whether the control can be inspected.
        if (!FSnapshotName.empty() && god) CanEditDesign = CanEditSettings = LongBoolTrue;
        CreateSettings();
    }
    if (ForceShow && svc.SettingsPanelAllowShow) svc.SettingsPanelAllowShow();
    // Read after SettingsPanelAllowShow, so that a panel shown by that call counts as visible.
    const bool inspectorVisible = svc.SettingsPanelVisible && svc.SettingsPanelVisible();
    TuControlBase* m = IsDestroyed() ? nullptr : GetModuleParent();
    if (IsLive(m) && (m->CanEditSettings || m->CanRemote)) {
        // A control of an editable module is edited through the module, which merges its lines.
        if (inspectorVisible) m->EditSettings(tab, AforceReedit, IgnorePin, false);
    } else if (CanEditSettings || CanRemote || (god && TarvoSettings.ShiftPressed)) {
        const bool inside = svc.IsInsideSettingsPanel && svc.IsInsideSettingsPanel(this);
        // Controls that are themselves part of the settings panel are left out, so using the
        // inspector does not make it inspect its own controls.
        if (inspectorVisible && !inside) EditSettings(tab, AforceReedit, IgnorePin, AIgnoreKioskMode);
    }
    // Independent of the inspector above: an open colour chooser follows the control even when no
    // settings were shown, except for controls it takes itself, those of the left menu, and
    // patches.
    if (svc.ColorChooserExists && svc.ColorChooserExists() &&
        !(svc.ColorChooserTakesControl && svc.ColorChooserTakesControl(this))) {
        TuControlBase* p = Parent();
        const bool leftMenu = p && svc.IsLeftMenuPanel && svc.IsLeftMenuPanel(p);
        const bool patch = svc.IsPatch && svc.IsPatch(this);
        if (!leftMenu && !patch && (CanEditDesign || ForceQuickColorSet) && svc.SetColorChooserTarget)
            svc.SetColorChooserTarget(this);
    }
}

// Works as a toggle: hides the panel when it already shows this control, otherwise opens it.
void TuControlBase::EditHideSettings(const std::string& ActiveTab, bool Aforce) {
    TControlServices& svc = ControlServices();
    if (svc.SettingsPanelVisible && svc.SettingsPanelVisible() && svc.SettingsPanelShows &&
        svc.SettingsPanelShows(this)) {
        if (svc.HideSettingsPanel) svc.HideSettingsPanel();
    } else {
        EditSettings(ActiveTab, Aforce, false, false);
    }
}

void TuControlBase::TryRefreshEditSettings() {
    TControlServices& svc = ControlServices();
    if (!svc.SettingsPanelShows || !svc.SettingsPanelShows(this)) return;
    if (svc.SettingsPanelForget) svc.SettingsPanelForget();
    // The lines are recreated from the main queue, after the caller has finished. The identifier
    // comes back through CallBack to CallBackSettingsCommand.
    if (TuMessagesHandler* h = MessagesHandler(qtMain))
        h->uPostMessage(this, this, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this)),
                        MsgControl, idEditSettingsRecreate, 0, 0);
}

// To be run after settings have changed, whether loaded from a file or set by message.
void TuControlBase::EditSettingsCallBackProc() {
    if (TuControlVisualIntf* v = ControlVisual(); v && v->IsAlive()) {
        if (IsOnTop == 1) BringToFront();
        if (IsOnTop == 2) BringToBack();
    }
    // The control that supplied the settings must refresh too; the test against this prevents
    // endless recursion.
    if (SourceSettings && SourceSettings != this && IsLive(SourceSettings))
        SourceSettings->EditSettingsCallBackProc();
    // Sizes are marked stale before the paint is requested, so the repaint can take them into
    // account.
    NeedCalcSizes = true;
    uFullPaint();
}

// WParam is the index of the settings line and LParam the address of a TEVT. ALock chooses whether
// the value is written under the main audio lock; the callbacks that follow run outside it in both
// cases.
void TuControlBase::doCallBackSetSettingValue(intptr_t WParam, intptr_t LParam, bool ALock,
                                              const TuComponent* AOrigin) {
    if (LParam == 0 || WParam < 0 || WParam >= nbOfSettings) return;
    // The event address is trusted only from a live component of this process
    // that owns the event; anything else is dropped before the write.
    if (!AOrigin || !IsLive(AOrigin)) return;
    TEVT* evt = reinterpret_cast<TEVT*>(LParam);
    if (evt->FOwner != static_cast<const void*>(AOrigin)) return;
    const int32_t i = static_cast<int32_t>(WParam);
    if (ALock)
        CallLocked(Lockers.MainAudioLock, this, [&] { SetSettingValue(i, evt); });
    else
        SetSettingValue(i, evt);
    EditSettingsCallBackProc();
    if (i >= nbOfSettings) return; // the callback above may have rebuilt the lines
    const TSettingsType& s = Settings[size_t(i)];
    // Takes the first callback set, in the order async, direct, plain, and calls it right here
    // rather than queuing it. It is a copy, so it stays valid if the call rebuilds Settings.
    const TCallBackProc cb = s.AsyncCallBackProc
                                 ? s.AsyncCallBackProc
                                 : (s.DirectCallBackProc ? s.DirectCallBackProc : s.CallbackProc);
    if (cb) cb(this, MsgControl, s.CallbackID, 0);
}

void TuControlBase::CallBackSetSettingValueLocked(TuComponent* Sender, intptr_t, intptr_t WParam,
                                                  intptr_t LParam) {
    doCallBackSetSettingValue(WParam, LParam, true, Sender);
}

void TuControlBase::CallBackSetSettingValueNotLocked(TuComponent* Sender, intptr_t, intptr_t WParam,
                                                     intptr_t LParam) {
    doCallBackSetSettingValue(WParam, LParam, false, Sender);
}

// ---- help, hints, patch ----

std::string TuControlBase::GetHelpKey() const {
    // The nearest key wins: a control without its own uses its parent's, then the grandparent's,
    // and the result is empty if none has one.
    for (const TuControlBase* c = this; c; c = c->LiveParent())
        if (!c->FHelpKey.empty()) return c->FHelpKey;
    return {};
}

void TuControlBase::doHelp(bool ATestMode) {
    TuControlBase* m = IsDestroyed() ? nullptr : GetModuleParent();
    // Help is shown for the whole module when there is one, and for the control itself otherwise.
    TuControlBase* target = IsLive(m) ? m : this;
    if (TControlServices& svc = ControlServices(); svc.ShowControlHelp)
        svc.ShowControlHelp(target, ATestMode);
}

void TuControlBase::ShowInfo() {
    doHelp(false);
}

void TuControlBase::ShowHint() {
    TuControlVisualIntf* v = ControlVisual();
    if (!GetVisible() || !v || !v->IsAlive()) return;
    TControlServices& svc = ControlServices();
    std::string text;
    // A text set on the control takes precedence; the remote assignments are shown only when there
    // is none.
    if (!MouseOverHint.empty()) {
        text = MouseOverHint;
        if (text.find('#') != std::string::npos) text = TranslateText(text);
        // Done after translation, so "/n" in a translated text becomes a line break as well.
        text = ReplaceTextIfFound(text, "/n", "\n");
    } else if (svc.RemoteAssignmentsHint) {
        text = svc.RemoteAssignmentsHint(this);
    }
    if (svc.ShowDragHint) svc.ShowDragHint(this, text);
}

void TuControlBase::ShowPatch() {
    // This flag also governs the settings and commands below, not just the patch.
    if (!ShowPatchOnDblClick) return;
    TControlServices& svc = ControlServices();
    if (PatchParent && svc.ShowPatch) svc.ShowPatch(PatchParent);
    if (!(svc.IsInsideSettingsPanel && svc.IsInsideSettingsPanel(this)))
        TryEditSettings("", true, true, false, false, false);
    TryEditCommands();
}

void TuControlBase::FindInPatch() {
    TuControlBase* m = IsDestroyed() ? nullptr : GetModuleParent();
    TControlServices& svc = ControlServices();
    if (IsLive(m) && m->PatchParent && svc.FindInPatch) svc.FindInPatch(m->PatchParent, m);
}

void TuControlBase::TraceWarningIBConflict() {
    TraceWarning(tarvo::Translate("warning_also-visible-in-IB") + "\\n name = " + GetCaption());
}

// ---- command identifiers ----

bool TuControlBase::CallBackSettingsCommand(intptr_t WParam) {
    TControlServices& svc = ControlServices();
    auto arm = [&](TRemoteTypes kind) {
        if (svc.RemoteArmLearn) svc.RemoteArmLearn(this, kind);
        MarkWorkspaceChanged();
    };
    // Forces the panel to show and re-edit but respects its pin. Kiosk mode still applies, so the
    // tab named here may be replaced by the remote one.
    auto tryEditTab = [&](const char* tab) { TryEditSettings(tab, true, true, false, false, false); };
    switch (WParam) {
    case idShowPatch:
        ShowPatch();
        return true;
    case idFindInPatch:
        FindInPatch();
        return true;
    case idArmMIDILearn:
        arm(trtMidi);
        return true;
    case idArmKeyLearn:
        arm(trtKey);
        return true;
    case idArmOscLearn:
        arm(trtOsc);
        return true;
    case idArmDMXLearn:
        arm(trtDMX);
        return true;
    case idClearAllLearn:
        ClearAllLearn();
        return true;
    case idClearBindBusLearn:
        ClearBindBusLearn();
        return true;
    case idClearBindControlLearn:
        ClearBindControlLearn();
        return true;
    // Sent by the "cmd_clear_binds" menu entry; clears both bindings, whereas the two cases above
    // clear one each.
    case idClearBindLearns:
        ClearBindBusLearn();
        ClearBindControlLearn();
        return true;
    case idRefreshSnapshotFile:
        RefreshSnapshotFile();
        return true;
    case idAfterRemoteLoad:
        AfterRemoteLoad();
        return true;
    case idEditSettings:
        EditSettings("", true, false, false);
        return true;
    case idEditSettingsRemote:
        tryEditTab("tab_remote");
        return true;
    case idEditSettingsProperties:
        tryEditTab("tab_properties");
        return true;
    case idEditSettingsCurves:
        tryEditTab("tab_curves");
        return true;
    case idEditSettingsSize:
        tryEditTab("tab_size");
        return true;
    case idEditSettingsDesign:
        tryEditTab("tab_design");
        return true;
    // Posted by TryRefreshEditSettings. It is the one case here that asks for the lines to be
    // rebuilt, and it also ignores the pin.
    case idEditSettingsRecreate:
        TryEditSettings("", true, true, true, true, false);
        return true;
    case idRebuildObjects:
        if (svc.RebuildObjectAddresses) svc.RebuildObjectAddresses(GetParentWorkspace());
        return true;
    default:
        return false;
    }
}

} // namespace tarvo
