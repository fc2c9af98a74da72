#pragma once
// The object-access services of the host table: a user module reads and
// writes any object of its workspace or patch by dotted address.
//
// Threads: any. Each call resolves its address afresh and holds the
// dictionary it found only for that call, so a rebuild never frees an entry
// under it. Writes into a value event take the event's lock; the target's
// callback is a report (posted). Texts come from the host's ring of 1024
// texts: a returned pointer stays valid for the next 1023 texts handed out.
#include <cstdint>

#include "sdk/TarvoSDK.h"

namespace tarvo {

extern "C" {
void SDKTarvoObjectSetFloat(void* PModuleInfo, const char* name, float v);
void SDKTarvoObjectSetInteger(void* PModuleInfo, const char* name, int32_t v);
void SDKTarvoObjectSetArray(void* PModuleInfo, const char* name, int32_t index, float v);
void SDKTarvoObjectSetMIDI(void* PModuleInfo, const char* name, int32_t index, TSDKMIDI midi);
void SDKTarvoObjectSetColor(void* PModuleInfo, const char* name, uint32_t c);
void SDKTarvoObjectSetArrayColor(void* PModuleInfo, const char* name, int32_t index, uint32_t c);
void SDKTarvoObjectSetTrigger(void* PModuleInfo, const char* name);
void SDKTarvoObjectSetString(void* PModuleInfo, const char* name, const char* v);
float SDKTarvoObjectGetFloat(void* PModuleInfo, const char* name);
int32_t SDKTarvoObjectGetInteger(void* PModuleInfo, const char* name);
float SDKTarvoObjectGetArray(void* PModuleInfo, const char* name, int32_t index);
TSDKMIDI SDKTarvoObjectGetMIDI(void* PModuleInfo, const char* name, int32_t index);
uint32_t SDKTarvoObjectGetColor(void* PModuleInfo, const char* name);
uint32_t SDKTarvoObjectGetArrayColor(void* PModuleInfo, const char* name, int32_t index);
const char* SDKTarvoObjectGetString(void* PModuleInfo, const char* name);
int32_t SDKTarvoObjectGetLength(void* PModuleInfo, const char* name);
void SDKTarvoObjectSetLength(void* PModuleInfo, const char* name, int32_t l);
const char* SDKTarvoObjectFind(void* PModuleInfo, const char* name);
int32_t SDKTarvoObjectExists(void* PModuleInfo, const char* name);
const char* SDKTarvoObjectListHash(void* PModuleInfo);
}

} // namespace tarvo
