#pragma once
// The modifier keys held at this moment, asked of the system rather than
// taken from the last key event (a key held while the program starts has sent
// none). Main thread; 0 without an application object.
#include "platform/ui/uUiTypes.h"

namespace tarvo {

TShiftState GetUiKeyboardModifiers();

} // namespace tarvo
