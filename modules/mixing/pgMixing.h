#pragma once
// The dispatch, selector and mixer modules for the module factory.
#include <vector>

#include "modules/operators/pgOperators.h"

namespace tarvo {

// Every kind of this folder.
std::vector<TModuleKind> MixingModuleKinds();
// Teaches the module factory every dispatch, selector and mixer module.
void RegisterMixingModules(TModuleTypeTable& Table);

} // namespace tarvo
