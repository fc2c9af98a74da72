#pragma once
// The network module family: OSC send and receive.
#include <vector>

#include "modules/operators/pgOperators.h"

namespace tarvo {

class TModuleTypeTable;

std::vector<TModuleKind> NetworkModuleKinds();
void RegisterNetworkModules(TModuleTypeTable& Table);

} // namespace tarvo
