#pragma once
// The panel widget modules: text, file name, directory, timecode and colour
// fields, VU meters, the range fader, the waveform displays, the text and
// image panels, the ruler and the separator, each showing its widget on the
// patch's control panel.
#include <vector>

#include "modules/operators/pgOperators.h"

namespace tarvo {

class TModuleTypeTable;

// Every widget module, by type number.
std::vector<TModuleKind> WidgetModuleKinds();
// Registers them in the module factory.
void RegisterWidgetModules(TModuleTypeTable& Table);

} // namespace tarvo
