#pragma once
// The laser player's panel: its tool bar's previous, next and list buttons
// step through the player's file list and show it.
//
// Threads: main thread only.
#include "engine/modules/uModulePanel.h"

namespace tarvo {

class TuPlayerILDAPanel : public TuModulePanel {
  public:
    using TuModulePanel::TuModulePanel;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
};

} // namespace tarvo
