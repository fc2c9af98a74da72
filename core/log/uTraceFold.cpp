/*
 * Rate-limits repeated log lines: a written line opens a window, and repeats inside it are only
 * counted. Both entry points take the lock and leave the decision to PassKind.
 */
#include "core/log/uTraceFold.h"

namespace tarvo {

bool TTraceFold::PassKind(TKind& AKind, std::chrono::milliseconds AWindow, TClock::time_point ANow,
                          int64_t& AFolded) {
    if (AKind.Any && ANow - AKind.Last < AWindow) {
        ++AKind.Held;
        return false;
    }
    AFolded = AKind.Held;
    AKind.Held = 0;
    // The window runs from the last written line, not from the last repeat, so a steady flood
    // still gets one line per window.
    AKind.Last = ANow;
    AKind.Any = true;
    return true;
}

bool TTraceFold::Pass(TClock::time_point ANow, int64_t& AFolded) {
    std::lock_guard<std::mutex> g(FLock);
    return PassKind(FOne, FWindow, ANow, AFolded);
}

std::string TTraceFold::Text(const std::string& AText, TClock::time_point ANow) {
    std::lock_guard<std::mutex> g(FLock);
    // Texts that vary without end (a peer's own words) must not grow the table.
    if (FKinds.size() >= 64 && FKinds.find(AText) == FKinds.end()) FKinds.clear();
    int64_t folded = 0;
    if (!PassKind(FKinds[AText], FWindow, ANow, folded)) return {};
    return folded == 0 ? AText : AText + " (and " + std::to_string(folded) + " more like it)";
}

} // namespace tarvo
