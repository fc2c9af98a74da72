/*
 * Turns the setting's text into an IPv4 address, hands it to the listeners and registers a hook
 * that reports opened ports on the info line. ParseListenAddress leaves 0 in its output when it
 * fails, which also stands for every interface, so ApplyListenAddressSetting can go on with that
 * value after tracing the error.
 */
#include "app/mainform/uListenAddress.h"

#include "app/mainform/fMain.h"

#include <arpa/inet.h>

#include "core/base/uStringsUtils.h"
#include "core/log/uTrace.h"
#include "core/services/uNetworkListeners.h"
#include "engine/modules/uModuleServices.h"
#include "platform/net/uNetworkAdapters.h"
#include "platform/ui/uUiApplication.h"

namespace tarvo {

bool ParseListenAddress(const std::string& ASetting, uint32_t& AAddress) {
    const std::string s = TrimControls(ASetting);
    AAddress = 0;
    if (s.empty()) return true;
    in_addr a{};
    if (::inet_pton(AF_INET, s.c_str(), &a) == 1) {
        AAddress = ntohl(a.s_addr);
        return true;
    }
    // Names are tried only after the text failed as an address. An adapter whose address is not
    // IPv4 is passed over.
    for (const TNetworkAdapter& n : ReadNetworkAdapters())
        if (n.Name == s && ::inet_pton(AF_INET, n.Address.c_str(), &a) == 1) {
            AAddress = ntohl(a.s_addr);
            return true;
        }
    return false;
}

void ApplyListenAddressSetting(const std::string& ASetting) {
    uint32_t address = 0;
    if (!ParseListenAddress(ASetting, address))
        TraceError("listen address: \"" + ASetting +
                       "\" is neither an address nor an interface of this computer; "
                       "the listeners of modules use every interface",
                   true);
    SetListenerBindAddress(address);
    TraceLog("listeners of modules bind to " +
                 (address == 0 ? std::string("every interface") : ListenerAddressText(address)),
             false);
    SetListenerOpenedHook([](const std::string& AText) {
        // The text is captured by copy, because the queued call runs after the hook's argument is
        // gone.
        QueueOnMainThread([AText] {
            // Before the window shows, the info line is the start-up splash,
            // which would cover a question the load is asking: the log has it.
            if (TMainForm* f = TheMainForm(); !f || !f->Form().Visible()) return;
            if (const auto& info = ModuleServices().InfoLine) info(AText, 3000, 104);
        });
    });
}

} // namespace tarvo
