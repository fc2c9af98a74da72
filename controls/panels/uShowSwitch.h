#pragma once
// TuShowSwitch: the switch of an application menu that shows or hides one
// panel (trace, play list, mixer ...). Its changes reach the panel's CallBack
// (TuPanel::CreateShowSwitch sets that up); a double click shows the panel
// even when it is already visible. Main thread only.
#include <string>

#include "controls/standard/uSwitch.h"

namespace tarvo {

class TuPanel;

class TuShowSwitch : public TuSwitch {
  public:
    using TuSwitch::TuSwitch;
    ~TuShowSwitch() override;

    // What every switch does, then a double click (kind 2) shows the panel.
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;

    TuPanel* panel = nullptr; // the panel it shows
};

} // namespace tarvo
