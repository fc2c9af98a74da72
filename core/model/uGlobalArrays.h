#pragma once
// The registry of named global arrays: its slot table, the list of arrays with
// pending light HTP writes and the hash-to-index cache. The operations on
// arrays live with the global-array modules (modules/globalarrays); this unit
// holds the objects and their life (created at start-up, freed at shutdown).
//
// Threads: slots are allocated one by one and never move or go before
// globalArrayDestroyList, so a slot pointer stays valid while clients hold it.
// Readers index the table without a lock (Count and Slot are atomic); appends,
// slot reuse and the hash index run under GlobalArrayRegistryLock.
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/model/uLists.h"
#include "core/model/uLockers.h"

namespace tarvo {

enum TGlobalArrayType : uint8_t { tgvtFloat = 0, tgvtColor = 1, tgvtString = 2 };

// Values a numeric array holds; every index is bounded to 0..GlobalArrayMaxValues-1.
inline constexpr int32_t GlobalArrayMaxValues = 16384;

// A queued highest-takes-precedence write; index -1 marks one already merged.
struct THTPtoken {
    int32_t index = 0;
    float value = 0;
};

// What the registry calls on the module that owns an array. notifyChanged runs
// under the array's lock in the writer's thread: index -1 for the whole array,
// Pdata the first changed value (numeric) or the text (string), size the
// number of values or the text's length.
class TGlobalArrayOwner {
  public:
    virtual void notifyChanged(int32_t index, const void* Pdata, int32_t size, bool ASendToNetwork) = 0;
    // Refills the array with the owner's reset values.
    virtual void doGlobalArrayReset() = 0;
    virtual void TraceGlobalArrayReceive() {}
    // Who owns the array, for the inspector; empty while being destroyed.
    virtual std::string GlobalArrayOwnerDescription() const { return {}; }
    // Sharing with other computers: each only queues its send.
    virtual void processSendToNetwork(bool /*AForce*/) {}
    virtual void processSendCRCToNetwork(bool /*AForce*/) {}
    virtual void processSendCRCErrorToNetwork(bool /*AForce*/) {}
    // Decimal text of the digest of the owner's values.
    virtual std::string GetCRCString() { return {}; }
    // The owner's "received from shared computers" setting.
    virtual bool ReceivesFromSharedComputers() const { return false; }
    // Trigger arrays are never sent by the send-all.
    virtual bool IsTriggerArray() const { return false; }

  protected:
    ~TGlobalArrayOwner() = default;
};

// One slot of the registry (hash 0 marks a free slot). The lock is made with
// the slot and kept for its whole life, so reuse never replaces a lock that
// another thread may hold. Fields read without the lock are atomic.
struct TGlobalArray {
    TGlobalArray();
    ~TGlobalArray();
    TGlobalArray(const TGlobalArray&) = delete;
    TGlobalArray& operator=(const TGlobalArray&) = delete;

    std::atomic<TGlobalArrayType> typ{tgvtFloat};
    std::string name; // written under the registry lock and the slot's lock
    std::atomic<uint64_t> hash{0};
    TuLocker* locker = nullptr;
    std::atomic<TGlobalArrayOwner*> notifyModule{nullptr}; // not owned
    std::atomic<int32_t> size{0};
    std::vector<std::string>* SL = nullptr; // string arrays only, under the lock
    std::string CommaText;                  // string arrays only, under the lock
    std::string StrTemp;
    std::atomic<bool> watched{false};
    std::atomic<int64_t> LastModifiedEngineCount{0};
    // Float bit patterns or colours; single reads take no lock, so each word is atomic.
    std::array<std::atomic<uint32_t>, GlobalArrayMaxValues> valuesCardinal;
    TuSmallList<THTPtoken>* HTPvalues = nullptr; // nil until the first HTP write
};
using PTGlobalArray = TGlobalArray*;

// The slot table: chunks of slot pointers that are filled once and never move.
class TGlobalArraySlots {
  public:
    static constexpr int32_t ChunkSize = 64;
    static constexpr int32_t MaxChunks = 4096;
    ~TGlobalArraySlots();
    int32_t Count() const { return FCount.load(std::memory_order_acquire); }
    // Slot i, 0 <= i < Count().
    PTGlobalArray Slot(int32_t i) const {
        return FChunks[size_t(i / ChunkSize)].load(std::memory_order_acquire)[i % ChunkSize];
    }
    // A new slot at the end, or null when the table is full. Under GlobalArrayRegistryLock.
    PTGlobalArray Append();

  private:
    std::array<std::atomic<PTGlobalArray*>, MaxChunks> FChunks{};
    std::atomic<int32_t> FCount{0};
};

// The registry objects; null before globalArrayCreateList and after globalArrayDestroyList.
extern TGlobalArraySlots* GlobalArrayList;
extern TuSmallList<PTGlobalArray>* GlobalArrayHTPList;
extern std::unordered_map<uint64_t, int32_t>* GlobalArrayHashIndex;
// Guards registration, removal and the hash index.
extern std::recursive_mutex GlobalArrayRegistryLock;

// Creates the slot table, the HTP list and the hash index, in that order.
// Nothing happens when the registry already exists.
void globalArrayCreateList();
// Frees every slot (its lock, string list and HTP list; an error for one slot
// is traced and the loop goes on), then the three objects.
void globalArrayDestroyList();

} // namespace tarvo
