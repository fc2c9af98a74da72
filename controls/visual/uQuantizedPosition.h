#pragma once
// Where a dragged fader's position goes when the fader quantizes and the
// transport runs: queued as a position, so that the fader moves as if dragged
// there at the quantize point. Empty: the position is queued as a value
// through the standard controls' AddQuantizedChange. Main thread.
#include <cstdint>
#include <functional>

namespace tarvo {

class TuControlBase;

using TQuantizedPositionHook =
    std::function<void(TuControlBase* AControl, int32_t ALevel, bool ALookAhead, float APosition)>;
TQuantizedPositionHook& QuantizedPositionHook();

} // namespace tarvo
