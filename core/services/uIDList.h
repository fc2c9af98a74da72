#pragma once
// The process-wide id registry: every live component under its 64-bit id, and
// under its identity stamp (OriginalUID), so that ids saved in files, sent by
// remote control or held in queued messages resolve to live objects without
// ever reading an object that may have been freed.
//
// Threads: every operation may be called from any thread (components are
// created and destroyed on many); lookups share a reader lock.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "core/base/uObject.h"
#include "core/log/uTrace.h"
#include "core/model/uLists.h"

namespace tarvo {

class TuComponent;

class TuIDList : public TObject {
  public:
    TuIDList();
    ~TuIDList() override;
    TuIDList(const TuIDList&) = delete;
    TuIDList& operator=(const TuIDList&) = delete;

    // Removes AOlduID when > 0, then registers ANewuID for AComp; an id that is
    // already registered raises EListError (callers avoid it through IDExists).
    void add(TuComponent* AComp, int64_t AOlduID, int64_t ANewuID);
    // The same in one lock without raising: false, and nothing changed, when
    // ANewuID is already registered (a loaded id is tested and taken at once).
    bool TryAdd(TuComponent* AComp, int64_t AOlduID, int64_t ANewuID);
    // Registers AComp under a new id and a new identity stamp in one step
    // (one lock, not one per look-up and per entry): the id is drawn from
    // ADraw and the stamp from ADrawStamp (ADraw without one) until each is
    // free, and the old ones (when > 0) go. Returns {id, stamp}.
    std::pair<int64_t, int64_t> RegisterFresh(TuComponent* AComp, int64_t AOldID, int64_t AOldStamp,
                                              int64_t (*ADraw)(), int64_t (*ADrawStamp)() = nullptr);
    // Removes AuID when present; AComp is not consulted.
    void remove(TuComponent* AComp, int64_t AuID);
    // True when AuID is registered to an object other than AComp.
    bool IDExists(const TuComponent* AComp, int64_t AuID) const;
    TuComponent* GetComponent(int64_t AuID) const;
    bool findByID(int64_t AID, TuComponent*& AResult) const;
    int32_t Count() const;

    // Empties AList (keeping room for every registered object), then appends
    // the registered objects of class C or a class derived from it.
    template <class C> void findAllClasses(TuSmallList<TuComponent*>& AList) const {
        ForEach(AList, [](TuComponent* c) { return dynamic_cast<C*>(c) != nullptr; });
    }
    // The same for every registered object whose UserAddress is not empty.
    void findAllClassesUserAddress(TuSmallList<TuComponent*>& AList) const;
    // Consistency check of the typed debug command: counts the registered
    // objects of class TControl and names those whose alive marker is gone.
    template <class TControl> void testErrors() const;

    // Identity stamps. A component registers its stamp when it gets one and
    // withdraws it when destruction begins.
    void SetOriginalUID(TuComponent* AComp, int64_t AOldStamp, int64_t ANewStamp);
    void RemoveOriginalUID(TuComponent* AComp, int64_t AStamp);
    // Forgets the component itself (the last step of its destruction).
    void UnregisterComponent(const TuComponent* AComp);
    bool OriginalUIDExists(int64_t AStamp) const;
    // The live component that carries this stamp, or null.
    TuComponent* FindByOriginalUID(int64_t AStamp) const;
    // True from the component's first stamp until its memory is released.
    bool IsRegistered(const TuComponent* AComp) const;

  private:
    void ForEach(TuSmallList<TuComponent*>& AList, const std::function<bool(TuComponent*)>& AKeep) const;
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

// The one registry of the process, TarvoSettings.uIDList: created at start-up,
// freed at shutdown; null before and after.
TuIDList* GetGlobalIDList();
void SetGlobalIDList(TuIDList* AList);

// Implemented after TuComponent is known.
bool IDListIsDestroyed(const TuComponent* AComp);

// How many components have begun their destruction so far, on any thread
// (counted before their memory goes). The same count before and after a call
// means the call freed no component: then an object that was alive before it
// still is, and the registry need not be asked.
uint64_t ComponentDestructionCount();
void CountComponentDestruction();

template <class TControl> void TuIDList::testErrors() const {
    TuSmallList<TuComponent*> list;
    TraceToPanel("test ID errors", true, tmTraceOnly);
    findAllClasses<TControl>(list);
    TraceToPanel("ID count = " + std::to_string(list.Count()), true, tmTraceOnly);
    for (TuComponent* c : list)
        if (IDListIsDestroyed(c)) TraceToPanel("is destroyed", true, tmTraceOnly);
}

} // namespace tarvo
