#pragma once
// The mapping of list items to numbers: an item "Slow=0.25" shows "Slow" and
// stands for 0.25. Pure functions: safe from any thread.
#include <cstdint>
#include <string>
#include <vector>

namespace tarvo {

// The number after the item's last "=" that is not its final character, when
// that text reads as a float ("." or "," decimal); otherwise AIndex.
float ListItemMappedValue(const std::string& AItem, int32_t AIndex);
// True when the item names a number of its own or merely holds "=".
bool ListItemUsesMapping(const std::string& AItem, int32_t AIndex);
// The part before the last "="; the whole item when "=" is absent, first or last.
std::string ListItemLabel(const std::string& AItem);

struct TListMapping {
    bool UseMapping = false;
    float MaxValue = 0; // the largest mapped number, at least 0
};
// Over all items in order (an empty list: no mapping, maximum 0).
TListMapping AnalyseListMapping(const std::vector<std::string>& AItems);

} // namespace tarvo
