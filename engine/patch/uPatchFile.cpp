/*
 * Moves a patch's own keys between a section of an ini file held in memory and a TPatchFileData,
 * and frames a saved patch so that a file cut short can be told from a whole one. Reading is
 * tolerant: numbers out of range are clamped or replaced by a default, unreadable entries are
 * traced and skipped, and ReadPatchFileData returns false just for a missing section. Saving needs
 * an order: WritePatchEndMark, then WritePatchFileData and WritePatchInfo, then the module
 * sections, and WritePatchEnd last with the same data. ReadPatchFileData does not look at the end
 * mark, so a loader asks CheckPatchEnd as well. The functions keep no state between calls.
 */
#include "engine/patch/uPatchFile.h"

#include <algorithm>
#include <cctype>
#include <climits>

#include "core/ini/uSaveLoad.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "engine/patch/uQueryCompatibility.h"

namespace tarvo {

namespace {

void Damaged(const std::string& P, const std::string& What) {
    TraceWarning("damaged patch section " + P + ": " + What);
}

// A packed pair or quadruple is 4 hexadecimal digits a number.
bool PackedOk(TuMemIniFile& Ini, const std::string& S, const std::string& K, size_t n) {
    // A missing key reads as an empty string and fails the length test. With n = 2, "000A0014"
    // passes, while "A0014" or a value with a sign or a blank does not.
    const std::string v = Ini.ReadString(S, K, "");
    return v.size() == 4 * n && std::all_of(v.begin(), v.end(), [](char c) {
               return std::isxdigit(static_cast<unsigned char>(c)) != 0;
           });
}

// The creation answers of module i, converted from the keys older versions wrote.
void ReadModuleAnswers(TuMemIniFile& Ini, const std::string& P, const std::string& i, int32_t SaveVersion,
                       TPatchFileModule& m) {
    const auto key = [&](const char* k) {
        // Read as 64 bits and clamped, so a huge number ends at the limit instead of wrapping to
        // an unrelated answer. A missing key gives -1.
        return static_cast<int32_t>(std::clamp<int64_t>(Ini.ReadInteger(P, k + i, -1), INT32_MIN, INT32_MAX));
    };
    TStoredQueryAnswers a;
    // The presence of the key decides, not its value: a stored -1 in the new form is still an
    // answer in the new form, and the older keys are then not looked at.
    a.HasQIdx1New = Ini.ValueExists(P, "QIDX1NEW" + i);
    if (a.HasQIdx1New) {
        a.QIdx1New = key("QIDX1NEW");
        a.QIdx2New = key("QIDX2NEW");
    } else {
        a.QIdxNew = key("QIDXNEW");
        a.QIdx = key("QIDX");
    }
    // Uses m.Num as well as the version, so the caller must have read the module's type before
    // this runs.
    PickQueryAnswers(a, SaveVersion, m.Num, m.QIdx1, m.QIdx2);
}

int32_t Bounded(int64_t v, int32_t Max, const std::string& P, const char* What) {
    if (v < 0 || v > Max) {
        Damaged(P, std::string(What) + " " + std::to_string(v) + " outside 0.." + std::to_string(Max));
        return static_cast<int32_t>(std::clamp<int64_t>(v, 0, Max));
    }
    return static_cast<int32_t>(v);
}

// Each entry has at least one key of its own: a declared count past the keys
// the section holds is damaged, and the loop stops at what is there.
int32_t BoundedByKeys(TuMemIniFile& Ini, const std::string& P, const char* Key, int32_t Max,
                      const char* What) {
    // A count of 5000 in a section of 40 keys gives 40, so a false count cannot cause a huge
    // allocation. The 40 still includes keys that are not entries, which is why the loops over the
    // result must cope with missing ones.
    const int64_t v = Ini.ReadInteger(P, Key, 0);
    const int32_t keys = Ini.GetSectionItemCount(P);
    if (v <= keys) return Bounded(v, Max, P, What);
    Damaged(P, std::string(What) + " " + std::to_string(v) + " past the " + std::to_string(keys) +
                   " keys of the section");
    return std::min(keys, Max);
}

// Entries left out, said once a section with how many there were.
void TraceMissing(const std::string& P, int32_t Count, int32_t First, const char* What) {
    if (Count > 0)
        Damaged(P,
                std::to_string(Count) + " " + What + " left out (the first: " + std::to_string(First) + ")");
}

} // namespace

bool ReadPatchFileData(TuMemIniFile& Ini, const std::string& P, TPatchFileData& Out) {
    // Reset before the section is looked for, so a false return leaves defaults and nothing from
    // an earlier use of Out.
    Out = TPatchFileData{};
    if (!Ini.SectionExists(P)) return false;
    const int64_t type = Ini.ReadInteger(P, "PATCHTYPE", ptNormal);
    // The range is tested before the cast to the enum. An unknown type loads as ptNormal, and the
    // comparison below notices that the value was replaced.
    Out.PatchType = type >= ptNormal && type <= ptProcedure ? static_cast<TPatchType>(type) : ptNormal;
    if (Out.PatchType != type) Damaged(P, "patch type " + std::to_string(type));
    Out.OriginDevice = Ini.ReadString(P, "ORIGINDEVICE", "");
    Out.DeviceID = static_cast<int32_t>(Ini.ReadInteger(P, "DEVICEID", -1));
    if (IsDevicePatchType(Out.PatchType)) {
        TPatchDeviceFields& f = Out.Device;
        f.ThreadedDevice = Ini.ReadBool(P, "THREADEDDEVICE", false);
        f.MotorizedDevice = Ini.ReadBool(P, "MOTORIZEDDEVICE", false);
        f.ReceiveMIDIClock = Ini.ReadBool(P, "RECEIVEMIDICLOCK", false);
        f.SendTimeClock = Ini.ReadBool(P, "SENDMIDICLOCK", false);
        f.IPfilterString = Ini.ReadString(P, "IPFILTER", "");
        const int64_t port = Ini.ReadInteger(P, "PORTFILTER", 0);
        f.portFilter = port >= 0 && port <= 65535 ? static_cast<int32_t>(port) : 0;
        if (f.portFilter != port) Damaged(P, "port filter " + std::to_string(port));
    }

    // -1 stands for "not found yet". The patch's own info section is asked first, then the rack
    // form, then the file-wide "VERSION" section, and with none of them the current version is
    // assumed. A negative stored version counts as not found.
    int64_t version = -1;
    for (const std::string& info : {P + "INFO", P + "-INFO"})
        if (version < 0 && Ini.ValueExists(info, "patch version"))
            version = Ini.ReadInteger(info, "patch version", -1);
    if (version < 0) version = Ini.ReadInteger("VERSION", "save version", PatchSaveVersion);
    Out.SaveVersion = static_cast<int32_t>(std::clamp<int64_t>(version, 0, 1 << 20));

    const int32_t n = BoundedByKeys(Ini, P, "CNT", MaxPatchModules, "module count");
    // Sized for the declared entries at once, so module i stays at index i even when it has no
    // type. Wires name modules by that index, and closing the gap would attach them to other
    // modules.
    Out.Modules.resize(static_cast<size_t>(n));
    int32_t untyped = 0, firstUntyped = -1;
    for (int32_t i = 0; i < n; ++i) {
        TPatchFileModule& m = Out.Modules[static_cast<size_t>(i)];
        const std::string s = std::to_string(i);
        if (!Ini.ValueExists(P, "ID" + s)) {
            if (untyped++ == 0) firstUntyped = i;
            m.Present = false;
            continue;
        }
        m.Num = static_cast<int32_t>(Ini.ReadInteger(P, "ID" + s, 0));
        m.Usr = Ini.ReadString(P, "USR" + s, "");
        // Comes after m.Num and Out.SaveVersion are set, since both go into the choice of answers.
        ReadModuleAnswers(Ini, P, s, Out.SaveVersion, m);
        // A malformed position leaves L and T at 0 and is traced; a position that is simply absent
        // gives the same 0, 0 without a trace.
        if (PackedOk(Ini, P, "POS" + s, 2))
            Ini.Read2Int(P, "POS" + s, m.L, m.T);
        else if (Ini.ValueExists(P, "POS" + s))
            Damaged(P, "module " + s + " position");
    }

    TraceMissing(P, untyped, firstUntyped, "modules without a type");

    const int32_t w = BoundedByKeys(Ini, P, "WCNT", MaxPatchWires, "wire count");
    Out.Wires.reserve(static_cast<size_t>(w));
    int32_t badWires = 0, firstBadWire = -1;
    for (int32_t j = 0; j < w; ++j) {
        const std::string s = std::to_string(j);
        // Unlike modules, a skipped wire leaves no empty slot, so Out.Wires can be shorter than
        // "WCNT".
        if (!PackedOk(Ini, P, "W" + s, 4)) {
            if (badWires++ == 0) firstBadWire = j;
            continue;
        }
        TPatchWire wire;
        Ini.Read4Int(P, "W" + s, wire.SrcModule, wire.SrcTerm, wire.DstModule, wire.DstTerm);
        const std::string names = Ini.ReadString(P, "WN" + s, "");
        // Split at the first bar: "Out|In" gives "Out" and "In". Without a bar the whole text is
        // the source name and the target name stays empty.
        const size_t bar = names.find('|');
        wire.SrcName = names.substr(0, bar);
        if (bar != std::string::npos) wire.DstName = names.substr(bar + 1);
        Out.Wires.push_back(std::move(wire));
    }
    TraceMissing(P, badWires, firstBadWire, "wires missing or damaged");
    return true;
}

void WritePatchFileData(TuMemIniFile& Ini, const std::string& P, const TPatchFileData& D) {
    Ini.WriteInteger(P, "PATCHTYPE", D.PatchType);
    // This and the device id are left out when they equal what ReadPatchFileData assumes for a
    // missing key, so the round trip gives the same values.
    if (!D.OriginDevice.empty()) Ini.WriteString(P, "ORIGINDEVICE", D.OriginDevice);
    if (D.DeviceID != -1) Ini.WriteInteger(P, "DEVICEID", D.DeviceID);
    if (IsDevicePatchType(D.PatchType)) {
        const TPatchDeviceFields& f = D.Device;
        Ini.WriteBool(P, "THREADEDDEVICE", f.ThreadedDevice != 0);
        Ini.WriteBool(P, "MOTORIZEDDEVICE", f.MotorizedDevice != 0);
        Ini.WriteBool(P, "RECEIVEMIDICLOCK", f.ReceiveMIDIClock != 0);
        Ini.WriteBool(P, "SENDMIDICLOCK", f.SendTimeClock != 0);
        Ini.WriteString(P, "IPFILTER", f.IPfilterString);
        Ini.WriteInteger(P, "PORTFILTER", f.portFilter);
    }
    Ini.WriteInteger(P, "CNT", static_cast<int64_t>(D.Modules.size()));
    for (size_t i = 0; i < D.Modules.size(); ++i) {
        const TPatchFileModule& m = D.Modules[i];
        const std::string s = std::to_string(i);
        Ini.WriteInteger(P, "ID" + s, m.Num);
        if (!m.Usr.empty()) Ini.WriteString(P, "USR" + s, m.Usr);
        // Written even when the answer is -1: the presence of this key makes the reader take the
        // new form.
        Ini.WriteInteger(P, "QIDX1NEW" + s, m.QIdx1);
        Ini.WriteInteger(P, "QIDX2NEW" + s, m.QIdx2);
        // The packed form has 16 bits a number, so L and T must already be in that range;
        // SaveModulesData sees to it with RoundPos.
        Ini.Write2Int(P, "POS" + s, m.L, m.T);
    }
    Ini.WriteInteger(P, "WCNT", static_cast<int64_t>(D.Wires.size()));
    for (size_t j = 0; j < D.Wires.size(); ++j) {
        const TPatchWire& w = D.Wires[j];
        const std::string s = std::to_string(j);
        Ini.Write4Int(P, "W" + s, w.SrcModule, w.SrcTerm, w.DstModule, w.DstTerm);
        Ini.WriteString(P, "WN" + s, w.SrcName + "|" + w.DstName);
    }
}

void WritePatchInfo(TuMemIniFile& Ini, const std::string& P, const std::string& FileName) {
    const std::string s = P + "INFO";
    // This is the first place where ReadPatchFileData looks for the version. With P = "PA-" the
    // section is "PA-INFO".
    Ini.WriteInteger(s, "patch version", PatchSaveVersion);
    Ini.WriteString(s, "tarvo version", TarvoSettings.ApplicationDisplayShortName);
    Ini.WriteInteger(s, "date tarvo", SaveBuildDate);
    Ini.WriteString(s, "filename", FileName);
}

// ---- End of a patch --------------------------------------------------------------------

namespace {
const char* const EndMarkKey = "ENDMARK";
std::string EndSection(const std::string& P) {
    return P + "END";
}
} // namespace

void WritePatchEndMark(TuMemIniFile& Ini, const std::string& P) {
    Ini.WriteInteger(P, EndMarkKey, 1);
}

// Needs the same D that went to WritePatchFileData: CheckPatchEnd compares these counts with those
// in section P.
void WritePatchEnd(TuMemIniFile& Ini, const std::string& P, const TPatchFileData& D) {
    const std::string e = EndSection(P);
    Ini.WriteInteger(e, "CNT", static_cast<int64_t>(D.Modules.size()));
    Ini.WriteInteger(e, "WCNT", static_cast<int64_t>(D.Wires.size()));
}

std::string CheckPatchEnd(TuMemIniFile& Ini, const std::string& P) {
    if (Ini.GetSectionItemCount(P) == 0) return "the patch section is empty";
    // A section without the mark is accepted with no further test, as it has no end section to
    // compare with.
    if (!Ini.ValueExists(P, EndMarkKey)) return {};
    const std::string e = EndSection(P);
    if (!Ini.SectionExists(e)) return "the file ends early";
    // The two fallbacks differ on purpose: a count that cannot be read on either side gives -1
    // against -2, which is a mismatch rather than an accidental match.
    for (const char* k : {"CNT", "WCNT"})
        if (!Ini.ValueExists(e, k) || Ini.ReadInteger(e, k, -1) != Ini.ReadInteger(P, k, -2))
            return std::string("its ") + k + " does not match the end of the file";
    return {};
}

std::vector<std::string> ReadRawSection(TuMemIniFile& Ini, const std::string& Section) {
    std::vector<std::string> lines;
    Ini.ReadSectionValues(Section, lines);
    return lines;
}

void WriteRawSection(TuMemIniFile& Ini, const std::string& Section, const std::vector<std::string>& Lines) {
    Ini.AppendSection(Section);
    for (const std::string& l : Lines) {
        // Split at the first '=', so a value may hold more of them: "a=b=c" is written as key "a"
        // with value "b=c". A line without one becomes a key with an empty value.
        const size_t eq = l.find('=');
        Ini.WriteString(Section, l.substr(0, eq), eq == std::string::npos ? std::string() : l.substr(eq + 1));
    }
}

} // namespace tarvo
