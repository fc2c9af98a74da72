/*
 * Keeps the shared table of global arrays, in which a slot belongs to an owner and is found by
 * hash. Clients pass a remembered index; Resolve confirms it by the slot's hash or falls back to a
 * search under the registry lock. Writers then change the record under its own lock, notify the
 * owner, stamp the change, and refresh a watched array after unlocking. Where both locks are held
 * here, the registry lock is taken first and the slot's lock second.
 */
#include "modules/globalarrays/uGlobalArrayRegistry.h"

#include <algorithm>
#include <cstring>

#include "core/base/uBasicUtils.h"
#include "core/base/uPolicies.h"
#include "core/base/uStringsUtils.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "modules/globalarrays/uGlobalArrayInternal.h"
#include "modules/operators/pgRegex.h"

namespace tarvo {

using namespace gadetail;

namespace {

using TRegistryGuard = std::lock_guard<std::recursive_mutex>;

} // namespace

PTGlobalArray gadetail::Resolve(const std::string& name, uint64_t hash, int32_t& indexCache) {
    const TGlobalArraySlots* list = GlobalArrayList;
    // Hash 0 marks a slot without a registered array, so it must not be looked up.
    if (hash == 0 || !list) return nullptr;
    const int32_t i = indexCache;
    if (i >= 0 && i < list->Count()) {
        PTGlobalArray a = list->Slot(i);
        // The acquire pairs with the release store in globalArrayRegister: seeing the hash here
        // means the fields written before it are visible too.
        if (a->hash.load(std::memory_order_acquire) == hash) return a;
    }
    // Reached with an index of -1 or a slot that now holds another hash. The cache takes the new
    // index, or -1 after a miss, which makes the next call search again.
    indexCache = globalArrayFind(name, hash, true);
    return indexCache < 0 ? nullptr : list->Slot(indexCache);
}

uint64_t globalArrayHash(const std::string& name) {
    return name.empty() ? 0 : uint64_t(HashText(name));
}

void globalArrayRegister(const std::string& name, uint64_t hash, TGlobalArrayOwner* owner, int32_t size,
                         TGlobalArrayType typ) {
    TRegistryGuard g(GlobalArrayRegistryLock);
    TGlobalArraySlots* list = GlobalArrayList;
    if (!list) return;
    PTGlobalArray a = nullptr;
    // A slot is reused only when it has neither hash nor owner, the state globalArrayRemoveClient
    // leaves behind.
    for (int32_t i = 0; i < list->Count() && !a; ++i)
        if (list->Slot(i)->hash.load() == 0 && !list->Slot(i)->notifyModule.load()) a = list->Slot(i);
    if (!a) a = list->Append();
    if (!a) {
        TraceError("globalArrayRegister: too many global arrays, " + name + " not registered", true);
        return;
    }
    // A negative size becomes 0, and a size above the maximum is cut to it.
    const int32_t n = std::clamp(size, 0, GlobalArrayMaxValues);
    {
        TSlotLock l(a);
        a->typ = typ;
        a->name = name;
        a->size = n;
        // A reused slot still holds the numbers, text and queued light values of its former array,
        // so all of them are reset here.
        for (auto& v : a->valuesCardinal)
            v.store(0, std::memory_order_relaxed);
        a->LastModifiedEngineCount = 0;
        a->watched = false;
        delete a->SL;
        a->SL = nullptr;
        a->CommaText.clear();
        {
            std::lock_guard<std::mutex> h(HTPGuard());
            if (a->HTPvalues) a->HTPvalues->Clear();
        }
        if (typ == tgvtString) {
            a->SL = new std::vector<std::string>(size_t(n));
            // CommaText holds the joined form of SL, so whole-array reads need no join: three
            // empty strings and their commas are prepared here for n = 3.
            a->CommaText = JoinCommaText(*a->SL, true);
        }
        a->notifyModule = owner;
        // Published last: a lookup that sees the hash sees the whole record.
        a->hash.store(hash, std::memory_order_release);
    }
}

// Frees every slot of the owner, as one owner may hold several. The registry lock keeps new
// registrations out during the walk.
void globalArrayRemoveClient(TGlobalArrayOwner* owner) {
    if (!owner) return;
    TRegistryGuard g(GlobalArrayRegistryLock);
    TGlobalArraySlots* list = GlobalArrayList;
    if (!list) return;
    for (int32_t i = 0; i < list->Count(); ++i) {
        PTGlobalArray a = list->Slot(i);
        if (a->notifyModule.load() != owner) continue;
        try {
            // Under the slot's lock: a notification in progress ends before the owner goes.
            TSlotLock l(a);
            // The hash goes first, so remembered indexes stop matching before the rest is taken
            // apart.
            a->hash.store(0, std::memory_order_release);
            a->notifyModule = nullptr;
            a->size = 0;
            a->name.clear();
            delete a->SL;
            a->SL = nullptr;
        } catch (const std::exception& e) {
            TraceExceptionProc("globalArrayRemoveClient", e);
            break;
        }
    }
}

bool globalArrayHasOwner(uint64_t hash) {
    if (hash == 0) return false;
    TRegistryGuard g(GlobalArrayRegistryLock);
    const TGlobalArraySlots* list = GlobalArrayList;
    if (!list) return false;
    for (int32_t i = 0; i < list->Count(); ++i)
        if (list->Slot(i)->hash.load() == hash && list->Slot(i)->notifyModule.load()) return true;
    return false;
}

int32_t globalArrayFind(const std::string& name, uint64_t hash, bool trace) {
    TRegistryGuard g(GlobalArrayRegistryLock);
    const TGlobalArraySlots* list = GlobalArrayList;
    if (hash == 0 || !list || list->Count() == 0) return -1;
    if (GlobalArrayHashIndex) {
        // The index map is only a hint. Removal leaves its entries in place, so a hit counts only
        // if the slot still holds the hash; otherwise the scan below finds the slot and corrects
        // the entry.
        const auto it = GlobalArrayHashIndex->find(hash);
        if (it != GlobalArrayHashIndex->end() && it->second < list->Count() &&
            list->Slot(it->second)->hash.load() == hash)
            return it->second;
    }
    for (int32_t i = 0; i < list->Count(); ++i)
        if (list->Slot(i)->hash.load() == hash) {
            if (GlobalArrayHashIndex) (*GlobalArrayHashIndex)[hash] = i;
            return i;
        }
    if (trace) globalArrayTraceNotFound(name, hash);
    return -1;
}

void globalArrayTraceNotFound(const std::string& name, uint64_t hash) {
    if (!NetworkPolicy.SHARETraceGlobalArrayErrors.IsOn()) return;
    TraceError(Translate("error_ga_not_found") + "/n name : " + name + "/n hash : " + std::to_string(hash),
               false);
}

PTGlobalArray globalArrayGetRecord(const std::string& name, uint64_t hash, int32_t& indexCache) {
    return Resolve(name, hash, indexCache);
}

std::string globalArrayGetOwnerDescription(PTGlobalArray record) {
    if (!record) return {};
    // The lock keeps the owner registered while it is being called, since globalArrayRemoveClient
    // has to wait for it.
    TSlotLock l(record);
    TGlobalArrayOwner* o = record->notifyModule.load();
    return o ? o->GlobalArrayOwnerDescription() : std::string();
}

void globalArraySetValue(const std::string& name, uint64_t hash, int32_t& indexCache, int32_t index,
                         uint32_t bits, bool notify, bool sendToNetwork) {
    if (index < 0 || index >= GlobalArrayMaxValues) return;
    PTGlobalArray a = Resolve(name, hash, indexCache);
    if (!a || !Numeric(a)) return;
    // An unchanged value ends here without lock, notification or stamp. Bits are compared, so 0.0
    // and -0.0 count as different.
    if (a->valuesCardinal[size_t(index)].load(std::memory_order_relaxed) == bits) return;
    {
        TSlotLock l(a);
        a->valuesCardinal[size_t(index)].store(bits, std::memory_order_relaxed);
        // A write past the end grows the array: index 9 in an array of size 4 makes the size 10.
        if (a->size.load() < index + 1) a->size = index + 1;
        TGlobalArrayOwner* o = a->notifyModule.load();
        // The owner is told the first index, a pointer to the data and a count of 1. Whole-array
        // writes pass index -1, and text writes pass the text length as the count.
        if (notify && o) o->notifyChanged(index, &bits, 1, sendToNetwork);
        a->LastModifiedEngineCount = NextStamp();
    }
    // Outside the slot's lock, so the hook does not run while this function holds the array.
    if (a->watched.load()) globalArrayRefreshWatch(a);
}

uint32_t globalArrayGetValue(const std::string& name, uint64_t hash, int32_t& indexCache, int32_t index) {
    // The bound is the maximum, not the current size; an element not written since registration
    // reads 0.
    if (index < 0 || index >= GlobalArrayMaxValues) return 0;
    PTGlobalArray a = Resolve(name, hash, indexCache);
    if (!a || !Numeric(a)) return 0;
    return a->valuesCardinal[size_t(index)].load(std::memory_order_relaxed);
}

void globalArraySetString(const std::string& name, uint64_t hash, int32_t& indexCache, int32_t index,
                          const std::string& text, bool notify, bool sendToNetwork) {
    if (index < 0 || index >= GlobalArrayMaxValues) return;
    PTGlobalArray a = Resolve(name, hash, indexCache);
    if (!a) return;
    {
        TSlotLock l(a);
        // SL exists only for string arrays, so a numeric array is left alone here.
        if (!a->SL) return;
        std::vector<std::string>& sl = *a->SL;
        if (int32_t(sl.size()) <= index) sl.resize(size_t(index) + 1);
        if (sl[size_t(index)] != text) {
            sl[size_t(index)] = text;
            a->CommaText = JoinCommaText(sl, true);
            TGlobalArrayOwner* o = a->notifyModule.load();
            if (notify && o) o->notifyChanged(index, &text, int32_t(text.size()), sendToNetwork);
            a->LastModifiedEngineCount = NextStamp();
        }
    }
    if (a->watched.load()) globalArrayRefreshWatch(a);
}

std::string globalArrayGetString(const std::string& name, uint64_t hash, int32_t& indexCache, int32_t index) {
    PTGlobalArray a = Resolve(name, hash, indexCache);
    if (!a) return {};
    TSlotLock l(a);
    if (!a->SL || index < 0 || index >= int32_t(a->SL->size())) return {};
    return (*a->SL)[size_t(index)];
}

void globalArraySetAll(const std::string& name, uint64_t hash, int32_t& indexCache, const TEVT& event,
                       bool notify, bool sendToNetwork, bool traceReceive) {
    // A negative length is refused before it can become the array's size.
    if (hash == 0 || event.Flen < 0) return;
    PTGlobalArray a = Resolve(name, hash, indexCache);
    if (!a) return;
    {
        TSlotLock l(a);
        TGlobalArrayOwner* o = a->notifyModule.load();
        if (Numeric(a)) {
            // Elements beyond the maximum are dropped, and the owner is told the reduced count n,
            // not Flen.
            const int32_t n = std::min(event.Flen, GlobalArrayMaxValues);
            a->size = n;
            const auto* src = reinterpret_cast<const uint32_t*>(event.Pvalue);
            for (int32_t i = 0; i < n; ++i)
                a->valuesCardinal[size_t(i)].store(src[i], std::memory_order_relaxed);
            if (notify && o) {
                o->notifyChanged(-1, event.Pvalue, n, sendToNetwork);
                if (traceReceive) o->TraceGlobalArrayReceive();
            }
            a->LastModifiedEngineCount = NextStamp();
        } else if (a->SL) {
            const std::string text = event.GetText();
            // Text equal to the stored form changes nothing and notifies nobody, whereas a numeric
            // event is stored and announced even when its values are the same.
            if (text != a->CommaText) {
                *a->SL = SplitCommaText(text, true);
                a->CommaText = text;
                a->size = int32_t(std::min<size_t>(a->SL->size(), size_t(GlobalArrayMaxValues)));
                if (notify && o) o->notifyChanged(-1, &a->CommaText, int32_t(text.size()), sendToNetwork);
                a->LastModifiedEngineCount = NextStamp();
            }
        }
    }
    if (a->watched.load()) globalArrayRefreshWatch(a);
}

// When the array is not found, the event keeps its former content.
void globalArrayGetAll(const std::string& name, uint64_t hash, int32_t& indexCache, TEVT& event) {
    if (hash == 0) return;
    PTGlobalArray a = Resolve(name, hash, indexCache);
    if (!a) return;
    TSlotLock l(a);
    if (Numeric(a)) {
        const int32_t n = std::clamp(a->size.load(), 0, GlobalArrayMaxValues);
        event.setLen(n);
        if (n > 0) {
            event.Own();
            uint32_t* dst = reinterpret_cast<uint32_t*>(event.Pvalue);
            for (int32_t i = 0; i < n; ++i)
                dst[i] = a->valuesCardinal[size_t(i)].load(std::memory_order_relaxed);
        }
    } else {
        event.SetText(a->CommaText);
    }
}

void globalArrayReset(const std::string& name, uint64_t hash, int32_t& indexCache) {
    PTGlobalArray a = Resolve(name, hash, indexCache);
    if (!a) return;
    TGlobalArrayOwner* o = nullptr;
    {
        TSlotLock l(a);
        o = a->notifyModule.load();
        // The owner does the resetting, under the slot's lock; an array without an owner stays as
        // it is.
        if (o) o->doGlobalArrayReset();
    }
}

bool globalArrayIsModified(TSearchModifiedItem& entry) {
    const TGlobalArraySlots* list = GlobalArrayList;
    if (!list) return false;
    if (entry.BusIndex < 0 || entry.BusIndex >= list->Count()) {
        entry.BusIndex = globalArrayFind(entry.name, entry.Hash, true);
        if (entry.BusIndex < 0) return false;
    }
    PTGlobalArray a = list->Slot(entry.BusIndex);
    if (a->hash.load(std::memory_order_acquire) != entry.Hash) return false;
    const int64_t stamp = a->LastModifiedEngineCount.load();
    // Writers stamp the engine count plus one. A write at count 10 is stamped 11, so it is
    // reported at counts 10 and 11 and no longer at 12. The sign test comes first because a
    // negative stamp would turn into a huge unsigned number.
    return stamp >= 0 && uint64_t(stamp) >= TarvoSettings.EngineCount.load();
}

TGlobalArrayLock::TGlobalArrayLock(const std::string& name, uint64_t hash, int32_t& indexCache) {
    FRecord = Resolve(name, hash, indexCache);
    if (FRecord) FRecord->locker->Acquire();
    FOwns = FRecord != nullptr;
}

TGlobalArrayLock::TGlobalArrayLock(const std::string& name, uint64_t hash, int32_t& indexCache,
                                   std::try_to_lock_t) {
    FRecord = Resolve(name, hash, indexCache);
    // FRecord stays set when the lock is busy, which lets Refused() tell a held array from one
    // that is not registered.
    FOwns = FRecord && FRecord->locker->TryEnter();
}

TGlobalArrayLock::~TGlobalArrayLock() {
    // Only a lock that was really taken is released; a refused or unregistered array has none.
    if (FOwns) FRecord->locker->Release();
}

void globalArraySearch(const std::string& pattern, std::vector<std::string>& list) {
    const std::string p = UpperCaseASCII(pattern);
    list.clear();
    std::vector<std::string> names;
    {
        TRegistryGuard g(GlobalArrayRegistryLock);
        const TGlobalArraySlots* sl = GlobalArrayList;
        if (!sl || sl->Count() == 0) return;
        // Names are copied so that the matching below runs without the registry lock and a slow
        // pattern does not hold up registrations.
        for (int32_t i = 0; i < sl->Count(); ++i)
            names.push_back(sl->Slot(i)->name);
    }
    TUserRegex re;
    std::string error;
    bool ok = re.Compile(p, error);
    for (size_t i = 0; ok && i < names.size(); ++i) {
        bool found = false;
        ok = re.Search(names[i], found, error);
        if (ok && found) list.push_back(names[i]);
    }
    // A failure in the middle of the matching also discards the names found so far, so callers
    // never get a partial list.
    if (!ok) {
        list.clear();
        TraceError("invalid regular expression : " + p, true);
        return;
    }
    std::sort(list.begin(), list.end());
}

std::string globalArrayGetAllNames() {
    TRegistryGuard g(GlobalArrayRegistryLock);
    const TGlobalArraySlots* sl = GlobalArrayList;
    std::string out;
    for (int32_t i = 0; sl && i < sl->Count(); ++i) {
        const std::string& n = sl->Slot(i)->name;
        // Freed slots keep an empty name and are skipped, so no stray commas appear.
        if (n.empty()) continue;
        if (!out.empty()) out += ",";
        out += n;
    }
    return out;
}

std::function<void(PTGlobalArray)>& GlobalArrayWatchRefresh() {
    // One hook for the whole program, returned by reference so that it can be set and called
    // through the same function. While it is empty, globalArrayRefreshWatch does nothing.
    static std::function<void(PTGlobalArray)> hook;
    return hook;
}

void globalArrayRefreshWatch(PTGlobalArray a) {
    if (const auto& hook = GlobalArrayWatchRefresh()) hook(a);
}

} // namespace tarvo
