#pragma once
// The user's Escape, raised by the main window's key handling and taken by the
// long task that stops on it.
#include "core/model/uGlobals.h"

namespace tarvo {

// Reads and lowers the flag in one step, so that one press stops one task.
inline bool TakeEscapePressed() noexcept {
    return TarvoSettings.ESCPressedAsked.exchange(false);
}

} // namespace tarvo
