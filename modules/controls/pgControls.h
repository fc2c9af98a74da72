#pragma once
// The control modules: faders, knobs, lists, switches, leds and buttons,
// each a TuDisplayControl whose control shows on the patch's control panel.
#include <vector>

#include "modules/operators/pgOperators.h"

namespace tarvo {

class TModuleTypeTable;

// Every control module, by type number.
std::vector<TModuleKind> ControlModuleKinds();
// Registers them in the module factory.
void RegisterControlModules(TModuleTypeTable& Table);

} // namespace tarvo
