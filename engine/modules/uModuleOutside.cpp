/*
 * Keeps one TOutsideHold per module, keyed by the module's address, and answers every question
 * about outside access from it. A load is bracketed by OutsideBeginLoad and OutsideEndLoad, and
 * OutsideForget ends the entry. One mutex guards the map.
 */
#include "engine/modules/uModuleOutside.h"

#include <map>
#include <mutex>

#include "core/base/uPolicies.h"
#include "core/base/uStringsUtils.h"
#include "core/ini/uDocumentGate.h"
#include "engine/modules/uModule.h"

namespace tarvo {

namespace {
std::mutex HoldsLock;
std::map<const TuModule*, TOutsideHold> Holds;

// Creates the entry if there is none; from then on the module no longer counts as never read from
// a document.
TOutsideHold& HoldOf(const TuModule& M) {
    std::lock_guard<std::mutex> g(HoldsLock);
    return Holds[&M]; // a map's entries stay where they are
}

template <class F> bool AskHold(const TuModule& M, F&& Fn) {
    std::lock_guard<std::mutex> g(HoldsLock);
    const auto it = Holds.find(&M);
    // Asking never creates an entry. Without one, only kiosk mode says no.
    return it == Holds.end() ? !KioskPolicy.State.IsOn() : Fn(it->second);
}

const TSettingsType* SettingOf(const TuModule& M, const char* SavedName) {
    for (int32_t i = 0; i < M.nbOfSettings && i < int32_t(M.Settings.size()); ++i)
        if (M.Settings[size_t(i)].SavedName == SavedName) return &M.Settings[size_t(i)];
    return nullptr;
}

bool IsOn(const TSettingsType* S) {
    // A setting the module doesn't have counts as off.
    return S && S->PValBoolean && *S->PValBoolean;
}
} // namespace

void OutsideBeginLoad(const TuModule& M, TuMemIniFile& Ini) {
    HoldOf(M).BeginLoad(Ini);
}

void OutsideEndLoad(const TuModule& M, TuMemIniFile& Ini) {
    TOutsideHold& h = HoldOf(M);
    if (IsOn(SettingOf(M, "accept files"))) {
        const TSettingsType* folder = SettingOf(M, "receive folder");
        const std::string where = folder && folder->PValString ? " into \"" + *folder->PValString + "\"" : "";
        AskOutside(Ini, M.GetCaption() + " takes files that computers on the network send it" + where +
                            " (\"accept files\")");
    }
    // Called even when the setting is off, since it also ends the hold that BeginLoad started.
    h.EndLoad(Ini, IsOn(SettingOf(M, "allow any path")),
              M.GetCaption() + " reads and writes files in any folder of this computer (\"allow any path\")");
}

void OutsideAskFor(const TuModule& M, TuMemIniFile& Ini, const std::string& What) {
    HoldOf(M).EndLoad(Ini, true, What);
}

void OutsideForget(const TuModule& M) {
    // Entries are keyed by address, so a stale one would answer for a later module created at the
    // same place.
    std::lock_guard<std::mutex> g(HoldsLock);
    Holds.erase(&M);
}

bool OutsideGranted(const TuModule& M) {
    return AskHold(M, [](const TOutsideHold& h) { return h.Granted(); });
}

bool OutsideOwnAskAllowed(const TuModule& M) {
    return AskHold(M, [](const TOutsideHold& h) { return h.OwnAskAllowed(); });
}

bool OutsideDocumentAskedAndAllowed(const TuModule& M) {
    return AskHold(M, [](const TOutsideHold& h) { return h.DocumentAskedAndAllowed(); });
}

void OutsideInherit(const TuModule& Made, const TuModule& Maker) {
    std::lock_guard<std::mutex> g(HoldsLock);
    const auto it = Holds.find(&Maker);
    // Inserting into a std::map keeps the iterator valid. A maker without an entry leaves the made
    // module without one.
    if (it != Holds.end()) Holds[&Made].InheritFrom(it->second);
}

bool SettingActsOutside(const std::string& SavedName) {
    // Only the argument is lowered, so the names in the table must be lower case.
    const std::string s = LowerCaseASCII(SavedName);
    for (const char* n : OutsideSettingNames)
        if (s == n) return true;
    return false;
}

} // namespace tarvo
