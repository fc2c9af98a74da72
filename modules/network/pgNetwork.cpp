#include "modules/network/pgNetwork.h"

#include "modules/network/pgJSON.h"
#include "modules/network/pgOscLister.h"
#include "modules/network/pgOscReceive.h"
#include "modules/network/pgOscSend.h"
#include "modules/network/pgPosiStageNet.h"
#include "modules/network/pgRTTrPM.h"
#include "modules/network/pgWebBrowser.h"

namespace tarvo {

std::vector<TModuleKind> NetworkModuleKinds() {
    std::vector<TModuleKind> k;
    OscSendKinds(k);
    OscReceiveKinds(k);
    OscListerKinds(k);
    JsonKinds(k);
    WebBrowserKinds(k);
    RTTrPMKinds(k);
    PosiStageNetKinds(k);
    return k;
}

void RegisterNetworkModules(TModuleTypeTable& Table) {
    RegisterModuleKinds(Table, NetworkModuleKinds());
}

} // namespace tarvo
