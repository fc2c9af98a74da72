#include "engine/usermodules/uUserModuleObjects.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "controls/base/uControlServices.h"
#include "core/base/uMaths.h"
#include "core/base/uPolicies.h"
#include "core/log/uTrace.h"
#include "core/model/uEVT.h"
#include "core/model/uLockers.h"
#include "engine/modules/uModule.h"
#include "engine/modules/uModuleOwner.h"
#include "engine/modules/uTarvoObject.h"
#include "engine/usermodules/uUserModuleRef.h"

namespace tarvo {

namespace {

TuModule* ModuleOf(void* Info) {
    TUserModuleRef* lib = UserModuleOf(static_cast<const TSDKModuleInfo*>(Info));
    return lib ? dynamic_cast<TuModule*>(lib->HostModule) : nullptr;
}

// The module's workspace; without a module, the current one.
std::shared_ptr<TuTarvoObject> WorkspaceDictionary(TuModule* M) {
    const TTarvoObjectKinds& K = TarvoObjectKinds();
    if (!K.WorkspaceDictionary) return nullptr;
    if (M) return K.WorkspaceDictionary(M->GetParentWorkspace());
    const TControlServices& svc = ControlServices();
    return svc.CurrentWorkspace ? K.WorkspaceDictionary(svc.CurrentWorkspace()) : nullptr;
}

// An entry found for one call, with the dictionary that holds it kept alive.
struct TResolved {
    std::shared_ptr<TuTarvoObject> Dic;
    PTChild Entry = nullptr;
    // Found and made by the dictionary.
    bool Serves() const { return Entry && Entry->IsValid(); }
};

TResolved Resolve(void* Info, const char* AName) {
    TResolved R;
    TuModule* M = ModuleOf(Info);
    if (!M || !AName) return R;
    const std::string name(AName);
    const TTarvoObjectKinds& K = TarvoObjectKinds();
    if (name.rfind("patch.", 0) == 0) {
        // Inside a sub-patch or procedure the addresses are those of the top patch.
        if (TuModuleOwner* P = M->Patch()) {
            if (P->PatchType() == ptSubpatch || P->PatchType() == ptProcedure) P = P->getRootPatch();
            if (P && K.PatchDictionary) R.Dic = K.PatchDictionary(P->PatchControl());
        }
    } else
        R.Dic = WorkspaceDictionary(M);
    if (R.Dic) R.Entry = R.Dic->GetPointer(name);
    if (!R.Entry && ExpertPolicy.GodMode.IsOn())
        TraceError(M->GetCaption() + " " + name + " : object not found", false);
    return R;
}

// The entry's value event under its own lock.
template <class F> void WithEvent(const TChild& C, F&& AWork) {
    if (TEVT* E = C.GetEVTValue()) {
        Lock(E->locker, nullptr);
        AWork(*E);
        UnLock(E->locker);
    }
}

int32_t Wrapped(int32_t index, int32_t len) {
    return index % len;
}

// Element index read modulo the length; 0 when empty or index < 0.
uint32_t RawAt(TEVT& E, int32_t index) {
    return E.Flen > 0 && index >= 0 ? E.RawCell(Wrapped(index, E.Flen)) : 0;
}

// Writes raw bits at index, growing the length to index + 1 when needed.
void PutRaw(TEVT& E, int32_t index, uint32_t bits) {
    if (index < 0) return;
    if (E.Flen < index + 1) E.setLen(index + 1);
    E.SetRawCell(index, bits);
}

} // namespace

extern "C" {

void SDKTarvoObjectSetFloat(void* Info, const char* name, float v) {
    const TResolved R = Resolve(Info, name);
    if (!R.Serves()) return;
    const TChild& C = *R.Entry;
    const float cur = C.GetValueFloat();
    if (!(cur < v || cur > v)) return; // equal, or a NaN on either side
    if (C.LSettingIndex >= 0) {
        C.SetValueVariant(TVariant::Float(double(v)));
        return;
    }
    WithEvent(C, [&](TEVT& E) {
        E.setLen(1);
        E.SetRawCell(0, std::bit_cast<uint32_t>(v));
    });
    C.doCallback();
}

void SDKTarvoObjectSetInteger(void* Info, const char* name, int32_t v) {
    const TResolved R = Resolve(Info, name);
    if (!R.Serves()) return;
    const TChild& C = *R.Entry;
    if (static_cast<int32_t>(std::nearbyint(C.GetValueFloat())) == v) return;
    if (C.LSettingIndex >= 0) {
        C.SetValueVariant(TVariant::Integer(v));
        return;
    }
    WithEvent(C, [&](TEVT& E) {
        E.setLen(1);
        E.SetRawCell(0, std::bit_cast<uint32_t>(float(v)));
    });
    C.doCallback();
}

void SDKTarvoObjectSetArray(void* Info, const char* name, int32_t index, float v) {
    const TResolved R = Resolve(Info, name);
    if (!R.Serves()) return;
    bool changed = false;
    WithEvent(*R.Entry, [&](TEVT& E) {
        changed = std::bit_cast<float>(RawAt(E, index)) != v;
        PutRaw(E, index, std::bit_cast<uint32_t>(v));
    });
    if (changed) R.Entry->doCallback();
}

void SDKTarvoObjectSetMIDI(void* Info, const char* name, int32_t index, TSDKMIDI midi) {
    const TResolved R = Resolve(Info, name);
    if (!R.Serves()) return;
    WithEvent(*R.Entry, [&](TEVT& E) {
        if (E.Flen <= 0 || index < 0) return;
        uint32_t bits;
        std::memcpy(&bits, &midi, 4);
        E.SetRawCell(Wrapped(index, E.Flen), bits);
    });
}

void SDKTarvoObjectSetColor(void* Info, const char* name, uint32_t c) {
    const TResolved R = Resolve(Info, name);
    if (!R.Serves()) return;
    const TChild& C = *R.Entry;
    uint32_t cur = 0;
    WithEvent(C, [&](TEVT& E) { cur = RawAt(E, 0); });
    if (cur == c) return;
    if (C.LSettingIndex >= 0) {
        C.SetValueVariant(TVariant::Cardinal(c));
        return;
    }
    WithEvent(C, [&](TEVT& E) {
        if (E.Flen > 0) E.SetRawCell(0, c);
    });
    C.doCallback();
}

void SDKTarvoObjectSetArrayColor(void* Info, const char* name, int32_t index, uint32_t c) {
    const TResolved R = Resolve(Info, name);
    if (!R.Serves()) return;
    bool changed = false;
    WithEvent(*R.Entry, [&](TEVT& E) {
        changed = RawAt(E, index) != c;
        PutRaw(E, index, c);
    });
    if (changed) R.Entry->doCallback();
}

void SDKTarvoObjectSetTrigger(void* Info, const char* name) {
    const TResolved R = Resolve(Info, name);
    if (R.Serves()) R.Entry->SetValueVariant(TVariant::Integer(1));
}

void SDKTarvoObjectSetString(void* Info, const char* name, const char* v) {
    const TResolved R = Resolve(Info, name);
    if (!R.Serves()) return;
    const TChild& C = *R.Entry;
    const std::string text = v ? v : "";
    if (C.GetValueString() == text) return;
    C.SetValueVariant(TVariant::Text(text));
    if (C.LSettingIndex < 0) C.doCallback();
}

float SDKTarvoObjectGetFloat(void* Info, const char* name) {
    const TResolved R = Resolve(Info, name);
    return R.Serves() ? R.Entry->GetValueFloat() : 0.0f;
}

int32_t SDKTarvoObjectGetInteger(void* Info, const char* name) {
    const TResolved R = Resolve(Info, name);
    return R.Serves() ? R.Entry->GetValueInteger() : 0;
}

float SDKTarvoObjectGetArray(void* Info, const char* name, int32_t index) {
    const TResolved R = Resolve(Info, name);
    uint32_t bits = 0;
    if (R.Serves()) WithEvent(*R.Entry, [&](TEVT& E) { bits = RawAt(E, index); });
    return std::bit_cast<float>(bits);
}

TSDKMIDI SDKTarvoObjectGetMIDI(void* Info, const char* name, int32_t index) {
    const TResolved R = Resolve(Info, name);
    uint32_t bits = 0;
    if (R.Serves()) WithEvent(*R.Entry, [&](TEVT& E) { bits = RawAt(E, index); });
    TSDKMIDI m;
    std::memcpy(&m, &bits, 4);
    return m;
}

uint32_t SDKTarvoObjectGetColor(void* Info, const char* name) {
    return SDKTarvoObjectGetArrayColor(Info, name, 0);
}

uint32_t SDKTarvoObjectGetArrayColor(void* Info, const char* name, int32_t index) {
    const TResolved R = Resolve(Info, name);
    uint32_t bits = 0;
    if (R.Serves()) WithEvent(*R.Entry, [&](TEVT& E) { bits = RawAt(E, index); });
    return bits;
}

const char* SDKTarvoObjectGetString(void* Info, const char* name) {
    const TResolved R = Resolve(Info, name);
    if (!R.Serves()) return nullptr;
    return GetSharedPAnsiChar(R.Entry->GetValueVariant().AsText());
}

int32_t SDKTarvoObjectGetLength(void* Info, const char* name) {
    const TResolved R = Resolve(Info, name);
    int32_t len = -1;
    if (R.Serves()) WithEvent(*R.Entry, [&](TEVT& E) { len = E.Flen; });
    return len;
}

void SDKTarvoObjectSetLength(void* Info, const char* name, int32_t l) {
    const TResolved R = Resolve(Info, name);
    if (!R.Serves()) return;
    WithEvent(*R.Entry, [&](TEVT& E) { E.setLen(l < -1 ? -1 : l); });
    R.Entry->doCallback();
}

const char* SDKTarvoObjectFind(void* Info, const char* name) {
    const std::shared_ptr<TuTarvoObject> D = WorkspaceDictionary(ModuleOf(Info));
    return GetSharedPAnsiChar(D && name ? D->FindObject(name) : std::string());
}

int32_t SDKTarvoObjectExists(void* Info, const char* name) {
    return Resolve(Info, name).Entry ? -1 : 0;
}

const char* SDKTarvoObjectListHash(void* Info) {
    const std::shared_ptr<TuTarvoObject> D = WorkspaceDictionary(ModuleOf(Info));
    return GetSharedPAnsiChar(D ? D->HashString() : std::string());
}

} // extern "C"

} // namespace tarvo
