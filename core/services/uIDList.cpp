#include "core/services/uIDList.h"

#include <atomic>
#include <shared_mutex>
#include <unordered_map>
#include <unordered_set>

#include "core/model/uGlobals.h"
#include "core/services/uComponent.h"

namespace tarvo {

struct TuIDList::TImpl {
    mutable std::shared_mutex Guard;
    std::unordered_map<int64_t, TuComponent*> Dict;   // id -> component
    std::unordered_map<int64_t, TuComponent*> Stamps; // OriginalUID -> component
    std::unordered_set<const TuComponent*> Alive;     // components that carry a stamp
};

TuIDList::TuIDList() : FImpl(std::make_unique<TImpl>()) {
    // The stamps grow with use: only some components carry one.
    FImpl->Dict.reserve(131072);
}

TuIDList::~TuIDList() = default;

void TuIDList::add(TuComponent* AComp, int64_t AOlduID, int64_t ANewuID) {
    std::unique_lock g(FImpl->Guard);
    auto found = FImpl->Dict.find(ANewuID);
    // Re-registering the same id for the same object after removing it as the
    // old id is a no-op swap; any other holder is a duplicate.
    if (found != FImpl->Dict.end() && !(AOlduID == ANewuID && found->second == AComp))
        throw EListError("Duplicates not allowed");
    if (AOlduID > 0) FImpl->Dict.erase(AOlduID);
    FImpl->Dict[ANewuID] = AComp;
}

void TuIDList::remove(TuComponent* /*AComp*/, int64_t AuID) {
    std::unique_lock g(FImpl->Guard);
    FImpl->Dict.erase(AuID);
}

bool TuIDList::IDExists(const TuComponent* AComp, int64_t AuID) const {
    std::shared_lock g(FImpl->Guard);
    auto it = FImpl->Dict.find(AuID);
    return it != FImpl->Dict.end() && it->second != AComp;
}

TuComponent* TuIDList::GetComponent(int64_t AuID) const {
    std::shared_lock g(FImpl->Guard);
    auto it = FImpl->Dict.find(AuID);
    return it == FImpl->Dict.end() ? nullptr : it->second;
}

bool TuIDList::findByID(int64_t AID, TuComponent*& AResult) const {
    AResult = GetComponent(AID);
    return AResult != nullptr;
}

int32_t TuIDList::Count() const {
    std::shared_lock g(FImpl->Guard);
    return static_cast<int32_t>(FImpl->Dict.size());
}

void TuIDList::ForEach(TuSmallList<TuComponent*>& AList,
                       const std::function<bool(TuComponent*)>& AKeep) const {
    std::shared_lock g(FImpl->Guard);
    AList.Clear();
    int32_t n = static_cast<int32_t>(FImpl->Dict.size());
    if (AList.Capacity() < n) AList.SetCapacity(n);
    for (auto& [id, comp] : FImpl->Dict)
        if (AKeep(comp)) AList.Add(comp);
}

void TuIDList::findAllClassesUserAddress(TuSmallList<TuComponent*>& AList) const {
    ForEach(AList, [](TuComponent* c) { return !c->UserAddress.empty(); });
}

void TuIDList::SetOriginalUID(TuComponent* AComp, int64_t AOldStamp, int64_t ANewStamp) {
    std::unique_lock g(FImpl->Guard);
    auto old = FImpl->Stamps.find(AOldStamp);
    if (old != FImpl->Stamps.end() && old->second == AComp) FImpl->Stamps.erase(old);
    FImpl->Stamps[ANewStamp] = AComp;
    FImpl->Alive.insert(AComp);
}

void TuIDList::RemoveOriginalUID(TuComponent* AComp, int64_t AStamp) {
    std::unique_lock g(FImpl->Guard);
    auto it = FImpl->Stamps.find(AStamp);
    if (it != FImpl->Stamps.end() && it->second == AComp) FImpl->Stamps.erase(it);
}

void TuIDList::UnregisterComponent(const TuComponent* AComp) {
    std::unique_lock g(FImpl->Guard);
    FImpl->Alive.erase(AComp);
}

bool TuIDList::OriginalUIDExists(int64_t AStamp) const {
    std::shared_lock g(FImpl->Guard);
    return FImpl->Stamps.count(AStamp) != 0;
}

TuComponent* TuIDList::FindByOriginalUID(int64_t AStamp) const {
    std::shared_lock g(FImpl->Guard);
    auto it = FImpl->Stamps.find(AStamp);
    return it == FImpl->Stamps.end() ? nullptr : it->second;
}

bool TuIDList::IsRegistered(const TuComponent* AComp) const {
    std::shared_lock g(FImpl->Guard);
    return FImpl->Alive.count(AComp) != 0;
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
