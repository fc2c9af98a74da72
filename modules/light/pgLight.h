#pragma once
// The light family: the modules of the light subsystem, for the factory.
#include <vector>

#include "modules/operators/pgOperators.h"

namespace tarvo {

class TModuleTypeTable;
std::vector<TModuleKind> LightModuleKinds();
void RegisterLightModules(TModuleTypeTable& Table);

} // namespace tarvo
