#pragma once
// Translation of user-interface texts by key.
#include <string>

namespace tarvo {

// The text of a translation key in the chosen language.
std::string Translate(const std::string& key);

} // namespace tarvo
