#pragma once
// What the virtual key codes of key events say of themselves.
#include <cstdint>

namespace tarvo {

// Shift, Ctrl, Alt and Meta: held with a key, not keys of their own.
constexpr bool IsModifierKey(uint32_t AKey) {
    return AKey == 16 || AKey == 17 || AKey == 18 || AKey == 91;
}

} // namespace tarvo
