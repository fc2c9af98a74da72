#pragma once
// The comma-text modules for the module factory: conversions between comma
// texts, separate texts and numbers, size control, the editor, and the element
// modules (search, extract, delete, insert, get string, combine).
#include <vector>

#include "modules/operators/pgOperators.h"

namespace tarvo {

// Every kind of this folder.
std::vector<TModuleKind> TextModuleKinds();
// Teaches the module factory every comma-text module (TModuleTypeTable::AddFamily).
void RegisterTextModules(TModuleTypeTable& Table);

} // namespace tarvo
