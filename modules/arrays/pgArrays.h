#pragma once
// The array modules for the module factory: element access, value transforms,
// moving and cutting, memory and timing, concatenation and split, combine and
// split, multi compare and random colour arrays, queues, median, moving
// average, accumulation and unpacking, and the array display.
#include <vector>

#include "modules/operators/pgOperators.h"

namespace tarvo {

// Every kind of this folder.
std::vector<TModuleKind> ArrayModuleKinds();
// Teaches the module factory every array module (TModuleTypeTable::AddFamily).
void RegisterArrayModules(TModuleTypeTable& Table);

} // namespace tarvo
