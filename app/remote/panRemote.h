#pragma once
// TuRemotePanel: the index of remote assignments. A control's assignments
// live in its remote line; the panel keeps one list per kind (TRemoteTypes)
// naming the controls that carry it, so that incoming MIDI, SysEx, keys, OSC
// and DMX and the per-block passes walk only the controls concerned. It runs
// the three learn modes (MIDI with SysEx, keys, OSC), sets controls through
// AddQuantizeLine (quantize, soft take-over), sends MIDI and OSC feedback and
// shows its lists as rows that open or delete an assignment.
//
// Threads and the lock: MIDI and SysEx arrive on the engine thread, keys on
// the main thread, OSC on the UDP listener thread, DMX on the light input
// thread, feedback runs on "RemoteUpdateThreader". Every pass over a list,
// and every insertion and deletion, holds Lockers.LockRemoteVar; a pass acts
// only on controls it finds alive (and not being destroyed) while it holds
// the lock, and a control's destruction passes through that lock before its
// destructors run (TuComponent::BeforeDestruction), so no pass ever touches a
// control that is being torn down. The learn fields are read and written
// under the same lock. Values reach controls only through their any-thread
// setters; what is main-thread only (selection, enabling panels, the
// inspector) is posted to the main queue by the passes of other threads.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/remote/uRemoteInput.h"
#include "app/settings/panSettings.h"
#include "controls/base/uRemoteLine.h"
#include "core/model/uEVT.h"

namespace tarvo {

class TuFader;

// One entry of a list: the control (not owned) and, for automation entries,
// the rack whose block runs it (nil outside racks).
struct TRemoteListEntry {
    TuControlBase* control = nullptr;
    TuControlBase* Rack = nullptr;
};

// Constants of soft take-over.
inline constexpr float SoftTakeOverThreshold = 0.04f; // of the range
inline constexpr double SoftTakeOverHoldMs = 1000;
// Stored as the last value sent, forces one more feedback send.
inline constexpr float RemoteSendAgainMarker = 3.4028235e38f;
// Pitch bend full scale: second data byte × 127 + first data byte.
inline constexpr int32_t PitchBendFullScale = 16129;

// What the panel needs of the program around it; an empty entry skips its
// step (tests and kiosk modes). Filled by the main window (main thread).
struct TRemoteServices {
    // The engine time in ms (TickCountMs when empty).
    std::function<double()> EngineTimeMs;
    // A sender the UDP allow-list accepts (host-order IPv4); all when empty.
    std::function<bool(uint32_t)> SourceAllowed;
    // A MIDI device with motorized faders is active.
    std::function<bool()> HasMotorizedDevice;
    // Sends one MIDI message to an output device (MIDISendOut when empty).
    std::function<void(int32_t ADeviceID, TMIDI AMessage)> MIDISendOut;
    // Queues one OSC message with one float argument (the OSC send queue when empty).
    std::function<void(const std::string& AAddress, float AValue, const std::string& AHost, uint16_t APort,
                       bool ABroadcast)>
        SendOscFloatValue;
    // Feedback waits: the "RemoteUpdateThreader" wakes up.
    std::function<void()> WakeFeedback;
    // The main settings inspector refreshes its lines (main thread).
    std::function<void()> RefreshMainSettings;
};

class TuRemotePanel : public TuSettings_Panel {
  public:
    TuRemotePanel(TuComponent* AOwner, float L, float T, float W, float H);
    ~TuRemotePanel() override;

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void SetVisible(bool V) override;
    void CreateSettings() override;

    // ---- Lists (panRemote.cpp; any thread, under LockRemoteVar) ----
    // Appends the control unless it is in that list already; the test and the
    // append are one step under the lock.
    void AddRemote(TuControlBase* AControl, TRemoteTypes AKind, TuControlBase* ARack = nullptr);
    // Ends every learn, then deletes every entry of the control in that list.
    void Remove(TuControlBase* AControl, TRemoteTypes AKind);
    // A control that leaves remote control (destroyed, or removed): every
    // list, and any learn armed for it. Learns armed for other controls stay.
    void RemoveAll(TuControlBase* AControl);
    void RemoveAllExceptRecord(TuControlBase* AControl);
    int32_t indexOf(TuControlBase* AControl, TRemoteTypes AKind) const;
    // A copy of one list (the rows, tests).
    std::vector<TRemoteListEntry> Snapshot(TRemoteTypes AKind) const;
    int32_t Count(TRemoteTypes AKind) const;

    // ---- Learn (panRemote.cpp) ----
    void ArmMIDIlearn(TuControlBase* AControl);
    void ArmKeyLearn(TuControlBase* AControl);
    void ArmOscLearn(TuControlBase* AControl);
    // The next DMX channel that moves (in a frame of any universe) becomes the control's.
    void ArmDMXLearn(TuControlBase* AControl);
    void CancelLearn();
    TuControlBase* CurrentMIDIToLearn() const { return FMIDIToLearn.load(); }
    TuControlBase* CurrentKeyToLearn() const { return FKeyToLearn.load(); }
    TuControlBase* CurrentOscToLearn() const { return FOscToLearn.load(); }
    TuControlBase* CurrentDMXToLearn() const { return FDMXToLearn.load(); }

    // ---- Input (panRemoteInput.cpp) ----
    // Engine thread: one incoming MIDI message with its device's caption.
    void TryMIDILearn(const TMIDI& AMidi, const std::string& ADeviceName);
    // Engine or MIDI thread: one SysEx message as its trimmed text.
    void TrySysExLearn(const std::string& AText, const std::string& ADeviceName);
    // Main thread: the key stored in TarvoSettings (KeyShortCut ... KeyUp).
    // ALearnOnly: a key the window's own shortcuts took, which only completes
    // a key learn (the tool-bar commands are not pressed twice).
    void TryKeyLearn(bool ALearnOnly = false);
    // OSC reader thread: one decoded message (not an object address).
    void ProcessOSC(const TTarvoOscMessage& AMessage);
    // Light input thread: one DMX frame from ASender (host-order IPv4).
    void ProcessDMX(const TuArtNetDMXPacket& APacket, uint32_t ASender);

    // ---- Setting controls and the per-block passes (panRemoteProcess.cpp) ----
    bool IsRemoteActive(TuControlBase* AControl) const;
    // The one way every remote source sets a control: queued for the next
    // quantize point while the transport runs, else set now (any thread).
    void AddQuantizeLine(TuControlBase* AControl, const TEVT* AEVT, bool AAsPosition, int32_t ALength,
                         float AValue);
    void SetRemoteValueWithTakeOver(TuControlBase* AControl, const TEVT* AEVT, float AValue);
    void ProcessRecord(TuControlBase* ARack);
    void StopRecord();
    // Controls bound to another follow it (engine block). Neither pass waits
    // for the lists while another thread edits them: it is left to the next block.
    void ProcessBindCtrl();
    // Controls bound to a bus follow it (engine block; the binds panel runs
    // it): each the bus it was bound to, none looked up by name here.
    void ProcessBindBus();
    // The bus of one bound control (or of all): kept while it lives, else
    // looked up again by its name (BoundBusIndex). Main thread.
    static void RefreshBindBusIndex(TuControlBase* AControl);
    void RefreshAllBindBusIndex();
    void ProcessTimecode(double APrevious, double ATime);

    // ---- Feedback (panRemoteProcess.cpp; "RemoteUpdateThreader") ----
    void TrySendMIDIProc();
    void TrySendOSCProc();
    bool HasSendsPending() const;
    void forceMIDIUpdate();
    void forceOSCUpdate();
    // The MIDI controls of enabled racks; traces when it marked any.
    void forceMIDIUpdateForActiveGridRacks();

    // ---- Texts (panRemote.cpp) ----
    static std::string GetRemoteAssignmentText(TRemoteTypes AKind, const TuControlBase* AControl);
    static std::string GetRemoteControlPathText(const TuControlBase* AControl);
    void updateList();

    TRemoteServices Services;
    // Main thread: the kind and index of the row last opened (tests and hints).
    std::function<void(TuControlBase*)> OnOpenAssignment;

    // Runs AProc on AControl here on the main thread; from another thread it
    // is posted, and skipped when the control is gone by then.
    void OnMain(TuControlBase* AControl, std::function<void(TuControlBase*)> AProc);

  private:
    double Now() const;
    bool Allowed(uint32_t AAddress) const;
    void LearnDone(TuControlBase* AControl, bool ADeselect);
    void CancelLearnLocked();
    template <class F> void ForEachEntry(TRemoteTypes AKind, const char* ALabel, F&& AProc);
    // The send-again marker into one last-sent field of every listening control of a list.
    void MarkSendAgain(TRemoteTypes AKind, float TRemoteLine::*AField);
    void ApplyMIDI(TuControlBase* C, const TMIDI& M);
    void ApplySysEx(TuControlBase* C);
    void ApplyKey(TuControlBase* C, int32_t ADirection);
    void ApplyOSC(TuControlBase* C, const TTarvoOscMessage& AMessage);
    void ApplyDMX(TuControlBase* C, float V);
    // Values from 0 to 1 through the control's mapping curve into its range.
    static void MapIntoRange(TEVT& AEvt, const TuParameter& AControl);
    void SetMaximum(TuControlBase* C);
    void SetOff(TuControlBase* C);
    void Fire(TuControlBase* C);
    void SetPanelEnabled(TuControlBase* C, bool AEnabled);
    void CaptionCallBack(TuControlBase* C);
    void AfterMIDIInput(TuControlBase* C);

    std::vector<TRemoteListEntry> FList[trtnone + 1];
    std::atomic<TuControlBase*> FMIDIToLearn{nullptr}, FKeyToLearn{nullptr}, FOscToLearn{nullptr},
        FDMXToLearn{nullptr};
    // DMX learn: the first frame of each universe seen since the learn was armed, which
    // the next frames are compared with (light input thread, under the pass lock).
    std::vector<std::pair<int32_t, std::array<uint8_t, 512>>> FDMXLearnBase;
    bool TryDMXLearn(const TuArtNetDMXPacket& APacket);
    double lastKeyStrokeTime = 0;
    TEVT EVTTmpOsc;
    TEVT EVTTmpBind;
    TMIDI SendCodeTmp{};
    // A control's previous DMX value, by control (rising edges of DMX buttons).
    std::vector<std::pair<const TuControlBase*, float>> FOldDmx;
};

// The process's remote panel (set while one exists; main thread writes it).
TuRemotePanel* TheRemotePanel();
void SetTheRemotePanel(TuRemotePanel* APanel);

// Installs the control services that the remote panel answers (RemoteAdd,
// RemoteRemove, learn, the hint) for APanel; null removes them.
void InstallRemoteServices(TuRemotePanel* APanel);

} // namespace tarvo
