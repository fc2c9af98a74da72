#pragma once
// Reaching objects by dotted address from a module (user modules, scripts):
// which dictionary an address belongs to, and the entry's value event read
// and written under the event's own lock, since the caller may run on any
// thread.
#include <cstdint>
#include <memory>
#include <string>

#include "core/model/uEVT.h"
#include "core/model/uLockers.h"
#include "engine/modules/uTarvoObject.h"

namespace tarvo {

class TuModule;

// The workspace dictionary of M; without a module, the current workspace's.
std::shared_ptr<TuTarvoObject> WorkspaceObjects(TuModule* M);
// "patch." addresses (case-sensitive prefix) live in the dictionary of M's
// top patch; every other address in the workspace dictionary.
std::shared_ptr<TuTarvoObject> ObjectsOfAddress(TuModule* M, const std::string& AName);

// An entry found for one call, with the dictionary that holds it kept alive.
struct TObjectRef {
    std::shared_ptr<TuTarvoObject> Dic;
    PTChild Entry = nullptr;
    // Found and made by the dictionary.
    bool Serves() const { return Entry && Entry->IsValid(); }
};
TObjectRef ResolveObject(TuModule* M, const std::string& AName);

// Runs AWork on the entry's value event under its lock; false when it has none.
template <class F> bool WithObjectEvent(const TChild& C, F&& AWork) {
    TEVT* E = C.GetEVTValue();
    if (!E) return false;
    Lock(E->locker, nullptr);
    AWork(*E);
    UnLock(E->locker);
    return true;
}

// Element index read modulo the length; 0 when empty or index < 0.
inline uint32_t ObjectCellAt(const TEVT& E, int32_t index) {
    return E.Flen > 0 && index >= 0 ? E.RawCell(index % E.Flen) : 0;
}
// Writes raw bits at index, growing the length to index + 1 when needed.
inline void PutObjectCell(TEVT& E, int32_t index, uint32_t bits) {
    if (index < 0) return;
    if (E.Flen < index + 1) E.setLen(index + 1);
    E.SetRawCell(index, bits);
}

} // namespace tarvo
