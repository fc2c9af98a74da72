#pragma once
// TuModulePanel: the base of every control a module shows in the user
// interface (wave, curve and cursor panels, rulers, video views, the panels of
// user modules ...). A module with a panel holds it in panCtrl. The panel
// mirrors its visibility and enabled state into its module's standard inlets
// and outlets ("on", "bypass", "mouse dwn", "dbl click"), writing their events
// directly (no report, no repaint: the patch reads them in the next block), and
// reports user changes to its module through the message queues.
//
// Threads: doCallBackParent and doCallBack2 may be called from any thread
// (they only post); everything else runs on the main thread.
#include <cstdint>

#include "controls/panels/uPanel.h"
#include "core/services/uMessages.h"

namespace tarvo {

class TuModule;

// The capability flags of a module's panel control (a module panel, or the
// control of a control module).
void SetCtrlPanOptions(TuControlBase& C);

class TuModulePanel : public TuPanel {
  public:
    // CreatePanel. An owner that is a module becomes the panel's module.
    TuModulePanel(TuComponent* AOwner, float L, float T, float W, float H);

    // The capability flags of a module panel (control modules call it again
    // after changing their options).
    void SetCtrlPanOptions();
    void SetVisible(bool v) override;
    void SetEnabled(bool V) override;

    // Posts (Msg 0xFAB679, AWParam, ALParam) to the module's CallBack on AQueue.
    void doCallBackParent(intptr_t AWParam, intptr_t ALParam, TMessagesQueueType AQueue);
    // Posts the same to the panel's own CallBackProc on "main".
    void doCallBack2(intptr_t AWParam, intptr_t ALParam);
    // A pasted panel whose id another object holds takes new ids.
    void ReduildAllID();

    // The module, when alive.
    TuModule* Module() const;
};

} // namespace tarvo
