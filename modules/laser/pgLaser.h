#pragma once
// The laser family: the ILDA player and the laser output, for the factory.
#include <vector>

#include "modules/operators/pgOperators.h"

namespace tarvo {

class TModuleTypeTable;
std::vector<TModuleKind> LaserModuleKinds();
void RegisterLaserModules(TModuleTypeTable& Table);

} // namespace tarvo
