#pragma once
// The table of add-on categories: 36 names and the ids description files
// store, in the order of the manager's category box. Any thread.
#include <cstdint>
#include <string>

namespace tarvo {

struct TAddonCategory {
    const char* Name;
    int32_t Id;
};

inline constexpr int32_t AddonsCategoriesCount = 36;
extern const TAddonCategory AddonsCategories[AddonsCategoriesCount];

// "Other" for an id no entry has.
std::string CategoryName(int32_t AId);
// -1 when no entry has the id.
int32_t CategoryIndexOfId(int32_t AId);
// -1 outside 0 to 35.
int32_t CategoryIdAt(int32_t AIndex);
// Exact, case-sensitive; -1 when none.
int32_t CategoryIdOfName(const std::string& AName);
// The 36 names, each in double quotes, separated by commas, in table order.
std::string GetCategoriesCommaText();

} // namespace tarvo
