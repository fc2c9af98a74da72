// The main form's light engine: TuArtNetDMXManager fed by the setup's light
// lines, its received frames handed to the remote panel, its node list shown
// by the setup.
#include "app/uLightEngine.h"

#include <algorithm>
#include <chrono>
#include <random>

#include "app/mainform/fMain.h"
#include "app/mainform/uMainFormPanels.h"
#include "app/panels/uPlotPanel.h"
#include "core/base/uPolicies.h"
#include "core/base/uStringsUtils.h"
#include "core/log/uMainThread.h"
#include "core/model/uGlobals.h"
#include "core/model/uLockers.h"
#include "engine/devices/TuSetup_Panel.h"
#include "engine/devices/uDeviceModule.h"
#include "engine/devices/uDriverGuards.h"
#include "engine/structure/uWorkspaceList.h"
#include "modules/light/pgLightInput.h"
#include "modules/light/uArtNetDMXManager.h"
#include "modules/light/uLightMaster.h"
#include "platform/net/uUdpServer.h"
#include "platform/ui/uUiApplication.h"

namespace tarvo {

namespace {

// Least time between two automatic polls. It is tested in FlushDMXQueue, so a poll goes out at the
// first flush after the period has passed.
constexpr auto AutoPollPeriod = std::chrono::seconds(20);

// 32 hex digits (dashes and spaces aside) as the 16 bytes of a component id.
bool ParseCid(const std::string& AText, TSACNCid& ACid) {
    // The whole text is checked before ACid is written, so a failed parse leaves the caller's id
    // untouched. A 36-character UUID loses its 4 dashes and leaves 32 digits; byte i comes from
    // digits 2i and 2i + 1, so a leading "0F" gives 15. The digit check also keeps stoi from
    // throwing.
    std::string hex;
    for (char c : AText)
        if (c != '-' && c != ' ') hex += c;
    if (hex.size() != 32 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return false;
    for (size_t i = 0; i < 16; ++i)
        ACid[i] = uint8_t(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
    return true;
}

// A random (version 4) UUID in its usual text form.
std::string NewCidText() {
    std::random_device rd;
    TSACNCid c;
    for (auto& b : c)
        b = uint8_t(rd());
    // The high half of byte 6 becomes 4, the version: 0xAB turns into 0x4B. The top two bits of
    // byte 8 become 10, the variant: 0xFF turns into 0xBF.
    c[6] = uint8_t((c[6] & 0x0F) | 0x40);
    c[8] = uint8_t((c[8] & 0x3F) | 0x80);
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < 16; ++i) {
        // Dashes before bytes 4, 6, 8 and 10 give groups of 8, 4, 4, 4 and 12 digits. ParseCid
        // reads this form back.
        if (i == 4 || i == 6 || i == 8 || i == 10) s += '-';
        s += digits[c[i] >> 4];
        s += digits[c[i] & 0x0F];
    }
    return s;
}

// Reads a comma list of universe numbers and skips entries that are not plain digits: "1,x,20"
// gives 1 and 20. The limit of five digits keeps stoi from overflowing. Order and duplicates are
// kept.
std::vector<int32_t> ParseUniverses(const std::string& AText) {
    std::vector<int32_t> u;
    for (const std::string& e : SplitCommaText(AText, true)) {
        const std::string t = TrimControls(e);
        if (t.empty() || t.size() > 5 || t.find_first_not_of("0123456789") != std::string::npos) continue;
        u.push_back(std::stoi(t));
    }
    return u;
}

// Adapts the manager to the interface the main form uses. It holds the manager, the light rigs and
// the form links together, because the rigs point to the manager and the bars refer to the rigs;
// the destructor takes them apart in the reverse direction.
class TuLightEngine final : public TuArtNetDMXManagerIntf {
  public:
    // The hooks are filled in first because the host is moved into the manager. They capture this
    // and read FEngine when they run, not when they are made, so the manager assigned further down
    // is the one they see.
    explicit TuLightEngine(TMainForm& AForm) : FForm(AForm) {
        TLightEngineHost h;
        h.ShortName = TarvoSettings.ApplicationDisplayShortName;
        h.DMXIn = [this](const TuArtNetDMXPacket& APacket, uint32_t ASender) {
            if (FForm.RemotePanel) FForm.RemotePanel->ProcessDMX(APacket, ASender);
        };
        // Posted, never awaited: the listener goes on at once; one refresh
        // waits at a time.
        h.NodesChanged = [this] {
            // exchange returns the old value: true means a refresh is already waiting, and that
            // one will read the list late enough to include this change.
            if (FRefreshPosted->exchange(true)) return;
            std::weak_ptr<TuArtNetDMXManager> weak = FEngine;
            std::shared_ptr<std::atomic<bool>> posted = FRefreshPosted;
            QueueOnMainThread([weak, posted] {
                // Cleared before the list is read: a change that arrives during the read posts
                // another refresh instead of being lost. The flag is shared, so it is still valid
                // if the task runs after this object is gone.
                posted->store(false);
                if (auto e = weak.lock())
                    if (TuSetup_Panel* s = SetupPanel())
                        s->SetArtNetDevicesList(e->ArtNetDevicesListToCommaText());
            });
        };
        // The DMX device library loaded in the setup, when it sends DMX.
        h.SendDMXOut = [](int32_t ANumID, int32_t AUniverse, const uint8_t* ASlots, int32_t ALen) {
            TuSetup_Panel* s = SetupPanel();
            // The device is loaded once into a local, so the test and the call use the same
            // pointer. The library takes the slots and their length before the universe, unlike
            // this hook.
            TuDeviceModule* d = s ? s->DMXDevice.load() : nullptr;
            if (d && d->FDMXSendOut) d->FDMXSendOut(d->Handle, ANumID, ASlots, ALen, AUniverse);
        };
        // The master section's DMX LEDs: received frames, and polls and frames sent.
        h.FlashIn = [this] {
            if (!TarvoSettings.Quiting.IsOn() && FForm.MasterPanel) FForm.MasterPanel->FlashLightIn();
        };
        h.FlashOut = [this] { FlashOut(); };
        // "DMX active" switched on for a new fixture: the setup's line and the light master follow.
        h.ActivateLight = [this] {
            auto activate = [this] {
                FForm.ActivateLight();
                if (TuSetup_Panel* s = SetupPanel()) s->TryRefreshEditSettings();
            };
            if (IsMainThread()) {
                activate();
                return;
            }
            // The task captures this, so it may run only while the object lives. The weak pointer
            // tells: once the destructor has released FEngine, the lock fails and the task does
            // nothing.
            std::weak_ptr<TuArtNetDMXManager> weak = FEngine;
            QueueOnMainThread([weak, activate] {
                if (weak.lock()) activate();
            });
        };
        FEngine = std::make_shared<TuArtNetDMXManager>(std::move(h));
        // Published before the rigs are built, and withdrawn in the destructor after they are
        // gone.
        SetLightEngine(FEngine.get());
        // Each workspace's light rig, run by the workspace list every block.
        if (FForm.WorkspaceList && !KioskPolicy.ModeNoLight.IsOn()) {
            TuWorkspaceList& l = *FForm.WorkspaceList;
            // The block processing uses DMXPanel, so the pointers are set under the audio lock.
            TLockedScope lock(Lockers.MainAudioLock);
            for (TuWorkspace_panel* w : {l.mainWorkspace, l.additionalWorkspace})
                if (w && !w->DMXPanel) {
                    // A workspace that already has a DMXPanel is left alone. Both vectors grow
                    // together here, so FMasters[i] is the rig of FWorkspaces[i]; the bar loop
                    // below relies on that.
                    FMasters.push_back(
                        std::make_unique<TuMasterLightPanel>(w->WorkspaceOrder, FEngine.get()));
                    // Every DMX frame a plot queues.
                    FMasters.back()->FlashOut = [this] { FlashOut(); };
                    // A plain pointer: FMasters keeps the ownership, and the destructor must clear
                    // this before it deletes the rig.
                    w->DMXPanel = FMasters.back().get();
                    FWorkspaces.push_back(w);
                }
        }
        // The master's row of show buttons in each workspace's views, above the racks.
        for (size_t i = 0; i < FWorkspaces.size() && AForm.backPanel; ++i) {
            // Clamped to the two views: an order of 3 uses view 1, and -1 uses view 0.
            const int32_t order = std::clamp(FWorkspaces[i]->WorkspaceOrder, 0, 1);
            if (!AForm.WorkspaceViews[order]) continue;
            // The bar keeps to a rig held by unique_ptr, whose address does not change when the
            // vector grows. It starts hidden.
            auto* bar = new TuMasterLightBar(AForm.backPanel, AForm.backPanel, *FMasters[i]);
            bar->SetAlign(TAlignLayout::Top);
            bar->SetCanShow(false);
            bar->SetVisible(false);
            AForm.WorkspaceViews[order]->DMXPanel = std::make_unique<TuControlPanelIntf>(bar, [] {});
            FBars.push_back(bar);
        }
    }
    // The order matters: bars go before the rigs they were built on, workspace pointers are
    // cleared before the rigs are deleted, and the global engine pointer is withdrawn before the
    // sockets close.
    ~TuLightEngine() override {
        for (TuMasterLightBar* b : FBars)
            if (IsLive(b)) {
                // The view gets an empty panel in place of the wrapper, so it does not keep
                // pointing to a freed bar. Only a wrapper around this very bar is replaced.
                for (auto& v : FForm.WorkspaceViews)
                    if (v && v->DMXPanel)
                        if (auto* c = dynamic_cast<TuControlPanelIntf*>(v->DMXPanel.get());
                            c && c->Control == b)
                            v->DMXPanel = std::make_unique<TuPanelIntf>();
                // Tested again, since dropping the wrapper may have ended the bar's life too.
                if (IsLive(b)) b->Free();
            }
        if (!FWorkspaces.empty()) {
            // Cleared under the audio lock so that no block runs a rig while it is being detached.
            // Comparing with the own rigs leaves a DMXPanel set by others in place.
            TLockedScope lock(Lockers.MainAudioLock);
            if (FForm.WorkspaceList)
                for (TuWorkspace_panel* w :
                     {FForm.WorkspaceList->mainWorkspace, FForm.WorkspaceList->additionalWorkspace})
                    for (auto& m : FMasters)
                        if (w && w->DMXPanel == m.get()) w->DMXPanel = nullptr;
        }
        FMasters.clear();
        SetLightEngine(nullptr);
        FEngine->DestroyUDPServers();
    }

    bool LightisActive() override { return FEngine->LightisActive(); }
    int32_t LightFramePeriodMs() override { return TuArtNetDMXManager::LightFramePeriodMs(); }

    void FlushDMXQueue() override {
        // A steady clock, so changing the system time neither delays nor triggers a poll.
        const auto now = std::chrono::steady_clock::now();
        // Automatic polls come a period apart, the first a period after they were switched on
        // (with Art-Net): switching on sends nothing by itself.
        if (!LightPolicy.ArtNetAutoPoll || !LightPolicy.ArtNetActive.IsOn()) {
            // The zero time means "not armed". Switched on at 100 s, the first flush stores 100
            // and sends nothing, a flush at 119 s does nothing, and one at 120 s polls. Switching
            // off in between starts the wait afresh.
            FLastPoll = {};
        } else if (FLastPoll == std::chrono::steady_clock::time_point{}) {
            FLastPoll = now;
        } else if (now - FLastPoll >= AutoPollPeriod) {
            FLastPoll = now;
            FEngine->SendArtNetPoll();
        }
        // Runs on every call, whether or not a poll was due.
        FEngine->FlushDMXQueue();
    }

    void ActivateArtNetAndSACN() override {
        TuArtNetDMXManager& e = *FEngine;
        // Settings are passed on before the activation at the end. Without a setup panel the
        // manager keeps the address, id and universes it had, and is still activated.
        if (TuSetup_Panel* s = SetupPanel()) {
            const std::string bind = TrimControls(s->FLightBindAddress);
            const std::string multicast = TrimControls(s->FLightMulticastInterface);
            // Another address or interface: the sockets open again on it.
            if (bind != FBind || multicast != FMulticast) {
                e.DestroyUDPServers();
                FBind = bind;
                FMulticast = multicast;
                e.SetBindAddress(bind);
                e.SetMulticastInterface(multicast);
            }
            TSACNCid cid{};
            // A missing or malformed id is replaced and written back to the setup, so the next
            // call parses the same id instead of making another.
            if (!ParseCid(s->FSACNCid, cid)) {
                s->FSACNCid = NewCidText();
                ParseCid(s->FSACNCid, cid);
            }
            e.SetSACNCid(cid);
            e.SetSACNInUniverses(ParseUniverses(s->FSACNInUniverses));
        }
        std::vector<uint32_t> local;
        // The addresses are copied under their lock and handed to the manager after it is
        // released. Entries that do not parse as IPv4 are left out.
        CallLocked(Lockers.LockLocalIPAddressesList, nullptr, [&] {
            if (NetworkPolicy.LocalIPAddressesList)
                for (const std::string& a : *NetworkPolicy.LocalIPAddressesList) {
                    uint32_t v = 0;
                    if (ParseIPv4(a, v)) local.push_back(v);
                }
        });
        e.SetLocalAddresses(local);
        e.SetHostName(NetworkPolicy.HostName);
        e.ActivateArtNet();
        e.ActivateSACN();
    }

    void PollArtNet() override { FEngine->SendArtNetPoll(); }
    void DestroyUDPServers() override { FEngine->DestroyUDPServers(); }

  private:
    // Not once the quit has begun: the master section goes before the engine's listeners.
    void FlashOut() {
        if (!TarvoSettings.Quiting.IsOn() && FForm.MasterPanel) FForm.MasterPanel->FlashLightOut();
    }
    // Held by reference, so the form must outlive this object.
    TMainForm& FForm;
    // Shared so that posted tasks can hold weak pointers and notice when the engine is gone.
    std::shared_ptr<TuArtNetDMXManager> FEngine;
    std::vector<std::unique_ptr<TuMasterLightPanel>> FMasters;
    std::vector<TuWorkspace_panel*> FWorkspaces;
    // Plain pointers to controls that may be freed elsewhere first; the destructor asks IsLive
    // before it touches one.
    std::vector<TuMasterLightBar*> FBars;
    std::shared_ptr<std::atomic<bool>> FRefreshPosted = std::make_shared<std::atomic<bool>>(false);
    // The address and interface last applied, kept to notice a change. Both start empty, so empty
    // settings on the first call close nothing.
    std::string FBind, FMulticast;
    std::chrono::steady_clock::time_point FLastPoll{};
};

} // namespace

void InstallLightEngine(TMainFormPanelFactories& AFactories) {
    // A factory that is already set wins, so a replacement must be installed before this call;
    // calling it twice changes nothing.
    if (!AFactories.ArtNetDMXManager)
        AFactories.ArtNetDMXManager = [](TMainForm& AForm) -> std::unique_ptr<TuArtNetDMXManagerIntf> {
            return std::make_unique<TuLightEngine>(AForm);
        };
}

} // namespace tarvo
