// "Web Browser": only http and https addresses reach the opener, each whole
// as one argument.
#include <gtest/gtest.h>

#include "modules/network/pgNetwork.h"
#include "modules/network/pgWebBrowser.h"
#include "tests/modules/ModulesTestSupport.h"

namespace tarvo::testing {
namespace {

using WebBrowser = ModulesTest;

// Swaps the opener for a recorder, then sends each address through the module's URL input and
// callback and compares what was recorded.
TEST_F(WebBrowser, WebBrowserOpensOnlyWebAddressesAsOneArgument) {
    std::vector<std::string> opened;
    auto saved =
        std::exchange(TpgNetwork_Web_Browser::Opener(), [&](const std::string& u) { opened.push_back(u); });
    TpgNetwork_Web_Browser* b = nullptr;
    // A kind that creates another type leaves b null through the dynamic_cast, which the assertion
    // below catches.
    for (const TModuleKind& k : NetworkModuleKinds())
        if (k.Num == 309) b = dynamic_cast<TpgNetwork_Web_Browser*>(k.Create(Patch, 0, 0, -1, -1));
    ASSERT_TRUE(b);
    const std::vector<std::pair<std::string, bool>> cases = {{"https://example.org/a b?q='x';rm -rf", true},
                                                             {"HTTP://example.org", true},
                                                             {"file:///etc/passwd", false},
                                                             {"javascript:alert(1)", false},
                                                             {"/etc/passwd", false},
                                                             {"", false},
                                                             {"http://", false}};
    for (const auto& [u, ok] : cases) {
        TEVT t(nullptr, 1);
        t.SetText(u);
        b->URL->SetEVTValue(&t);
        // Cleared after the URL is set, so only what the callback opens counts.
        opened.clear();
        b->CallBack(b, MsgControl, 0, 0);
        EXPECT_EQ(opened, ok ? std::vector<std::string>{u} : std::vector<std::string>{}) << u;
    }
    // The recorder holds a reference to the local opened, so it must not outlive this test.
    TpgNetwork_Web_Browser::Opener() = saved;
    delete b;
}

} // namespace
} // namespace tarvo::testing
