#pragma once
// The laser family: the ILDA player, the laser output, the spline
// trajectories, the spline to laser, the drawn trajectory and the line
// panel, for the factory.
#include <vector>

#include "modules/operators/pgOperators.h"

namespace tarvo {

class TModuleTypeTable;
std::vector<TModuleKind> LaserModuleKinds();
void RegisterLaserModules(TModuleTypeTable& Table);

} // namespace tarvo
