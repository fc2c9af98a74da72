/*
 * Keeps a two-level map of section, name and text in memory and mirrors it to one ini file. The
 * first read or write that reaches the map loads the file; later reads are answered from memory. A
 * write checks its names and text before taking FLock, changes the map, saves the whole map
 * through the save protocol and undoes the change when the save fails. Integers travel the same
 * path as decimal text. The methods ending in Locked expect the caller to hold FLock.
 */
#include "core/ini/uRegistryStore.h"

#include <charconv>
#include <filesystem>
#include <memory>

#include "core/files/uFolders.h"
#include "core/ini/uSaveLoad.h"
#include "core/log/uTrace.h"

namespace tarvo {

namespace {

constexpr const char* VersionSectionName = "VERSION";

// The loop variable is unsigned, so UTF-8 bytes from 0x80 up pass; with a signed char they would
// be negative and be refused as control characters. A tab is refused too.
bool PlainText(const std::string& S) {
    for (unsigned char c : S)
        if (c < 0x20 || c == 0x7F) return false;
    return true;
}

// Why a name is refused, or nothing.
std::string NameFault(const std::string& AWhat, const std::string& S, const char* AForbidden) {
    // The empty test comes first because front() and back() below need at least one character.
    if (S.empty()) return AWhat + " is empty";
    if (S.size() > TRegistryStore::MaxNameBytes) return AWhat + " is longer than 255 bytes";
    if (!PlainText(S)) return AWhat + " holds a line break or a control character";
    // Any single character of AForbidden is enough to refuse the name.
    if (S.find_first_of(AForbidden) != std::string::npos) return AWhat + " holds \"" + AForbidden + "\"";
    if (S.front() == ' ' || S.back() == ' ') return AWhat + " begins or ends with a blank";
    return {};
}

} // namespace

TRegistryStore::TRegistryStore(std::string AFileName) : FFileName(std::move(AFileName)) {}

TRegistryStore& TRegistryStore::Program() {
    // One store per configuration folder: the folder is fixed once the
    // program runs, but tests move it.
    static std::mutex lock;
    // The map holds pointers, so a returned reference stays valid while stores for other folders
    // are added.
    static std::map<std::string, std::unique_ptr<TRegistryStore>> stores;
    const std::string name = uFileGetConfigPath() + "/registry.ini";
    std::lock_guard g(lock);
    std::unique_ptr<TRegistryStore>& s = stores[name];
    if (!s) s = std::make_unique<TRegistryStore>(name);
    return *s;
}

void TRegistryStore::LoadLocked() {
    if (FLoaded) return;
    FLoaded = true;
    std::unique_ptr<TuMemIniFile> ini = InitLoadData(FFileName, false);
    if (!ini) return;
    TStringList sections;
    ini->ReadSections(sections);
    size_t n = 0;
    for (const std::string& s : sections) {
        // The save protocol writes this section itself. It cannot clash with a stored one, whose
        // name has a backslash between root and key.
        if (s == VersionSectionName) continue;
        TStringList names;
        ini->ReadSection(s, names);
        for (const std::string& k : names) {
            // Leaves the inner loop only, but n stays above the limit, so later sections add
            // nothing either and the warning below is reached.
            if (++n > MaxValues) break;
            FValues[s][k] = ini->ReadString(s, k, "");
        }
    }
    FinalLoadData(ini, false);
    if (n > MaxValues)
        TraceWarning("registry: " + FFileName + " holds more than 4096 values; the rest is ignored");
}

bool TRegistryStore::SaveLocked(std::string& AError) {
    std::error_code ec;
    // The result is not looked at here: a folder that cannot be used shows up as a failed save
    // below.
    std::filesystem::create_directories(std::filesystem::path(FFileName).parent_path(), ec);
    std::unique_ptr<TuMemIniFile> ini = InitSaveDataRewrite(FFileName, false);
    if (!ini) {
        AError = "cannot write " + FFileName;
        return false;
    }
    for (const auto& [section, values] : FValues)
        for (const auto& [name, text] : values)
            ini->WriteString(section, name, text);
    if (!FinalSaveData(std::move(ini), "registry", false)) {
        AError = "cannot write " + FFileName;
        return false;
    }
    return true;
}

bool TRegistryStore::Write(const std::string& ARoot, const std::string& AKey, const std::string& AName,
                           const std::string& AText, std::string& AError) {
    // The root may not hold a backslash but the key may: otherwise "A" with "B\C" and "A\B" with
    // "C" would share one section. With several faults, the first in the order root, key, name is
    // reported.
    for (const std::string& f : {NameFault("the root", ARoot, "]\\"), NameFault("the key", AKey, "]"),
                                 NameFault("the value name", AName, "=")})
        if (!f.empty()) {
            AError = f;
            return false;
        }
    if (AText.size() > MaxTextBytes || !PlainText(AText)) {
        AError = "the text is longer than 64 KiB or holds a line break";
        return false;
    }
    const std::string section = ARoot + "\\" + AKey;
    std::lock_guard g(FLock);
    LoadLocked();
    // Creates the section when it is new, so each failing path below must erase it again if it is
    // still empty.
    auto& values = FValues[section];
    auto it = values.find(AName);
    size_t count = 0;
    for (const auto& [s, v] : FValues)
        count += v.size();
    // A full store still accepts a new text for a name it already holds.
    if (it == values.end() && count >= MaxValues) {
        AError = "the store already holds 4096 values";
        if (values.empty()) FValues.erase(section);
        return false;
    }
    // Copied before the assignment, which overwrites the text that the iterator points to.
    const std::optional<std::string> before =
        it == values.end() ? std::nullopt : std::optional<std::string>(it->second);
    values[AName] = AText;
    if (SaveLocked(AError)) return true;
    // Not written: not kept either, so what is read is what the file holds.
    if (before)
        values[AName] = *before;
    else
        values.erase(AName);
    if (values.empty()) FValues.erase(section);
    return false;
}

bool TRegistryStore::WriteInteger(const std::string& ARoot, const std::string& AKey, const std::string& AName,
                                  int64_t AValue, std::string& AError) {
    return Write(ARoot, AKey, AName, std::to_string(AValue), AError);
}

bool TRegistryStore::WriteString(const std::string& ARoot, const std::string& AKey, const std::string& AName,
                                 const std::string& AValue, std::string& AError) {
    return Write(ARoot, AKey, AName, AValue, AError);
}

std::optional<std::string> TRegistryStore::ReadString(const std::string& ARoot, const std::string& AKey,
                                                      const std::string& AName) {
    std::lock_guard g(FLock);
    LoadLocked();
    // Uses find, not the index operator, so asking for an absent value does not create an empty
    // section.
    const auto s = FValues.find(ARoot + "\\" + AKey);
    if (s == FValues.end()) return std::nullopt;
    const auto v = s->second.find(AName);
    if (v == s->second.end()) return std::nullopt;
    return v->second;
}

std::optional<int64_t> TRegistryStore::ReadInteger(const std::string& ARoot, const std::string& AKey,
                                                   const std::string& AName) {
    const std::optional<std::string> t = ReadString(ARoot, AKey, AName);
    if (!t) return std::nullopt;
    int64_t v = 0;
    const char* end = t->data() + t->size();
    const auto r = std::from_chars(t->data(), end, v);
    // The whole text must be a number in range: "12" gives 12, while "12a", " 12", "+12", an empty
    // text and a value beyond 64 bits give nothing.
    if (r.ec != std::errc() || r.ptr != end) return std::nullopt;
    return v;
}

} // namespace tarvo
