#pragma once
// TuMasterPanel: the master section in the top header, the last stage of
// every engine block. Before the engine step it silences the active device
// outputs (ClearAudioOut); after it, it multiplies them by the master volume
// as a smoothed gain and feeds the level meters (processAudioOut). It shows
// the CPU load and the memory in use, one activity meter per MIDI port, one
// level meter per audio channel, the network, DMX and laser LEDs, the solo
// indicator, the workspace selector and the menu, panic, update and
// cancel-fade buttons; the mixer's and the playlist's show switches sit in it.
//
// The audio buffers are the engine's device channels (uAudioDeviceChannels.h):
// the active lists name the channels the audio device uses, in channel order,
// and the panel's own meters show their levels.
//
// Threads:
//   - the engine block (MainAudioLock held): ClearAudioOut, processAudioOut,
//     updateVuMeters, TakePanic and the MIDI look-ups used by modules
//     (real-time safe);
//   - main thread: everything else. The active lists, the MIDI captions and
//     the active MIDI output list are replaced under MainAudioLock only.
//   - Coeffdb (written on the main thread) and the panic request (raised on
//     the pressing thread) are atomics the block reads.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "controls/panels/uPanel.h"
#include "core/model/uEVT.h"
#include "core/model/uSharedRecords.h"

namespace tarvo {

class TuFader;
class TuSwitch;
class TuButton;
class TuVuMeter;
class TuShowSwitch;
class TuDeviceModule;

inline constexpr int32_t MasterAudioChannels = 256;
inline constexpr int32_t MasterMIDIPorts = 64;
// The program's own MIDI source among the input port numbers.
inline constexpr int32_t MIDIFromTarvoPort = 64;

// Callback ids of the master section's controls.
inline constexpr intptr_t idMasterPanic = 10;
inline constexpr intptr_t idMasterUpdate = 20;
inline constexpr intptr_t idMasterUpdateGridRacks = 21;
inline constexpr intptr_t idMasterSolo = 61270;
inline constexpr intptr_t idMasterShowMenu = 65314;
inline constexpr intptr_t idMasterWorkspace = 65317;
inline constexpr intptr_t idMasterCancelFade = 0xBFFAFB;
inline constexpr intptr_t idMasterVolume = 0xBFFAFF;
// Posted to itself when the audio device's channel counts changed.
inline constexpr intptr_t idMasterAudioChannelsChanged = 0xBFFB00;

class TuMasterPanel : public TuPanel {
  public:
    TuMasterPanel(TuComponent* AOwner, float L, float T, float W, float H);
    ~TuMasterPanel() override;

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void SaveData(TuMemIniFile& AIniFile, const std::string& P) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& P) override;
    void CreateSettings() override;
    void ShowMore(bool AShow) override;
    void SetBlocSize(int32_t ASize) override;

    // ---- engine block (real-time safe) ----
    void ClearAudioOut();
    void processAudioOut();
    void updateVuMeters();
    // True once per press of the panic button (the master synchro asks).
    bool TakePanic() { return FPanicRequested.exchange(false, std::memory_order_acq_rel); }

    // ---- main thread ----
    void ClearAudioIn();
    void DisplayCpuUsage(float APercent);
    void DisplayMemUsage(float AGiB);
    // The solo switch follows the solo list (1 while any strip is soloed).
    void SoloListChanged();
    // The master volume's target gain, linear.
    float MasterGain() const { return Coeffdb.load(std::memory_order_relaxed); }
    // The racks playing in the grid changed: their remote feedback is sent
    // again, from the main queue.
    void updateRemoteForActiveGridRacks() { PostToSelf(idMasterUpdateGridRacks); }

    // ---- device channels and MIDI ports (uMasterPanelDevices.cpp) ----
    // The active audio lists and the shown meters from the audio device's
    // channel counts (every opened channel is in use), under MainAudioLock.
    void ChangeDisplayAudioFromAudioDevice();
    void updateCaptionsLists();
    // The MIDI port captions, shown meters and active output list from the
    // MIDI device module's port switches; then OnMIDIPortsListed.
    void ChangeDisplayMIDI();
    // Set by the main form: the devices that carry the listed ports follow
    // (outside MainAudioLock).
    std::function<void()> OnMIDIPortsListed;
    bool MIDIInActive(int32_t APort) const;
    bool MIDIOutActive(int32_t APort) const;
    int32_t CaptionToDeviceMIDIInNum(const std::string& ACaption) const;
    int32_t CaptionToDeviceMIDIOutNum(const std::string& ACaption) const;
    std::string GetMIDIOutputDevicesList() const;
    int32_t GetMIDIOutputIDByCaption(const std::string& ACaption) const;
    void CreateMIDIOutDevicesList();
  private:
    void ListMIDIPorts(TuDeviceModule& ADevice);
  public:
    // The MIDI device module the ports are read from (the setup's, or a test's).
    TuDeviceModule* MIDIDeviceModule = nullptr;
    bool UseSetupMIDIDevice = true;

    // ---- controls (owned as children) ----
    TuSwitch* wkpSelector = nullptr; // null with ModeNoMultiWkp
    TuButton* ShowMenu = nullptr;
    TuButton* panic = nullptr;
    TuButton* Update = nullptr; // null with ModeNoLearn
    TuSwitch* Solo = nullptr;
    TuButton* CancelFade = nullptr;
    TuFader* memUsage = nullptr;
    TuFader* cpuUsage = nullptr;
    TuFader* MasterVolume = nullptr;
    TuSwitch *LedNetworkIn = nullptr, *LedNetworkOut = nullptr;
    TuSwitch *LedLightMasterOut = nullptr, *LedLightMasterIn = nullptr; // null with ModeNoLight
    TuSwitch* LedLaserMasterOut = nullptr;                              // null with ModeNoLaser
    // The meters of the channels and ports: each made when a device first uses
    // its channel or port (null before; most never are), then kept, hidden
    // while unused. Written on the main thread under MainAudioLock, which the
    // block holds while it reads them.
    std::array<TuVuMeter*, MasterAudioChannels> inputsAudio{}, outputsAudio{};
    std::array<TuFader*, MasterMIDIPorts> inputsMIDI{}, outputsMIDI{};
    std::array<std::string, MasterMIDIPorts> captionsInMIDI, captionsOutMIDI;
    // The show switches of the panels that open from here (mixer, playlist).
    std::vector<TuShowSwitch*> MenuShowSwitches;

    // Set by the main form: the left menu opens or closes; the other workspace shows.
    std::function<void()> OnShowMenu, OnToggleWorkspace;
    // Set by the remote panel: the update buttons send every remote value
    // again (all controls; those of the enabled racks).
    std::function<void()> OnRemoteUpdate, OnRemoteUpdateGridRacks;

    std::string PanicMsg;
    std::atomic<bool> AlwaysUpdateVumeters{false};

    // ---- active lists (replaced under MainAudioLock) ----
    // Channel numbers (0-based) of the device channels in use, in order.
    std::array<int32_t, MasterAudioChannels> ActiveInputsAudioList{}, ActiveOutputsAudioList{};
    int32_t ActiveInputsCount = 0, ActiveOutputsCount = 0;
    std::vector<int32_t> ActiveOutputsMIDIListID;
    int32_t MIDIOutIdxOffset = -1, MIDIInIdxOffset = -1;
    // The lists of channel and port names others show (main thread).
    std::string AudioInCaptionsCommaText, AudioOutCaptionsCommaText;
    std::vector<float> AudioInVisible, AudioOutVisible;
    std::string MIDIInPortsCommaText, MIDIOutPortsCommaText;
    int32_t MIDIInPortsCount = 0;
    std::vector<TMidiOutDevice> MIDIOutDevices;

    // ---- the master gain ----
    float OldCoeff = 0;            // block thread: the gain reached at the end of the last block
    TEVT CurrCoeff;                // block thread: this block's gain (one value or a ramp)
    std::atomic<float> Coeffdb{1}; // the target gain, linear

  private:
    void CreateControls();
    // A meter for a channel or port, hidden, laid out in its place (main thread).
    TuVuMeter* MakeAudioMeter(bool AOutput, int32_t AChannel);
    TuFader* MakeMIDIMeter(bool AOutput, int32_t APort);
    // The separators that close each run of meters: new meters go before them.
    TuComponent *FEndMIDIIn = nullptr, *FEndMIDIOut = nullptr;
    TuComponent *FEndAudioIn = nullptr, *FEndAudioOut = nullptr;
    int32_t FBlocSize = 0; // the last block size set; 0 before
    // The active lists follow the device's channel counts (engine block).
    void FollowDeviceChannels();
    // The meters of one device channel set fed from the engine's buffers.
    void FeedMeters(bool AOutputs, bool APaint);
    void PostToSelf(intptr_t AWParam);
    // A refresh of the displays only: a slowed pump delivers it at its pace.
    void PostDisplayToSelf(intptr_t AWParam);
    TuDeviceModule* MIDIDevice() const;
    std::atomic<bool> FPanicRequested{false};
    // The channel counts the active lists were built for; the block posts a
    // rebuild once when the device's counts differ.
    int32_t FBuiltInputs = -1, FBuiltOutputs = -1;
    std::atomic<bool> FRebuildPosted{false}, FSlowPosted{false};
};

// The master section while it exists, else null (any thread).
TuMasterPanel* TheMasterPanel();

} // namespace tarvo
