#pragma once
// "Master Light Settings" (407): the light master of the module's workspace
// brought into a patch. Its inlets are the master's own show buttons of the
// twenty plots and its panic button (lent, never owned), and its settings
// gather the output settings of every plot, bound to the plots' own fields,
// so a change here is the plot's own change. When the master's row goes, the
// module lets go of its inlets and lines.
//
// Threads: main thread (the engine only reads the lent inlets).
#include <cstdint>

namespace tarvo {

class TModuleTypeTable;
class TuMasterLightBar;

inline constexpr int32_t MasterLightSettingsModuleNum = 407;

void RegisterMasterLightSettingsModule(TModuleTypeTable& Table);
// The master's row ABar is about to go: every module that borrowed from it lets go.
void MasterLightBarGoing(TuMasterLightBar& ABar);

} // namespace tarvo
