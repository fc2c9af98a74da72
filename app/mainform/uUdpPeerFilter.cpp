/*
 * Builds a list of network and mask pairs from text or from the computer's own addresses, then
 * tests sender addresses against it. Parse and SetDefault both start by clearing the list, so the
 * last one called decides. Allows accepts an address at its first matching rule and refuses every
 * address while the list is empty. It compares the masked address directly with Network, so a rule
 * must be stored with its host bits already cleared.
 */
#include "app/mainform/uUdpPeerFilter.h"

#include <algorithm>

#include "core/base/uStringsUtils.h"
#include "platform/net/uUdpServer.h"

namespace tarvo {

namespace {

bool ParseMask(const std::string& s, uint32_t& mask) {
    if (s.find('.') != std::string::npos) return ParseIPv4(s, mask);
    if (s.empty() || s.size() > 2 || s.find_first_not_of("0123456789") != std::string::npos) return false;
    const int len = std::stoi(s);
    if (len > 32) return false;
    // A shift by 32 is undefined, so length 0 is set apart; 24 gives 0xFFFFFF00.
    mask = len == 0 ? 0 : ~uint32_t(0) << (32 - len);
    return true;
}

bool ParseRule(const std::string& entry, TUdpPeerFilter::TRule& rule) {
    const size_t slash = entry.find('/');
    uint32_t addr = 0, mask = ~uint32_t(0);
    if (!ParseIPv4(TrimControls(entry.substr(0, slash)), addr)) return false;
    if (slash != std::string::npos && !ParseMask(TrimControls(entry.substr(slash + 1)), mask)) return false;
    rule = {addr & mask, mask};
    return true;
}

} // namespace

bool TUdpPeerFilter::Parse(const std::string& AText, std::string& AError) {
    FRules.clear();
    AError.clear();
    std::string text = AText;
    std::replace(text.begin(), text.end(), ';', ',');
    bool ok = true;
    for (const std::string& entry : SplitCommaText(text, true)) {
        const std::string e = TrimControls(entry);
        if (e.empty()) continue;
        TRule r;
        if (ParseRule(e, r))
            FRules.push_back(r);
        else {
            AError += (ok ? "" : ", ") + e;
            ok = false;
        }
    }
    return ok;
}

void TUdpPeerFilter::SetDefault(const std::vector<std::string>& AAddresses,
                                const std::vector<std::string>& AMasks) {
    FRules.clear();
    FRules.push_back({0x7F000000u, 0xFF000000u});
    for (size_t i = 0; i < AAddresses.size(); ++i) {
        // Stays in force when the parallel mask is absent or unreadable.
        uint32_t addr = 0, mask = 0xFFFFFF00u;
        if (!ParseIPv4(TrimControls(AAddresses[i]), addr)) continue;
        if (i < AMasks.size()) {
            uint32_t m = 0;
            if (ParseIPv4(TrimControls(AMasks[i]), m)) mask = m;
        }
        FRules.push_back({addr & mask, mask});
    }
}

bool TUdpPeerFilter::Allows(uint32_t AAddress) const {
    for (const TRule& r : FRules)
        if ((AAddress & r.Mask) == r.Network) return true;
    return false;
}

} // namespace tarvo
