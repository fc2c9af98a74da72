#include "engine/patch/uOutsideWires.h"

#include <map>
#include <mutex>
#include <set>

#include "core/ini/uDocumentGate.h"

namespace tarvo {

namespace {
std::mutex KindsLock;
std::set<int32_t> Sources;
std::map<int32_t, std::string> Sinks;
} // namespace

void MarkNetworkSourceKind(int32_t Num) {
    std::lock_guard<std::mutex> g(KindsLock);
    Sources.insert(Num);
}

void MarkOutsideSinkKind(int32_t Num, const std::string& What) {
    std::lock_guard<std::mutex> g(KindsLock);
    Sinks[Num] = What;
}

bool IsNetworkSourceKind(int32_t Num) {
    std::lock_guard<std::mutex> g(KindsLock);
    return Sources.count(Num) != 0;
}

std::string OutsideSinkText(int32_t Num) {
    std::lock_guard<std::mutex> g(KindsLock);
    const auto it = Sinks.find(Num);
    return it == Sinks.end() ? std::string() : it->second;
}

void AskForWire(TuMemIniFile& Ini, int32_t SrcNum, const std::string& SrcName, int32_t DstNum,
                const std::string& DstName) {
    const std::string what = OutsideSinkText(DstNum);
    if (what.empty() || !IsNetworkSourceKind(SrcNum)) return;
    AskOutside(Ini, DstName + " is wired to " + SrcName + ": what computers on the network send it " + what);
}

} // namespace tarvo
