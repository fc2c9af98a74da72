// Light HTP merging and the registry's side of sharing arrays with other
// computers.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "core/base/uPolicies.h"
#include "core/base/uStringsUtils.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "modules/globalarrays/uGlobalArrayInternal.h"
#include "modules/globalarrays/uGlobalArrayRegistry.h"

namespace tarvo {

using namespace gadetail;

namespace {

// Set after a token is queued and taken with exchange before a merge, so a write that arrives
// during a merge sets it again for the next call. A block without writes returns before taking a
// lock.
std::atomic<bool> gHTPPending{false};

// Scratch of the merge (the engine step runs one merge at a time); kept
// between blocks so a steady stream of writes does not allocate.
struct THTPScratch {
    std::vector<PTGlobalArray> arrays;
    std::vector<THTPtoken> tokens;
    std::vector<int32_t> order;
    std::array<float, GlobalArrayMaxValues> best{};
    // An element counts as seen when its cell equals epoch, so moving to the next array costs one
    // increment instead of clearing the table. Cells start at 0, so epoch must not be 0 while
    // tokens are merged.
    std::array<uint32_t, GlobalArrayMaxValues> seen{};
    uint32_t epoch = 0;
};
THTPScratch& Scratch() {
    static THTPScratch s;
    return s;
}
std::mutex gMergeGuard;

// The slot at index when it holds hash and its owner takes what peers send.
TGlobalArrayOwner* Gate(uint64_t hash, int32_t index, PTGlobalArray& a) {
    const TGlobalArraySlots* list = GlobalArrayList;
    if (!list || hash == 0 || index < 0 || index >= list->Count()) return nullptr;
    a = list->Slot(index);
    // The index alone is not enough, the hash must match too. This runs without the slot lock, so
    // callers load notifyModule again under the lock and use that pointer, which may be null by
    // then.
    if (a->hash.load(std::memory_order_acquire) != hash) return nullptr;
    TGlobalArrayOwner* o = a->notifyModule.load();
    return o && o->ReceivesFromSharedComputers() ? o : nullptr;
}

void Pause1ms() {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

} // namespace

// Guards the pending list and the token lists. Where both are needed, the slot lock comes first
// and this one second; the opposite order could deadlock with a writer in globalArrayAddHTPValue.
std::mutex& gadetail::HTPGuard() {
    static std::mutex m;
    return m;
}

void globalArrayAddHTPValue(const std::string& name, uint64_t hash, int32_t& indexCache, int32_t index,
                            float value) {
    if (index < 0 || index >= GlobalArrayMaxValues) return;
    PTGlobalArray a = Resolve(name, hash, indexCache);
    if (!a || !Numeric(a)) return;
    {
        TSlotLock l(a);
        std::lock_guard<std::mutex> g(HTPGuard());
        TuSmallList<PTGlobalArray>* pending = GlobalArrayHTPList;
        if (!pending) return;
        if (std::find(pending->begin(), pending->end(), a) == pending->end()) pending->Add(a);
        if (!a->HTPvalues) a->HTPvalues = new TuSmallList<THTPtoken>();
        a->HTPvalues->Add({index, value});
    }
    gHTPPending = true;
}

void globalArrayProcessHTP() {
    if (!gHTPPending.exchange(false)) return;
    std::lock_guard<std::mutex> once(gMergeGuard);
    THTPScratch& s = Scratch();
    {
        // The list is copied and cleared in one step, then the guard is released, because the loop
        // below takes slot locks and those must come before this guard.
        std::lock_guard<std::mutex> g(HTPGuard());
        TuSmallList<PTGlobalArray>* pending = GlobalArrayHTPList;
        if (!pending) return;
        s.arrays.assign(pending->begin(), pending->end());
        pending->Clear();
    }
    for (PTGlobalArray a : s.arrays) {
        TSlotLock l(a);
        {
            // A write that landed after the list was copied is merged now, while its array stands
            // in the new pending list; the next merge then finds no tokens for it and moves on.
            std::lock_guard<std::mutex> g(HTPGuard());
            s.tokens.clear();
            if (a->HTPvalues) {
                s.tokens.assign(a->HTPvalues->begin(), a->HTPvalues->end());
                a->HTPvalues->Clear();
            }
        }
        // The highest value per element among this block's writes, elements in
        // the order of their first write; one pass instead of comparing every pair.
        if (++s.epoch == 0) {
            // When the counter wraps to 0 it would match cells never written, so the table is
            // cleared and counting restarts at 1.
            s.seen.fill(0);
            s.epoch = 1;
        }
        s.order.clear();
        // Tokens (3, 0.2), (1, 0.5), (3, 0.7) give the order 3, 1 with best values 0.7 and 0.5.
        for (const THTPtoken& t : s.tokens) {
            if (t.index < 0 || t.index >= GlobalArrayMaxValues) continue;
            const size_t i = size_t(t.index);
            if (s.seen[i] != s.epoch) {
                s.seen[i] = s.epoch;
                s.best[i] = t.value;
                s.order.push_back(t.index);
            } else if (t.value > s.best[i]) {
                s.best[i] = t.value;
            }
        }
        if (s.order.empty()) continue;
        TGlobalArrayOwner* o = a->notifyModule.load();
        for (int32_t index : s.order) {
            uint32_t bits;
            // Cells hold raw 32-bit patterns, so the float is copied bit for bit and not converted
            // to an integer.
            std::memcpy(&bits, &s.best[size_t(index)], 4);
            a->valuesCardinal[size_t(index)].store(bits, std::memory_order_relaxed);
            // The size only grows here: a write to index 9 of an array of 4 makes it 10, and a
            // lower index leaves it alone.
            if (a->size.load() < index + 1) a->size = index + 1;
            if (o) o->notifyChanged(index, &bits, 1, true);
        }
        a->LastModifiedEngineCount = NextStamp();
        if (a->watched.load()) globalArrayRefreshWatch(a);
    }
    s.arrays.clear();
}

TGlobalArrayNetwork& GlobalArrayNetwork() {
    static TGlobalArrayNetwork n;
    return n;
}

namespace {

// Each slot with an owner, under its lock (so the owner stays while it queues).
template <class F> void ForEachOwner(const char* AProc, F&& f) {
    const TGlobalArraySlots* list = GlobalArrayList;
    if (!list) return;
    const int32_t n = list->Count();
    for (int32_t i = 0; i < n; ++i) {
        PTGlobalArray a = list->Slot(i);
        bool sent = false;
        try {
            TSlotLock l(a);
            if (TGlobalArrayOwner* o = a->notifyModule.load()) sent = f(*o);
        } catch (const std::exception& e) {
            TraceExceptionProc(AProc, e);
        }
        // The pause comes after the slot lock is released, so it keeps nobody from the array.
        // After an exception sent is still false, and the loop goes straight on with the next
        // slot.
        if (sent) Pause1ms();
    }
}

} // namespace

void globalArraySendAllToNetwork() {
    ForEachOwner("globalArraySendAllToNetwork", [](TGlobalArrayOwner& o) {
        if (o.IsTriggerArray()) return false;
        o.processSendToNetwork(false);
        return true;
    });
}

void globalArraySendAllCRCToNetwork() {
    ForEachOwner("globalArraySendAllCRCToNetwork", [](TGlobalArrayOwner& o) {
        o.processSendCRCToNetwork(true);
        return true;
    });
}

void globalArrayCheckCRC(uint64_t hash, int32_t index, const std::string& digest) {
    PTGlobalArray a = nullptr;
    if (!Gate(hash, index, a)) return;
    TSlotLock l(a);
    TGlobalArrayOwner* o = a->notifyModule.load();
    if (o && o->GetCRCString() != digest) o->processSendCRCErrorToNetwork(true);
}

void globalArrayInconsistency(uint64_t hash, int32_t index) {
    PTGlobalArray a = nullptr;
    if (!Gate(hash, index, a)) return;
    TSlotLock l(a);
    TGlobalArrayOwner* o = a->notifyModule.load();
    if (!o) return;
    if (ExpertPolicy.GodMode.IsOn())
        TraceError(Translate("error_ga_inconsistency") + "/n name : " + a->name +
                       "/n hash : " + std::to_string(hash),
                   false);
    o->processSendToNetwork(true);
}

void globalArraySetFromNetwork(uint64_t hash, int32_t index, const TEVT& values, int32_t offset,
                               int32_t count, bool notify) {
    PTGlobalArray a = nullptr;
    if (!Gate(hash, index, a)) return;
    {
        TSlotLock l(a);
        TGlobalArrayOwner* o = a->notifyModule.load();
        if (Numeric(a)) {
            // Values from the wire never land outside the array.
            if (offset < 0 || offset >= GlobalArrayMaxValues) return;
            a->size = std::clamp(count, 0, GlobalArrayMaxValues);
            // Takes what fits: at offset GlobalArrayMaxValues - 10 a piece of 50 values stores 10,
            // and a negative Flen stores none.
            const int32_t n = std::min(std::max(values.Flen, 0), GlobalArrayMaxValues - offset);
            for (int32_t i = 0; i < n; ++i)
                a->valuesCardinal[size_t(offset + i)].store(values.RawCell(i), std::memory_order_relaxed);
            // With notify false the values and the size are stored, but the owner hears nothing
            // and the stamp stays, so a caller can store several pieces and announce them with the
            // last.
            if (notify) {
                std::vector<uint32_t> copy(size_t(std::max(a->size.load(), 0)));
                // The owner gets the whole array from element 0, not just this piece, with -1 in
                // place of an element index.
                for (size_t i = 0; i < copy.size(); ++i)
                    copy[i] = a->valuesCardinal[i].load(std::memory_order_relaxed);
                if (o) o->notifyChanged(-1, copy.data(), int32_t(copy.size()), false);
                if (o && NetworkPolicy.SHARETraceReceiveGlobalArray.IsOn()) o->TraceGlobalArrayReceive();
                a->LastModifiedEngineCount = NextStamp();
            }
        } else if (a->SL) {
            const std::string text = values.GetText();
            *a->SL = SplitCommaText(text, true);
            a->CommaText = text;
            if (a->SL->size() > size_t(GlobalArrayMaxValues)) {
                // The list is cut to the limit and the text rebuilt from it, so that CommaText and
                // SL describe the same entries.
                a->SL->resize(size_t(GlobalArrayMaxValues));
                a->CommaText = JoinCommaText(*a->SL, true);
            }
            a->size = int32_t(a->SL->size());
            if (notify && o) o->notifyChanged(-1, &a->CommaText, int32_t(a->CommaText.size()), false);
            a->LastModifiedEngineCount = NextStamp();
        }
    }
    if (a->watched.load()) globalArrayRefreshWatch(a);
}

} // namespace tarvo
