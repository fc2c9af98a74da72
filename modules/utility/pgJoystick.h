#pragma once
// The joystick module's library: the system's SDL2, opened by name when the
// first joystick module is created. The name can be changed before that
// (tests); a changed name is tried by the next module created.
#include <string>
#include <vector>

#include "modules/operators/pgOperators.h"

namespace tarvo {

void JoystickKinds(std::vector<TModuleKind>& Out);
// A library once opened stays open: SDL may run threads of its own.
void SetJoystickLibraryName(const std::string& AName);
// True once the library and every SDL entry point the module calls were found.
bool JoystickLibraryLoaded();

} // namespace tarvo
