#include "modules/network/pgNetwork.h"

#include "modules/network/pgJSON.h"
#include "modules/network/pgModbus.h"
#include "modules/network/pgMQTT.h"
#include "modules/network/pgOscLister.h"
#include "modules/network/pgOscReceive.h"
#include "modules/network/pgOscSend.h"
#include "modules/network/pgTCP.h"
#include "modules/network/pgWebBrowser.h"

namespace tarvo {

std::vector<TModuleKind> NetworkModuleKinds() {
    std::vector<TModuleKind> k;
    OscSendKinds(k);
    OscReceiveKinds(k);
    OscListerKinds(k);
    JsonKinds(k);
    WebBrowserKinds(k);
    TCPKinds(k);
    MQTTKinds(k);
    ModbusKinds(k);
    return k;
}

std::function<bool(uint32_t)>& NetworkModulePeerAllowed() {
    static std::function<bool(uint32_t)> f = [](uint32_t a) { return (a >> 24) == 127; };
    return f;
}

void RegisterNetworkModules(TModuleTypeTable& Table) {
    RegisterModuleKinds(Table, NetworkModuleKinds());
}

} // namespace tarvo
