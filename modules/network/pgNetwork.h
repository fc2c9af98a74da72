#pragma once
// The network module family: OSC send and receive, JSON, web browser, TCP,
// MQTT, Modbus TCP.
#include <cstdint>
#include <functional>
#include <vector>

#include "modules/operators/pgOperators.h"

namespace tarvo {

class TModuleTypeTable;

std::vector<TModuleKind> NetworkModuleKinds();
void RegisterNetworkModules(TModuleTypeTable& Table);

// Whether a peer (IPv4, host order) may connect to the servers of the network
// modules (any thread): the allow-list the main form publishes for every
// listener (uNetworkListeners.h; loopback only until it does). Tests replace it.
std::function<bool(uint32_t)>& NetworkModulePeerAllowed();

} // namespace tarvo
