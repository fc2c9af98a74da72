#include "engine/modules/uModuleOutside.h"

#include <map>
#include <mutex>

#include "core/base/uPolicies.h"
#include "core/ini/uDocumentGate.h"
#include "engine/modules/uModule.h"

namespace tarvo {

namespace {
std::mutex HoldsLock;
std::map<const TuModule*, TOutsideHold> Holds;

TOutsideHold& HoldOf(const TuModule& M) {
    std::lock_guard<std::mutex> g(HoldsLock);
    return Holds[&M]; // a map's entries stay where they are
}
} // namespace

void OutsideBeginLoad(const TuModule& M, TuMemIniFile& Ini) {
    HoldOf(M).BeginLoad(Ini);
}

void OutsideEndLoad(const TuModule& M, TuMemIniFile& Ini) {
    bool anyPath = false;
    for (int32_t i = 0; i < M.nbOfSettings && i < int32_t(M.Settings.size()); ++i) {
        const TSettingsType& s = M.Settings[size_t(i)];
        if (s.SavedName == "allow any path" && s.PValBoolean && *s.PValBoolean) anyPath = true;
    }
    HoldOf(M).EndLoad(Ini, anyPath,
                      M.GetCaption() +
                          " reads and writes files in any folder of this computer (\"allow any path\")");
}

void OutsideForget(const TuModule& M) {
    std::lock_guard<std::mutex> g(HoldsLock);
    Holds.erase(&M);
}

bool OutsideGranted(const TuModule& M) {
    std::lock_guard<std::mutex> g(HoldsLock);
    const auto it = Holds.find(&M);
    return it == Holds.end() ? !KioskPolicy.State.IsOn() : it->second.Granted();
}

} // namespace tarvo
