#pragma once
// The input device modules for the module factory: the HID device module
// ("HID-Device", 673), which lists the computer's HID device interfaces, opens
// the chosen one and outputs each input report it reads, one a block, as an
// array of bytes; and the pen tablet module ("Wacom", 801).
#include <vector>

#include "modules/operators/pgOperators.h"

namespace tarvo {

std::vector<TModuleKind> HidModuleKinds(); // the HID device module first
void PenTabletKinds(std::vector<TModuleKind>& Out);
// Teaches the module factory both modules (TModuleTypeTable::AddFamily).
void RegisterHidModules(TModuleTypeTable& Table);

} // namespace tarvo
