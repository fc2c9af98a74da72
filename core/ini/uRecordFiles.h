#pragma once
// Names of recorded files. Apart from the folder layout (core/files/uFolders.h)
// because a missing folder is reported in the user's language.
#include <string>

namespace tarvo {

// folder + "/" + name, followed with withTicks by "-" and the clock's ticks;
// traces the translated "Bad record directory" when the folder is missing.
std::string uFileGetRecordFileName(const std::string& folder, const std::string& name, bool withTicks);

} // namespace tarvo
