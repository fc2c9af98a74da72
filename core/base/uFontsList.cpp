#include "core/base/uFontsList.h"

#include <atomic>

namespace tarvo {

namespace {
std::atomic<TFontFamiliesProc> gProvider{nullptr};
}

void SetFontFamiliesProvider(TFontFamiliesProc provider) {
    gProvider.store(provider);
}

void FillFontsList(std::vector<std::string>& list) {
    list.push_back("Default");
    if (TFontFamiliesProc p = gProvider.load()) {
        std::vector<std::string> families = p();
        list.insert(list.end(), families.begin(), families.end());
    }
}

} // namespace tarvo
