#include "modules/network/pgNetwork.h"

#include "core/services/uNetworkListeners.h"
#include "engine/patch/uOutsideWires.h"

#include "modules/network/pgAdapterInfo.h"
#include "modules/network/pgJSON.h"
#include "modules/network/pgModbus.h"
#include "modules/network/pgMQTT.h"
#include "modules/network/pgNetworkFiles.h"
#include "modules/network/pgOscLister.h"
#include "modules/network/pgOscReceive.h"
#include "modules/network/pgOscSend.h"
#include "modules/network/pgPosiStageNet.h"
#include "modules/network/pgRTTrPM.h"
#include "modules/network/pgRegistry.h"
#include "modules/network/pgTCP.h"
#include "modules/network/pgWebBrowser.h"
#include "modules/network/pgWebPage.h"
#include "modules/network/pgWebSocket.h"

namespace tarvo {

std::vector<TModuleKind> NetworkModuleKinds() {
    std::vector<TModuleKind> k;
    // The kinds that hand on what other computers send (the patch loader asks
    // before they feed a module that acts outside the program).
    const auto receivers = [&k](void (*Kinds)(std::vector<TModuleKind>&)) {
        const size_t first = k.size();
        Kinds(k);
        for (size_t i = first; i < k.size(); ++i)
            MarkNetworkSourceKind(k[i].Num);
    };
    OscSendKinds(k);
    receivers(OscReceiveKinds);
    receivers(OscListerKinds);
    JsonKinds(k);
    WebBrowserKinds(k);
    receivers(RTTrPMKinds);
    receivers(PosiStageNetKinds);
    receivers(TCPKinds);
    receivers(MQTTKinds);
    receivers(ModbusKinds);
    receivers(WebSocketKinds);
    AdapterInfoKinds(k);
    RegistryKinds(k);
    WebPageKinds(k);
    NetworkFilesKinds(k);
    return k;
}

std::function<bool(uint32_t)>& NetworkModulePeerAllowed() {
    // The allow-list the main form publishes for every network listener.
    static std::function<bool(uint32_t)> f = [](uint32_t a) { return ListenerPeerAllowed(a); };
    return f;
}

void RegisterNetworkModules(TModuleTypeTable& Table) {
    RegisterModuleKinds(Table, NetworkModuleKinds());
}

} // namespace tarvo
