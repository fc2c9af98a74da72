/*
 * Runs a floating settings window for one control, plus the small adapter through which the main
 * form's panel list drives it. The constructor shows the window, loads the control and only then
 * lists the adapter. doOnClose undoes this once and posts a message, which comes back to CallBack
 * and frees the object. ControlToEdit is held both in the window and in the adapter, so code that
 * changes one has to update the other.
 */
#include "app/mainform/uSettingsStandAlone.h"

#include <utility>

#include "app/mainform/fMain.h"
#include "controls/base/uControlMessages.h"
#include "controls/panels/uFloatingForm.h"
#include "controls/standard/uButton.h"
#include "controls/standard/uSwitch.h"
#include "core/base/uPolicies.h"
#include "core/model/uLockers.h"
#include "core/services/uMessages.h"
#include "engine/modules/uModule.h"

namespace tarvo {

namespace {

// The window as the main form's list sees it.
class TuStandAloneIntf : public TuSettingsPanelIntf {
  public:
    explicit TuStandAloneIntf(TuSettings_Panel_Stand_Alone& APanel) : Panel(APanel) {}
    bool GetVisible() const override { return Panel.GetVisible(); }
    void SetVisible(bool V) override { Panel.SetVisible(V); }
    void Execute(TuControlBase* ACtrl, const std::string& AActiveTab, bool AForceReedit, bool AIgnorePin,
                 bool AReset) override {
        Panel.Execute(ACtrl, AActiveTab, AForceReedit, AIgnorePin, AReset);
        // Copied from the panel after the call rather than taken from ACtrl, so the list sees what
        // the panel really ended up editing.
        ControlToEdit = Panel.ControlToEdit;
    }
    void ResetSettings() override {
        Panel.ResetSettings(true);
        Panel.ControlToEdit = ControlToEdit = nullptr;
    }
    void GetAllValues() override { Panel.GetAllValues(false); }
    void Close() override { Panel.doOnClose(); }
    TuSettings_Panel_Stand_Alone& Panel;
};

} // namespace

float StandAloneOffset(size_t ASettingsPanelsCount) {
    // With 0 panels listed the step is 10, with 9 it is 100, and with 10 it wraps back to 10, so
    // the windows do not wander off the screen.
    return float(ASettingsPanelsCount % 10) * 10 + 10;
}

TuSettings_Panel_Stand_Alone::TuSettings_Panel_Stand_Alone(TMainForm& AMainForm, TuControlBase* ACtrl,
                                                           const std::string& AActiveTab, float L, float T)
    : TuSettings_Panel(
          AMainForm.backPanel, 0, 0,
          ExpertPolicy.SettingsPanelWidth.load() > 0 ? ExpertPolicy.SettingsPanelWidth.load() : 220, 700),
      FMainForm(AMainForm), FListed(std::make_unique<TuStandAloneIntf>(*this)) {
    SetAlign(TAlignLayout::Client);
    SetCanShow(true);
    WindowBorderStyle = TFmxFormBorderStyle::SizeToolWin;
    SetFloatingWindow(true);
    OnFormClose = [this](TuComponent*) { doOnClose(); };
    // Not inside an engine block while the window appears.
    if (TuLocker* l = Lockers.MainAudioLock) {
        // Acquire waits until the current holder leaves. The lock is given back at once, so it is
        // not held while the window is being shown.
        l->Acquire();
        l->Release();
    }
    SetVisible(true);
    // One window per control: it can be neither pinned nor detached again.
    if (PinSwitch) std::exchange(PinSwitch, nullptr)->Free();
    if (PinButton) std::exchange(PinButton, nullptr)->Free();
    if (TuFloatingFormIntf* f = LiveFloatingForm())
        f->SetFormPosition(L + float(AMainForm.Form().Left()), T + float(AMainForm.Form().Top()));
    Execute(ACtrl, AActiveTab, true, true, false);
    // The Execute call above went straight to the panel and not through the adapter, so the
    // adapter's copy is set by hand before the main form can see it.
    FListed->ControlToEdit = ControlToEdit;
    AMainForm.AddSettingsPanel(FListed.get());
    if (dynamic_cast<TuModule*>(ACtrl) && FindInPatchBtn) {
        FindInPatchBtn->SetCanShow(true);
        FindInPatchBtn->SetVisible(true);
    }
}

TuSettings_Panel_Stand_Alone::~TuSettings_Panel_Stand_Alone() {
    // Freed with the main window's back panel, after the form's own fields.
    if (TheMainForm() == &FMainForm) FMainForm.RemoveSettingsPanel(FListed.get());
}

void TuSettings_Panel_Stand_Alone::doOnClose() {
    // The form's close event and the list's Close both lead here. The flag turns a second call
    // into a no-op, so the free message is posted at most once.
    if (FClosed) return;
    FClosed = true;
    ResetSettings(true);
    ControlToEdit = FListed->ControlToEdit = nullptr;
    FMainForm.RemoveSettingsPanel(FListed.get());
    SetVisible(false);
    if (TuMessagesHandler* h = MessagesHandler(qtMain))
        h->uPostMessage(this, this, MakeCallBack<&TuSettings_Panel_Stand_Alone::CallBack>(this), MsgControl,
                        idStandAloneFree, 0, 0);
}

void TuSettings_Panel_Stand_Alone::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam,
                                            intptr_t LParam) {
    // Nothing of the object may be touched after Free, hence the immediate return. Other messages
    // go to the base class.
    if (Msg == MsgControl && LParam == 0 && WParam == idStandAloneFree) {
        Free();
        return;
    }
    TuSettings_Panel::CallBack(Sender, Msg, WParam, LParam);
}

void OpenStandAloneSettings(TMainForm& AMainForm, TuControlBase* ACtrl, const std::string& AActiveTab) {
    if (!ACtrl || AMainForm.SettingsPanelAlreadyExists(ACtrl, false)) return;
    // The count is taken before the new window lists itself, so the first one opened beside a
    // single listed panel lands at 20.
    const float x = StandAloneOffset(AMainForm.SettingsPanels.size());
    // The pointer is not kept: the window hangs under the main form's back panel and frees itself
    // after closing.
    new TuSettings_Panel_Stand_Alone(AMainForm, ACtrl, AActiveTab, x, x);
}

} // namespace tarvo
