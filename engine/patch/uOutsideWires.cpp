/*
 * Keeps two process-wide registries of module kinds under one lock; AskForWire consults both and
 * puts a question to the document gate only when the source and the sink are both registered.
 */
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
// "TpgClass,Caption (name)" as the person knows it: the caption part.
std::string Shown(const std::string& AName) {
    // Cuts at the first comma only, so "TpgX,Mix, left " gives "Mix, left"; a name without a comma
    // is kept from its start.
    std::string s = AName.substr(AName.find(',') == std::string::npos ? 0 : AName.find(',') + 1);
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    // With nothing but spaces after the comma, the full name is shown instead of a blank.
    return s.empty() ? AName : s;
}
} // namespace

void MarkNetworkSourceKind(int32_t Num) {
    std::lock_guard<std::mutex> g(KindsLock);
    Sources.insert(Num);
}

void MarkOutsideSinkKind(int32_t Num, const std::string& What) {
    std::lock_guard<std::mutex> g(KindsLock);
    // Naming a kind again replaces its text; an empty text makes AskForWire treat the kind as no
    // sink.
    Sinks[Num] = What;
}

bool IsNetworkSourceKind(int32_t Num) {
    std::lock_guard<std::mutex> g(KindsLock);
    return Sources.count(Num) != 0;
}

std::string OutsideSinkText(int32_t Num) {
    std::lock_guard<std::mutex> g(KindsLock);
    const auto it = Sinks.find(Num);
    // Returns a copy made under the lock, so a later change to the map cannot affect it.
    return it == Sinks.end() ? std::string() : it->second;
}

void AskForWire(TuMemIniFile& Ini, int32_t SrcNum, const std::string& SrcName, int32_t DstNum,
                const std::string& DstName) {
    const std::string what = OutsideSinkText(DstNum);
    if (what.empty() || !IsNetworkSourceKind(SrcNum)) return;
    AskOutside(Ini, Shown(DstName) + " is wired to " + Shown(SrcName) +
                        " (directly or through other modules): what computers on the network send it " + what);
}

} // namespace tarvo
