#include "core/services/uIDList.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "core/model/uGlobals.h"
#include "core/model/uLockers.h"
#include "core/services/uComponent.h"

namespace tarvo {

namespace {

// An open-addressing table of 64-bit keys (linear probing, power-of-two
// size, at most half full counting removed slots). A workspace opening
// registers and a clear withdraws tens of thousands of components; a node
// table pays an allocation and two cache misses for each step, this one
// mostly one miss. Values are never null (null marks a free slot).
// Random keys are placed by a mixed hash. Keys that come in order (stamps
// counted up, addresses of objects made one after the other) keep their
// order in the table instead (AOrderShift, the key's bits below it
// ignored, 4 for addresses): what is made, and later freed,
// together then shares cache lines. No key lies further from its home than
// the farthest one placed, so a search stops there too, also in a long run
// of removed slots.
template <class K, class V, int AOrderShift = -1> class TFlatTable {
  public:
    explicit TFlatTable(size_t ACapacity) { Rebuild(ACapacity); }
    V* Find(K AKey) {
        for (size_t i = Home(AKey), n = 0; n <= FFarthest; i = (i + 1) & FMask, ++n) {
            TSlot& s = FSlots[i];
            if (!s.Value) return nullptr;
            if (s.Value != Removed() && s.Key == AKey) return &s.Value;
        }
        return nullptr;
    }
    const V* Find(K AKey) const { return const_cast<TFlatTable*>(this)->Find(AKey); }
    bool Contains(K AKey) const { return Find(AKey) != nullptr; }
    // Sets the value of AKey, adding it when absent.
    void Put(K AKey, V AValue) {
        if (!AValue) return;
        if (V* v = Find(AKey)) {
            *v = AValue;
            return;
        }
        RoomForOneMore();
        size_t i = Home(AKey), n = 0;
        while (FSlots[i].Value && FSlots[i].Value != Removed()) {
            i = (i + 1) & FMask;
            ++n;
        }
        if (FSlots[i].Value == Removed()) --FRemoved;
        FSlots[i] = {AKey, AValue};
        FFarthest = std::max(FFarthest, n);
        ++FCount;
    }
    // Adds AKey unless it is there already (then false, nothing changes):
    // one walk of the probe sequence where Contains then Put take two.
    bool Insert(K AKey, V AValue) {
        RoomForOneMore();
        size_t free = SIZE_MAX, freeAt = 0, i = Home(AKey), n = 0;
        for (;; i = (i + 1) & FMask, ++n) {
            const TSlot& s = FSlots[i];
            if (!s.Value) break;
            if (s.Value == Removed()) {
                if (free == SIZE_MAX) {
                    free = i;
                    freeAt = n;
                }
            } else if (s.Key == AKey) {
                return false;
            }
            // Nothing further can hold the key: the first free slot takes it.
            if (n >= FFarthest && free != SIZE_MAX) break;
        }
        if (free != SIZE_MAX) {
            i = free;
            n = freeAt;
            --FRemoved;
        }
        FSlots[i] = {AKey, AValue};
        FFarthest = std::max(FFarthest, n);
        ++FCount;
        return true;
    }
    // Starts loading the line where AKey's probe begins: the registry's keys
    // are random, so each first probe misses the cache, and several started
    // together overlap instead of waiting one after the other.
    void Prefetch(K AKey) const { __builtin_prefetch(&FSlots[Home(AKey)], 1); }
    void Erase(K AKey) {
        if (V* v = Find(AKey)) {
            *v = Removed();
            --FCount;
            ++FRemoved;
        }
    }
    size_t Size() const { return FCount; }
    template <class F> void ForEach(F AEach) const {
        for (const TSlot& s : FSlots)
            if (s.Value && s.Value != Removed()) AEach(s.Key, s.Value);
    }

  private:
    struct TSlot {
        K Key{};
        V Value{};
    };
    static V Removed() { return reinterpret_cast<V>(uintptr_t(1)); }
    // At most half full, removed slots counted: grown when live keys fill a
    // quarter, otherwise rebuilt at the same size without the removed ones.
    void RoomForOneMore() {
        if ((FCount + FRemoved + 1) * 2 > FSlots.size())
            Rebuild(FCount * 4 > FSlots.size() ? FSlots.size() * 2 : FSlots.size());
    }
    size_t Home(K AKey) const {
        if constexpr (AOrderShift >= 0) return size_t(uint64_t(AKey) >> AOrderShift) & FMask;
        uint64_t h = uint64_t(AKey) * 0x9E3779B97F4A7C15ull;
        return size_t(h >> 32 ^ h) & FMask;
    }
    void Rebuild(size_t ACapacity) {
        std::vector<TSlot> old;
        old.swap(FSlots);
        FSlots.assign(ACapacity, TSlot{});
        FMask = ACapacity - 1;
        FCount = FRemoved = FFarthest = 0;
        for (const TSlot& s : old)
            if (s.Value && s.Value != Removed()) Put(s.Key, s.Value);
    }
    std::vector<TSlot> FSlots;
    size_t FMask = 0, FCount = 0, FRemoved = 0, FFarthest = 0;
};

} // namespace

// The rack threads ask the registry whether a patch's panel is still there on
// every block, while a workspace load registers each component it makes: a
// lock with priority inheritance, so that a loader taken off the processor
// while it holds the lock runs at the block's priority until it lets go (a
// reader-writer lock has no owner to raise).
struct TRegistryGuard {
    TuLocker Lock{nullptr, "component registry"};
    void lock() { Lock.Acquire(); }
    void unlock() { Lock.Release(); }
};

struct TuIDList::TImpl {
    mutable TRegistryGuard Guard;
    // id -> component. An empty workspace registers some 1,200 components:
    // room for twice that before the first doubling, whose random keys touch
    // every page of the table (128 kB here against 1 MB for 65,536 slots).
    TFlatTable<int64_t, TuComponent*> Dict{1 << 13};
    // The stamps grow with use: only some components carry one. Stamps are
    // counted up, and addresses are handed out mostly in order (16-byte
    // aligned): both kept in order.
    TFlatTable<int64_t, TuComponent*, 0> Stamps{1 << 10}; // OriginalUID -> component
    // Components that carry a stamp (each maps to itself).
    TFlatTable<uintptr_t, const TuComponent*, 4> Alive{1 << 10};
    // The id the next component gets unless it is taken by then (0: none).
    int64_t NextId = 0;
};

TuIDList::TuIDList() : FImpl(std::make_unique<TImpl>()) {}

TuIDList::~TuIDList() = default;

void TuIDList::add(TuComponent* AComp, int64_t AOlduID, int64_t ANewuID) {
    if (!TryAdd(AComp, AOlduID, ANewuID)) throw EListError("Duplicates not allowed");
}

bool TuIDList::TryAdd(TuComponent* AComp, int64_t AOlduID, int64_t ANewuID) {
    std::lock_guard g(FImpl->Guard);
    TuComponent* const* found = FImpl->Dict.Find(ANewuID);
    // Re-registering the same id for the same object after removing it as the
    // old id is a no-op swap; any other holder is a duplicate.
    if (found && !(AOlduID == ANewuID && *found == AComp)) return false;
    if (AOlduID > 0) FImpl->Dict.Erase(AOlduID);
    FImpl->Dict.Put(ANewuID, AComp);
    return true;
}

std::pair<int64_t, int64_t> TuIDList::RegisterFresh(TuComponent* AComp, int64_t AOldID, int64_t AOldStamp,
                                                    int64_t (*ADraw)(), int64_t (*ADrawStamp)()) {
    if (!ADrawStamp) ADrawStamp = ADraw;
    std::lock_guard g(FImpl->Guard);
    // Components' ids are drawn one call ahead: the random slot of the next
    // one is fetched while that component is being built, instead of waited
    // for when it registers.
    const bool ahead = ADraw == NewComponentId;
    int64_t id = ahead && FImpl->NextId ? FImpl->NextId : ADraw(), stamp = ADrawStamp();
    FImpl->Dict.Prefetch(id);
    FImpl->Stamps.Prefetch(stamp);
    FImpl->Alive.Prefetch(uintptr_t(AComp));
    while (!FImpl->Dict.Insert(id, AComp))
        id = ADraw();
    // The new id was free, so an old id equal to it was not registered.
    if (AOldID > 0 && AOldID != id) FImpl->Dict.Erase(AOldID);
    if (ahead) {
        FImpl->NextId = ADraw();
        FImpl->Dict.Prefetch(FImpl->NextId);
    }
    while (!FImpl->Stamps.Insert(stamp, AComp))
        stamp = ADrawStamp();
    // A component being made has no stamp yet (0): nothing to look for.
    if (AOldStamp > 0 && AOldStamp != stamp)
        if (TuComponent* const* old = FImpl->Stamps.Find(AOldStamp); old && *old == AComp)
            FImpl->Stamps.Erase(AOldStamp);
    FImpl->Alive.Put(uintptr_t(AComp), AComp);
    return {id, stamp};
}

void TuIDList::remove(TuComponent* /*AComp*/, int64_t AuID) {
    std::lock_guard g(FImpl->Guard);
    FImpl->Dict.Erase(AuID);
}

bool TuIDList::IDExists(const TuComponent* AComp, int64_t AuID) const {
    std::lock_guard g(FImpl->Guard);
    TuComponent* const* it = FImpl->Dict.Find(AuID);
    return it && *it != AComp;
}

TuComponent* TuIDList::GetComponent(int64_t AuID) const {
    std::lock_guard g(FImpl->Guard);
    TuComponent* const* it = FImpl->Dict.Find(AuID);
    return it ? *it : nullptr;
}

bool TuIDList::findByID(int64_t AID, TuComponent*& AResult) const {
    AResult = GetComponent(AID);
    return AResult != nullptr;
}

int32_t TuIDList::Count() const {
    std::lock_guard g(FImpl->Guard);
    return static_cast<int32_t>(FImpl->Dict.Size());
}

void TuIDList::ForEach(TuSmallList<TuComponent*>& AList,
                       const std::function<bool(TuComponent*)>& AKeep) const {
    std::lock_guard g(FImpl->Guard);
    AList.Clear();
    int32_t n = static_cast<int32_t>(FImpl->Dict.Size());
    if (AList.Capacity() < n) AList.SetCapacity(n);
    FImpl->Dict.ForEach([&](int64_t, TuComponent* comp) {
        if (AKeep(comp)) AList.Add(comp);
    });
}

void TuIDList::findAllClassesUserAddress(TuSmallList<TuComponent*>& AList) const {
    ForEach(AList, [](TuComponent* c) { return !c->UserAddress.empty(); });
}

void TuIDList::SetOriginalUID(TuComponent* AComp, int64_t AOldStamp, int64_t ANewStamp) {
    std::lock_guard g(FImpl->Guard);
    if (TuComponent* const* old = FImpl->Stamps.Find(AOldStamp); old && *old == AComp)
        FImpl->Stamps.Erase(AOldStamp);
    FImpl->Stamps.Put(ANewStamp, AComp);
    FImpl->Alive.Put(uintptr_t(AComp), AComp);
}

void TuIDList::RemoveOriginalUID(TuComponent* AComp, int64_t AStamp) {
    std::lock_guard g(FImpl->Guard);
    // The component's destruction has begun: its id and its own entry go
    // next, once its descendants' destructors have run.
    if (AComp) {
        FImpl->Dict.Prefetch(AComp->UID());
        FImpl->Alive.Prefetch(uintptr_t(AComp));
    }
    if (TuComponent* const* it = FImpl->Stamps.Find(AStamp); it && *it == AComp) FImpl->Stamps.Erase(AStamp);
}

void TuIDList::UnregisterComponent(const TuComponent* AComp) {
    std::lock_guard g(FImpl->Guard);
    FImpl->Alive.Erase(uintptr_t(AComp));
}

bool TuIDList::OriginalUIDExists(int64_t AStamp) const {
    std::lock_guard g(FImpl->Guard);
    return FImpl->Stamps.Contains(AStamp);
}

TuComponent* TuIDList::FindByOriginalUID(int64_t AStamp) const {
    std::lock_guard g(FImpl->Guard);
    TuComponent* const* it = FImpl->Stamps.Find(AStamp);
    return it ? *it : nullptr;
}

bool TuIDList::IsRegistered(const TuComponent* AComp) const {
    std::lock_guard g(FImpl->Guard);
    return FImpl->Alive.Contains(uintptr_t(AComp));
}

// The settings record holds the registry; these are its named accessors.
TuIDList* GetGlobalIDList() {
    return TarvoSettings.uIDList;
}
void SetGlobalIDList(TuIDList* AList) {
    TarvoSettings.uIDList = AList;
}

bool IDListIsDestroyed(const TuComponent* AComp) {
    return IsDestroyed(AComp);
}

namespace {
std::atomic<uint64_t> gDestructionCount{0};
}

uint64_t ComponentDestructionCount() {
    return gDestructionCount.load(std::memory_order_acquire);
}

void CountComponentDestruction() {
    gDestructionCount.fetch_add(1, std::memory_order_acq_rel);
}

} // namespace tarvo
