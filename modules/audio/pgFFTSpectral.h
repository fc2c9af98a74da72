#pragma once
// The spectrum array modules: polar and cartesian conversion (225, 226), the
// phase vocoder (569 forward, 570 inverse) and the polar shifter (697).
#include <vector>

#include "modules/operators/pgOperators.h"

namespace tarvo {

// An angle brought into [-pi, pi] by one correction each way; pi itself stays.
float PhaseWrap(float a);

void SpectralKinds(std::vector<TModuleKind>& Out);

} // namespace tarvo
