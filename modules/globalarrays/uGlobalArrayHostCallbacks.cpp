/*
 * Connects the callbacks of user modules to the registry. An entry that takes a hash first looks
 * up the slot, tracing a miss under the text the module passed, then hands the slot index to the
 * registry call, which compares the hash again before using it. Writes notify the array's owner
 * and ask for sending to the network. When nothing is registered under the hash, writes do nothing
 * and reads give 0, null or an untouched result.
 */
#include "modules/globalarrays/uGlobalArrayHostCallbacks.h"

#include <bit>

#include "core/base/uMaths.h"
#include "core/base/uStringsUtils.h"
#include "core/model/uEVT.h"
#include "engine/usermodules/uMasterInfo.h"
#include "modules/globalarrays/uGlobalArrayRegistry.h"

namespace tarvo {

namespace {

// The slot of hash, or -1 with the miss traced under the caller's text.
int32_t Find(uint64_t AHash, const char* AErrorMsg) {
    // No trace is asked of the search, because the next line reports the miss with the caller's
    // own text.
    const int32_t i = globalArrayFind("", AHash, false);
    if (i < 0) globalArrayTraceNotFound(PAnsiCharToString(AErrorMsg), AHash);
    return i;
}

TEVT* AsEVT(PTSDKEVT E) {
    return reinterpret_cast<TEVT*>(E);
}

uint64_t TSDK_CALL GetHash(const char* GAname) {
    return globalArrayHash(PAnsiCharToString(GAname));
}

void TSDK_CALL SetValueBits(uint64_t AHash, int32_t Aindex, uint32_t ABits, const char* AErrorMsg) {
    int32_t i = Find(AHash, AErrorMsg);
    // i doubles as the index cache: while the slot still holds the hash, no second search is made.
    if (i >= 0) globalArraySetValue("", AHash, i, Aindex, ABits, true, true);
}

void TSDK_CALL SetValueFloat(uint64_t AHash, int32_t Aindex, float AValue, const char* AErrorMsg) {
    // The registry keeps 32-bit patterns, so the float is reinterpreted, not converted: 1.0 is
    // stored as 0x3F800000.
    SetValueBits(AHash, Aindex, std::bit_cast<uint32_t>(AValue), AErrorMsg);
}

void TSDK_CALL SetValueAnsiChar(uint64_t AHash, int32_t Aindex, const char* AValue, const char* AErrorMsg) {
    int32_t i = Find(AHash, AErrorMsg);
    if (i >= 0) globalArraySetString("", AHash, i, Aindex, PAnsiCharToString(AValue), true, true);
}

void TSDK_CALL SetValueEVT(uint64_t AHash, PTSDKEVT EVT, const char* AErrorMsg) {
    int32_t i = Find(AHash, AErrorMsg);
    // The null test comes after Find, so a missing array is traced even when no event was passed.
    if (i >= 0 && EVT) globalArraySetAll("", AHash, i, *AsEVT(EVT), true, true, false);
}

uint32_t TSDK_CALL GetValueColor(uint64_t AHash, int32_t Aindex, const char* AErrorMsg) {
    int32_t i = Find(AHash, AErrorMsg);
    return i < 0 ? 0 : globalArrayGetValue("", AHash, i, Aindex);
}

float TSDK_CALL GetValueFloat(uint64_t AHash, int32_t Aindex, const char* AErrorMsg) {
    // A miss arrives here as bits 0, which read as 0.0.
    return std::bit_cast<float>(GetValueColor(AHash, Aindex, AErrorMsg));
}

const char* TSDK_CALL GetValueAnsiChar(uint64_t AHash, int32_t Aindex, const char* AErrorMsg) {
    int32_t i = Find(AHash, AErrorMsg);
    // Null tells that the array is missing; an index past its strings yields an empty text
    // instead.
    if (i < 0) return nullptr;
    return GetSharedPAnsiChar(globalArrayGetString("", AHash, i, Aindex));
}

void TSDK_CALL GetValueEVT(uint64_t AHash, const char* AErrorMsg, PTSDKEVT AResult) {
    int32_t i = Find(AHash, AErrorMsg);
    if (i >= 0 && AResult) globalArrayGetAll("", AHash, i, *AsEVT(AResult));
}

const char* TSDK_CALL GetAllNames() {
    return GetSharedPAnsiChar(globalArrayGetAllNames());
}

} // namespace

void InstallGlobalArrayHostCallbacks() {
    TSDKGlobalArrayCallbacks c;
    c.GlobalArrayGetHash = &GetHash;
    c.GlobalArraySetValueFloat = &SetValueFloat;
    c.GlobalArraySetValueColor = &SetValueBits;
    c.GlobalArraySetValueAnsiChar = &SetValueAnsiChar;
    c.GlobalArraySetValueEVT = &SetValueEVT;
    c.GlobalArrayGetValueFloat = &GetValueFloat;
    c.GlobalArrayGetValueColor = &GetValueColor;
    c.GlobalArrayGetValueAnsiChar = &GetValueAnsiChar;
    c.GlobalArrayGetValueEVT = &GetValueEVT;
    c.GlobalArrayGetAllNames = &GetAllNames;
    SetSDKGlobalArrayCallbacks(c);
}

} // namespace tarvo
