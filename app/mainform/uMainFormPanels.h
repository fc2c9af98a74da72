#pragma once
// The panels and services of later subsystems that the main form creates and
// calls. Each is a small interface whose base does nothing: the main form holds
// such a placeholder where MainFormPanelFactories() has no factory. The
// program's panel set (BuildProgram, app/uProgram.h) fills them before the
// main form is created.
//
// Panels of earlier subsystems (the workspaces, the patch editor, the master
// synchro) are not here: the main form calls them directly once they exist.
//
// Threads: the factories run on the main thread during CreateTarvo. Which
// thread calls each method is said with it; the engine-block methods are
// called inside the block (real-time safe in a real panel).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/mainform/uMainFormState.h"
#include "core/model/uOscPackets.h"
#include "core/model/uSharedRecords.h"
#include "platform/net/uUdpServer.h"

namespace tarvo {

class TEVT;
class TMainForm;
struct TuArtNetDMXPacket;
class TuComponent;
class TuControlBase;
class TuWorkspace_panel;

// A panel that the main form only creates, shows and hides (main thread).
// "May show" (CanShow) is the permission a view change gives or takes; the
// sizes are those the main window remembers and restores.
class TuPanelIntf {
  public:
    virtual ~TuPanelIntf() = default;
    virtual bool GetVisible() const { return FVisible; }
    virtual void SetVisible(bool V) { FVisible = V; }
    virtual bool GetCanShow() const { return FCanShow; }
    virtual void SetCanShow(bool V) { FCanShow = V; }
    virtual float GetWidth() const { return FWidth; }
    virtual void SetWidth(float W) { FWidth = W; }
    virtual float GetHeight() const { return FHeight; }
    virtual void SetHeight(float H) { FHeight = H; }
    // Lays the panel out again (after a view change or a resize).
    virtual void Reorganize() {}

  private:
    bool FVisible = false;
    bool FCanShow = true;
    float FWidth = 0, FHeight = 0;
};

// A real control seen as such a panel. With AOnFree the control goes with
// this: AOnFree runs first (its holders forget it), then the control is freed.
class TuControlPanelIntf : public TuPanelIntf {
  public:
    explicit TuControlPanelIntf(TuControlBase* AControl, std::function<void()> AOnFree = nullptr)
        : Control(AControl), FOnFree(std::move(AOnFree)) {}
    ~TuControlPanelIntf() override;
    bool GetVisible() const override;
    void SetVisible(bool V) override;
    bool GetCanShow() const override;
    void SetCanShow(bool V) override;
    float GetWidth() const override;
    void SetWidth(float W) override;
    float GetHeight() const override;
    void SetHeight(float H) override;
    void Reorganize() override;
    TuControlBase* Control;

  private:
    std::function<void()> FOnFree;
};

// A panel the first frame does not show, made when it is first used (shown,
// measured, or asked for by Made) or when MakeNow is called, whichever comes
// first. Until then it is hidden, and what it is told it may show is kept and
// given to it once it is made.
class TuDeferredPanelIntf : public TuPanelIntf {
  public:
    explicit TuDeferredPanelIntf(std::function<std::unique_ptr<TuPanelIntf>()> AMake);
    ~TuDeferredPanelIntf() override;
    bool GetVisible() const override;
    void SetVisible(bool V) override;
    bool GetCanShow() const override;
    void SetCanShow(bool V) override;
    float GetWidth() const override;
    void SetWidth(float W) override;
    float GetHeight() const override;
    void SetHeight(float H) override;
    void Reorganize() override;
    // The panel itself, made now if it is not yet.
    TuPanelIntf* Made();
    bool IsMade() const { return FPanel != nullptr; }
    // A call that makes the panel later, harmless once this is gone.
    std::function<void()> MakeLater();

  private:
    std::function<std::unique_ptr<TuPanelIntf>()> FMake;
    std::unique_ptr<TuPanelIntf> FPanel;
    bool FCanShowKept = false, FCanShow = true;
    std::shared_ptr<TuDeferredPanelIntf*> FSelf;
};

// The views of one workspace that the main window switches between: the
// design view (the rack container with the grid, mixer and light panels
// around it) and the interface-builder view (main thread).
class TuWorkspaceViewsIntf {
  public:
    TuWorkspaceViewsIntf();
    virtual ~TuWorkspaceViewsIntf() = default;
    // The rack container: re-laid out, its commands shown, at least one rack shown.
    virtual void ShowDesignContent() {}
    // The rack container re-laid out fully and its scroll bars updated.
    virtual void DesignFullReorganize() {}
    // The rack container's room changed: its racks laid out again at once,
    // and one full re-layout asked for, however many changes come in a row.
    virtual void DesignResized() {}
    // The interface builder re-aligned and its scroll bars updated.
    virtual void IBRealign() {}
    virtual bool GridIsEmpty() const { return true; }
    virtual bool IBIsEmpty() const { return true; }
    // Posts the interface builder's check of its "if patch ON" controls ("main" queue).
    virtual void VerifyIBVisibility() {}
    // The workspace's file name into the window caption.
    void SetMainFormCaption() {}
    // The zoom of the rack container and of the interface builder back to 1.
    virtual void ResetDesignZoom() {}
    virtual void ResetIBZoom() {}
    virtual void SelectPrevRack() {}
    virtual void SelectNextRack() {}
    virtual void ShowOnlyPreviousRack() {}
    virtual void ShowOnlyNextRack() {}
    // The mixer's strips repaint their levels (while it shows); true when
    // meters are shown, so the pump keeps refreshing them.
    virtual bool RefreshMixerVumeters() { return false; }

    std::unique_ptr<TuPanelIntf> Workspace, DesignPanel, IBPanel, GridPanel, MixerPanel, MixerShowSwitch,
        DMXPanel;
};

// A colour chooser: the full one (the colours of the whole interface or of
// one control) or the small one (main thread).
class TuColorChooserIntf : public TuPanelIntf {
  public:
    virtual void ShowForInterface() { SetVisible(true); }
    // Edits ACtrl's colours, starting from its quick colour.
    virtual void ShowForControl(TuControlBase* /*ACtrl*/, uint32_t /*AQuickColor*/) { SetVisible(true); }
    // True when ACtrl is one of the chooser's own controls.
    virtual bool OwnsControl(const TuControlBase* /*ACtrl*/) const { return false; }
    virtual void ResetCaption() {}
};

// The patch editor beside the workspace (main thread).
class TuPatchEditorIntf : public TuPanelIntf {
  public:
    // Shows APatch (a patch of the patch core) in the editor.
    virtual void ShowItem(void* APatch) { CurrentPatch = APatch; }
    virtual void* GetCurrentPatch() const { return CurrentPatch; }

  protected:
    void* CurrentPatch = nullptr;
};

class TuBindsPanelIntf : public TuPanelIntf {
  public:
    virtual void Process() {} // engine block
};

class TuRemotePanelIntf : public TuPanelIntf {
  public:
    virtual void ProcessRecord() {}   // engine block: automation recording
    virtual void ProcessBindCtrl() {} // engine block: bind controls
    virtual void StopRecord() {}      // main thread: the record-automation switch went off
    virtual void TryMIDILearn(const TMIDI& /*AMidi*/, const std::string& /*ADeviceName*/) {} // engine block
    // Main thread: the key the keyboard handler stored in the settings record
    // (ALearnOnly: it only completes a key learn).
    virtual void TryKeyLearn(bool /*ALearnOnly*/) {}
    virtual void TrySendMIDIProc() {} // "RemoteUpdateThreader"
    virtual void TrySendOSCProc() {}  // "RemoteUpdateThreader"
    // Whether feedback waits to be sent; while none does the "RemoteUpdateThreader"
    // sleeps, and whoever queues feedback calls TMainForm::WakeRemoteUpdate.
    virtual bool HasSendsPending() { return false; }
    // A UDP listener thread: one decoded OSC message that names no object.
    virtual void ProcessOSC(const TTarvoOscMessage& /*AMessage*/) {}
    // A light listener thread: one received DMX frame and its sender (host order).
    virtual void ProcessDMX(const TuArtNetDMXPacket& /*APacket*/, uint32_t /*ASender*/) {}
};

class TuDevicesPanelIntf : public TuPanelIntf {
  public:
    virtual void ProcessIn() {}  // engine block
    virtual void ProcessOut() {} // engine block
    virtual void SetBlocSize(int32_t /*ASize*/) {}
    virtual void SetSamplerate(double /*ARate*/) {}
    // Engine block: mixes a left and a right block into the "Pre-listen Out"
    // device output. Real-time safe.
    virtual void AddAudioToDefaultOut(const TEVT& /*ALeft*/, const TEVT& /*ARight*/) {}
    // Removes every device without questions (quitting).
    virtual void ClearAll() {}
    // A UDP listener thread: one decoded OSC message that names no object.
    virtual void ProcessOSC(const TTarvoOscMessage& /*AMessage*/) {}
};

class TuDirectToDiskPanelIntf : public TuPanelIntf {
  public:
    virtual void Process() {} // engine block
};

class TuMasterPanelIntf : public TuPanelIntf {
  public:
    virtual void FlashNetworkIn() {}  // any thread: the network-input LED
    virtual void FlashNetworkOut() {} // any thread: the network-output LED
    virtual void FlashLightIn() {}    // any thread: the DMX-input LED
    virtual void FlashLightOut() {}   // any thread: the DMX-output LED
    // The engine block's last stage on the device outputs: false when this
    // panel leaves it to the device channels (engine block).
    virtual bool ClearAudioOut() { return false; }
    virtual void ProcessAudioOut() {}
    virtual void SetBlocSize(int32_t /*ASize*/) {}
    virtual void SetSamplerate(double /*ARate*/) {}
};

// The info line: quantize wait, progress, overload (main thread).
class TuInfoMessagePanelIntf : public TuPanelIntf {
  public:
    virtual void ShowMessage(const std::string& /*AText*/, bool /*AAutoOff*/, int32_t /*AOffTimeOutMs*/,
                             int32_t /*AColor*/) {}
    virtual void HideQuantize() {}
    virtual void setProgress(float /*APercent*/) {}
    virtual void ShowCpuOverload() {} // the translated "trace_cpu_overload"
    // Any thread: posts one of the line's message codes (idInfoPrelisten ...)
    // to the line on the main queue.
    virtual void PostInfo(intptr_t /*ACode*/) {}
    // Main thread, after the message queues were emptied.
    virtual void RepostHide() {}
};

// The splash and progress form of the start (main thread).
class TuProgressFormIntf : public TuPanelIntf {
  public:
    virtual void setText(const std::string& /*AText*/) {}
    virtual void setProgress(float /*APercent*/) {}
    virtual void HideForm() { SetVisible(false); }
};

// A settings inspector: the one docked in the main window or a stand-alone
// window; each edits one control at a time (main thread).
class TuSettingsPanelIntf : public TuPanelIntf {
  public:
    // Opens the setup panel's settings on tab ATab ("audio" when audio failed).
    virtual void EditSetup(const std::string& /*ATab*/) {
        ControlToEdit = nullptr;
        FShowsSetup = true;
        SetCanShow(true);
        SetVisible(true);
    }
    // Edits ACtrl on the tab named AActiveTab.
    virtual void Execute(TuControlBase* ACtrl, const std::string& /*AActiveTab*/, bool /*AForceReedit*/,
                         bool /*AIgnorePin*/, bool /*AReset*/) {
        ControlToEdit = ACtrl;
        FShowsSetup = false;
        SetCanShow(true);
        SetVisible(true);
    }
    // Edits nothing any more.
    virtual void ResetSettings() { ControlToEdit = nullptr; }
    // Reads every value of the edited control again.
    virtual void GetAllValues() {}
    // A stand-alone inspector closes (and leaves the main form's list).
    virtual void Close() {
        ControlToEdit = nullptr;
        SetVisible(false);
    }
    virtual bool ShowsSetupPanel() const { return FShowsSetup; }
    TuControlBase* ControlToEdit = nullptr;

  protected:
    bool FShowsSetup = false;
};

// The instance network and OSC input.
class TuNetworkManagerIntf {
  public:
    virtual ~TuNetworkManagerIntf() = default;
    // A UDP listener thread, under LockOSCSendThread: a datagram that arrived
    // on an instance-network port, or on any other port (read as OSC).
    virtual void ParseCommand(const uint8_t* /*AData*/, size_t /*ASize*/, const TUdpPeer& /*ASender*/,
                              uint16_t /*ALocalPort*/) {}
    // Without a manager the OSC modules still read what arrived.
    virtual void ParseOSCPacket(const uint8_t* AData, size_t ASize, const TUdpPeer& ASender,
                                uint16_t ALocalPort);
    // "NetworkUpdateThread".
    virtual void ProcessSendQueueToSharedComputers() {}
    virtual void SendExploreString() {}
};

// The light network: Art-Net and sACN.
class TuArtNetDMXManagerIntf {
  public:
    virtual ~TuArtNetDMXManagerIntf() = default;
    // While the light is off the "DMXUpdateThread" sleeps; switching it on
    // calls TMainForm::WakeDMXUpdate.
    virtual bool LightisActive() { return false; } // any thread
    virtual void FlushDMXQueue() {}                // "DMXUpdateThread"
    virtual int32_t LightFramePeriodMs() { return 50; }
    // Main thread: the setup's light lines changed or were loaded; the
    // Art-Net and sACN sockets open or close after them.
    virtual void ActivateArtNetAndSACN() {}
    // Main thread: the setup's "poll ArtNet".
    virtual void PollArtNet() {}
    // Main thread, at shutdown: the light sockets close (their listeners end).
    virtual void DestroyUDPServers() {}
};

// The pool of loaded wave files.
class TuWavePoolIntf {
  public:
    virtual ~TuWavePoolIntf() = default;
    virtual void doPrelisten() {} // engine block
    virtual void StopPrelisten() {}
    // Main thread: plays a file to the pre-listen output (AModule: the module
    // whose file it is, or none; AInfoCode: the info line's code, 0 none).
    virtual void StartPreListen(TuComponent* /*AModule*/, const std::string& /*AFileName*/,
                                int32_t /*AInfoCode*/) {}
};

class TuWorkspace_panel;

// A workspace as a document: its file opened into it, saved (asking for a
// name when it has none), asked whether it changed, emptied (main thread).
// The default works on the workspace's own file; a test or a later view may
// stand in for it.
class TuWorkspaceFilesIntf {
  public:
    virtual ~TuWorkspaceFilesIntf() = default;
    // AClearFileName: opened without keeping its file name; AAddToRecent:
    // added to the recent files. False when the file was not opened.
    virtual bool OpenName(TuWorkspace_panel& AWorkspace, const std::string& AFileName, bool AClearFileName,
                          bool AAddToRecent, bool ANoPrompt, int32_t APlaylistEntry);
    // Changed since it was last saved or opened: marked so, or anything of it differs.
    virtual bool HasChanged(TuWorkspace_panel& AWorkspace);
    // What of it is not saved, one line each (its racks by caption, "workspace").
    virtual std::vector<std::string> Unsaved(TuWorkspace_panel& AWorkspace);
    // False when the save failed or was cancelled.
    virtual bool Save(TuWorkspace_panel& AWorkspace);
    bool SaveAs(TuWorkspace_panel& AWorkspace);
    // Asks for a workspace file and opens it; false when cancelled or not opened.
    bool Open(TuWorkspace_panel& AWorkspace);
    // Empties the workspace without questions and without adding an empty rack.
    void ClearAll(TuWorkspace_panel& AWorkspace);
    // Lays the workspace's design panel out again.
    void doReorganize(TuWorkspace_panel& /*AWorkspace*/) {}
};

// Factories of the later panels and services, each the one of the subsystem
// that owns it (BuildProgram installs them all); an empty one gives the
// placeholder.
struct TMainFormPanelFactories {
    std::function<std::unique_ptr<TuNetworkManagerIntf>(TMainForm&)> NetworkManager;
    std::function<std::unique_ptr<TuSettingsPanelIntf>(TMainForm&)> SettingsPanel;
    std::function<std::unique_ptr<TuArtNetDMXManagerIntf>(TMainForm&)> ArtNetDMXManager;
    std::function<std::unique_ptr<TuRemotePanelIntf>(TMainForm&)> RemotePanel;
    std::function<std::unique_ptr<TuDevicesPanelIntf>(TMainForm&)> DevicesPanel;
    std::function<std::unique_ptr<TuBindsPanelIntf>(TMainForm&)> BindsPanel;
    std::function<std::unique_ptr<TuDirectToDiskPanelIntf>(TMainForm&)> DirectToDiskPanel;
    std::function<std::unique_ptr<TuInfoMessagePanelIntf>(TMainForm&)> QuantizePanel;
    std::function<std::unique_ptr<TuProgressFormIntf>(TMainForm&)> ProgressForm;
    std::function<std::unique_ptr<TuWavePoolIntf>(TMainForm&)> WavePool;
    // The full (AFull) and the small colour chooser.
    std::function<std::unique_ptr<TuColorChooserIntf>(TMainForm&, bool AFull)> ColorChooser;
    // The panels the main form only creates, shows and hides, by field name
    // ("TopHeader", "MenuLeft", "BrowserPanel", ...).
    std::map<std::string, std::function<std::unique_ptr<TuPanelIntf>(TMainForm&)>> Panels;
    // Engine block: merges the pending highest-takes-precedence light writes
    // of the global arrays (empty until the global arrays install it).
    std::function<void()> GlobalArrayProcessHTP;
    // The keepers of the application-state sections, by section name; a
    // section with none is kept as it was read.
    std::map<std::string, std::function<std::unique_ptr<TuStateSectionIntf>(TMainForm&)>> StateSections;
    std::function<std::unique_ptr<TuWorkspaceFilesIntf>(TMainForm&)> WorkspaceFiles;
    // The main window's internet worker (release note, add-on list), made once
    // the start has ended and released (its thread joined) when the window
    // stops; null when it has nothing to do.
    std::function<std::shared_ptr<void>()> InternetWorker;
};
TMainFormPanelFactories& MainFormPanelFactories();

} // namespace tarvo
