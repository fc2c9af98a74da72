#pragma once
// The process-wide lists and queues of the settings and policy records: the
// modules of each kind that other parts look up (bus readers and writers,
// fixtures, procedures ...), device lists, the OSC send queue and the incoming
// MIDI queue. They live in this record rather than in the records of
// uGlobals.h so that the widely included globals stay free of the list and
// queue templates. Start-up creates them before any panel or worker thread
// exists and shutdown frees them (uInitTarvo.h); every field is null before
// and after.
//
// Threads: the record's pointers are written on the main thread only, while no
// other thread runs; each list and queue carries its own lock.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/uEVT.h"
#include "core/uLists.h"
#include "core/uRingQueue.h"
#include "core/uSharedRecords.h"

namespace tarvo {

// One incoming MIDI message with its time and device.
struct TGlobalMIDIEvtDataElement {
    TMIDI midi{};
    double Time = 0; // ms
    int32_t deviceID = 0;
    std::string deviceName;
};

// One incoming SysEx message.
struct TGlobalSysExEvt {
    double TimeStamp = 0; // ms
    int32_t deviceID = 0;
    std::string deviceName;
    TEVT evt;
};

// A named bus channel.
struct TBusRec {
    std::string Name;
    std::vector<std::array<TEVT, 2>> evt;
    int32_t nbChannels = 0;
    TBusType typ = gvData;
    uint8_t valid = 0;
    int32_t writeIdx = 0;
    uintptr_t targetpointer = 0;
    int32_t targetindex = 0;
    bool destroyed = false;
    uint64_t LastCountSet = 0;
    uint64_t LastCountChanged = 0;
    TuLocker* LockerVar = nullptr;
    void* Module = nullptr;
    bool Shared = false;
    uint32_t bindColor = 0;
};
using TTabGlobalBuses = std::vector<TBusRec>;

using TModuleRefList = TuList<TObject*>; // references, not owned
using TTextList = std::vector<std::string>;

struct TTarvoLists {
    // Of the settings record, in the order start-up creates them.
    TModuleRefList* FixtureModulesList = nullptr;
    TModuleRefList* PlotChannelsModulesList = nullptr;
    TModuleRefList* SendChannelNameModulesList = nullptr;
    TModuleRefList* GetFromBusModulesList = nullptr;
    TuList<uint16_t>* KeyPressedList = nullptr; // codes of the keys held down
    TModuleRefList* SendToBusModulesList = nullptr;
    TModuleRefList* GetBusesModulesList = nullptr;
    TuList<TMidiOutDevice>* MIDIRemoteOutDevicesList = nullptr;
    TuList<TMidiOutDevice>* MIDIOutDevicesList = nullptr;
    TNativeList<TObject*>* SoloList = nullptr;
    TModuleRefList* PresetsBtnList = nullptr;
    TuList<PTFadeItem>* PresetFadeList = nullptr; // guarded by LockFadePresets
    TTextList* RecentWorkspacesList = nullptr;
    TModuleRefList* TraceModulesList = nullptr;
    TModuleRefList* ProceduresList = nullptr;
    TModuleRefList* CallProceduresModulesList = nullptr;
    TModuleRefList* MeshModulesList = nullptr;
    TModuleRefList* ViewPortModulesList = nullptr;
    TuList<TClusterItem>* ClustersList = nullptr;
    TModuleRefList* ClustersModulesList = nullptr;
    TModuleRefList* SwitchesModulesList = nullptr;
    TTextList* FontList = nullptr; // "Default", then the system's font families
    TModuleRefList* GridObjectsList = nullptr;
    TuList<TAdditionalContainerRec>* AdditionalContainersList = nullptr;
    TModuleRefList* IsInAdditionalContainerList = nullptr;
    TModuleRefList* AllActiveGridElementsList = nullptr;
    TModuleRefList* BreakPointsList = nullptr;
    // Of the video policy: room for 16 devices.
    TuList<TVideoInDevicesRec>* VideoInDevicesList = nullptr;
    // Of the network policy; LocalIPAddressesList is guarded by LockLocalIPAddressesList.
    TTextList* LocalIPAddressesList = nullptr;
    TTextList* LocalSubNetList = nullptr;
    TModuleRefList* ModularInOutletList = nullptr;
    TGFlQueue<TOSCPaketToSend>* OSCOutQueue = nullptr; // 2^20 slots
    TuList<TConnectedComputers>* ConnectedComputersList = nullptr;
    TGFlQueue<TGlobalMIDIEvtDataElement>* DirectMIDIinQueue = nullptr; // 2^12 slots
    // Built by the start-up steps that follow.
    TuList<int32_t>* IgnoredRacksNumberList = nullptr; // setup "ignored racks number"
    TTextList* ModulesList = nullptr;                  // available module files
    // The named buses, and the SysEx input of the workspace (its event is
    // created at start-up).
    TTabGlobalBuses TabGlobalBuses;
    TGlobalSysExEvt GlobalWorkspaceSysExIn;
};
extern TTarvoLists TarvoLists;

inline constexpr int32_t OSCOutQueuePower = 20;
inline constexpr int32_t VideoInDevicesRoom = 16;
inline constexpr int32_t DirectMIDIinQueuePower = 12;

// Creates a list into an empty field; an existing list is kept.
template <class L> void CreateListField(L*& field) {
    if (!field) field = new L();
}
// Empties the field first, then frees what it held.
template <class L> void FreeListField(L*& field) {
    L* l = field;
    field = nullptr;
    delete l;
}

} // namespace tarvo
