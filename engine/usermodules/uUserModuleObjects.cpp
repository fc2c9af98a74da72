#include "engine/usermodules/uUserModuleObjects.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "core/base/uMaths.h"
#include "core/base/uPolicies.h"
#include "core/log/uTrace.h"
#include "core/model/uEVT.h"
#include "core/model/uLockers.h"
#include "engine/modules/uModule.h"
#include "engine/modules/uModuleOwner.h"
#include "engine/modules/uObjectAccess.h"
#include "engine/modules/uTarvoObject.h"
#include "engine/usermodules/uUserModuleRef.h"

namespace tarvo {

namespace {

TuModule* ModuleOf(void* Info) {
    TUserModuleRef* lib = UserModuleOf(static_cast<const TSDKModuleInfo*>(Info));
    return lib ? dynamic_cast<TuModule*>(lib->HostModule) : nullptr;
}

// The entry of an address, traced when missing and the expert mode asks for it.
TObjectRef Resolve(void* Info, const char* AName) {
    TuModule* M = ModuleOf(Info);
    if (!M || !AName) return {};
    TObjectRef R = ResolveObject(M, AName);
    if (!R.Entry && ExpertPolicy.GodMode.IsOn())
        TraceError(M->GetCaption() + " " + std::string(AName) + " : object not found", false);
    return R;
}

int32_t Wrapped(int32_t index, int32_t len) {
    return index % len;
}

} // namespace

extern "C" {

void SDKTarvoObjectSetFloat(void* Info, const char* name, float v) {
    const TObjectRef R = Resolve(Info, name);
    if (!R.Serves()) return;
    const TChild& C = *R.Entry;
    const float cur = C.GetValueFloat();
    if (!(cur < v || cur > v)) return; // equal, or a NaN on either side
    if (C.LSettingIndex >= 0) {
        C.SetValueVariant(TVariant::Float(double(v)));
        return;
    }
    WithObjectEvent(C, [&](TEVT& E) {
        E.setLen(1);
        E.SetRawCell(0, std::bit_cast<uint32_t>(v));
    });
    C.doCallback();
}

void SDKTarvoObjectSetInteger(void* Info, const char* name, int32_t v) {
    const TObjectRef R = Resolve(Info, name);
    if (!R.Serves()) return;
    const TChild& C = *R.Entry;
    if (static_cast<int32_t>(std::nearbyint(C.GetValueFloat())) == v) return;
    if (C.LSettingIndex >= 0) {
        C.SetValueVariant(TVariant::Integer(v));
        return;
    }
    WithObjectEvent(C, [&](TEVT& E) {
        E.setLen(1);
        E.SetRawCell(0, std::bit_cast<uint32_t>(float(v)));
    });
    C.doCallback();
}

void SDKTarvoObjectSetArray(void* Info, const char* name, int32_t index, float v) {
    const TObjectRef R = Resolve(Info, name);
    if (!R.Serves()) return;
    bool changed = false;
    WithObjectEvent(*R.Entry, [&](TEVT& E) {
        changed = std::bit_cast<float>(ObjectCellAt(E, index)) != v;
        PutObjectCell(E, index, std::bit_cast<uint32_t>(v));
    });
    if (changed) R.Entry->doCallback();
}

void SDKTarvoObjectSetMIDI(void* Info, const char* name, int32_t index, TSDKMIDI midi) {
    const TObjectRef R = Resolve(Info, name);
    if (!R.Serves()) return;
    WithObjectEvent(*R.Entry, [&](TEVT& E) {
        if (E.Flen <= 0 || index < 0) return;
        uint32_t bits;
        std::memcpy(&bits, &midi, 4);
        E.SetRawCell(Wrapped(index, E.Flen), bits);
    });
}

void SDKTarvoObjectSetColor(void* Info, const char* name, uint32_t c) {
    const TObjectRef R = Resolve(Info, name);
    if (!R.Serves()) return;
    const TChild& C = *R.Entry;
    uint32_t cur = 0;
    WithObjectEvent(C, [&](TEVT& E) { cur = ObjectCellAt(E, 0); });
    if (cur == c) return;
    if (C.LSettingIndex >= 0) {
        C.SetValueVariant(TVariant::Cardinal(c));
        return;
    }
    WithObjectEvent(C, [&](TEVT& E) {
        if (E.Flen > 0) E.SetRawCell(0, c);
    });
    C.doCallback();
}

void SDKTarvoObjectSetArrayColor(void* Info, const char* name, int32_t index, uint32_t c) {
    const TObjectRef R = Resolve(Info, name);
    if (!R.Serves()) return;
    bool changed = false;
    WithObjectEvent(*R.Entry, [&](TEVT& E) {
        changed = ObjectCellAt(E, index) != c;
        PutObjectCell(E, index, c);
    });
    if (changed) R.Entry->doCallback();
}

void SDKTarvoObjectSetTrigger(void* Info, const char* name) {
    const TObjectRef R = Resolve(Info, name);
    if (R.Serves()) R.Entry->SetValueVariant(TVariant::Integer(1));
}

void SDKTarvoObjectSetString(void* Info, const char* name, const char* v) {
    const TObjectRef R = Resolve(Info, name);
    if (!R.Serves()) return;
    const TChild& C = *R.Entry;
    const std::string text = v ? v : "";
    if (C.GetValueString() == text) return;
    C.SetValueVariant(TVariant::Text(text));
    if (C.LSettingIndex < 0) C.doCallback();
}

float SDKTarvoObjectGetFloat(void* Info, const char* name) {
    const TObjectRef R = Resolve(Info, name);
    return R.Serves() ? R.Entry->GetValueFloat() : 0.0f;
}

int32_t SDKTarvoObjectGetInteger(void* Info, const char* name) {
    const TObjectRef R = Resolve(Info, name);
    return R.Serves() ? R.Entry->GetValueInteger() : 0;
}

float SDKTarvoObjectGetArray(void* Info, const char* name, int32_t index) {
    const TObjectRef R = Resolve(Info, name);
    uint32_t bits = 0;
    if (R.Serves()) WithObjectEvent(*R.Entry, [&](TEVT& E) { bits = ObjectCellAt(E, index); });
    return std::bit_cast<float>(bits);
}

TSDKMIDI SDKTarvoObjectGetMIDI(void* Info, const char* name, int32_t index) {
    const TObjectRef R = Resolve(Info, name);
    uint32_t bits = 0;
    if (R.Serves()) WithObjectEvent(*R.Entry, [&](TEVT& E) { bits = ObjectCellAt(E, index); });
    TSDKMIDI m;
    std::memcpy(&m, &bits, 4);
    return m;
}

uint32_t SDKTarvoObjectGetColor(void* Info, const char* name) {
    return SDKTarvoObjectGetArrayColor(Info, name, 0);
}

uint32_t SDKTarvoObjectGetArrayColor(void* Info, const char* name, int32_t index) {
    const TObjectRef R = Resolve(Info, name);
    uint32_t bits = 0;
    if (R.Serves()) WithObjectEvent(*R.Entry, [&](TEVT& E) { bits = ObjectCellAt(E, index); });
    return bits;
}

const char* SDKTarvoObjectGetString(void* Info, const char* name) {
    const TObjectRef R = Resolve(Info, name);
    if (!R.Serves()) return nullptr;
    return GetSharedPAnsiChar(R.Entry->GetValueVariant().AsText());
}

int32_t SDKTarvoObjectGetLength(void* Info, const char* name) {
    const TObjectRef R = Resolve(Info, name);
    int32_t len = -1;
    if (R.Serves()) WithObjectEvent(*R.Entry, [&](TEVT& E) { len = E.Flen; });
    return len;
}

void SDKTarvoObjectSetLength(void* Info, const char* name, int32_t l) {
    const TObjectRef R = Resolve(Info, name);
    if (!R.Serves()) return;
    WithObjectEvent(*R.Entry, [&](TEVT& E) { E.setLen(l < -1 ? -1 : l); });
    R.Entry->doCallback();
}

const char* SDKTarvoObjectFind(void* Info, const char* name) {
    const std::shared_ptr<TuTarvoObject> D = WorkspaceObjects(ModuleOf(Info));
    return GetSharedPAnsiChar(D && name ? D->FindObject(name) : std::string());
}

int32_t SDKTarvoObjectExists(void* Info, const char* name) {
    return Resolve(Info, name).Entry ? -1 : 0;
}

const char* SDKTarvoObjectListHash(void* Info) {
    const std::shared_ptr<TuTarvoObject> D = WorkspaceObjects(ModuleOf(Info));
    return GetSharedPAnsiChar(D ? D->HashString() : std::string());
}

} // extern "C"

} // namespace tarvo
