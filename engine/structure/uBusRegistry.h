#pragma once
// Named buses: the process-wide table TarvoSettings.TabGlobalBuses and the
// operations on it. A bus carries values between patches without wires: Set
// Bus modules write it, Get Bus modules read it, the binds panel, scripts and
// other computers reach it by name.
//
// Ids and rows: each bus made gets the next id, never handed out again, so an
// id always names the same bus and a stale one names none. Rows never move,
// so a module resolves its bus once and keeps the row's address (BusAt) with
// the id, and checks that the row still holds that id (TBusRec::Id). A
// deleted bus's row is taken by a later bus, but only once BusRowReuseBlocks
// engine blocks have begun since the deletion: a block that found the row
// live before it was deleted has ended by then, so within a block a row
// found live is never another bus. With the engine stopped, new buses get
// new rows.
//
// Scope: a bus belongs to the whole program (global), to one workspace, one
// rack or one root patch (targetindex 0..3, targetpointer the scope object's
// id). A module sees the buses of its own root patch, of the rack holding it,
// of that rack's workspace and the global ones (TBusScopeKeys); of one name,
// the nearest scope's.
//
// Double buffer: each channel has two events. At the start of every engine
// block PrepareBusesForBlock marks the buffer at writeIdx readable and the
// other not. The first write of a block flips writeIdx and empties the new
// write buffer of every channel; later writes of the block sum (data and
// array, audio) or append (MIDI, text, colour, video, DMX) into it. A reader takes the buffer at
// writeIdx when readable, else the other: in block k+1 it gets what was
// written in block k, whatever the order in which writers and readers run.
//
// Threads: adding, finding and deleting take the registry lock (any thread,
// briefly). Every access to a bus's events and flags holds that bus's own lock
// (LockerVar); BeginBusWrite/AddToBusEVT/ReadBus expect the caller to hold it,
// the index-based operations take it themselves. The bus-list notification
// goes to the binds panel through the "main" queue.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/model/uSharedRecords.h"

namespace tarvo {

class TuComponent;
class TuModuleOwner;

// WParam of the bus-list notification to the binds panel (LParam 0).
inline constexpr intptr_t idBusListChanged = 0xFABD026;

// Buses that other computers may create: while fewer than this many buses
// live, names of at most this many characters.
inline constexpr int32_t MaxSharedBuses = 1024;
// Engine blocks begun since a bus's deletion before a new bus takes its row.
inline constexpr uint64_t BusRowReuseBlocks = 2;
// Elements a bus channel holds at most (a network series is checked against it).
inline constexpr int32_t MaxBusElements = 1 << 20;
inline constexpr int32_t MaxSharedBusNameLength = 255;

// Filled by the shell when it starts: the binds panel, which lists the buses
// (null or empty: no notification).
struct TBusServices {
    std::function<TuComponent*()> BindsPanel;
    // A Set Bus module's value to the shared computers: command, bus name, values (any thread).
    std::function<void(const std::string& ACommand, const std::string& ABusName, const TEVT& AValues)>
        SendBusToSharedComputers;
};
TBusServices& BusServices();

// targetindex of a bus.
enum TBusTarget : int32_t { btGlobal = 0, btWorkspace = 1, btRack = 2, btPatch = 3 };
// The items of a Set Bus module's "target" list, in TBusTarget order.
inline constexpr const char* BusTargetItems = "global,workspace,rack,patch";

// The ids of the scope objects seen from a patch (0 where there is none).
struct TBusScopeKeys {
    uintptr_t Patch = 0;
    uintptr_t Rack = 0;
    uintptr_t Workspace = 0;
    // The targetpointer a bus of this target gets when created from here.
    uintptr_t KeyOf(TBusTarget Target) const;
    bool Sees(const TBusRec& Bus) const;
};
// The scope seen from a module's patch: its root patch, the rack holding the
// root patch (TuRack) and that rack's workspace.
TBusScopeKeys BusScopeKeysOf(TuModuleOwner* APatch);

// Name as the table stores it: trimmed and upper-cased.
std::string BusName(const std::string& AName);

// Appends a bus (name normalised, two events and a lock per channel); its index.
int32_t AddBus(void* AModule, const std::string& AName, TBusType ATyp, int32_t AChannels, bool AShared,
               TBusTarget ATarget = btGlobal, uintptr_t AKey = 0);
// A bus announced by another computer: global, shared, one channel, no module.
// Refused (-1, traced) when the table is full or the name too long.
int32_t AddSharedBus(const std::string& AName, TBusType ATyp);
// The look-ups answer the live bus made last among those that match.
// The last live bus with exactly that name; -1 when none.
int32_t FindBusIndex(const std::string& AName);
// The live bus of that name (normalised) that Keys sees, of the nearest
// scope (patch, rack, workspace, global) and the one made last in it; -1 when none.
int32_t FindBusIndexSeenFrom(const std::string& AName, const TBusScopeKeys& Keys);
// The same among the buses of type AType.
int32_t FindBusIndexSeenFrom(const std::string& AName, const TBusScopeKeys& Keys, TBusType AType);
// The last live bus with that name, target and scope object; -1 when none.
int32_t FindBusInScope(const std::string& AName, TBusTarget ATarget, uintptr_t AKey);
// The row of a bus while the row holds it (a deleted bus's row until another
// bus takes it; rows stay at their address for the process's life); null otherwise.
TBusRec* BusAt(int32_t AIndex);
// Live buses.
int32_t BusCount();
// Rows of the table, live or waiting for a new bus.
int32_t BusRowCount();
// The ids of the live buses, the oldest first.
std::vector<int32_t> BusIds();

// Tells the binds panel that the buses it may list changed (posted, main queue).
void NotifyBusList();
// Marks the bus destroyed under its lock, frees its events, notifies.
void DeleteBus(int32_t AIndex);
// Modules owning a bus: the bus is deleted when the last one lets go.
void AttachBusOwner(int32_t AIndex, const void* AModule);
void DetachBusOwner(int32_t AIndex, const void* AModule);

// Copies a channel (the readable buffer). False for a bad index, a destroyed
// bus or a channel out of range (traced).
bool GetBusEVT(int32_t AIndex, int32_t AChannel, TEVT& AEvt);
// Writes an event into a channel as a writer of this block and marks the bus changed.
bool SetBusEVT(int32_t AIndex, int32_t AChannel, const TEVT& AEvt);
// A network packet: AEvt's values at ADataIndex of channel 0, the buffer's
// length becoming ATotalSize (bounded by the size of a packet series);
// ALastPacket marks the bus changed.
bool SetBusEVTAt(int32_t AIndex, int32_t ADataIndex, int32_t ATotalSize, bool ALastPacket, const TEVT& AEvt);
// Stores one value at an element of a channel (growing it); marks set and changed.
bool SetBusValueAt(int32_t AIndex, int32_t AChannel, int32_t AElement, float AValue);
// Written during the last two engine blocks.
bool BusChangedRecently(int32_t AIndex);
void* GetBusModule(int32_t AIndex);
// Colour of controls bound to the bus: its bindColor when set, else ADefault.
uint32_t GetBusBindColor(int32_t AIndex, uint32_t ADefault);

// Start of every engine block: the buffer at writeIdx readable, the other not.
void PrepareBusesForBlock();

// ---- The block protocol; the caller holds Bus.LockerVar ----
// True when Bus has not been written in this block yet: flips writeIdx and
// empties the new write buffer of every channel.
bool BeginBusWrite(TBusRec& Bus);
// One writer's event into the write buffer of a channel: an empty buffer
// takes a copy; otherwise summed (AAppend false) or appended raw. Marks the
// bus set (and changed when the content differs from the other buffer, or it
// is audio), live, and written by AModule. False (traced) for a bad channel.
bool AddToBusEVT(void* AModule, TBusRec& Bus, int32_t AChannel, const TEVT& AEvt, bool AAppend);
// BeginBusWrite then AddToBusEVT.
bool WriteBus(void* AModule, TBusRec& Bus, int32_t AChannel, const TEVT& AEvt, bool AAppend);
// The readable buffer of a channel, null when none is readable or the channel is bad.
const TEVT* ReadableBusEVT(const TBusRec& Bus, int32_t AChannel);
// Empties both buffers of every channel.
void ClearBusBuffers(TBusRec& Bus);
// Whether writers of this type append rather than sum.
bool BusAppends(TBusType ATyp);

// Controls bound to a bus find it by name (BoundBusIndex, uBusModules.cpp).
void InstallBusServices();

// Frees every bus (shutdown and tests only: every index becomes invalid).
void ClearAllBuses();

// Holds a bus's lock for the scope.
class TBusLock {
  public:
    explicit TBusLock(TBusRec& Bus);
    ~TBusLock();
    TBusLock(const TBusLock&) = delete;
    TBusLock& operator=(const TBusLock&) = delete;

  private:
    TBusRec& FBus;
};

} // namespace tarvo
