#pragma once
// The registry of named global arrays: its slot list, the list of arrays with
// pending light HTP writes and the hash-to-index cache. Only the registry's
// life is built here (created at start-up, freed at shutdown); the operations on
// arrays come with the global-array modules, which fill the slots.
//
// Threads: created and destroyed on the main thread while no engine thread runs.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/model/uLists.h"
#include "core/model/uLockers.h"

namespace tarvo {

enum TGlobalArrayType : uint8_t { tgvtFloat = 0, tgvtColor = 1, tgvtString = 2 };

// A queued highest-takes-precedence write; index -1 marks one already merged.
struct THTPtoken {
    int32_t index = 0;
    float value = 0;
};

// One slot of the registry (hash 0 marks a free slot). The slot owns its lock,
// its string list and its list of pending HTP writes.
struct TGlobalArray {
    TGlobalArrayType typ = tgvtFloat;
    std::string name;
    uint64_t hash = 0;
    TuLocker* locker = nullptr;
    void* notifyModule = nullptr; // the owner module, not owned
    int32_t size = 0;
    std::vector<std::string>* SL = nullptr; // string arrays only
    std::string CommaText;
    bool watched = false;
    int64_t LastModifiedEngineCount = 0;
    TuSmallList<THTPtoken>* HTPvalues = nullptr; // nil until the first HTP write
};
using PTGlobalArray = TGlobalArray*;

// The registry objects; null before globalArrayCreateList and after globalArrayDestroyList.
extern TuSmallList<TGlobalArray>* GlobalArrayList;
extern TuSmallList<PTGlobalArray>* GlobalArrayHTPList;
extern std::unordered_map<uint64_t, int32_t>* GlobalArrayHashIndex;

// Creates the slot list (room for 10, grow step 20), the HTP list and the hash
// index, in that order. Nothing happens when the registry already exists.
void globalArrayCreateList();
// Frees every slot's lock, string list and HTP list and clears its name (an
// error for one slot is traced and the loop goes on), then the three objects.
void globalArrayDestroyList();

} // namespace tarvo
