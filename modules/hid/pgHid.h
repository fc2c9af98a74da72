#pragma once
// The HID device module for the module factory ("HID-Device", 673): lists the
// computer's HID device interfaces, opens the chosen one and outputs each
// input report it reads, one a block, as an array of bytes.
#include <vector>

#include "modules/operators/pgOperators.h"

namespace tarvo {

std::vector<TModuleKind> HidModuleKinds();
// Teaches the module factory the HID module (TModuleTypeTable::AddFamily).
void RegisterHidModules(TModuleTypeTable& Table);

} // namespace tarvo
