#pragma once
// Types and constants of patches: what kind of patch it is, the terminal kinds
// of wires, the port table size, the patch-file constants and the message ids a
// patch handles. Plain data.
#include <cstdint>

#include "core/model/uSharedRecords.h"
#include "engine/modules/uModuleOwner.h"

namespace tarvo {

using TPatchTypeSet = TEnumSet<TPatchType, uint16_t>;

constexpr bool IsInputDevicePatch(TPatchType t) {
    return t >= ptAudioInDevice && t <= ptOSCINDevice;
}
constexpr bool IsOutputDevicePatch(TPatchType t) {
    return t >= ptAudioOutDevice && t <= ptDataOutDevice;
}
constexpr bool IsDevicePatchType(TPatchType t) {
    return IsInputDevicePatch(t) || IsOutputDevicePatch(t);
}
// A patch held by a module: it takes lock, panel and synchro from its holder.
constexpr bool IsInnerPatch(TPatchType t) {
    return t == ptSubpatch || t == ptProcedure;
}

enum TTerminalType : int32_t { TTNone = 0, TTIn = 1, TTout = 2 };

// Ports of each kind are numbered 1..MaxPortsPerKind in module order.
inline constexpr int32_t MaxPortsPerKind = 144;

// Patch files.
inline constexpr int32_t PatchSaveVersion = 124;
inline constexpr const char* PatchKeyPrefix = "PA-";
inline constexpr const char* PatchSaveLabel = "PATCH";
inline constexpr const char* PatchUndoLabel = "PATCH-UNDO";
inline constexpr const char* PatchFileExt = "pat";
// Wires of files older than this are repaired by terminal caption after loading.
inline constexpr int32_t ReconnectByNameBelowVersion = 124;
// Bounds on what a patch file may declare; a larger count is a damaged file.
// Wires store module indices as 16-bit numbers.
inline constexpr int32_t MaxPatchModules = 32767;
inline constexpr int32_t MaxPatchWires = 1 << 20;
inline constexpr int32_t MaxSavedQueryAnswer = 2048;
// Undo steps kept per patch; the oldest goes first.
inline constexpr int32_t MaxUndoSteps = 32;

// Module types the patch treats itself.
inline constexpr int32_t ModuleTypePatchOnOff = 169;
inline constexpr int32_t ModuleTypePatchBypass = 412;
inline constexpr int32_t ModuleTypePlaceholder = 89;
inline constexpr int32_t ModuleTypeUserModule = 95;
inline constexpr int32_t ModuleTypePlugin = 7;
inline constexpr int32_t ModuleTypeSubPatch = 6;
inline constexpr int32_t ModuleTypeAudioIn = 1;
inline constexpr int32_t ModuleTypeAudioOut = 2;
inline constexpr int32_t ModuleTypeMIDIIn = 5;
inline constexpr int32_t ModuleTypeMIDIOut = 22;
inline constexpr int32_t ModuleTypeDataIn = 20;
inline constexpr int32_t ModuleTypeDataOut = 21;
inline constexpr int32_t ModuleTypeVideoIn = 503;
inline constexpr int32_t ModuleTypeVideoOut = 504;
inline constexpr int32_t ModuleTypeArrayOut = 167;
inline constexpr int32_t ModuleTypeColorIn = 567;
inline constexpr int32_t ModuleTypeColorOut = 568;
inline constexpr int32_t ModuleTypeBitwiseOut = 810;
inline constexpr int32_t ModuleTypeInfoEditor = 609;
inline constexpr int32_t ModuleTypeModularIn = 634;
inline constexpr int32_t ModuleTypeModularOut = 635;

// Message ids (WParam of MsgControl) a patch handles besides idRunPatchDataOnly.
inline constexpr intptr_t IdProcessDataOnly2 = 0xFABD0A6; // the data-only pass, as idRunPatchDataOnly
inline constexpr intptr_t IdRefabriqueSubPatch = 0xFABD025;

} // namespace tarvo
