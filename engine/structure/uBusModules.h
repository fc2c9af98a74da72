#pragma once
// The bus modules: Set Bus modules write their inlet into the bus named by
// their "name" inlet, in the scope their "target" list chooses (global,
// workspace, rack, patch); Get Bus modules read the bus of that name that
// their patch sees (uBusRegistry.h). The bases serve data and arrays (113,
// 114); colour (579) and audio (457, 458) are variants, MIDI has its own unit
// (uMIDIBusModules.h).
//
// A Set module resolves (and creates) its bus when its name or target changes,
// after loading, and, while it has none, at its slow refresh tick or when its
// patch was just activated; it then sends its value. While switched on it
// writes its value once per block, and a change of the value is sent at once
// unless the module has already written in this block. The bus goes when the
// last Set module owning it is destroyed or renamed.
//
// A Get module resolves its bus on the main thread (name change, load, or its
// own request posted at a slow tick while unresolved) and copies the readable
// buffer into its outlet every block.
//
// Threads: Process on the thread of the patch; CallBack, creation, loading
// and destruction on the main thread. The resolved bus is kept as its id
// (FIndex) and its row's address; the row counts only while it holds that id.
#include <atomic>
#include <cstdint>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "controls/standard/uFader.h"
#include "engine/modules/uModule.h"
#include "engine/structure/uBusRegistry.h"

namespace tarvo {

class TModuleTypeTable;
class TuListBox;

// WParam of a Get module's request to resolve its bus again.
inline constexpr intptr_t idResolveBus = 0xFABCA;
// Callback id of the "add to binds list" setting.
inline constexpr intptr_t idAddToBindsList = 0xFABCB;
// Callback ids of the "send to shared computers" setting and of the queued send.
inline constexpr intptr_t idSendToSharedSetting = 0xFABCC, idSendToSharedQueued = 0xFABCD;

// The instance-network command that carries a bus of this type; null for the
// types that are not shared (audio, MIDI, video).
const char* ShareBusCommand(TBusType ATyp);

inline constexpr int32_t ModuleTypeSetBus = 113;
inline constexpr int32_t ModuleTypeGetBus = 114;
inline constexpr int32_t ModuleTypeGetAudioBus = 457;
inline constexpr int32_t ModuleTypeSetAudioBus = 458;
inline constexpr int32_t ModuleTypeSetColorBus = 579;
// Channels of an audio bus module: its first creation answer, bounded.
inline constexpr int32_t MaxAudioBusChannels = 64;
inline constexpr int32_t DefaultAudioBusChannels = 2;

class TpgBus_Set_Data_or_Array : public TuModule {
  public:
    using TuModule::TuModule;
    ~TpgBus_Set_Data_or_Array() override;

    void CreateControls() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void Process() override;
    void LoadDataAtTheEnd() override;
    // The colour given to the bus on the binds panel goes with the module ("BINDCOLOR").
    void SaveData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;
    // "add to binds list" and "send to shared computers", where the module offers them.
    void CreateBasicModuleSettings() override;
    // With "send to shared computers" on: the value as it is now goes to the
    // shared computers from the real-time queue (one send waits at most; it
    // carries the latest value).
    void processSendToNetwork();

    // Takes the name, finds or creates the bus in the chosen scope, sends the value.
    void SetNameAndSend();
    // The module's contribution to this block (once per block).
    virtual void SendValue();
    // The resolved bus when it is live, else null.
    TBusRec* Bus() const;
    TBusTarget Target() const;

    TuFader* NameInlet = nullptr; // also the module's caption inlet (the bus name)
    TuFader* Variable = nullptr;  // the "value" inlet
    TuListBox* target = nullptr;
    std::atomic<int32_t> FIndex{-1};
    TBusType typ = gvData;
    int32_t FnbChannels = 1;
    bool canAddToBindsList = true;
    bool canSendToSharedComputer = true;
    TLongBool AddToBindsList = 0;
    TLongBool SendToSharedComputer = 0;
    uint32_t bindColor = 0;

  protected:
    // name, value (of ValueFlow, saved as "send"), target, on switch.
    void CreateSetControls(uint32_t ValueFlow);
    // Resolved, or retried at a slow tick or after activation; true when a bus is there.
    bool EnsureBus();
    void ForgetControl(const TuFader* AControl) override;
    std::atomic<TBusRec*> FBus{nullptr};
    // Engine block of this module's last write (at most one per block).
    std::atomic<uint64_t> FLastWrite{std::numeric_limits<uint64_t>::max()};
    int32_t FValueId = -1, FTargetId = -1;

  private:
    void SendQueued();
    std::mutex FNetGuard;
    TEVT FNetValue{nullptr, 1}; // the value a queued send carries
    std::atomic<bool> FNetPending{false};
};

class TpgBus_Get_Data_or_Array : public TuModule {
  public:
    using TuModule::TuModule;
    ~TpgBus_Get_Data_or_Array() override;

    void CreateControls() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void Process() override;
    void LoadDataAtTheEnd() override;

    // Finds the bus by name as seen from the module's patch (-1 when none).
    void ApplyChanges();
    TBusRec* Bus() const;

    TuFader* NameInlet = nullptr;
    TuFader* Variable = nullptr; // the "get bus" outlet
    std::atomic<int32_t> FIndex{-1};
    TBusType typ = gvData;
    bool IsGetBus = true;

  protected:
    // name inlet and "get bus" outlet of Flow.
    void CreateGetControls(uint32_t Flow);
    // Unresolved: at a slow tick or after activation, ask the main thread to resolve.
    void RequestResolve();
    void ForgetControl(const TuFader* AControl) override;
    std::atomic<TBusRec*> FBus{nullptr};
};

// Set Color Bus (579): the value is a colour.
class TpgBus_Set_Color : public TpgBus_Set_Data_or_Array {
  public:
    using TpgBus_Set_Data_or_Array::TpgBus_Set_Data_or_Array;
    void CreateControls() override;
};

// Set Audio Bus (458): one audio inlet per channel, summed with the other
// writers of the block; a stopping patch's last block is faded out.
class TpgBus_Set_Audio : public TpgBus_Set_Data_or_Array {
  public:
    using TpgBus_Set_Data_or_Array::TpgBus_Set_Data_or_Array;
    void onQuery() override;
    void CreateControls() override;
    void SendValue() override;
    std::vector<TuFader*> Inputs;

  protected:
    void ForgetControl(const TuFader* AControl) override;

  private:
    TEVT FFade;
};

// Get Audio Bus (457): one audio outlet per channel; silence while the bus is
// missing or holds no block.
class TpgBus_Get_Audio : public TpgBus_Get_Data_or_Array {
  public:
    using TpgBus_Get_Data_or_Array::TpgBus_Get_Data_or_Array;
    void onQuery() override;
    void CreateControls() override;
    void Process() override;
    std::vector<TuFader*> Outputs;

  protected:
    void ForgetControl(const TuFader* AControl) override;
};

// The channel count an audio bus module is created with.
int32_t AudioBusChannels(int32_t QIdx1);

// ---- What bus modules ask of their patch (neutral without one) ----
bool ModulePatchJustActivated(const TuModule& M);
int32_t ModulePatchAboutToStop(const TuModule& M);

// ---- Buses offered for binding (the binds panel and controls bound to a bus) ----
// A bus the binds panel lists: shared by another computer, or written by a
// live global Set Bus module that asks for it ("add to binds list").
bool BusListedForBinds(const TBusRec& B);
// The live Set Bus module owning bus AIndex; null when none.
TpgBus_Set_Data_or_Array* BusSetModule(int32_t AIndex);
// The listed bus of that name (letters of any case) made last; -1 when none.
int32_t ListedBusIndex(const std::string& AName);
// The bus a control bound to the bus named AName follows: ACurrent while it
// is still that live bus, else the listed bus of that name, else the global
// bus of that name made last; -1 when none. Buses of a patch's, rack's or
// workspace's own scope are never taken for a bind by name.
int32_t BoundBusIndex(const std::string& AName, int32_t ACurrent = -1);

// Registers 113, 114, 457, 458 and 579 with the module factory.
void RegisterBusModules(TModuleTypeTable& Table);

} // namespace tarvo
