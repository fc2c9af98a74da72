// TMainForm: the remote panel. The window creates it, shows it from the master
// panel's menu, hands it the engine block's MIDI, the SysEx input, the keys
// and the feedback thread, and tells it which UDP senders are allowed.
#include "app/mainform/fMain.h"
#include "app/mainform/uNetworkManager.h"
#include "app/panels/uMasterPanel.h"
#include "app/remote/panBinds.h"
#include "app/panels/uDevicesPanel.h"
#include "app/remote/panRemote.h"
#include "controls/panels/uShowSwitch.h"
#include "controls/standard/uSwitch.h"
#include "core/base/uPolicies.h"
#include "core/model/uGlobals.h"
#include "core/model/uLockers.h"
#include "engine/devices/uMIDIDeviceIO.h"
#include "engine/structure/uBusRegistry.h"
#include "engine/synchro/TuSynchroPanel.h"

namespace tarvo {

namespace {

// The window's view of a floating panel shown from the master panel's menu:
// its visibility and size; at the end its menu switch and the panel go.
template <class Intf, class Panel> class TuFloatingSection : public Intf {
  public:
    // Takes over the panel, which the destructor frees. The panel may also go earlier by another
    // way, hence the IsLive test in each accessor.
    explicit TuFloatingSection(Panel* APanel) : P(APanel) {}
    ~TuFloatingSection() override {
        // The switch is reached through the panel, so it has to be dealt with before the panel is
        // freed. It leaves the master panel's list first, otherwise the menu would keep a pointer
        // to a freed switch.
        if (TuShowSwitch* s = P && IsLive(P) ? P->ShowSwitch : nullptr; s && IsLive(s)) {
            if (TuMasterPanel* m = TheMasterPanel()) std::erase(m->MenuShowSwitches, s);
            s->Free();
        }
        if (IsLive(P)) P->Free();
    }
    // A panel that is gone reads as hidden, not showable and of size 0, and the setters do
    // nothing.
    bool GetVisible() const override { return IsLive(P) && P->GetVisible(); }
    void SetVisible(bool V) override {
        if (IsLive(P)) P->SetVisible(V);
    }
    bool GetCanShow() const override { return IsLive(P) && P->GetCanShow(); }
    void SetCanShow(bool V) override {
        if (IsLive(P)) P->SetCanShow(V);
    }
    float GetWidth() const override { return IsLive(P) ? P->GetWidth() : 0; }
    void SetWidth(float W) override {
        if (IsLive(P)) P->SetWidth(W);
    }
    float GetHeight() const override { return IsLive(P) ? P->GetHeight() : 0; }
    void SetHeight(float H) override {
        if (IsLive(P)) P->SetHeight(H);
    }

  protected:
    Panel* P;
};

// The remote panel: the engine-block and feedback entries.
class TuRemoteSection : public TuFloatingSection<TuRemotePanelIntf, TuRemotePanel> {
  public:
    TuRemoteSection(TMainForm& AForm, TuRemotePanel* APanel) : TuFloatingSection(APanel), FForm(AForm) {}
    // A derived destructor runs before its base's, so every route into the panel is cut here while
    // the panel still exists; the base then frees it. Installing empty hooks drops both MIDI hooks
    // at once. Whatever MakeRemotePanel installs outside the panel needs its counterpart here.
    ~TuRemoteSection() override {
        TMIDIDeviceHooks h;
        SetMIDIDeviceHooks(h);
        if (TuMasterPanel* m = TheMasterPanel()) m->OnRemoteUpdate = m->OnRemoteUpdateGridRacks = nullptr;
        SynchroServices().ProcessTimecode = nullptr;
    }
    void ProcessRecord() override {
        // Nothing records while the lock switch is on.
        if (FForm.LockSwitch && FForm.LockSwitch->IsOn()) return;
        P->ProcessRecord(nullptr);
    }
    // From here on the calls go straight to the panel without an IsLive test, so it has to live as
    // long as blocks, keys or feedback reach this section.
    void ProcessBindCtrl() override { P->ProcessBindCtrl(); }
    void StopRecord() override { P->StopRecord(); }
    void TryMIDILearn(const TMIDI& AMidi, const std::string& ADeviceName) override {
        P->TryMIDILearn(AMidi, ADeviceName);
    }
    void TryKeyLearn(bool ALearnOnly) override { P->TryKeyLearn(ALearnOnly); }
    void TrySendMIDIProc() override { P->TrySendMIDIProc(); }
    void TrySendOSCProc() override { P->TrySendOSCProc(); }
    bool HasSendsPending() override { return P->HasSendsPending(); }
    void ProcessOSC(const TTarvoOscMessage& AMessage) override { P->ProcessOSC(AMessage); }
    void ProcessDMX(const TuArtNetDMXPacket& APacket, uint32_t ASender) override { P->ProcessDMX(APacket, ASender); }

  private:
    TMainForm& FForm;
};

// Looks the panel up at each call instead of holding a pointer; text that arrives while there is
// no panel is dropped.
void SysExToRemote(const std::string& AText, const std::string& ADeviceName) {
    if (TuRemotePanel* p = TheRemotePanel()) p->TrySysExLearn(AText, ADeviceName);
}

} // namespace

// Builds the panel, publishes it as the remote panel, fills its services, and connects MIDI,
// timecode and the master panel to it. The returned section owns the panel and undoes these
// connections. Several callbacks capture the form, so it must outlive the panel.
std::unique_ptr<TuRemotePanelIntf> TMainForm::MakeRemotePanel() {
    auto* panel = new TuRemotePanel(backPanel, 0, 0, 450, 500);
    SetTheRemotePanel(panel);
    InstallRemoteServices(panel);
    TRemoteServices& s = panel->Services;
    s.WakeFeedback = [this] { WakeRemoteUpdate(); };
    s.HasMotorizedDevice = [] { return TheDevicesPanel() && TheDevicesPanel()->HasMotorizedDevice(); };
    // Feedback leaves like every OSC message the program sends.
    s.SendOscFloatValue = [this](const std::string& AAddress, float AValue, const std::string& AHost,
                                 uint16_t APort, bool ABroadcast) {
        // With a TuNetworkManager in place the value goes out through it as a list of one; with
        // none, or with another kind of manager, it goes straight into the OSC queue.
        if (auto* n = dynamic_cast<TuNetworkManager*>(NetworkManager.get()))
            n->SendOscFloatValues({AValue}, AAddress, AHost, APort, ABroadcast);
        else
            OscQueueValues(&AValue, 1, AAddress, AHost, APort, ABroadcast, false);
    };
    // A hidden settings panel is left alone, which spares reading all its values at each change.
    s.RefreshMainSettings = [this] {
        if (MainSettingsPanel && MainSettingsPanel->GetVisible()) MainSettingsPanel->GetAllValues();
    };
    // The UDP servers' allow-list, read under the lock its rebuild holds.
    s.SourceAllowed = [this](uint32_t AAddress) {
        // Starts as false, so a sender passes only if the list, read under the lock, names it.
        bool ok = false;
        CallLocked(Lockers.LockOSCSendThread, this, [&] { ok = AllowedPeers.Allows(AAddress); });
        return ok;
    };
    TMIDIDeviceHooks hooks;
    hooks.TrySysExLearn = &SysExToRemote;
    hooks.SendMIDIToSharedComputers = [](TMIDI AMessage) {
        if (TuNetworkManager* n = TuNetworkManager::Shared()) n->SendMIDIToSharedComputers(AMessage);
    };
    // The set is installed as a whole, after both hooks are filled in.
    SetMIDIDeviceHooks(hooks);
    SynchroServices().ProcessTimecode = [](double AFrom, double ATo) {
        if (TuRemotePanel* p = TheRemotePanel()) p->ProcessTimecode(AFrom, ATo);
    };
    // Without learning the panel gets no menu entry, but it still exists and works; the master
    // panel's update callbacks below are installed in either case.
    if (!KioskPolicy.ModeNoLearn.IsOn())
        if (TuMasterPanel* m = TheMasterPanel()) {
            panel->CreateShowSwitchMenu(panel->ShowSwitch, m, panel->GetCaption());
            panel->ShowSwitch->SetSnapshotName("TARVO_SHOWSWITCH_REMOTE");
            panel->ShowSwitch->SourceSettings = m;
            // The list holds a plain pointer; the section's destructor takes it out again before
            // the switch is freed.
            m->MenuShowSwitches.push_back(panel->ShowSwitch);
        }
    if (TuMasterPanel* m = TheMasterPanel()) {
        // Captures the bare panel pointer, which is why ~TuRemoteSection clears both callbacks
        // before the panel goes.
        m->OnRemoteUpdate = [panel] {
            panel->forceMIDIUpdate();
            panel->forceOSCUpdate();
        };
        m->OnRemoteUpdateGridRacks = [panel] { panel->forceMIDIUpdateForActiveGridRacks(); };
    }
    panel->SetFloatingWindow(true);
    return std::make_unique<TuRemoteSection>(*this, panel);
}

namespace {

// The binds panel, run every engine block.
class TuBindsSection : public TuFloatingSection<TuBindsPanelIntf, TuBindsPanel> {
  public:
    using TuFloatingSection::TuFloatingSection;
    // Cleared before the base destructor frees the panel, since the service's callback holds a
    // bare pointer to it.
    ~TuBindsSection() override { BusServices().BindsPanel = nullptr; }
    void Process() override { P->Process(); }
};

} // namespace

// Follows the same pattern as MakeRemotePanel with fewer connections: the bus service and the menu
// entry. The entry does not depend on the learn mode.
std::unique_ptr<TuBindsPanelIntf> TMainForm::MakeBindsPanel() {
    auto* panel = new TuBindsPanel(backPanel, 0, 0, 260, 400);
    BusServices().BindsPanel = [panel] { return static_cast<TuComponent*>(panel); };
    if (TuMasterPanel* m = TheMasterPanel()) {
        panel->CreateShowSwitchMenu(panel->ShowSwitch, m, panel->GetCaption());
        panel->ShowSwitch->SetSnapshotName("TARVO_SHOWSWITCH_BINDS");
        panel->ShowSwitch->SourceSettings = m;
        m->MenuShowSwitches.push_back(panel->ShowSwitch);
    }
    // The section takes ownership before the names are updated, so an exception there would still
    // free the panel and its switch.
    auto section = std::make_unique<TuBindsSection>(panel);
    panel->UpdateBusesNames();
    return section;
}

// The key as the remote panel reads it: code, text, character, press or
// release, and the characters typed lately.
void TMainForm::KeyToRemote(uint16_t AKey, char32_t AKeyChar, TShiftState AShift, bool AUp,
                            bool ADispatched) {
    TTarvoSettings& S = TarvoSettings;
    S.KeyShortCut = AKey;
    std::string ch;
    // Only printable ASCII, 32 to 126, counts as a character. For other keys ch stays empty and
    // the key code stands in for it.
    if (AKeyChar >= 32 && AKeyChar < 127) ch = std::string(1, char(AKeyChar));
    std::string text;
    // The Command key is written as Ctrl, so one shortcut text serves both. Examples: s alone
    // gives "s", Ctrl with s gives "Ctrl+S", and Alt with a key of code 112 and no character gives
    // "Alt+112". Shift adds no prefix.
    if (AShift & (ssCtrl | ssCommand)) text += "Ctrl+";
    if (AShift & ssAlt) text += "Alt+";
    if (!ch.empty() && !text.empty())
        text += char(std::toupper(static_cast<unsigned char>(ch[0])));
    else
        text += ch.empty() ? std::to_string(AKey) : ch;
    S.KeyShortCutText = text;
    S.KeyShortCutChar = ch;
    S.KeyUp = AUp;
    // Only presses that carry a character are collected, and the last 31 are kept: with 31 stored,
    // one more makes 32 and the oldest is erased.
    if (!AUp && !ch.empty()) {
        std::string typed = S.CurrentKeyString.Str() + ch;
        if (typed.size() > 31) typed.erase(0, typed.size() - 31);
        S.CurrentKeyString.Assign(typed);
    }
    // The key itself travels through the settings, so all the fields above must be written first.
    // ADispatched arrives as ALearnOnly: a key that has already been handled elsewhere can be
    // learned but does nothing more.
    if (RemotePanel) RemotePanel->TryKeyLearn(ADispatched);
}

} // namespace tarvo
