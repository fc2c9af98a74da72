#pragma once
// The operations of the global-array registry (core/model/uGlobalArrays.h):
// registration by owner modules, lookup by the name's hash with the client's
// remembered slot index, and reads and writes of values, strings and whole
// arrays under each array's own lock.
//
// Threads: any. A client whose remembered index still names its array
// reaches it without any registry lock, so block code that reads and writes
// values never waits on registration; single numeric reads take no lock.
// Element indexes outside 0..GlobalArrayMaxValues-1 are ignored (reads give 0),
// and a negative string index never grows a string array.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/model/uEVT.h"
#include "core/model/uGlobalArrays.h"

namespace tarvo {

// A watch entry: the array observed, its remembered slot index (-1 not found) and hash.
struct TSearchModifiedItem {
    std::string name;
    int32_t BusIndex = -1;
    uint64_t Hash = 0;
};

// The 64-bit name hash every client uses (0 for an empty name).
uint64_t globalArrayHash(const std::string& name);

// Registration (owner modules).
void globalArrayRegister(const std::string& name, uint64_t hash, TGlobalArrayOwner* owner, int32_t size,
                         TGlobalArrayType typ);
void globalArrayRemoveClient(TGlobalArrayOwner* owner);
bool globalArrayHasOwner(uint64_t hash);

// Lookup.
int32_t globalArrayFind(const std::string& name, uint64_t hash, bool trace);
void globalArrayTraceNotFound(const std::string& name, uint64_t hash);
PTGlobalArray globalArrayGetRecord(const std::string& name, uint64_t hash, int32_t& indexCache);
std::string globalArrayGetOwnerDescription(PTGlobalArray record);

// Values.
void globalArraySetValue(const std::string& name, uint64_t hash, int32_t& indexCache, int32_t index,
                         uint32_t bits, bool notify, bool sendToNetwork);
uint32_t globalArrayGetValue(const std::string& name, uint64_t hash, int32_t& indexCache, int32_t index);
void globalArraySetString(const std::string& name, uint64_t hash, int32_t& indexCache, int32_t index,
                          const std::string& text, bool notify, bool sendToNetwork);
std::string globalArrayGetString(const std::string& name, uint64_t hash, int32_t& indexCache, int32_t index);
void globalArraySetAll(const std::string& name, uint64_t hash, int32_t& indexCache, const TEVT& event,
                       bool notify, bool sendToNetwork, bool traceReceive);
void globalArrayGetAll(const std::string& name, uint64_t hash, int32_t& indexCache, TEVT& event);
void globalArrayReset(const std::string& name, uint64_t hash, int32_t& indexCache);
// Changed in the current or the previous engine block.
bool globalArrayIsModified(TSearchModifiedItem& entry);

// The names of every slot (free ones included) that pattern, upper-cased
// (a to z) and read as a user regular expression, matches anywhere; sorted.
// A bad pattern is traced and gives an empty list.
void globalArraySearch(const std::string& pattern, std::vector<std::string>& list);
// Every registered name in slot order, joined by ",".
std::string globalArrayGetAllNames();

// Set by the inspector while it shows watched arrays: called after each change
// of a watched array, outside its lock, in the writer's thread.
std::function<void(PTGlobalArray)>& GlobalArrayWatchRefresh();
void globalArrayRefreshWatch(PTGlobalArray a);

// Light HTP writes: queued by the set modules (patch threads) and merged,
// highest value per element, at the start of the next engine block.
void globalArrayAddHTPValue(const std::string& name, uint64_t hash, int32_t& indexCache, int32_t index,
                            float value);
// The engine block step; a block without queued writes costs one flag test.
void globalArrayProcessHTP();

// Sharing with other computers. The network manager fills the hooks when it
// runs; while a hook is empty its sends go nowhere.
struct TGlobalArrayNetwork {
    // "UARRAY": the whole array.
    std::function<void(const std::string& AName, uint64_t AHash, const TEVT& AValues)>
        SendBusToSharedComputers;
    // "UCHECKARRAY": the digest of the values under the share name (name$hash).
    std::function<void(const std::string& AShareFullName, const TEVT& AValues)>
        SendCheckGlobalArrayCRCToSharedComputers;
    // "UCHECKARRAYERROR".
    std::function<void(const std::string& AShareFullName)> SendGlobalArrayCRCErrorToSharedComputers;
    // "USENDALLARRAY": asks the peers for all their arrays.
    std::function<void()> SendAllGlobalArrayCommand;
};
TGlobalArrayNetwork& GlobalArrayNetwork();
void globalArraySendAllToNetwork();
void globalArraySendAllCRCToNetwork();
// A peer's messages for the array at slot index (found by the caller); each
// is ignored unless that slot holds hash and its owner receives from shared
// computers. Offsets and counts are bounded to the array's 16384 elements.
void globalArrayCheckCRC(uint64_t hash, int32_t index, const std::string& digest);
void globalArrayInconsistency(uint64_t hash, int32_t index);
void globalArraySetFromNetwork(uint64_t hash, int32_t index, const TEVT& values, int32_t offset,
                               int32_t count, bool notify);

// Holds the lock of the array that name and hash lead to (nothing when not
// registered) for the scope: an owner keeps its own copy equal to the
// registry's under it.
class TGlobalArrayLock {
  public:
    TGlobalArrayLock(const std::string& name, uint64_t hash, int32_t& indexCache);
    // Takes the lock only when it is free: Refused() tells that it is held elsewhere.
    TGlobalArrayLock(const std::string& name, uint64_t hash, int32_t& indexCache, std::try_to_lock_t);
    ~TGlobalArrayLock();
    bool Refused() const { return FRecord && !FOwns; }
    TGlobalArrayLock(const TGlobalArrayLock&) = delete;
    TGlobalArrayLock& operator=(const TGlobalArrayLock&) = delete;
    PTGlobalArray Record() const { return FRecord; }

  private:
    PTGlobalArray FRecord = nullptr;
    bool FOwns = false;
};

} // namespace tarvo
