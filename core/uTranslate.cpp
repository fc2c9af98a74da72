#include "core/uTranslate.h"

namespace tarvo {

// No language file is loaded yet: a key stands for itself.
std::string Translate(const std::string& key) { return key; }

} // namespace tarvo
