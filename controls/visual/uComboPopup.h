#pragma once
// The combo boxes' pop-up list: pressing a combo box with items frees the
// previous pop-up and opens a new one under it, a panel holding a list box
// filled and styled from the combo box; releasing on a row (or a double click,
// or the wheel over a short list) applies that row to the combo box, queued
// for the next quantize point when the combo box quantizes and the transport
// runs, and hides the pop-up. One pop-up at a time for all combo boxes.
// Main thread only.
#include "controls/panels/uPanel.h"

namespace tarvo {

class TuListBox;
class TuListBoxVisual;

class TuComboPopupPanel : public TuPanel {
  public:
    explicit TuComboPopupPanel(TuComponent* AOwner);
    ~TuComboPopupPanel() override;

    TuListBox* LB = nullptr;                 // the rows shown
    TuListBoxVisual* TargetVisual = nullptr; // the combo box's visual that opened it
    bool Aborted = false;                    // a choice was taken
};

// The pop-up while it exists, else null.
TuComboPopupPanel* ComboPopup();
// Opens the pop-up for the combo box shown by ACombo.
void OpenComboPopup(TuListBoxVisual& ACombo);
// Applies the pop-up's row to the combo box shown by ACombo and hides the pop-up.
void ComboPopupChoice(TuListBoxVisual& ACombo);

} // namespace tarvo
