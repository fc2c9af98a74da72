#include "core/services/uComponent.h"

#include <algorithm>
#include <exception>

#include "core/base/uBasicUtils.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "core/model/uLists.h"
#include "core/model/uLockers.h"
#include "core/services/uComponentAlive.h"
#include "core/services/uIDList.h"

namespace tarvo {

int64_t NewComponentId() {
    // The shared id maker's draw, kept positive: the registry only removes
    // ids above 0, and 0 means "no id".
    const int64_t v = NewRandomId() & INT64_MAX;
    return v == 0 ? 1 : v;
}

namespace {
// Identity stamps are counted up from 1: never the same twice in a process,
// so a message recorded for a freed component never reaches another, and
// the registry keeps them in order.
int64_t NewComponentStamp() {
    static std::atomic<int64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}
} // namespace

TuComponent::TuComponent(TuComponent* AOwner) {
    if (AOwner) AOwner->InsertComponent(this);
    try {
        recreateAllID();
    } catch (...) {
        if (TuIDList* reg = GetGlobalIDList()) {
            reg->remove(this, FUID);
            reg->RemoveOriginalUID(this, OriginalUID);
            reg->UnregisterComponent(this);
        }
        if (FOwner) FOwner->RemoveComponent(this);
        throw;
    }
}

void TuComponent::BeforeDestruction() {
    // Every destructor of the chain calls this; the flag is raised by this
    // thread alone, so once it is up the first call has done it all.
    if (FComponentState.load(std::memory_order_relaxed) & csDestroying) return;
    // The preset-fade step writes into a target it found alive while it holds
    // the fade lock; raising the flag under that lock lets a running step end
    // before any destructor touches the object.
    Lock(Lockers.LockFadePresets, nullptr);
    const bool already = FComponentState.fetch_or(csDestroying) & csDestroying;
    UnLock(Lockers.LockFadePresets);
    if (already) return;
    // The remote passes do the same with the controls they set: each acts on
    // a control it found alive while holding LockRemoteVar, so passing through
    // that lock once lets a running pass end before a destructor runs.
    Lock(Lockers.LockRemoteVar, nullptr);
    UnLock(Lockers.LockRemoteVar);
    CountComponentDestruction();
    // From here on no queued message finds this object by its stamp.
    if (TuIDList* reg = GetGlobalIDList()) reg->RemoveOriginalUID(this, OriginalUID);
}

void TuComponent::Free() {
    BeforeDestruction();
    delete this;
}

bool TuComponent::OwnerAlive() const {
    // Asked of the registry, never of the owner's memory, which may be gone.
    TuIDList* reg = GetGlobalIDList();
    return !reg || reg->IsRegistered(FOwner);
}

TuComponent::~TuComponent() {
    TuIDList* reg = GetGlobalIDList();
    try {
        BeforeDestruction();
        if (reg) reg->remove(this, FUID);
        CheckCode = 0;
        FUID = 0;
        OriginalUID = 0;
        PresetUIDStr.clear();
        UserAddress.clear();
        if (!FOwner || OwnerAlive()) {
            if (FOwner) FOwner->RemoveComponent(this);
            while (!FComponents.empty()) {
                TuComponent* c = FComponents.back();
                FComponents.pop_back();
                c->FOwner = nullptr;
                c->Free();
            }
        }
    } catch (const std::exception&) {
        TraceError("Component.Destroy", true);
    } catch (...) {
        TraceError("Component.Destroy", true);
    }
    if (reg) reg->UnregisterComponent(this);
}

void TuComponent::SetUID(int64_t AID) {
    int64_t old = FUID.load();
    if (AID == old) return;
    int64_t cand = AID;
    if (TuIDList* reg = GetGlobalIDList()) {
        // The wanted id is never taken from its holder: a collision draws again.
        while (!reg->TryAdd(this, old, cand))
            cand = NewComponentId();
    }
    FUID = cand;
}

std::string TuComponent::UIDStr() const {
    const int64_t id = UID();
    return id ? std::to_string(id) : std::string();
}

void TuComponent::recreateAllID() {
    if (TuIDList* reg = GetGlobalIDList()) {
        // Id and stamp in one registry step: components are made by the
        // thousand when a workspace opens.
        const auto [id, stamp] =
            reg->RegisterFresh(this, FUID.load(), OriginalUID.load(), NewComponentId, NewComponentStamp);
        FUID = id;
        OriginalUID = stamp;
    } else {
        SetUID(NewComponentId());
        OriginalUID = NewComponentStamp();
    }
    AssignDecimal(PresetUIDStr, NewComponentId());
}

bool TuComponent::IsDestroyed() const {
    return ComponentIsDestroyed(*this);
}

int32_t TuComponent::RefreshSlot(int64_t AID, int32_t ACycle) {
    return static_cast<int32_t>(static_cast<uint64_t>(AID) & 0xFFFF) % ACycle;
}

bool TuComponent::needCptRefresh() const {
    int32_t n = TarvoSettings.CptRefreshMax;
    return n > 0 && RefreshSlot(UID(), n) == TarvoSettings.CptRefresh;
}

bool TuComponent::needSlowCptRefresh() const {
    int32_t n = TarvoSettings.SlowCptMax;
    return n > 0 && RefreshSlot(UID(), n) == TarvoSettings.SlowCpt;
}

void TuComponent::CallBack(TuComponent*, intptr_t, intptr_t, intptr_t) {}

void TuComponent::InsertComponent(TuComponent* AComponent) {
    if (!AComponent || AComponent->FOwner == this) return;
    if (AComponent->FOwner) AComponent->FOwner->RemoveComponent(AComponent);
    // Most owners hold a few: room for them in one step, not in three.
    if (FComponents.empty()) FComponents.reserve(4);
    FComponents.push_back(AComponent);
    AComponent->FOwner = this;
}

void TuComponent::RemoveComponent(TuComponent* AComponent) {
    auto it = std::find(FComponents.begin(), FComponents.end(), AComponent);
    if (it == FComponents.end()) return;
    FComponents.erase(it);
    AComponent->FOwner = nullptr;
}

} // namespace tarvo
