#pragma once
// The command that arms DMX learn on a control: the next DMX channel that moves becomes the
// control's (the remote panel does the learning).
#include <cstdint>

namespace tarvo {

inline constexpr intptr_t idArmDMXLearn = 0xFABD042;

} // namespace tarvo
