#pragma once
// TuRackInOutPanel: a rack's input or output strip, the boundary between the
// rack's patches and the outside world. Its device items (uRackStripItem.h)
// name the sources or destinations; it owns one set of per-block channel
// buses: audio buses (VuMeters, channel k = element k), eight video buses
// (1..8) and one MIDI and one SysEx buffer (the MIDI one made when the strip
// first carries MIDI).
//
// Per block:
//   - input strip (engine thread, before its rack runs): ClearVuMeters, then
//     Process gathers the audio of its device patches and of other racks'
//     output strips, each scaled by its item's smoothed coefficient, and the
//     MIDI and SysEx of its MIDI devices; then the master gain.
//   - output strip (rack thread, under the rack lock): ClearVuMeters before the
//     rack's patches, whose output ports write into the buses; Process after
//     them delivers the buses to the output device patches (audio with each
//     item's coefficient, the strip gain unless pre-fader), MIDI and SysEx.
//
// Port modules of patches whose rack runs them on several threads at once add
// into the same buses: AddToAudioVuMeter, ConcatToVideoVuMeter and AppendMIDI
// take the strip's bus lock. A full MIDI buffer counts what it refuses and
// traces it at most once a second, never overwriting a message.
//
// Threads: Process, the bus operations and ProcessMIDIOut run on the thread
// that runs the strip's block (above). The item and bus lists change on the
// main thread under the rack lock (AddDeviceFrom, RemoveDevice, SetNbVuMeter);
// UpdateMIDIDevicesList only tries that lock. Coeffgain is one atomic float,
// written by CallBack (gain fader at once, mute through the main queue).
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "controls/panels/uPanel.h"
#include "core/model/uSharedRecords.h"
#include "engine/devices/uDropReport.h"
#include "engine/patch/uPatchTypes.h"
#include "engine/structure/uRack.h"
#include "engine/structure/uRackInOutHost.h"
#include "engine/structure/uRackInOutTypes.h"

namespace tarvo {

class TuFader;
class TuSwitch;
class TuVuMeter;
class TuPatch;
class TuItemDeviceRackInOut;
class TuRackGainFader;

// Callback ids of a strip's controls.
inline constexpr intptr_t idStripGain = 61268;
inline constexpr intptr_t idStripMute = 61269;
inline constexpr intptr_t idStripSolo = 61270;
inline constexpr intptr_t idStripReorder = 61271;
inline constexpr intptr_t idStripClear = 65280;
inline constexpr intptr_t idStripOnOff = 27617161;

inline constexpr int32_t StripVideoBuses = 8;

class TuRackInOutPanel : public TuPanel, public TuRackStripIntf {
  public:
    // CreateRackInOutPanel. AHost is the rack (null for a strip of its own).
    TuRackInOutPanel(TuComponent* AOwner, TuRackStripHost* AHost, float L, float T, float W, float H,
                     TRackInOutType Atyp);
    // A strip of ARack, which owns it once added (CreateRackStrip).
    TuRackInOutPanel(TuRack& ARack, TRackInOutType Atyp);
    ~TuRackInOutPanel() override;

    TRackInOutType Typ() const { return ftyp; }
    void SetTyp(TRackInOutType ATyp) { ftyp = ATyp; }
    TuRackStripHost* Host() const { return FHost; }

    // ---- Per block (see the top of this file; real-time safe) ----
    void Process() override;
    void ProcessMIDIOut();
    void ClearVuMeters() override;
    void ClearAndResetVuMeters() override;
    void ResetVuMeters();
    void ApplyMainGainIn();
    float GetMainGainOut() const;
    float GetSmooth() const;

    // ---- Bus access for port modules. Anum: audio channel from 0; AOrder:
    // video channel 1..8. A channel outside the buses does nothing, except
    // copyFromAudioVuMeter, which gives one block of silence. ----
    int32_t BusCount() const { return static_cast<int32_t>(VuMeters.size()); }
    TEVT* AudioBus(int32_t Anum) const;
    void AddToAudioVuMeter(int32_t Anum, const TEVT& AEVT, const TEVT* APGain = nullptr);
    void CopyToAudioVuMeter(int32_t Anum, const TEVT& AEVT, const TEVT* APGain = nullptr);
    void CrossFadeToAudioVuMeter(int32_t Anum, const TEVT& AEVT, float AOriginFadeCoeff);
    void copyFromAudioVuMeter(int32_t Anum, TEVT& AEVT, const TEVT* APGain = nullptr) const;
    void AddFromAudioVuMeter(int32_t Anum, TEVT& AEVT, const TEVT* APGain = nullptr) const;
    void copyFromVideoVuMeter(TEVT& AEVT, int32_t AOrder) const;
    void copyToVideoVuMeter(const TEVT& AEVT, int32_t AOrder);
    void ConcatToVideoVuMeter(const TEVT& AEVT, int32_t AOrder);
    void ConcatFromVideoVuMeter(TEVT& ATARG, int32_t AOrder) const;
    // Appends one message to GlobalMIDI; false (counted, traced) when full.
    bool AppendMIDI(const TGlobalMIDIEvtDataElement& AElement);
    uint64_t MIDIDrops() const { return FMIDIDrops.Total(); }

    // ---- Device list (main thread) ----
    // Adds an item for ACtrl (a device patch, a rack control or null for a
    // placeholder); null when ACtrl is already listed.
    TuItemDeviceRackInOut* AddDeviceFrom(TuControlBase* ACtrl, bool ANoWarning = false,
                                         bool addPending = true, bool AMinimizeItem = false);
    void RemoveDevice(TuItemDeviceRackInOut* ADeviceItem);
    void RemoveDevicebyPointer(TuControlBase* ADevicePtr, bool ARemoveFromList);
    // The items that take from ADevice (a rack or a patch) lose it, and leave the list too when asked.
    void RemoveDevice(const TObject* ADevice, bool ARemoveFromList) override;
    void RemoveDevicesOf(const std::unordered_set<const TObject*>& ADevices) override;
    void ClearDevices() override;
    // The first audio output device, an item for the device of that caption,
    // and the removal of the first audio output's items (nothing under
    // "nodevice" or without the devices panel).
    void AddStereoOut() override;
    void AddDeviceOutByName(const std::string& AName) override;
    void RemoveStereoOut();

  private:
    // The binding of RetreiveRackPatchDevicesByCaptions; ARacksFor (when set)
    // answers the racks an item naming "...-SUFFIX" may take from (null for none).
    void BindBySources(const std::string& ACaption, TuPatch* APatch, const TRacksNamed& ARacksFor,
                       const TuRack* AOwn);
    // RemoveDevice of the items whose device ATakesFrom answers true for.
    template <class TakesFrom> void RemoveDevicesWhere(TakesFrom ATakesFrom, bool ARemoveFromList);

  public:
    // Binds the items whose source is missing or gone: a gone device to the
    // device now holding its caption, an item captioned ACaption to APatch
    // when its kind fits the strip, an item naming "...-ACaption" to ARack.
    void RetreiveRackPatchDevicesByCaptions(const std::string& ACaption, TuPatch* APatch,
                                            TuRack* ARack) override;
    // As above with no patch, for every rack of the workspace in one pass: an
    // item naming "...-CAPTION" binds to the first rack ARacksNamed answers
    // for CAPTION, other than AOwn, that can feed it.
    void RetreiveRacksByCaptions(const TRacksNamed& ARacksNamed, const TuRack* AOwn) override;
    int32_t GetControlIndex(TuControlBase* ACtrl) const;
    bool IsAlreadyInList(TuControlBase* ACtrl) const { return GetControlIndex(ACtrl) != -1; }
    TuItemDeviceRackInOut* GetDeviceItem(TuControlBase* ACtrl) const;
    bool IsInListAndActive(const TObject* AObject) const override;
    bool DevicesExistsByUID(int64_t AUID) const override;
    // Grid lines (see TuRackStripIntf).
    void AddLineHeaderDevice(TuControlBase* AGridHeader) override;
    void RetreiveLineHeaderDevicesByUID(int64_t AUID, TuControlBase* AGridHeader) override;
    void CleanGridLineHeader(const TObject* AGridHeader) override;
    // Binds items without a live source by their saved source id.
    void FindPatchDevices();
    void UpdateMIDIDevicesList();
    bool IsEmpty() const { return Devices.empty(); }
    bool ContainsAudio() const;
    bool ContainsMIDI() const;
    // An item whose device patch is a video input or output device.
    bool ContainsVideo() const;
    bool ContainsAtLeastOneAudioOutDevice() const;

    // ---- Channel count (main thread) ----
    int32_t GetNbVuMetersForDevices() const;
    int32_t GetNbVuMetersForPatches() const;
    void UpdateVumeterList();
    void SetNbVuMeter(int32_t ANumInDevices, int32_t ANumInRack);

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    std::string GetCaption() const override;

    // ---- On screen (uRackInOutView.cpp) ----
    // Places the items and the main controls, shows those that apply and
    // sets the strip's height (70 without items).
    void ReorderChilds();
    // The rack's reduce: the strip shows only its gain fader (and its on/off
    // switch), without caption or tool bar; Enlarge shows it whole again.
    void Reduce() override;
    void Enlarge() override;

    // ---- Strip data, strip files and presets (uRackInOutFile.cpp) ----
    void SaveData(TuMemIniFile& AIniFile, const std::string& AName) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& AName) override { LoadStrip(AIniFile, AName); }
    // LoadData that tells whether the strip was read whole (false: it stopped
    // on a fault; the items read so far stay).
    bool LoadStrip(TuMemIniFile& AIniFile, const std::string& AName);
    // The strip alone in a file (section "RA"), used to carry it into a copy.
    bool SaveName(const std::string& AFilename);
    bool OpenName(const std::string& AFilename);
    void GetPresetStrRecursif(TuMemIniFile& AIniFile, const std::string& AContext, int32_t AScope) override;
    void SetPresetStrRecursif(TuMemIniFile& AIniFile, const std::string& AContext, float AFadeTime,
                              int32_t AScope, int32_t AShape) override;
    std::string getSavedInPresetCaption() const override { return "saved in rack preset"; }

    // ---- Fields ----
    TRackInOutType ftyp;
    std::vector<TuItemDeviceRackInOut*> Devices;
    std::vector<TuVuMeter*> VuMeters;
    std::vector<int32_t> MIDIDevicesID;
    TuSwitch* Solo = nullptr;
    TuSwitch* Mute = nullptr;
    TuSwitch* Onoff = nullptr;
    std::array<TuFader*, StripVideoBuses> VideoVumeter{};
    TuFader* MIDIVumeter = nullptr;
    TuFader* Gain = nullptr; // a TuRackGainFader (MasterGain)
    TuRackGainFader* MasterGain() const;
    std::atomic<float> Coeffgain{1.0f};
    // The strip's MIDI of the block, made when the strip first carries MIDI:
    // most strips never do, and a rack holds two.
    TMIDIBufferOnDemand GlobalMIDI;
    TGlobalSysExEvt GlobalSysEx;
    bool IsAdditional = false;

  private:
    void ProcessIn();
    void ProcessOut();
    void RecomputeCoeffGain();
    void CreateSoloAndMuteSwitch();
    void LockRack();
    void UnlockRack();
    // bus += src x coefficient, skipping a silent source.
    static void AddWithCoeff(const TEVT& ASrc, TEVT& ABus, const TEVT& ACoeff);

    std::unique_ptr<TuRackStripHost> FOwnHost;
    TuRackStripHost* FHost;
    TToolBarSet FToolBarBeforeReduce; // given back by Enlarge
    mutable std::mutex FBusLock;
    TuDropReport FMIDIDrops{"rack strip MIDI buffer full, MIDI messages dropped"};
};

// Makes a main or further strip of ARack and hands it to the rack.
TuRackInOutPanel* CreateRackStrip(TuRack& ARack, TRackInOutType ATyp);

// True when the video engine runs (setting on, kiosk "novideo" off).
bool StripVideoActive();

// What the strips ask of the devices panel, which installs it (main thread;
// each is optional). A clean name is a caption with the characters no
// caption may compare on turned into blanks, trimmed and upper-cased.
// Without them a saved device item loads as a placeholder keeping its name,
// and a new main output strip gets no stereo output.
struct TStripDeviceServices {
    // The device patch whose upper-cased caption is ACleanName, any kind.
    std::function<TuPatch*(const std::string& ACleanName)> Named;
    // The first device patch of a kind in AKinds whose upper-cased caption,
    // or else device caption, contains ACleanName.
    std::function<TuPatch*(const std::string& ACleanName, TPatchTypeSet AKinds)> Containing;
    // The first device patch of that kind.
    std::function<TuPatch*(TPatchType AKind)> FirstOfKind;
    // The device patch a dragged control stands for (an item of the devices
    // panel), or null.
    std::function<TuPatch*(TuControlBase* ADragged)> Dragged;
};
TStripDeviceServices& StripDeviceServices();
std::string CleanStripDeviceName(const std::string& AName);

} // namespace tarvo
