#pragma once
// TuComponent: the root of every object the framework manages (controls, panels,
// modules, racks, workspaces). It gives each object
//   - a 64-bit unique id (UID) registered in the id registry,
//   - an identity stamp (OriginalUID) that queued messages record, so that a
//     message reaches only the very object it was posted for,
//   - the alive marker CheckCode (0xABC123 while alive, 0 afterwards),
//   - the virtual message entry CallBack,
// and owns the components created with it as owner.
//
// Threads: IsDestroyed, OriginalUID and the refresh tests may be read from any
// thread. Destroy a component with Free() (or delete): either way it is marked
// "destroying" and withdrawn from the registry before its memory goes away.
#include <atomic>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "core/base/uAliveMarkers.h"
#include "core/base/uObject.h"

namespace tarvo {

class TuComponent;

// A method reference: code and object, called with (Sender, Msg, WParam, LParam).
// Two plain words, so posted messages can copy and compare it as raw bytes.
using TCallBackCode = void (*)(void* AData, TuComponent* Sender, intptr_t Msg, intptr_t WParam,
                               intptr_t LParam);
struct TCallBackProc {
    TCallBackCode Code = nullptr;
    void* Data = nullptr;
    explicit operator bool() const { return Code != nullptr; }
    void operator()(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) const {
        Code(Data, Sender, Msg, WParam, LParam);
    }
    bool operator==(const TCallBackProc&) const = default;
};

// Binds a member function (virtual ones dispatch as usual) to an object:
//   MakeCallBack<&TuComponent::CallBack>(obj)
template <auto Method, class C> TCallBackProc MakeCallBack(C* AObject) {
    TCallBackProc p;
    p.Code = [](void* d, TuComponent* s, intptr_t m, intptr_t w, intptr_t l) {
        (static_cast<C*>(d)->*Method)(s, m, w, l);
    };
    p.Data = AObject;
    return p;
}

enum TComponentStateFlag : uint32_t { csDestroying = 1u };

class TuComponent : public TObject {
  public:
    explicit TuComponent(TuComponent* AOwner = nullptr);
    ~TuComponent() override;
    TuComponent(const TuComponent&) = delete;
    TuComponent& operator=(const TuComponent&) = delete;

    // Marks the object as destroying, then destroys it.
    void Free();

    int64_t UID() const { return FUID.load(std::memory_order_acquire); }
    // The id in decimal, made when asked (empty while there is none).
    std::string UIDStr() const;
    // Takes AID unless another object holds it; then draws fresh ids until one
    // is free (the holder keeps its own). Never fails.
    void SetUID(int64_t AID);
    // A new random UID and PresetUIDStr, and the next OriginalUID stamp
    // (counted, so never given twice).
    void recreateAllID();

    // True when the marker is gone or destruction has begun.
    bool IsDestroyed() const;
    // IsDestroyed, or not an instance of C (or of a class derived from it).
    template <class C> bool IsDestroyedOrNotGoodClass() const {
        if constexpr (std::is_base_of_v<C, TuComponent>)
            return IsDestroyed();
        else
            return IsDestroyed() || dynamic_cast<const C*>(this) == nullptr;
    }

    // Staggered refresh: true once per refresh cycle, on the block chosen by the
    // low 16 bits of the id.
    bool needCptRefresh() const;
    bool needSlowCptRefresh() const;
    // The block of a cycle of ACycle blocks (ACycle > 0) on which the component
    // with id AID refreshes.
    static int32_t RefreshSlot(int64_t AID, int32_t ACycle);

    // The message entry; nothing here.
    virtual void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam);

    // Ownership: the owner destroys what it owns.
    TuComponent* Owner() const { return FOwner; }
    int32_t ComponentCount() const { return static_cast<int32_t>(FComponents.size()); }
    TuComponent* Components(int32_t Index) const { return FComponents[static_cast<size_t>(Index)]; }
    void InsertComponent(TuComponent* AComponent);
    void RemoveComponent(TuComponent* AComponent);
    uint32_t ComponentState() const { return FComponentState.load(std::memory_order_acquire); }

    std::atomic<int32_t> CheckCode{AliveCheckCode};
    // Raised by the first message posted to this component: one that never had
    // one has nothing to take out of the queues when it goes.
    std::atomic<bool> MessagesPosted{false};

  private:
    // Beside CheckCode: IsDestroyed reads both, on the block path too.
    std::atomic<uint32_t> FComponentState{0};

  public:
    std::atomic<int64_t> OriginalUID{0};
    uint8_t GridFadeState = 0; // 0..3, written by the grid
    float GridFadeCoeff = 0;
    float GridAudioVolumeCoeff = 0;
    float LastFadeInCoeff = 0;
    float LastFadeOutCoeff = 0;
    std::string PresetUIDStr;
    std::string OriginalClonePresetUID;
    std::string AbsoluteObjectAddress;
    std::string LocalObjectAddress;
    std::string UserAddress;

  protected:
    // Raises the "destroying" flag and withdraws the identity stamp; runs
    // once. Destructors of descendants call it first, so that the object
    // already reads as destroyed while they undo their own state. The flag
    // is raised under Lockers.LockFadePresets: it waits for a running
    // preset-fade step, so the caller must not hold a lock that a value
    // setter of a fading control may wait for.
    void BeforeDestruction();

  private:
    bool OwnerAlive() const;

    std::atomic<int64_t> FUID{0};
    TuComponent* FOwner = nullptr;
    std::vector<TuComponent*> FComponents;
};

// IsDestroyed that also answers true for null.
inline bool IsDestroyed(const TuComponent* AComp) {
    return !AComp || AComp->IsDestroyed();
}

// A fresh component id: NewRandomId kept above 0.
int64_t NewComponentId();

} // namespace tarvo
