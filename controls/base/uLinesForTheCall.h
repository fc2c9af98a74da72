#pragma once
// The lines (settings table) that a load or a save of a control built for
// itself go again when it ends: a workspace of thousands of racks builds its
// controls' tables by the thousand as it opens, a line is large, and a table
// is built again when it is next needed (an edit, the next load or save). A
// control whose table was there before keeps it. A panel keeps it unless the
// caller knows the panel is no module: a module's terminals and design
// controls are lines of its own. Main thread, like the tables.
#include "controls/base/uControlBase.h"

namespace tarvo {

class TLinesForTheCall {
  public:
    enum TPanels { PanelsKeepTheirs, PanelIsNoModule };
    explicit TLinesForTheCall(TuControlBase& c, TPanels panels = PanelsKeepTheirs)
        : FControl(c), FDrop(c.nbOfSettings == 0 && (panels == PanelIsNoModule || !c.IsPanel())) {}
    ~TLinesForTheCall() {
        if (!FDrop) return;
        TSettingsLineArray().swap(FControl.Settings);
        FControl.nbOfSettings = 0;
    }
    TLinesForTheCall(const TLinesForTheCall&) = delete;
    TLinesForTheCall& operator=(const TLinesForTheCall&) = delete;

  private:
    TuControlBase& FControl;
    const bool FDrop;
};

} // namespace tarvo
