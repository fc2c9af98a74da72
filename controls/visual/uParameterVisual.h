#pragma once
// TuParameterVisual: the visual of a value control; the base of the fader,
// switch, list and meter visuals. It adds nothing to the control visual.
#include "controls/values/uParameter.h"
#include "controls/visual/uControlBaseVisual.h"

namespace tarvo {

class TuParameterVisual : public TuControlBaseVisual {
  public:
    explicit TuParameterVisual(TuParameter& AParameter) : TuControlBaseVisual(AParameter) {}
};

} // namespace tarvo
