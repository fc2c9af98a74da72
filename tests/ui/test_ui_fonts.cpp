// Fonts made ready on a worker before the main thread first draws them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "UiTestSupport.h"
#include "platform/ui/uUiCanvas.h"
#include "platform/ui/uUiFonts.h"
#include "platform/ui/uUiSystem.h"

namespace tarvo {
namespace {
using namespace uitest;

// Each font resolves, on the worker, to one of the system's families (a family
// the system lacks to its fallback); a second call replaces the first's.
TEST(UiFonts, PreparedFontsResolveOnAWorkerToTheSystemsFamilies) {
    EnsureApp();
    PrepareFontsLater({{"Arial", 12, 0}});
    const std::vector<TFont> fonts = {{"Arial", 12, 0}, {"", 11.8f, 0}, {"No Such Family", 14.2f, fsBold}};
    PrepareFontsLater(fonts);
    WaitForFontWorker();
    const std::vector<std::string> families = PreparedFontFamilies();
    ASSERT_EQ(families.size(), fonts.size());
    const std::vector<std::string> system = UiFontFamilies();
    for (const std::string& f : families)
        EXPECT_NE(std::find(system.begin(), system.end(), f), system.end()) << "'" << f << "'";
}

} // namespace
} // namespace tarvo
