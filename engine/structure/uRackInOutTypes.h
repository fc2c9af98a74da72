#pragma once
// Kinds of rack strips.
#include <cstdint>

namespace tarvo {

enum TRackInOutType : int32_t { tisInput = 0, tisOutput = 1 };

} // namespace tarvo
