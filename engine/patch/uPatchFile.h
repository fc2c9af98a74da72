#pragma once
// The patch's own keys in a patch file, apart from what each module writes
// into its own section. In section P (P = "PA-" in a patch file, the caller's
// prefix in racks and device sets):
//   "PATCHTYPE", "ORIGINDEVICE", "DEVICEID"; a device patch (types 1 to 10)
//   also "THREADEDDEVICE", "MOTORIZEDDEVICE", "RECEIVEMIDICLOCK",
//   "SENDMIDICLOCK" (0 or 1), "IPFILTER", "PORTFILTER" (files without them
//   read as off, no filter); "CNT" = module count N, and per
//   module i = 0..N-1: "ID"+i type number, "USR"+i library of a user module,
//   "QIDX1NEW"+i / "QIDX2NEW"+i creation answers (legacy "QIDXNEW"+i,
//   "QIDX"+i read only), "POS"+i position as a packed pair;
//   "WCNT" = wire count M and per wire j: "W"+j packed (source module, source
//   terminal, target module, target terminal), "WN"+j source caption + "|" +
//   target caption.
// Section P+"INFO": "patch version", "tarvo version", "date tarvo",
// "filename" (P+"-INFO", the rack form, is read too). Module i saves itself
// into section P+i.
//
// Counts read from a file are bounded; a damaged entry is traced and left
// out, and the rest loads.
//
// End of a patch: what the patch writes now opens section P with "ENDMARK"=1
// and ends with section P+"END" ("CNT", "WCNT": the counts of section P),
// written after every module section. A file whose section P says "ENDMARK"
// but whose end section is missing or disagrees ended early: it is refused
// whole. Files written before the marker are read as they always were.
#include <cstdint>
#include <string>
#include <vector>

#include "core/ini/uMemIniFile.h"
#include "engine/patch/uPatchTypes.h"
#include "engine/patch/uPatchWire.h"

namespace tarvo {

struct TPatchFileModule {
    bool Present = true; // false for an index whose "ID" is missing or unreadable
    int32_t Num = 0;
    std::string Usr; // library of a user module
    int32_t QIdx1 = -1;
    int32_t QIdx2 = -1;
    int32_t L = 0;
    int32_t T = 0;
};

// What a device patch keeps besides its modules.
struct TPatchDeviceFields {
    int32_t ThreadedDevice = 0, MotorizedDevice = 0, ReceiveMIDIClock = 0, SendTimeClock = 0;
    std::string IPfilterString;
    int32_t portFilter = 0;
    bool operator==(const TPatchDeviceFields&) const = default;
};

struct TPatchFileData {
    TPatchType PatchType = ptNormal;
    std::string OriginDevice;
    int32_t DeviceID = -1;
    TPatchDeviceFields Device;
    int32_t SaveVersion = PatchSaveVersion;
    std::vector<TPatchFileModule> Modules;
    std::vector<TPatchWire> Wires; // indices as stored; checked by the patch
};

// Module section name of module i under patch section P.
inline std::string PatchModuleSection(const std::string& P, int32_t i) {
    return P + std::to_string(i);
}

// Reads the patch keys of section P. False when the section does not exist.
bool ReadPatchFileData(TuMemIniFile& Ini, const std::string& P, TPatchFileData& Out);
void WritePatchFileData(TuMemIniFile& Ini, const std::string& P, const TPatchFileData& Data);
void WritePatchInfo(TuMemIniFile& Ini, const std::string& P, const std::string& FileName);

// Before anything else of section P.
void WritePatchEndMark(TuMemIniFile& Ini, const std::string& P);
// After everything of the patch.
void WritePatchEnd(TuMemIniFile& Ini, const std::string& P, const TPatchFileData& Data);
// Empty when section P is whole (or was written before the marker), else what is wrong with it.
std::string CheckPatchEnd(TuMemIniFile& Ini, const std::string& P);

// The lines of a section as they stand, and the same lines written back, so
// that a section nobody understands is saved unchanged.
std::vector<std::string> ReadRawSection(TuMemIniFile& Ini, const std::string& Section);
void WriteRawSection(TuMemIniFile& Ini, const std::string& Section, const std::vector<std::string>& Lines);

} // namespace tarvo
