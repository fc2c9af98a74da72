/*
 * Reads the number an item may carry behind "=" and sums up a whole list for the list box.
 */
#include "controls/standard/uListItems.h"

#include <algorithm>

#include "core/base/uBasicUtils.h"
#include "core/base/uStringsUtils.h"

namespace tarvo {

float ListItemMappedValue(const std::string& AItem, int32_t AIndex) {
    // Scanned from the second-to-last character back: a final "=" is no mapping.
    if (AItem.size() < 2) return static_cast<float>(AIndex);
    // In "a=1=2" the last "=" counts and the item maps to 2. "Slow=" has none before its final
    // character and keeps its index.
    const size_t eq = AItem.find_last_of('=', AItem.size() - 2);
    if (eq == std::string::npos) return static_cast<float>(AIndex);
    const std::string number = AItem.substr(eq + 1);
    if (!IsFloatText(number)) return static_cast<float>(AIndex);
    return static_cast<float>(StrToFloatSafe(number));
}

// "One=1" at index 1 maps to its own index, yet it counts as mapped because of the "=", so its
// label is still cut to "One".
bool ListItemUsesMapping(const std::string& AItem, int32_t AIndex) {
    return ListItemMappedValue(AItem, AIndex) != static_cast<float>(AIndex) ||
           AItem.find('=') != std::string::npos;
}

std::string ListItemLabel(const std::string& AItem) {
    return RemoveAfterLastChar(AItem, '=');
}

TListMapping AnalyseListMapping(const std::vector<std::string>& AItems) {
    TListMapping m;
    for (size_t i = 0; i < AItems.size(); ++i) {
        const auto idx = static_cast<int32_t>(i);
        if (ListItemUsesMapping(AItems[i], idx)) m.UseMapping = true;
        // The maximum starts at 0, so a list of negative numbers reports 0.
        m.MaxValue = std::max(m.MaxValue, ListItemMappedValue(AItems[i], idx));
    }
    return m;
}

} // namespace tarvo
