/*
 * Builds the path by plain concatenation, so the folder must come without a trailing slash; a
 * missing folder is traced and the name is still built.
 */
#include "core/ini/uRecordFiles.h"

#include <cmath>
#include <cstdint>

#include "core/base/uBasicUtils.h"
#include "core/files/uFiles.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"

namespace tarvo {

std::string uFileGetRecordFileName(const std::string& folder, const std::string& name, bool withTicks) {
    if (!uFileDirExists(folder)) TraceError(Translate("Bad record directory"), true);
    std::string result = folder + "/" + name;
    if (withTicks) result += "-" + std::to_string(static_cast<int64_t>(std::nearbyint(GetElapsedTicks())));
    return result;
}

} // namespace tarvo
